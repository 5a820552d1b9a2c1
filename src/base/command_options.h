// What was wrong with a command-line option that getopt_long refused, in words for the user.
#pragma once

#include <cstddef>

struct option;

// getopt_long returned `returned` ('?', or ':' when its short options start with ':') while
// reading `argument` (argv[optind - 1]), with `refused` its optopt. Writes one sentence without a
// line break: "unknown flag '--x'", "unknown flag '-x'", "'--s' is ambiguous: --scale or
// --settings", "--help takes no value", "--scale needs a value". Returns out.
const char* option_problem(int returned, const char* argument, int refused, const option* options, char* out,
                           size_t size);
