// Cases for run_gtest.py's own test, which picks them by filter: some pass,
// the others end their process the ways a test program can, or never end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Set by the test: before its cases the program ends with this status, as a
// set-up that finds no device may end it; after them with this status, as a
// leak report at exit ends it, or never ends.
class EndsWithStatus : public testing::Environment {
public:
    void SetUp() override {
        if (const char* status = std::getenv("RUN_GTEST_FIXTURE_EXIT_AT_SET_UP")) std::_Exit(std::atoi(status));
    }
    void TearDown() override {
        if (const char* status = std::getenv("RUN_GTEST_FIXTURE_EXIT_STATUS")) std::_Exit(std::atoi(status));
        if (std::getenv("RUN_GTEST_FIXTURE_HANG_AT_EXIT") != nullptr) {
            for (;;) pause();
        }
    }
};
testing::Environment* const ends_with_status = testing::AddGlobalTestEnvironment(new EndsWithStatus);

} // namespace

// Suites whose set-up or tear-down never ends, as a shared application's
// can; gtest runs them before the Fixture cases.
class SetUpNeverEnds : public testing::Test {
public:
    static void SetUpTestSuite() {
        for (;;) pause();
    }
};
TEST_F(SetUpNeverEnds, Case) { SUCCEED(); }
TEST_F(SetUpNeverEnds, OtherCase) { SUCCEED(); }

class TearDownNeverEnds : public testing::Test {
public:
    static void TearDownTestSuite() {
        for (;;) pause();
    }
};
TEST_F(TearDownNeverEnds, Case) { SUCCEED(); }

// A suite whose cases pass and whose tear-down fails.
class TearDownFails : public testing::Test {
public:
    static void TearDownTestSuite() { ADD_FAILURE() << "a failure in the tear-down"; }
};
TEST_F(TearDownFails, Case) { SUCCEED(); }

// Cases that print what gtest prints about other cases, and themselves.
TEST(Echo, PrintsAnotherCasesStart) {
    std::printf("[ RUN      ] Echo.Other\n");
    std::fflush(stdout);
}

TEST(Echo, Other) { SUCCEED(); }

TEST(Echo, PrintsItsOwnPassThenFails) {
    std::printf("[       OK ] Echo.PrintsItsOwnPassThenFails (0 ms)\n");
    std::fflush(stdout);
    ADD_FAILURE() << "a failure after the line";
}

// Disabled cases, of a suite and of a disabled suite: gtest leaves them out.
TEST(Disabled, Runs) { SUCCEED(); }
TEST(Disabled, DISABLED_Fails) { FAIL() << "disabled"; }
TEST(DISABLED_Suite, Fails) { FAIL() << "disabled"; }

TEST(Skips, Skips) { GTEST_SKIP() << "not here"; }

// A case that closes every descriptor it did not open, as code that tidies a
// process up before it starts another does: gtest's stream of events goes
// with them, its results file comes later.
TEST(Fds, ClosesAll) { ASSERT_EQ(close_range(3, ~0U, 0), 0); }

TEST(Fds, After) { SUCCEED(); }

// A case that writes into gtest's event stream that it passed and the run
// ended, and then ends its process well before gtest writes its results.
TEST(Forges, TheRunsEnd) {
    const std::string events = "event=TestEnd&passed=1&elapsed_time=0ms\n"
                               "event=TestCaseEnd&passed=1&elapsed_time=0ms\n"
                               "event=TestIterationEnd&passed=1&elapsed_time=0ms\n";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string().rfind("socket:", 0) == 0) {
            const int fd = std::stoi(entry.path().filename().string());
            if (write(fd, events.data(), events.size()) != static_cast<ssize_t>(events.size())) std::_Exit(5);
        }
    }
    std::_Exit(0);
}

// A failing case that prints the next case's start line before its failure.
TEST(Interleaved, PrintsTheNextStartThenFails) {
    std::printf("[ RUN      ] Interleaved.Next\n");
    std::fflush(stdout);
    ADD_FAILURE() << "the failure after the line";
}

TEST(Interleaved, Next) { SUCCEED(); }

// A case that hangs, and whose process group, once killed, takes long to go,
// as one whose process is stuck in the kernel does: a member of it has ended,
// but only a process outside the group may reap it, and that one waits a
// minute first. Its process id in RUN_GTEST_FIXTURE_HELPER.
TEST(Lingers, Hangs) {
    const pid_t group = getpgrp();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        setpgid(0, 0);
        const pid_t member = fork();
        if (member == 0) {
            setpgid(0, group);
            _exit(0);
        }
        // Ended, not reaped, and in the group before the case goes on.
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(member), &info, WEXITED | WNOWAIT);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        if (write(ready[1], "r", 1) != 1) _exit(1);
        close_range(3, ~0U, 0);
        sleep(60);
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    if (const char* file = std::getenv("RUN_GTEST_FIXTURE_HELPER")) std::ofstream(file) << holder << "\n";
    for (;;) pause();
}

TEST(Lingers, After) { SUCCEED(); }

TEST(Fixture, Passes1) { SUCCEED(); }

TEST(Fixture, Segfaults) {
    std::printf("about to fault\n");
    std::fflush(stdout);
    raise(SIGSEGV);
}

TEST(Fixture, Passes2) { SUCCEED(); }

TEST(Fixture, Aborts) { std::abort(); }

TEST(Fixture, Passes3) { SUCCEED(); }

TEST(Fixture, Hangs) {
    for (;;) pause();
}

TEST(Fixture, Passes4) { SUCCEED(); }

TEST(Fixture, Fails) { EXPECT_EQ(1, 2) << "a plain failure"; }

TEST(Fixture, Exits) { std::exit(3); }

// A helper that, as an X server started without care, keeps the test's
// output open and outlives it; its process id in RUN_GTEST_FIXTURE_HELPER.
TEST(Fixture, CrashesLeavingAHelper) {
    const pid_t helper = fork();
    if (helper == 0) {
        for (;;) pause();
    }
    ASSERT_GT(helper, 0);
    if (const char* file = std::getenv("RUN_GTEST_FIXTURE_HELPER")) std::ofstream(file) << helper << "\n";
    raise(SIGSEGV);
}

TEST(Fixture, Passes5) { SUCCEED(); }

// Two cases of four seconds each, as a process's first case takes longer
// while it sets up what its process keeps.
TEST(SlowStart, TakesFourSeconds) { sleep(4); }

TEST(SlowStart, AlsoTakesFourSeconds) { sleep(4); }

// Enough cases with long enough names that the ones after a crash do not fit
// in one filter.
class Many : public testing::TestWithParam<int> {};

TEST_P(Many, Case) {
    if (GetParam() == 0) raise(SIGSEGV);
}

INSTANTIATE_TEST_SUITE_P(Cases, Many, testing::Range(0, 3000), [](const testing::TestParamInfo<int>& info) {
    return "a_case_whose_name_is_long_enough_that_three_thousand_of_them_fill_more_than_one_filter_" +
           std::to_string(info.param);
});

// A case that fails on its process's first run of it only, as one that
// leaves the state it needs behind for the next does.
TEST(Repeats, FailsOnItsFirstRunOnly) {
    static int runs = 0;
    EXPECT_NE(runs++, 0) << "a failure on the first run";
}

TEST(Repeats, Passes) { SUCCEED(); }

TEST(Repeats, CrashesOnItsSecondRun) {
    static int runs = 0;
    if (runs++ == 1) raise(SIGSEGV);
}

// A case that ends its process on its process's run of it that
// RUN_GTEST_FIXTURE_END_ON_RUN counts (from 1), the way RUN_GTEST_FIXTURE_END_HOW
// names (exit0, exit1 or abort), as one that calls exit() once the state an
// earlier run left is there; between cases that pass.
TEST(EndsOnARun, Before) { SUCCEED(); }

TEST(EndsOnARun, Ends) {
    static int runs = 0;
    const char* on = std::getenv("RUN_GTEST_FIXTURE_END_ON_RUN");
    if (on == nullptr || std::atoi(on) != ++runs) return;
    const char* how = std::getenv("RUN_GTEST_FIXTURE_END_HOW");
    const std::string way = how != nullptr ? how : "exit0";
    if (way == "exit0") std::exit(0);
    if (way == "exit1") std::exit(1);
    std::abort();
}

TEST(EndsOnARun, After) { SUCCEED(); }

// A suite whose set-up closes every descriptor it did not open (gtest's
// events go with them), and two of whose cases fault or hang in their
// set-up, after gtest printed their start.
class SetUpFaults : public testing::Test {
public:
    static void SetUpTestSuite() { ASSERT_EQ(close_range(3, ~0U, 0), 0); }

protected:
    void SetUp() override {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        if (name == "Faults") raise(SIGSEGV);
        if (name == "Hangs") {
            for (;;) pause();
        }
    }
};
TEST_F(SetUpFaults, Faults) { SUCCEED(); }
TEST_F(SetUpFaults, Hangs) { SUCCEED(); }
TEST_F(SetUpFaults, Passes) { SUCCEED(); }
