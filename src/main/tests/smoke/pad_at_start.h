// The environment the smoke checks start the program in: their own, with a
// game controller plugged in before the program starts (pad_at_start.cpp,
// preloaded; SMOKE_PAD_LIBRARY names it).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "vesk_test_paths.h"

extern char** environ;

namespace smoke {

// With `commands` not empty, the pad presses the buttons written to that
// named pipe ("press N" a line) and plugs in or pulls out pads ("plug",
// "unplug"). With `pads_at_start` not negative, that many are plugged in
// before the start (0: none until "plug"); otherwise SMOKE_PAD_COUNT's or one.
inline std::vector<std::string> environment_with_pad(const std::string& commands = {}, int pads_at_start = -1) {
    std::vector<std::string> out;
    std::string preload = SMOKE_PAD_LIBRARY;
    std::string asan_options;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) == 0) {
            preload += ":" + entry.substr(std::strlen("LD_PRELOAD="));
        } else if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            asan_options = entry.substr(std::strlen("ASAN_OPTIONS=")) + ":";
        } else if (entry.rfind("SMOKE_PAD_COMMANDS=", 0) != 0 &&
                   (pads_at_start < 0 || entry.rfind("SMOKE_PAD_COUNT=", 0) != 0)) {
            out.push_back(entry);
        }
    }
    if (pads_at_start >= 0) {
        out.push_back("SMOKE_PAD_COUNT=" + std::to_string(pads_at_start));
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

// The environment of a desktop with no game controller: the smoke checks'
// own, without the pad.
inline std::vector<std::string> environment_without_pad() {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("SMOKE_PAD_", 0) != 0) {
            out.push_back(entry);
        }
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
