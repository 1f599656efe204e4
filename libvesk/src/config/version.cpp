#include "vesk/version.h"

namespace vesk {

namespace {

// One or more decimal digits with a value of at most 65535.
bool parse_number(std::string_view text, int32_t& out) {
    if (text.empty()) {
        return false;
    }
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        if (value > 65535) {
            return false;
        }
    }
    out = value;
    return true;
}

Version g_project_version;

} // namespace

bool Version::parse(std::string_view text, Version& out) {
    size_t first = text.find('.');
    if (first == std::string_view::npos) {
        return false;
    }
    size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    Version v;
    if (!parse_number(text.substr(0, first), v.major) ||
        !parse_number(text.substr(first + 1, second - first - 1), v.minor)) {
        return false;
    }
    std::string_view rest = text.substr(second + 1);
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        ++digits;
    }
    if (!parse_number(rest.substr(0, digits), v.patch)) {
        return false;
    }
    if (digits < rest.size()) {
        if (rest[digits] != '-' && rest[digits] != '+') {
            return false;
        }
        v.suffix = std::string(rest.substr(digits));
    }
    out = std::move(v);
    return true;
}

std::string Version::to_string() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + suffix;
}

// Weak so that the runtime's start-up may keep the program's version itself.
// Set once at start, before other threads read it.
__attribute__((weak)) const Version& project_version() {
    return g_project_version;
}

__attribute__((weak)) void set_project_version(const Version& version) {
    g_project_version = version;
}

} // namespace vesk
