// Shared by the tests that run the world tools: a command's output and status, a temporary folder.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs a shell command, appends its output (standard error too) and returns its exit status.
inline int run(const std::string& command, std::string* output) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) *output += buffer;
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh folder under /tmp, removed with everything in it at the end of its scope.
struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/g2toolXXXXXX";
        char* made = mkdtemp(pattern);
        path = made ? made : "/tmp";
    }
    ~TempDir() { system(("rm -rf " + path).c_str()); }
};
