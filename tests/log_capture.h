// Catches the lines the libraries report through the log hook, for a test to read them.
#pragma once

#include <string>

#include "base/log.h"

namespace log_capture_detail {
inline std::string& text() {
    static std::string caught;
    return caught;
}
inline void keep(const char* line) { text() += line; }
}  // namespace log_capture_detail

// Starts catching: lines still waiting in the queue from before are dropped.
inline void capture_log() {
    set_log_hook(nullptr);
    flush_log_queue();
    log_capture_detail::text().clear();
    set_log_hook(log_capture_detail::keep);
}

// Stops catching and returns every line reported since capture_log, queued ones included.
inline std::string captured_log() {
    flush_log_queue();
    set_log_hook(nullptr);
    std::string out;
    out.swap(log_capture_detail::text());
    return out;
}
