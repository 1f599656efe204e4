#include <atomic>
#include <thread>

#include <blockingconcurrentqueue.h>

#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

moodycamel::LightweightSemaphore* g_started;
std::atomic<bool> g_returned{false};

// A game thread that runs the TV check and then ends in the idle loop.
void tv_thread(uint8_t* rdram, CpuContext* ctx) {
    g_started->signal();
    ovl0_func_80112100(rdram, ctx);
    g_returned = true;
    nuvoline::idle_forever(rdram);
}

class TvCheckTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        const bool flags[7] = {true, true, true, false, false, false, true};
        nuvoline::set_message_queue_flags(flags);
        nuvoline::install_thread_callbacks({});
        g_started = &started;
        g_returned = false;
        vesk::add_function_address(0x80100000, &tv_thread);
    }
    void run(uint32_t tv) {
        write_u32(0x80000300, tv);
        std::thread([&] {
            nuvoline::mark_game_thread();
            nuvoline::create_game_thread(rdram, 0x80230000, 1, 0x80100000, 0, 0x80600000, 5);
            nuvoline::start_game_thread(rdram, 0x80230000);
        }).join();
        ASSERT_TRUE(started.wait(20'000'000));
    }
    moodycamel::LightweightSemaphore started;
};

} // namespace

TEST_F(TvCheckTest, NtscGoesPastTheCheck) {
    run(1);
    // Stopping waits for the thread to reach its idle loop or end; it got past the check.
    ASSERT_TRUE(nuvoline::stop_game_threads(rdram));
    EXPECT_TRUE(g_returned);
}

TEST_F(TvCheckTest, PalIdlesForGood) {
    run(0);
    ASSERT_TRUE(nuvoline::stop_game_threads(rdram));
    EXPECT_EQ(nuvoline::game_thread_count(), 0u);
    EXPECT_FALSE(g_returned);
}
