// The environment the smoke checks start the program in: their own, with a
// game controller plugged in before the program starts (pad_at_start.cpp,
// preloaded; SMOKE_PAD_LIBRARY names it).
#pragma once

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace smoke {

// With `commands` not empty, the pad presses the buttons written to that
// named pipe ("press N" a line).
inline std::vector<std::string> environment_with_pad(const std::string& commands = {}) {
    std::vector<std::string> out;
    std::string preload = SMOKE_PAD_LIBRARY;
    std::string asan_options;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) == 0) {
            preload += ":" + entry.substr(std::strlen("LD_PRELOAD="));
        } else if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            asan_options = entry.substr(std::strlen("ASAN_OPTIONS=")) + ":";
        } else if (entry.rfind("SMOKE_PAD_COMMANDS=", 0) != 0) {
            out.push_back(entry);
        }
    }
    out.push_back("LD_PRELOAD=" + preload);
    // The address sanitizer wants its library first in the list; the
    // preloaded one replaces none of the functions it intercepts.
    out.push_back("ASAN_OPTIONS=" + asan_options + "verify_asan_link_order=0");
    if (!commands.empty()) {
        out.push_back("SMOKE_PAD_COMMANDS=" + commands);
    }
    return out;
}

// What posix_spawn takes; valid while `environment` is.
inline std::vector<char*> environment_pointers(std::vector<std::string>& environment) {
    std::vector<char*> out;
    for (std::string& entry : environment) {
        out.push_back(entry.data());
    }
    out.push_back(nullptr);
    return out;
}

} // namespace smoke
