// Diagnostic lines of the libraries: each goes to one hook that the program installs.
#pragma once

// Receives one whole line, its newline included, exactly as it is to be shown.
using LogHook = void (*)(const char* line);

// Installs the hook; null drops every line (the default, so a library on its own prints
// nothing). Returns the hook that was installed before.
LogHook set_log_hook(LogHook hook);

// Formats one line and hands it to the hook at once.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For code running on the audio thread, which must not print: the line waits in a fixed queue
// until flush_log_queue hands it on. One thread at a time may add lines; a line that finds the
// queue full is dropped.
void log_line_later(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hands the waiting lines to the hook, oldest first. Called by the thread that prints.
void flush_log_queue();

// A hook that writes each line to standard output as it is: what the game and the tools that
// show the libraries' lines install.
void print_log_line(const char* line);

// Lines the queue dropped because it was full, since the program started.
unsigned dropped_log_lines();
