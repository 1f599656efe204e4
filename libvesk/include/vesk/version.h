#pragma once
// Version numbers of the program and of mods, and the program's own version.

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

struct Version {
    int32_t major = -1;
    int32_t minor = -1;
    int32_t patch = -1;
    std::string suffix; // empty, or starting with '-' or '+'

    // "major.minor.patch" with an optional suffix that starts with '-' or '+';
    // each number one or more digits, at most 65535. On failure out is untouched.
    static bool parse(std::string_view text, Version& out);

    // The numbers in decimal joined by '.', followed directly by the suffix.
    std::string to_string() const;

    // The suffix takes no part in comparisons.
    friend bool operator==(const Version& a, const Version& b) {
        return a.major == b.major && a.minor == b.minor && a.patch == b.patch;
    }
    friend bool operator<(const Version& a, const Version& b) {
        if (a.major != b.major) {
            return a.major < b.major;
        }
        if (a.minor != b.minor) {
            return a.minor < b.minor;
        }
        return a.patch < b.patch;
    }
    friend bool operator>(const Version& a, const Version& b) { return b < a; }
    friend bool operator<=(const Version& a, const Version& b) { return !(b < a); }
    friend bool operator>=(const Version& a, const Version& b) { return !(a < b); }
};

// The running program's version, given at start.
const Version& project_version();
void set_project_version(const Version& version);

} // namespace vesk
