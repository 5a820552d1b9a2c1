// Tests of whole-file reading and safe replacement: special files refused without blocking, sizes
// bounded, failed writes reported, old files kept with their mode, links saved through.
#include "base/file_io.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file_faults.h"
#include "tool_run.h"

namespace {

using test_support::write_file;

// Reads the whole file under file_size_limit and returns its bytes as text; any status but file_ok
// gives the marker "<unreadable>", so a failed read shows up as a plain mismatch in the EXPECT_EQ
// that called it.
std::string get(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (read_file_bytes(path.c_str(), file_size_limit, &bytes).status != file_ok) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

// Lists a folder's entries without "." and "..", sorted so that comparing with a fixed vector does
// not depend on readdir order; a folder that cannot be opened gives an empty list. The replace
// tests use it to show no temporary file is left beside the result.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the permission, setuid, setgid and sticky bits of the file that stat reaches, or 0 if
// stat fails; stat follows links, so a link reports its target's mode.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace

// Each case gives a path, a limit, the expected status, and the expected bytes or nullptr for no
// data. The limit is inclusive: the ten-byte file passes at 10 and is file_too_large at 9. A
// dangling link, a path below a regular file and the empty path all report file_missing.
TEST(FileRead, WhatEachKindOfPathGives) {
    TempDir tmp;
    ASSERT_TRUE(write_file(tmp.path + "/ten", "0123456789"));
    ASSERT_TRUE(write_file(tmp.path + "/empty", ""));
    ASSERT_EQ(mkfifo((tmp.path + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("ten", (tmp.path + "/link").c_str()), 0);
    ASSERT_EQ(symlink("absent", (tmp.path + "/dangling").c_str()), 0);
    const struct {
        std::string path;
        size_t limit;
        FileStatus status;
        const char* bytes;
    } cases[] = {
        {tmp.path + "/ten", 10, file_ok, "0123456789"},
        {tmp.path + "/ten", 9, file_too_large, nullptr},
        {tmp.path + "/empty", 0, file_ok, ""},
        {tmp.path + "/link", 100, file_ok, "0123456789"},
        {tmp.path + "/absent", 100, file_missing, nullptr},
        {tmp.path + "/ten/below", 100, file_missing, nullptr},
        {tmp.path + "/dangling", 100, file_missing, nullptr},
        {tmp.path, 100, file_not_regular, nullptr},
        // A pipe without a writer would block an ordinary open or read for good.
        {tmp.path + "/pipe", 100, file_not_regular, nullptr},
        {"/dev/zero", file_size_limit, file_not_regular, nullptr},
        {"", 100, file_missing, nullptr},
    };
    for (const auto& c : cases) {
        // The lambda returns 0 when the case passes, 1 for a wrong status, 2 for data left behind
        // on failure and 3 for wrong bytes, so the failing check can be read from the status.
        const int status = exit_status_within(5, [&] {
            // Non-null start values (pointer 1, size 7) show that a failing read sets data to
            // nullptr and size to 0 rather than leaving what was there.
            FileBytes bytes{reinterpret_cast<uint8_t*>(1), 7};
            const FileResult r = read_file_bytes(c.path.c_str(), c.limit, &bytes);
            if (r.status != c.status) return 1;
            if (!c.bytes) return bytes.data == nullptr && bytes.size == 0 ? 0 : 2;
            // Besides length and content, the byte just past the end must be 0, even for the empty
            // file where that is data[0]; the buffer is then released with std::free, so the
            // caller owns it.
            const bool same = bytes.size == std::strlen(c.bytes) && std::memcmp(bytes.data, c.bytes, bytes.size) == 0 &&
                bytes.data[bytes.size] == 0;
            std::free(bytes.data);
            return same ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << c.path << " limit " << c.limit;
    }
}

// The /proc file reports size 0 yet holds text, so the read must go on to end of file rather than
// stop at the reported size. The 100000-byte file is read with a limit equal to its size, which
// passes.
TEST(FileRead, SizeIsOnlyAHint) {
    // Files of /proc report a size of 0 and still hold text: all of it is read.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(read_file_bytes("/proc/self/status", file_size_limit, &bytes).status, file_ok);
    EXPECT_GT(bytes.size(), 0u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "Name:");
    // And the limit holds for them too.
    EXPECT_EQ(read_file_bytes("/proc/self/status", 4, &bytes).status, file_too_large);
    // The vector form is left empty on failure, although it still held the status text from the
    // read before.
    EXPECT_TRUE(bytes.empty());
    // A file larger than the first buffer grows it.
    TempDir tmp;
    std::string big(100000, 'x');
    // The last byte differs from the rest, so a read that dropped the tail after growing its
    // buffer would not compare equal.
    big[99999] = 'y';
    ASSERT_TRUE(write_file(tmp.path + "/big", big));
    ASSERT_EQ(read_file_bytes((tmp.path + "/big").c_str(), 100000, &bytes).status, file_ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
}

// file_problem writes its message into the caller's buffer and returns it. The limit only shows
// for file_too_large: file_size_limit is named "16 MiB", while 65537 is given as a byte count.
// file_missing and file_failed give the system text for their error number, but file_bad_link has
// its own words despite carrying ENOENT.
TEST(FileRead, ProblemsAreSaidInPlainWords) {
    char text[200];
    const struct {
        FileResult result;
        size_t limit;
        const char* expected;
    } cases[] = {
        {{file_not_regular, 0}, file_size_limit, "not a regular file"},
        {{file_too_large, 0}, file_size_limit, "larger than 16 MiB"},
        {{file_too_large, 0}, 65536 + 1, "larger than 65537 bytes"},
        {{file_bad_link, ENOENT}, 0, "a symbolic link to nothing"},
        {{file_missing, ENOENT}, 0, "No such file or directory"},
        {{file_failed, ENOSPC}, 0, "No space left on device"},
    };
    for (const auto& c : cases) EXPECT_STREQ(file_problem(c.result, c.limit, text, sizeof text), c.expected);
}

TEST(FileReplace, NewFilesAndReplacedFiles) {
    TempDir tmp;
    const std::string path = tmp.path + "/out";
    // A new file gets what fopen would give it: 0666 less the umask.
    const mode_t mask = umask(022);
    ASSERT_EQ(replace_file(path.c_str(), "first", 5).status, file_ok);
    EXPECT_EQ(get(path), "first");
    EXPECT_EQ(mode_of(path), 0644u);
    // A private file stays private, and a shared one shared, after it is replaced.
    for (mode_t mode : {0600u, 0640u, 0664u}) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(replace_file(path.c_str(), "again", 5).status, file_ok);
        EXPECT_EQ(get(path), "again");
        EXPECT_EQ(mode_of(path), mode);
    }
    umask(mask);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"out"});
    // An empty file is a file too.
    ASSERT_EQ(replace_file(path.c_str(), "", 0).status, file_ok);
    EXPECT_EQ(get(path), "");
}

// Replacing through a link writes the target real/world: lstat shows the link is still a link, the
// target keeps 0600, and real/ holds nothing but the target, so no temporary file is left where
// the target lives.
TEST(FileReplace, LinksAreSavedThrough) {
    TempDir tmp;
    ASSERT_EQ(mkdir((tmp.path + "/real").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(tmp.path + "/real/world", "old"));
    ASSERT_EQ(chmod((tmp.path + "/real/world").c_str(), 0600), 0);
    ASSERT_EQ(symlink("real/world", (tmp.path + "/link").c_str()), 0);
    ASSERT_EQ(replace_file((tmp.path + "/link").c_str(), "new", 3).status, file_ok);
    struct stat st {};
    ASSERT_EQ(lstat((tmp.path + "/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(get(tmp.path + "/real/world"), "new");
    EXPECT_EQ(mode_of(tmp.path + "/real/world"), 0600u);
    EXPECT_EQ(names_in(tmp.path + "/real"), std::vector<std::string>{"world"});

    // A link to nothing is refused; nothing is made beside it or where it points.
    ASSERT_EQ(symlink("real/absent", (tmp.path + "/dangling").c_str()), 0);
    EXPECT_EQ(replace_file((tmp.path + "/dangling").c_str(), "x", 1).status, file_bad_link);
    EXPECT_EQ(names_in(tmp.path + "/real"), std::vector<std::string>{"world"});
    // The parentheses keep the braced list's commas from being read as macro argument separators
    // by EXPECT_EQ.
    EXPECT_EQ(names_in(tmp.path), (std::vector<std::string>{"dangling", "link", "real"}));
}

// Folders, pipes and character devices give file_not_regular; a path in a folder that does not
// exist and the empty path give file_missing. Afterwards /dev/full must still be a character
// device and tmp must hold only what the test made.
TEST(FileReplace, WhatIsNeverReplaced) {
    TempDir tmp;
    ASSERT_EQ(mkdir((tmp.path + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((tmp.path + "/pipe").c_str(), 0600), 0);
    const struct {
        std::string path;
        FileStatus status;
    } cases[] = {
        {tmp.path + "/folder", file_not_regular},
        {tmp.path + "/pipe", file_not_regular},
        {"/dev/full", file_not_regular},
        {"/dev/null", file_not_regular},
        {tmp.path + "/no/such/folder", file_missing},
        {"", file_missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            exit_status_within(5, [&] { return replace_file(c.path.c_str(), "x", 1).status == c.status ? 0 : 1; }), 0)
            << c.path;
    }
    struct stat st {};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(names_in(tmp.path), (std::vector<std::string>{"folder", "pipe"}));

    // A file its owner made read-only is not replaced behind their back (root may write anything).
    if (geteuid() != 0) {
        ASSERT_TRUE(write_file(tmp.path + "/locked", "keep"));
        ASSERT_EQ(chmod((tmp.path + "/locked").c_str(), 0444), 0);
        const FileResult r = replace_file((tmp.path + "/locked").c_str(), "lost", 4);
        EXPECT_EQ(r.status, file_failed);
        EXPECT_EQ(r.error, EACCES);
        EXPECT_EQ(get(tmp.path + "/locked"), "keep");
    }
}

TEST(FileReplace, ADiskThatFillsKeepsTheOldFile) {
    TempDir tmp;
    const std::string path = tmp.path + "/world";
    const std::string old(3000, 'o');
    ASSERT_TRUE(write_file(path, old));
    // The file size limit stands in for a full disk: writes past it fail as they would there.
    const std::string big(64 * 1024, 'n');
    // A 64 KiB write against a 1024-byte limit must fail with EFBIG, and the 3000-byte old file
    // must stay whole with nothing else beside it.
    EXPECT_EQ(exit_status_within(10,
                                 [&] {
                                     limit_file_size(1024);
                                     const FileResult r = replace_file(path.c_str(), big.data(), big.size());
                                     return r.status == file_failed && r.error == EFBIG ? 0 : 1;
                                 }),
              0);
    EXPECT_EQ(get(path), old);
    EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"world"});

    // The same through the streaming form, the failure showing only when the file is finished.
    EXPECT_EQ(exit_status_within(10,
                                 [&] {
                                     limit_file_size(1024);
                                     FileReplacement r;
                                     if (begin_file_replacement(&r, path.c_str()).status != file_ok) return 1;
                                     // The 1000 lines come to 8890 bytes (10 of 7, 90 of 8, 900 of
                                     // 9), well past 1024; buffered writes may not fail until the
                                     // end, so finish_file_replacement must be the one to report
                                     // file_failed.
                                     for (int i = 0; i < 1000; ++i) std::fprintf(r.file, "line %d\n", i);
                                     return finish_file_replacement(&r).status == file_failed ? 0 : 2;
                                 }),
              0);
    EXPECT_EQ(get(path), old);
    EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"world"});
}

TEST(FileReplace, TheFileSizeLimitFailsTheWriteInsteadOfEndingTheProcess) {
    TempDir tmp;
    const std::string path = tmp.path + "/song";
    ASSERT_TRUE(write_file(path, "old"));
    const std::string big(64 * 1024, 'n');
    // As under ulimit -f: the limit alone, the signal at its default (which would end the process).
    EXPECT_EQ(exit_status_within(10,
                                 [&] {
                                     // SIGXFSZ is set back to its default, which ends a process
                                     // that writes past RLIMIT_FSIZE; only the soft limit is
                                     // lowered. Status 0 therefore means the process lived and
                                     // replace_file reported EFBIG instead.
                                     signal(SIGXFSZ, SIG_DFL);
                                     rlimit limit{};
                                     getrlimit(RLIMIT_FSIZE, &limit);
                                     limit.rlim_cur = 1024;
                                     setrlimit(RLIMIT_FSIZE, &limit);
                                     const FileResult r = replace_file(path.c_str(), big.data(), big.size());
                                     return r.status == file_failed && r.error == EFBIG ? 0 : 1;
                                 }),
              0);
    EXPECT_EQ(get(path), "old");
    EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"song"});
}

TEST(FileReplace, AbandonedReplacementLeavesNothing) {
    TempDir tmp;
    const std::string path = tmp.path + "/out";
    ASSERT_TRUE(write_file(path, "old"));
    FileReplacement r;
    ASSERT_EQ(begin_file_replacement(&r, path.c_str()).status, file_ok);
    std::fputs("half", r.file);
    // While a replacement is open the folder holds two names, the old file and the new one being
    // written; abandoning it must remove the new one and keep the old text.
    EXPECT_EQ(names_in(tmp.path).size(), 2u);
    abandon_file_replacement(&r);
    EXPECT_EQ(get(path), "old");
    EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"out"});
}
