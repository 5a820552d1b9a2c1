// Test helpers for file faults: a call that must end in time (run in a child), and a stand-in for a full disk.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tool_run.h"

// Runs fn in a child process and returns what it returned (0..255); -1 when it did not end within
// `seconds` (it is killed then: a hang fails the test instead of stopping the suite) or died.
template <typename Function>
int exit_status_within(double seconds, Function fn) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) return -2;
    if (pid == 0) {
        const int result = fn();
        std::fflush(stdout);
        _exit(result & 0xFF);
    }
    const timespec step = {0, 10 * 1000 * 1000};
    for (double waited = 0; waited < seconds; waited += 0.01) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        nanosleep(&step, nullptr);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// From now on, writes of this process beyond `bytes` of a file fail with EFBIG as they would on a
// full disk (the signal that would end the process is ignored). For a child process only.
inline void limit_file_size(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs a shell command (as run() does) on a "disk" that takes at most `bytes` more of any one file.
inline int run_on_full_disk(rlim_t bytes, const std::string& command, std::string* output) {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    const int status = run(command, output);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    return status;
}

// Runs one program (a command without shell operators) and returns its status, or -1 when it has
// not ended within `seconds` (it is killed then).
inline int run_within(int seconds, const std::string& command, std::string* output) {
    const int status = run("timeout -s KILL " + std::to_string(seconds) + " " + command, output);
    return status == 128 + SIGKILL ? -1 : status;
}
