// Cases for run_gtest.py's own test, which picks them by filter: some pass,
// the others end their process the ways a test program can, or never end.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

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
