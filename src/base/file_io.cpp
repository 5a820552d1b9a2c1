// Whole-file reading and safe whole-file replacement: regular files only, bounded sizes.
#include "base/file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileResult from_errno(int error) {
    if (error == ENOENT || error == ENOTDIR) return {file_missing, error};
    return {file_failed, error ? error : EIO};
}

constexpr FileResult ok_result = {file_ok, 0};

// The stream of a replacement writes straight to its descriptor and keeps the first error, so that
// a full disk is reported as such when the file is finished, however the caller wrote to it.
ssize_t replacement_write(void* cookie, const char* data, size_t size) {
    FileReplacement* r = static_cast<FileReplacement*>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(r->fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!r->error) r->error = n < 0 ? errno : EIO;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int replacement_seek(void* cookie, off64_t* offset, int whence) {
    FileReplacement* r = static_cast<FileReplacement*>(cookie);
    const off_t at = lseek(r->fd, static_cast<off_t>(*offset), whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int replacement_close(void* cookie) {
    FileReplacement* r = static_cast<FileReplacement*>(cookie);
    const int result = close(r->fd);
    if (result != 0 && !r->error) r->error = errno;
    r->fd = -1;
    return result;
}

// A file-size limit (ulimit -f) ends a process with SIGXFSZ in the middle of a write, leaving the
// temporary file behind and the caller no word to say. Ignored, the write fails with EFBIG like
// one on a full disk, and the replacement is abandoned as every failed one is. A handler the
// program installed itself is left as it is.
void let_size_limit_fail_writes() {
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

FileResult open_regular_file(const char* path, FILE** file, uint64_t* size) {
    *file = nullptr;
    if (size) *size = 0;
    if (!path || !path[0]) return {file_missing, ENOENT};
    // A look before the open keeps devices from being opened at all.
    struct stat st {};
    if (stat(path, &st) != 0) return from_errno(errno);
    if (!S_ISREG(st.st_mode)) return {file_not_regular, 0};
    int fd;
    do {
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return from_errno(errno);
    // The name may have been given to a pipe since the look; the open did not wait for a writer.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return {file_not_regular, 0};
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        const int error = errno;
        close(fd);
        return from_errno(error);
    }
    *file = f;
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return ok_result;
}

FileResult read_file_bytes(const char* path, size_t limit, FileBytes* out) {
    *out = FileBytes{nullptr, 0};
    FILE* file = nullptr;
    uint64_t size = 0;
    FileResult result = open_regular_file(path, &file, &size);
    if (result.status != file_ok) return result;
    if (size > limit) {
        std::fclose(file);
        return {file_too_large, 0};
    }
    // The size is a hint only (some files report 0, others grow while read): read to the end, but
    // never more than one byte past the limit. One byte more is always kept for the final zero.
    size_t capacity = static_cast<size_t>(size) + 2;
    if (capacity < 4096) capacity = 4096;
    if (capacity > limit + 2) capacity = limit + 2;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(capacity));
    size_t used = 0;
    while (data) {
        if (used + 1 == capacity) {
            if (capacity == limit + 2) break;  // one byte past the limit was read
            const size_t grown = capacity > (limit + 2) / 2 ? limit + 2 : capacity * 2;
            uint8_t* bigger = static_cast<uint8_t*>(std::realloc(data, grown));
            if (!bigger) {
                std::free(data);
                data = nullptr;
                break;
            }
            data = bigger;
            capacity = grown;
        }
        const size_t got = std::fread(data + used, 1, capacity - 1 - used, file);
        used += got;
        if (got == 0) break;
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (!data) return {file_failed, ENOMEM};
    if (failed) result = {file_failed, error ? error : EIO};
    else if (used > limit) result = {file_too_large, 0};
    if (result.status != file_ok) {
        std::free(data);
        return result;
    }
    data[used] = 0;
    *out = FileBytes{data, used};
    return ok_result;
}

FileResult read_file_bytes(const char* path, size_t limit, std::vector<uint8_t>* out) {
    out->clear();
    FileBytes bytes{};
    const FileResult result = read_file_bytes(path, limit, &bytes);
    if (result.status == file_ok) out->assign(bytes.data, bytes.data + bytes.size);
    std::free(bytes.data);
    return result;
}

const char* file_problem(FileResult result, size_t limit, char* out, size_t size) {
    if (!out || size == 0) return out;
    switch (result.status) {
    case file_ok: std::snprintf(out, size, "no problem"); break;
    case file_not_regular: std::snprintf(out, size, "not a regular file"); break;
    case file_too_large:
        if (limit % (size_t(1) << 20) == 0) std::snprintf(out, size, "larger than %zu MiB", limit >> 20);
        else std::snprintf(out, size, "larger than %zu bytes", limit);
        break;
    case file_bad_link: std::snprintf(out, size, "a symbolic link to nothing"); break;
    case file_missing:
    case file_failed: std::snprintf(out, size, "%s", std::strerror(result.error ? result.error : EIO)); break;
    }
    return out;
}

FileResult begin_file_replacement(FileReplacement* r, const char* path) {
    r->file = nullptr;
    r->fd = -1;
    r->error = 0;
    r->target[0] = 0;
    r->temporary[0] = 0;
    if (!path || !path[0]) return {file_missing, ENOENT};
    let_size_limit_fail_writes();
    int n = std::snprintf(r->target, sizeof r->target, "%s", path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof r->target) return {file_failed, ENAMETOOLONG};
    // A link is saved through: its target gets the new contents, the link stays as it is.
    struct stat st {};
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(path, nullptr);
        if (!real) {
            const int error = errno;
            return error == ENOENT ? FileResult{file_bad_link, error} : from_errno(error);
        }
        n = std::snprintf(r->target, sizeof r->target, "%s", real);
        std::free(real);
        if (n < 0 || static_cast<size_t>(n) >= sizeof r->target) return {file_failed, ENAMETOOLONG};
    }
    const bool exists = stat(r->target, &st) == 0;
    if (!exists && errno != ENOENT) return from_errno(errno);
    if (exists) {
        // Only a regular file is replaced; a file the caller may not write stays unwritten.
        if (!S_ISREG(st.st_mode)) return {file_not_regular, 0};
        if (access(r->target, W_OK) != 0) return from_errno(errno);
    }
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        n = std::snprintf(r->temporary, sizeof r->temporary, "%s.new-%ld-%d", r->target, static_cast<long>(getpid()),
                          attempt);
        if (n < 0 || static_cast<size_t>(n) >= sizeof r->temporary) return {file_failed, ENAMETOOLONG};
        // 0666 less the umask, as a new file made by fopen would have.
        fd = open(r->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int error = errno;
        r->temporary[0] = 0;
        return from_errno(error);
    }
    // The new file is exactly as open to others as the old one was.
    r->fd = fd;
    const cookie_io_functions_t io = {nullptr, replacement_write, replacement_seek, replacement_close};
    if ((exists && fchmod(fd, st.st_mode & 0777) != 0) || !(r->file = fopencookie(r, "wb", io))) {
        const int error = errno;
        close(fd);
        r->fd = -1;
        unlink(r->temporary);
        r->temporary[0] = 0;
        return from_errno(error);
    }
    return ok_result;
}

FileResult finish_file_replacement(FileReplacement* r) {
    FILE* file = r->file;
    r->file = nullptr;
    if (!file) return {file_failed, EBADF};
    int error = 0;
    if (std::fflush(file) != 0 || std::ferror(file) || r->error) error = r->error ? r->error : EIO;
    if (!error && fsync(r->fd) != 0) error = errno;
    if (std::fclose(file) != 0 && !error) error = r->error ? r->error : EIO;
    if (!error && std::rename(r->temporary, r->target) != 0) error = errno;
    if (error) {
        unlink(r->temporary);
        return {file_failed, error};
    }
    return ok_result;
}

void abandon_file_replacement(FileReplacement* r) {
    if (r->file) std::fclose(r->file);
    r->file = nullptr;
    if (r->temporary[0]) unlink(r->temporary);
}

FileResult replace_file(const char* path, const void* data, size_t size) {
    FileReplacement r;
    const FileResult begun = begin_file_replacement(&r, path);
    if (begun.status != file_ok) return begun;
    if (size > 0) std::fwrite(data, 1, size, r.file);
    return finish_file_replacement(&r);
}
