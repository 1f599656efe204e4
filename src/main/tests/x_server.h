#pragma once
// An X server of a test's own, for tests that need the window system's own
// behaviour (a display that goes away, events SDL queues on a real one).

#include <sys/types.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../../rhi/tests/helper_process.h"

namespace vdtest {

inline bool have_xvfb() { return std::system("command -v Xvfb > /dev/null 2>&1") == 0; }

// Xvfb on a display number it picks itself, its screen `screen` (width x
// height x depth) and the server options in `extra`, ending with the test;
// -1 when it does not come up.
inline pid_t start_x_server(std::string& display, const char* screen = "640x480x24",
                            const std::vector<std::string>& extra = {}) {
    return vesk_test::start_xvfb(screen, display, extra);
}

} // namespace vdtest
