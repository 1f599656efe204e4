#pragma once
// The UTF-16 units a name of well-formed UTF-8 takes, counted from its lead
// bytes (two for a character past U+FFFF): the tests' own count, as a drive
// that keeps names as UTF-16 makes it.

#include <cstddef>
#include <string_view>

namespace vesk::test {

inline size_t utf16_count(std::string_view name) {
    size_t units = 0;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace vesk::test
