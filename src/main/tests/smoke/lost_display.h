// What the smoke checks of a lost display share: the program's words for it,
// and a connection of the check's own that may go with the server.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>

namespace smoke {

inline constexpr const char* display_lost_text = "The connection to the display was lost; ending.";

inline size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The check goes on when the server ends under its connection: Xlib's calls
// on it come back empty instead of ending the check.
inline void keep_going_when_lost(Display* dpy) {
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(dpy, [](Display*, void*) {}, nullptr);
}

} // namespace smoke
