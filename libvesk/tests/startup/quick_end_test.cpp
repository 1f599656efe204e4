// The program's end at once (vesk::quick_end): what was registered for a
// quick exit runs and the status is the one asked for; in a leak-checked
// build a leak fails the end, as it failed a return from main.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vesk/quick_end.h"

namespace {

void* volatile kept = nullptr;

// A block that nothing points to once this returns.
[[gnu::noinline]] void leakABlock() {
    kept = std::malloc(4096);
    kept = nullptr;
}

void tellTheHandlerRan() { std::fputs("the quick-exit handler ran\n", stderr); }

#if defined(VESK_LEAK_CHECKED_BUILD)
constexpr bool leakChecked = true;
#else
constexpr bool leakChecked = false;
#endif

TEST(QuickEnd, EndsWithTheStatusAfterTheQuickExitHandlersAndFailsOnALeakWhereLeaksAreChecked) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // (a block leaked before the end, the status asked for)
    const struct {
        bool leaks;
        int status;
    } cases[] = {{false, 0}, {false, 3}, {true, 0}, {true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.leaks ? "a leak" : "no leak") + ", status " + std::to_string(c.status));
        // Where leaks are checked a leak ends the program with a status of
        // its own, other than 0, and names itself; the handlers do not run.
        const bool fails = c.leaks && leakChecked;
        const auto ended = [&](int status) {
            return WIFEXITED(status) && (fails ? WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != c.status
                                               : WEXITSTATUS(status) == c.status);
        };
        EXPECT_EXIT(
            {
                std::at_quick_exit(tellTheHandlerRan);
                if (c.leaks) {
                    leakABlock();
                }
                vesk::quick_end(c.status);
            },
            ended, fails ? "LeakSanitizer: detected memory leaks" : "the quick-exit handler ran");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
