#pragma once
// Processes a test starts beside itself (an X server, the program a smoke
// check drives): each dies with the test, however the test ends, and none
// holds the test's output open, so that a test that crashes is reported at
// once rather than when a helper that kept its output ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace vesk_test {

struct HelperOutput {
    std::string out = "/dev/null";  // where its standard output goes
    std::string err = "/dev/null";  // and its standard error
    bool append = false;            // added to the files, or them emptied first
    int keep = -1;                  // one more descriptor it keeps, under its number
};

// Starts words[0] (looked up in PATH when it names no folder) with the
// arguments after it and the environment (this process's when null); -1 when
// it cannot be started. It gets SIGKILL when the thread that started it ends:
// start it from one that lasts as long as it is needed. Returns once the
// program runs.
inline pid_t spawn_helper(const std::vector<std::string>& words, const HelperOutput& output = {},
                          char* const* environment = nullptr) {
    if (words.empty()) return -1;
    std::string file = words[0];
    if (file.find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        std::string folders = path != nullptr ? path : "/usr/bin:/bin";
        file.clear();
        for (size_t at = 0; at <= folders.size();) {
            const size_t end = std::min(folders.find(':', at), folders.size());
            const std::string candidate = folders.substr(at, end - at) + "/" + words[0];
            if (access(candidate.c_str(), X_OK) == 0) {
                file = candidate;
                break;
            }
            at = end + 1;
        }
        if (file.empty()) return -1;
    }
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const int mode = O_WRONLY | O_CREAT | (output.append ? O_APPEND : O_TRUNC);
    // Closed by the exec; the child writes to it only when it cannot run.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    // After the fork only system calls: the test may have other threads.
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(output.out.c_str(), mode, 0644);
        const int err = open(output.err.c_str(), mode, 0644);
        if (in >= 0 && out >= 0 && err >= 0 && dup2(in, 0) >= 0 && dup2(out, 1) >= 0 && dup2(err, 2) >= 0) {
            // Nothing else of the test's: no pipe it reads, no file it holds.
            if (output.keep > 3) close_range(3, unsigned(output.keep) - 1, CLOSE_RANGE_CLOEXEC);
            close_range(unsigned(output.keep >= 3 ? output.keep + 1 : 3), ~0U, CLOSE_RANGE_CLOEXEC);
            execve(file.c_str(), argv.data(), environment != nullptr ? environment : environ);
        }
        const int error = errno;
        (void)!write(started[1], &error, sizeof error);
        _exit(127);
    }
    close(started[1]);
    int error = 0;
    const bool failed = pid < 0 || read(started[0], &error, sizeof error) > 0;
    close(started[0]);
    if (failed && pid > 0) waitpid(pid, nullptr, 0);
    return failed ? -1 : pid;
}

// Reaps the process within `ms` milliseconds, its status in *status; false
// when it has not ended by then. A killed process stuck in the kernel may take
// long to go: a check reports without it rather than wait past its timeout.
inline bool reap_within(pid_t pid, int* status, int ms) {
    for (int waited = 0;; waited += 10) {
        const pid_t got = waitpid(pid, status, WNOHANG);
        if (got == pid) return true;
        if ((got < 0 && errno != EINTR) || waited >= ms) return false;
        usleep(10000);
    }
}

// An Xvfb of the test's own with a screen of the size ("1024x768x24"), on a
// display number it picks itself, found through -displayfd, and the server
// options in `extra`: its process, and its display (":N") in `display`; -1
// when it does not come up.
inline pid_t start_xvfb(const char* screen, std::string& display, const std::vector<std::string>& extra = {}) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    HelperOutput output;
    output.keep = fds[1];
    std::vector<std::string> words = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"};
    words.insert(words.end(), extra.begin(), extra.end());
    const pid_t pid = spawn_helper(words, output);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    display = ":" + number;
    return pid;
}

} // namespace vesk_test
