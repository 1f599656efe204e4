#pragma once
// An X display for tests that need a window: the one in DISPLAY, or an Xvfb of
// the test's own, which ends with the test; its screen holds a window of three
// times the console's size.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../../rhi/tests/helper_process.h"

namespace ilvo_test {

class OwnDisplay {
public:
    OwnDisplay() {
        if (const char* display = std::getenv("DISPLAY"); display != nullptr && display[0] != '\0') {
            ready = true;
            return;
        }
        std::string display;
        pid = vesk_test::start_xvfb("1024x768x24", display);
        if (pid > 0) {
            setenv("DISPLAY", display.c_str(), 1);
            ready = true;
        } else {
            pid = 0;
        }
    }
    ~OwnDisplay() {
        if (pid > 0) {
            unsetenv("DISPLAY");
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    bool ready = false;

private:
    pid_t pid = 0;
};

} // namespace ilvo_test
