#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "nuvoline/threads.h"
#include "threads_internal.h"
#include "vesk/game.h"

using namespace nuvoline;
using nuvo_test::ConsoleThreadTest;
using nuvo_test::queue_addr;
using nuvo_test::thread_addr;
using Notes = std::vector<std::string>;

namespace {

uint64_t context_field(uint8_t* rdram, uint32_t thread) {
    uint64_t v;
    std::memcpy(&v, vesk::mem::host(rdram, thread + thread_off::context), 8);
    return v;
}

bool has_name(const std::string& name) {
    auto names = nuvo_test::host_thread_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Waits a bounded time for the thread cleaner to bring the count down.
bool wait_for_thread_count(size_t n) {
    for (int i = 0; i < 20000 && game_thread_count() != n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return game_thread_count() == n;
}

struct CleanerRun {
    CleanerRun() { start_thread_cleaner(); }
    ~CleanerRun() {
        vesk::exit_requested = true;
        join_thread_cleaner();
        vesk::exit_requested = false;
    }
};

} // namespace

class ThreadQueueTest : public vesk::test::GameTest {};

TEST_F(ThreadQueueTest, InsertKeepsPriorityOrderAndPutsEqualsAhead) {
    const uint32_t head = 0x80010000, a = 0x80010100, b = 0x80010200, c = 0x80010300, d = 0x80010400;
    struct {
        uint32_t thread;
        int32_t priority;
    } inserts[] = {{a, 5}, {b, 7}, {c, 5}, {d, 3}};
    for (auto& i : inserts) {
        write_u32(i.thread + thread_off::priority, static_cast<uint32_t>(i.priority));
        tq_insert(rdram, head, i.thread);
        EXPECT_EQ(read_u32(i.thread + thread_off::queue), head);
    }
    std::vector<uint32_t> order;
    for (uint32_t t = tq_head(rdram, head); t != 0; t = read_u32(t + thread_off::next)) order.push_back(t);
    EXPECT_EQ(order, (std::vector<uint32_t>{b, c, a, d}));

    tq_remove(rdram, head, a);
    tq_remove(rdram, head, 0x80010500); // not on the queue: nothing changes
    tq_remove(rdram, 0, b);             // queue 0: nothing changes
    EXPECT_EQ(tq_pop(rdram, head), b);
    EXPECT_EQ(read_u32(b + thread_off::queue), 0u);
    EXPECT_EQ(tq_pop(rdram, head), c);
    EXPECT_EQ(tq_pop(rdram, head), d);
    EXPECT_TRUE(tq_is_empty(rdram, head));
}

TEST_F(ThreadQueueTest, HostPriorityLevelsAboveFourAreRefused) {
    for (int level = 0; level <= 4; ++level) EXPECT_NO_THROW(set_host_thread_priority(level));
    EXPECT_THROW(
        {
            try {
                set_host_thread_priority(5);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid thread priority!");
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(ConsoleThreadTest, EqualPriorityInsertedLaterRunsFirstAndReturnsHandOn) {
    script(0, [&](uint8_t* m) {
        // Started from the boot thread: running, on no queue.
        EXPECT_EQ(vesk::ld_u32(m, thread_addr(0) + thread_off::queue), 0u);
        EXPECT_EQ(vesk::ld_u16(m, thread_addr(0) + thread_off::state), 1u);
        create(m, 1, 1, 5);
        create(m, 2, 2, 5);
        start_game_thread(m, thread_addr(1));
        start_game_thread(m, thread_addr(2));
        note("root");
        set_game_thread_priority(m, 0, 0);
        note("root back");
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t*) { note("A"); });
    script(2, [&](uint8_t*) { note("B"); });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (Notes{"root", "B", "A", "root back"}));
    EXPECT_EQ(context_field(rdram, thread_addr(1)), 0u);
    EXPECT_EQ(context_field(rdram, thread_addr(2)), 0u);
}

TEST_F(ConsoleThreadTest, RaisingAndLoweringPrioritiesPreemptAsTheyShould) {
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 5);
        start_game_thread(m, thread_addr(1));
        set_game_thread_priority(m, 0, 20); // raising oneself never hands over
        note("raised");
        EXPECT_EQ(get_game_thread_priority(m, 0), 20);
        set_game_thread_priority(m, thread_addr(1), 30); // another above oneself: it runs now
        note("root back");
        set_game_thread_priority(m, 0, 0);
        note("end");
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t* m) {
        note("A");
        set_game_thread_priority(m, 0, 1); // below the run queue's head: hands over at once
        note("A back");
    });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (Notes{"raised", "A", "root back", "A back", "end"}));
}

TEST_F(ConsoleThreadTest, LoweringAnotherThreadMovesItInTheRunQueue) {
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 5);
        create(m, 2, 2, 6);
        start_game_thread(m, thread_addr(1));
        start_game_thread(m, thread_addr(2));
        set_game_thread_priority(m, thread_addr(2), 4);
        EXPECT_EQ(get_game_thread_priority(m, thread_addr(2)), 4);
        set_game_thread_priority(m, 0, 0);
        note("end");
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t*) { note("B5"); });
    script(2, [&](uint8_t*) { note("C4"); });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (Notes{"B5", "C4", "end"}));
}

TEST_F(ConsoleThreadTest, EqualPriorityNeverPreempts) {
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 10);
        start_game_thread(m, thread_addr(1));
        note("root keeps running");
        set_game_thread_priority(m, 0, 0);
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t*) { note("A"); });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (Notes{"root keeps running", "A"}));
}

TEST_F(ConsoleThreadTest, AStoppedThreadSleepsUntilStartedAgain) {
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 5);
        start_game_thread(m, thread_addr(1));
        set_game_thread_priority(m, 0, 0);
        note("root");
        start_game_thread(m, thread_addr(1));
        note("end");
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t* m) {
        note("A1");
        yield_to_next(m); // the stop of the running thread: on no queue
        note("A2");
    });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (Notes{"A1", "root", "A2", "end"}));
}

TEST_F(ConsoleThreadTest, DestroyingAWaitingThreadUnlinksItAndEndsItsHostThread) {
    CleanerRun cleaner;
    make_queue(0, 1);
    const uint32_t q = queue_addr(0);
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 5);
        create(m, 2, 2, 6);
        start_game_thread(m, thread_addr(1));
        start_game_thread(m, thread_addr(2));
        set_game_thread_priority(m, 0, 3); // both run and block on the queue
        EXPECT_EQ(tq_head(m, q), thread_addr(2));
        EXPECT_EQ(vesk::ld_u32(m, thread_addr(2) + thread_off::next), thread_addr(1));
        destroy_game_thread(m, thread_addr(1));
        EXPECT_EQ(tq_head(m, q), thread_addr(2));
        EXPECT_EQ(vesk::ld_u32(m, thread_addr(2) + thread_off::next), 0u);
        EXPECT_EQ(context_field(m, thread_addr(1)), 0u);
        destroy_game_thread(m, thread_addr(1)); // already finished: nothing happens
        send_mesg(m, q, 77, 0);
        note("end");
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t* m) {
        uint32_t out = 0x80400000;
        recv_mesg(m, q, out, 1);
        note("A got " + std::to_string(vesk::ld_u32(m, out)));
    });
    script(2, [&](uint8_t* m) {
        uint32_t out = 0x80400010;
        recv_mesg(m, q, out, 1);
        note("B got " + std::to_string(vesk::ld_u32(m, out)));
    });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (Notes{"B got 77", "end"}));
    EXPECT_TRUE(wait_for_thread_count(1)); // only the root is left
}

TEST_F(ConsoleThreadTest, DestroyingACreatedThreadThatNeverRanEndsItQuietly) {
    CleanerRun cleaner;
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 50);
        destroy_game_thread(m, thread_addr(1));
        note("root");
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t*) { note("never"); });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_TRUE(wait_for_thread_count(1));
    EXPECT_EQ(notes(), (Notes{"root"}));
}

TEST_F(ConsoleThreadTest, AThreadThatDestroysItselfHandsTheProcessorOn) {
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 5);
        start_game_thread(m, thread_addr(1));
        set_game_thread_priority(m, 0, 0);
        note("root");
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t* m) {
        note("A");
        destroy_game_thread(m, 0);
        note("after");
    });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (Notes{"A", "root"}));
    EXPECT_EQ(context_field(rdram, thread_addr(1)), 0u);
}

TEST_F(ConsoleThreadTest, CreateReturnsOnlyOnceTheHostThreadHasItsName) {
    install_thread_callbacks({[](const uint8_t* t) {
        int32_t id;
        std::memcpy(&id, t + thread_off::id, 4);
        return "Game " + std::to_string(id);
    }});
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 5, 42);
        EXPECT_TRUE(has_name("Game 42"));
        install_thread_callbacks({});
        create(m, 2, 2, 5, 43);
        EXPECT_TRUE(has_name("Game Thread 43"));
        note("root");
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t*) { note("never started"); });
    script(2, [&](uint8_t*) { note("never started"); });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (Notes{"root"}));
}

TEST_F(ConsoleThreadTest, AForgedContextFieldIsNeverFollowed) {
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 5);
        // Game code overwrites A's context with the root's own handle.
        uint64_t mine = context_field(m, thread_addr(0));
        std::memcpy(vesk::mem::host(m, thread_addr(1) + thread_off::context), &mine, 8);
        start_game_thread(m, thread_addr(1));
        set_game_thread_priority(m, 0, 0);
        note("root back");
        destroy_game_thread(m, thread_addr(1));
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t*) { note("A must not run"); });
    testing::internal::CaptureStderr();
    boot_root();
    ASSERT_TRUE(wait_done());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(notes(), (Notes{"root back"}));
    EXPECT_NE(err.find("has no valid context"), std::string::npos);
}

TEST_F(ConsoleThreadTest, StopEndsEveryConsoleThreadWhateverItsState) {
    make_queue(0, 2);
    make_queue(1, 2);
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 20); // blocks on a queue
        start_game_thread(m, thread_addr(1));
        create(m, 2, 2, 3); // runnable, never runs
        start_game_thread(m, thread_addr(2));
        create(m, 3, 2, 3); // created, never started
        done();
        for (;;) recv_mesg(m, queue_addr(1), 0, 0); // keeps the processor
    });
    script(1, [&](uint8_t* m) { recv_mesg(m, queue_addr(0), 0, 1); });
    script(2, [&](uint8_t*) { note("never"); });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(game_thread_count(), 4u);
    ASSERT_TRUE(stop_game_threads(rdram));
    EXPECT_EQ(game_thread_count(), 0u);
    EXPECT_TRUE(nuvo_test::no_host_thread_named("Game Thread"));
    EXPECT_TRUE(notes().empty());
}

namespace {

// A stop that begins inside a create, after the context is registered and
// before its host thread exists.
std::thread g_stopper;
std::atomic<bool> g_stop_result{false};
std::atomic<bool> g_stop_returned{false};
uint8_t* g_stop_rdram = nullptr;
bool g_saw_stop_begin = false;

// Lets the stop run as far as it can: until it waits for this create, or
// (were the two not exclusive) until it gives up on the thread that does not
// exist yet.
void stop_inside_create() {
    g_stopper = std::thread([] {
        g_stop_result = stop_game_threads(g_stop_rdram, 2000);
        g_stop_returned = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!detail::stop_waits_for_create() && !g_stop_returned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    g_saw_stop_begin = detail::stopping() || g_stop_returned;
}

} // namespace

TEST_F(ConsoleThreadTest, AStopDuringACreateEndsTheNewThreadCleanly) {
    g_stop_rdram = rdram;
    g_stop_result = false;
    g_stop_returned = false;
    script(0, [&](uint8_t*) { note("ran"); });
    detail::set_create_hook(stop_inside_create);
    bool created = false;
    boot([&] {
        try {
            create(rdram, 0, 0, 10, 1);
            created = true;
        } catch (const thread_terminated&) {
        }
    });
    detail::set_create_hook(nullptr);
    g_stopper.join();
    EXPECT_TRUE(g_saw_stop_begin);
    EXPECT_TRUE(created) << "the create was under way when the stop began";
    EXPECT_TRUE(g_stop_result.load()) << "the new thread ended within the stop";
    EXPECT_EQ(game_thread_count(), 0u);
    EXPECT_TRUE(notes().empty()) << "the stopped thread never ran its entry";
    EXPECT_FALSE(has_name("Game Thread 1"));
}

TEST_F(ConsoleThreadTest, AHandOverThatMeetsABegunStopUnwindsTheThread) {
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 5);
        start_game_thread(m, thread_addr(1)); // runnable, below the root
        done();
        // The stop takes every context while this thread runs; its hand-over
        // comes after its last check for a stop, as one from
        // preempt_if_needed does when the stop begins between the two.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (game_thread_count() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        try {
            switch_to_thread(m, thread_addr(1));
        } catch (const thread_terminated&) {
            note("unwound");
            throw;
        } catch (const std::exception& e) {
            note(e.what());
            throw thread_terminated();
        }
    });
    script(1, [&](uint8_t*) { note("thread 1 ran"); });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_TRUE(stop_game_threads(rdram));
    EXPECT_EQ(notes(), Notes{"unwound"});
    EXPECT_EQ(game_thread_count(), 0u);
}
