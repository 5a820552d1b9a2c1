// The tools' one WAV writer: 16-bit PCM files, written whole through a replacement or not at all.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/file_io.h"

namespace wav {

constexpr size_t header_size = 44;

// The most frames whose sizes the header's 32-bit fields can hold.
inline uint32_t max_frames(int channels) { return (0xFFFFFFFFu - 36) / (2u * uint32_t(channels)); }

inline void put_le(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
}

// The RIFF header of a PCM file of `frames` frames of `channels` 16-bit samples.
inline void header(uint8_t out[header_size], int channels, uint32_t rate, uint32_t frames) {
    const uint32_t block = 2u * uint32_t(channels);
    const uint32_t data = frames * block;
    const uint8_t riff[4] = {'R', 'I', 'F', 'F'}, wave[8] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    for (int i = 0; i < 4; ++i) out[i] = riff[i];
    put_le(out + 4, 36 + data, 4);
    for (int i = 0; i < 8; ++i) out[8 + i] = wave[i];
    put_le(out + 16, 16, 4);  // format chunk size
    put_le(out + 20, 1, 2);   // PCM
    put_le(out + 22, uint32_t(channels), 2);
    put_le(out + 24, rate, 4);
    put_le(out + 28, rate * block, 4);
    put_le(out + 32, block, 2);
    put_le(out + 34, 16, 2);  // bits per sample
    out[36] = 'd';
    out[37] = 'a';
    out[38] = 't';
    out[39] = 'a';
    put_le(out + 40, data, 4);
}

// A file being written: a header whose sizes are filled in at the end, then the samples.
struct Writer {
    FileReplacement file;
    int channels;
    uint32_t rate;
    uint32_t frames;
    std::vector<uint8_t> bytes;  // one block of samples, little-endian
};

inline FileResult begin(Writer* w, const char* path, int channels, uint32_t rate) {
    w->channels = channels;
    w->rate = rate;
    w->frames = 0;
    const FileResult begun = begin_file_replacement(&w->file, path);
    if (begun.status != file_ok) return begun;
    uint8_t head[header_size];
    header(head, channels, rate, 0);
    std::fwrite(head, 1, sizeof head, w->file.file);
    return begun;
}

// Adds `frames` frames of interleaved samples; false once a write has failed (finish says why).
inline bool append(Writer* w, const int16_t* samples, uint32_t frames) {
    const size_t count = size_t(frames) * size_t(w->channels);
    w->bytes.resize(count * 2);
    for (size_t i = 0; i < count; ++i) put_le(&w->bytes[2 * i], uint16_t(samples[i]), 2);
    if (std::fwrite(w->bytes.data(), 1, w->bytes.size(), w->file.file) != w->bytes.size()) return false;
    w->frames += frames;
    return true;
}

// Fills in the sizes and puts the file in place of the old one; on any failure nothing is left.
inline FileResult finish(Writer* w) {
    uint8_t head[header_size];
    header(head, w->channels, w->rate, w->frames);
    // Going back flushes what is buffered: a full disk may show here first.
    if (std::fseek(w->file.file, 0, SEEK_SET) != 0) {
        const int error = errno;
        abandon_file_replacement(&w->file);
        return {file_failed, error ? error : EIO};
    }
    std::fwrite(head, 1, sizeof head, w->file.file);
    return finish_file_replacement(&w->file);
}

inline void abandon(Writer* w) { abandon_file_replacement(&w->file); }

// A whole file at once.
inline FileResult write_file(const char* path, int channels, uint32_t rate, const int16_t* samples, uint32_t frames) {
    Writer w;
    const FileResult begun = begin(&w, path, channels, rate);
    if (begun.status != file_ok) return begun;
    append(&w, samples, frames);
    return finish(&w);
}

}  // namespace wav
