// Whole-file reading and safe whole-file replacement: regular files only, bounded sizes, no SDL, no printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// More than any data file, song, mapping file or world source needs; a larger one is a mistake.
constexpr size_t file_size_limit = size_t(16) << 20;

enum FileStatus {
    file_ok = 0,
    file_missing,      // nothing of that name
    file_not_regular,  // a folder, pipe, device or socket
    file_too_large,    // more bytes than the limit the reader gave
    file_bad_link,     // a symbolic link to nothing (a save cannot follow it)
    file_failed,       // there, but it cannot be opened, read or written: see error
};

// What became of a file operation; error is the errno of the call that failed (0 if none).
struct FileResult {
    FileStatus status;
    int error;
};

// A file's bytes, from malloc, with one zero byte after the last (so text can be read as a string).
struct FileBytes {
    uint8_t* data;
    size_t size;
};

// Opens an existing regular file for reading. Never blocks: a pipe or device is refused before it
// is read. On success *file is open (the caller closes it) and *size is the size the file has now.
FileResult open_regular_file(const char* path, FILE** file, uint64_t* size);

// Reads a whole regular file of at most limit bytes. On success out->data is the caller's to free();
// on failure out is {nullptr, 0}.
FileResult read_file_bytes(const char* path, size_t limit, FileBytes* out);
FileResult read_file_bytes(const char* path, size_t limit, std::vector<uint8_t>* out);

// Why an operation failed, in words to follow "cannot read NAME: ": "not a regular file", "larger
// than 16 MiB" (limit is the one the reader gave), "No space left on device". Returns out.
const char* file_problem(FileResult result, size_t limit, char* out, size_t size);

// Replacing a file as a whole: the new contents go to a temporary file in the target's folder, which
// is renamed over the target only once every byte is written, synced and closed. A failed or abandoned
// replacement removes the temporary file and leaves the old file as it was; a write past the
// file-size limit (ulimit -f) is such a failure (EFBIG), not the end of the process. The new file keeps the mode
// of the file it replaces; a symbolic link is followed and its target replaced. A folder, pipe or device
// is never replaced, and neither is a file the caller may not write.
// The record stays where it is from begin to finish (its stream reports back into it).
struct FileReplacement {
    FILE* file;  // the new contents are written here
    int fd;
    int error;  // the errno of the first write that failed, 0 while all went well
    char target[4096];
    char temporary[4160];
};

FileResult begin_file_replacement(FileReplacement* replacement, const char* path);
// Checks every write made to replacement->file, then syncs, closes and renames. Always closes.
FileResult finish_file_replacement(FileReplacement* replacement);
void abandon_file_replacement(FileReplacement* replacement);

// begin, one write of size bytes, finish.
FileResult replace_file(const char* path, const void* data, size_t size);
