// The file name extensions an area's music is looked for under, in the order they are tried.
#pragma once

// The first two play through the game's own MIDI sequencer, the others through the mixer.
constexpr int MUSIC_EXTENSION_COUNT = 16;
inline constexpr const char* music_extensions[MUSIC_EXTENSION_COUNT] = {
    ".mid", ".MID", ".mod", ".MOD", ".s3m", ".S3M", ".it",   ".IT",
    ".xm",  ".XM",  ".ogg", ".OGG", ".mp3", ".MP3", ".flac", ".FLAC",
};
