// The processes a test starts beside itself end with it, however it ends,
// and none of them holds its output: a test program that crashes leaves no X
// server or program running that would keep the runner reading its output.
#include "helper_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

// Gone, or ended and waiting to be reaped.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name_end = line.rfind(')');
    return name_end == std::string::npos || line.compare(name_end + 2, 1, "Z") == 0;
}

std::string link_of(pid_t pid, int fd) {
    char target[512];
    const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, size_t(n));
}

struct Helper {
    const char* name;
    std::function<pid_t()> start;
};

// Each helper started by a test process that is then killed: the helper's
// output is not the test's, and it ends within a few seconds of the test.
TEST(HelperProcess, AHelperEndsWithTheTestThatStartedItAndHoldsNoneOfItsOutput) {
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    const Helper helpers[] = {
        {"an X server", [] {
             std::string display;
             return vesk_test::start_xvfb("64x64x24", display);
         }},
        {"a program", [] { return vesk_test::spawn_helper({"sleep", "600"}); }},
    };
    for (const Helper& helper : helpers) {
        SCOPED_TRACE(helper.name);
        int told[2], go[2];
        ASSERT_EQ(pipe(told), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t test = fork();
        ASSERT_GE(test, 0);
        if (test == 0) {
            close(told[0]);
            close(go[1]);
            const pid_t pid = helper.start();
            (void)!write(told[1], &pid, sizeof pid);
            char byte;
            (void)!read(go[0], &byte, 1);
            // A crash: nothing of the test's own clean-up runs.
            raise(SIGKILL);
        }
        close(told[1]);
        close(go[0]);
        pid_t pid = -1;
        ASSERT_EQ(read(told[0], &pid, sizeof pid), ssize_t(sizeof pid));
        close(told[0]);
        ASSERT_GT(pid, 0) << "it did not start";
        const std::string test_output = link_of(getpid(), 1), test_errors = link_of(getpid(), 2);
        for (int fd : {1, 2}) {
            const std::string got = link_of(pid, fd);
            EXPECT_EQ(got, "/dev/null") << "its descriptor " << fd;
            EXPECT_NE(got, test_output);
            EXPECT_NE(got, test_errors);
        }
        EXPECT_EQ(write(go[1], "x", 1), 1);
        close(go[1]);
        int status = 0;
        ASSERT_EQ(waitpid(test, &status, 0), test);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended(pid) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(ended(pid)) << "it outlived the test that started it";
        if (!ended(pid)) kill(pid, SIGKILL);
    }
}

// A check that kills a helper waits for it only so long: one that has not
// ended is given up on, one that has is reaped with its status.
TEST(HelperProcess, ReapingWithinATimeGivesUpOnAHelperThatHasNotEnded) {
    const pid_t pid = vesk_test::spawn_helper({"sleep", "600"});
    ASSERT_GT(pid, 0);
    int status = 0;
    EXPECT_FALSE(vesk_test::reap_within(pid, &status, 100));
    EXPECT_FALSE(ended(pid));
    kill(pid, SIGKILL);
    ASSERT_TRUE(vesk_test::reap_within(pid, &status, 10000));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(vesk_test::reap_within(pid, &status, 0)) << "it was reaped once";
}

} // namespace
