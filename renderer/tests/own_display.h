#pragma once
// An X display for tests that need a window: the one in DISPLAY, or an Xvfb of
// the test's own, found through -displayfd; its screen holds a window of three
// times the console's size.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace ilvo_test {

class OwnDisplay {
public:
    OwnDisplay() {
        if (const char* display = std::getenv("DISPLAY"); display != nullptr && display[0] != '\0') {
            ready = true;
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 15000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            setenv("DISPLAY", (":" + number).c_str(), 1);
            ready = true;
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
