// Calls into the window system and its loss. The loss is for the whole
// process and for good: each test meets it in a child process of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "vesk/window_system.h"

namespace {

using namespace std::chrono_literals;

// A call may be made until the loss; from then on none is begun, and the
// loss waits for those another thread had begun before it, not for its own
// thread's.
TEST(WindowSystem, CallsRunUntilTheLossWhichWaitsForTheOnesUnderWay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> failures{0};
            const auto expect = [&failures](bool ok) { failures += ok ? 0 : 1; };
            expect(bool(vesk::WindowSystemCall{}));
            {
                // Nested on one thread: each level may run.
                const vesk::WindowSystemCall outer;
                const vesk::WindowSystemCall inner;
                expect(bool(outer) && bool(inner));
            }
            std::promise<void> entered;
            std::promise<void> leave;
            std::thread under_way([&] {
                const vesk::WindowSystemCall call;
                expect(bool(call));
                entered.set_value();
                leave.get_future().wait();
            });
            entered.get_future().wait();
            vesk::note_window_system_lost();
            expect(vesk::window_system_lost());
            {
                const vesk::WindowSystemCall after;
                expect(!after);
            }
            // Still inside: the wait runs out.
            expect(!vesk::wait_for_window_system_calls(10ms));
            leave.set_value();
            expect(vesk::wait_for_window_system_calls(60s));
            under_way.join();
            {
                // The thread that met the loss inside a call of its own.
                const vesk::WindowSystemCall own;
                expect(!own);
                expect(vesk::wait_for_window_system_calls(60s));
            }
            std::_Exit(failures.load());
        },
        testing::ExitedWithCode(0), "");
}

// The check finds a loss nothing has noted yet, at the call about to be made,
// which is then refused; the loss holds for every later call.
TEST(WindowSystem, TheCheckRefusesTheCallThatWouldMeetTheLoss) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::atomic<bool> connection_failed{false};
            static std::atomic<int> checks{0};
            vesk::set_window_system_check(+[] {
                ++checks;
                if (!connection_failed.load()) {
                    return false;
                }
                vesk::note_window_system_lost();
                return true;
            });
            const bool before = bool(vesk::WindowSystemCall{});
            connection_failed.store(true);
            const bool at_loss = bool(vesk::WindowSystemCall{});
            connection_failed.store(false); // refused all the same: the loss was noted
            const bool later = bool(vesk::WindowSystemCall{});
            const bool ok = before && !at_loss && !later && vesk::window_system_lost() && checks.load() >= 2;
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
