// The log hook and the queue that carries lines from the audio thread to the printing thread.
#include "base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<LogHook> hook{nullptr};

// A ring of fixed slots: the adding thread owns `head`, the flushing thread owns `tail`.
constexpr unsigned queue_slots = 256;
constexpr unsigned line_size = 96;
char queue[queue_slots][line_size];
std::atomic<unsigned> head{0};
std::atomic<unsigned> tail{0};
std::atomic<unsigned> dropped{0};

}  // namespace

LogHook set_log_hook(LogHook new_hook) { return hook.exchange(new_hook); }

void log_line(const char* format, ...) {
    LogHook h = hook.load();
    if (!h) return;
    char line[2048];  // room for the longest path a caller passes
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    h(line);
}

void log_line_later(const char* format, ...) {
    const unsigned h = head.load(std::memory_order_relaxed);
    if (h - tail.load(std::memory_order_acquire) >= queue_slots) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    char* slot = queue[h % queue_slots];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(slot, line_size, format, args);
    va_end(args);
    // A line cut to the slot still ends as a line.
    if (n >= static_cast<int>(line_size)) slot[line_size - 2] = '\n';
    head.store(h + 1, std::memory_order_release);
}

void flush_log_queue() {
    unsigned t = tail.load(std::memory_order_relaxed);
    const unsigned h = head.load(std::memory_order_acquire);
    LogHook printer = hook.load();
    for (; t != h; ++t) {
        if (printer) printer(queue[t % queue_slots]);
        tail.store(t + 1, std::memory_order_release);
    }
}

void print_log_line(const char* line) { fputs(line, stdout); }

unsigned dropped_log_lines() { return dropped.load(std::memory_order_relaxed); }
