// What was wrong with a command-line option that getopt_long refused, in words for the user.
#include "base/command_options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

namespace {

// The option a long argument's name ("name" of "--name" or "--name=value") stands for: itself, or
// the only option it begins. *matches counts the options it begins.
const option* named_option(const char* name, size_t length, const option* options, int* matches) {
    const option* exact = nullptr;
    const option* first = nullptr;
    *matches = 0;
    for (const option* o = options; o && o->name; ++o) {
        if (std::strncmp(o->name, name, length) != 0) continue;
        if (std::strlen(o->name) == length) exact = o;
        if (!first) first = o;
        ++*matches;
    }
    return exact ? exact : *matches == 1 ? first : nullptr;
}

// Keeps *used within a buffer of size bytes after a snprintf that wanted n more.
void advance(size_t* used, int n, size_t size) {
    if (n <= 0) return;
    *used += static_cast<size_t>(n);
    if (*used >= size) *used = size - 1;
}

}  // namespace

const char* option_problem(int returned, const char* argument, int refused, const option* options, char* out,
                           size_t size) {
    if (!out || size == 0) return out;
    if (!argument) argument = "";
    const bool long_form = std::strncmp(argument, "--", 2) == 0;
    const char* name = argument + 2;
    const char* equals = long_form ? std::strchr(name, '=') : nullptr;
    const size_t length = !long_form ? 0 : equals ? static_cast<size_t>(equals - name) : std::strlen(name);
    int matches = 0;
    const option* named = long_form ? named_option(name, length, options, &matches) : nullptr;
    // A short flag (getopt names its letter), unless the argument is the long option refused: the
    // "-x" of "-xh" is refused before optind has passed the argument before it.
    if (!long_form || (refused != 0 && !(named && named->val == refused))) {
        if (returned == ':' && refused > 0 && refused < 128) std::snprintf(out, size, "-%c needs a value", refused);
        else if (refused > 0 && refused < 128) std::snprintf(out, size, "unknown flag '-%c'", refused);
        else std::snprintf(out, size, "unknown flag '%s'", argument);
        return out;
    }
    if (named) {
        if (equals && named->has_arg == no_argument) std::snprintf(out, size, "--%s takes no value", named->name);
        else if (named->has_arg == required_argument) std::snprintf(out, size, "--%s needs a value", named->name);
        else std::snprintf(out, size, "'%s' was not understood", argument);
        return out;
    }
    if (matches > 1) {
        size_t used = 0;
        advance(&used, std::snprintf(out, size, "'--%.*s' is ambiguous:", static_cast<int>(length), name), size);
        int listed = 0;
        for (const option* o = options; o && o->name; ++o) {
            if (std::strncmp(o->name, name, length) != 0) continue;
            ++listed;
            const char* separator = listed == 1 ? " " : listed == matches ? " or " : ", ";
            advance(&used, std::snprintf(out + used, size - used, "%s--%s", separator, o->name), size);
        }
        return out;
    }
    std::snprintf(out, size, "unknown flag '--%.*s'", static_cast<int>(length), name);
    return out;
}
