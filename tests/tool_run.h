// Shared by the tests that run the world tools: a command's output and status, a temporary folder.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_support.h"

// Runs a shell command, appends its output (standard error too) and returns its exit status.
inline int run(const std::string& command, std::string* output) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) *output += buffer;
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tools' tests make their scratch folders with the shared helper.
using TempDir = test_support::TempDir;
