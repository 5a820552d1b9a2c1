// Fuzz entry for the settings reader: any bytes are read as a settings file; what is written from
// them is read again and written again, and must come out the same text with the same values.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/settings.h"

namespace {

// Large records (each keeps the file's text): one set, made once.
Settings first, second;
char text_one[settings_file_limit + 1];
char text_two[settings_file_limit + 1];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > settings_file_limit) return 0;  // such a file is not read
    default_settings(&first);
    parse_settings(reinterpret_cast<const char*>(data), size, "FUZZ", &first);
    if (!keys_valid(first.keys)) std::abort();
    const size_t one = format_settings(first, text_one, sizeof text_one);
    if (one == 0) return 0;  // too large to write: refused, and the file is kept
    default_settings(&second);
    parse_settings(text_one, one, "FUZZ", &second);
    if (!same_setting_values(first, second)) std::abort();
    const size_t two = format_settings(second, text_two, sizeof text_two);
    if (two != one || std::memcmp(text_one, text_two, one) != 0) std::abort();
    return 0;
}
