#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "console_fixture.h"
#include "nuvoline/time.h"
#include "nuvoline/timers.h"
#include "timers_internal.h"

using namespace nuvoline;
using nuvo_test::queue_addr;
using Words = std::vector<uint32_t>;

namespace {
constexpr uint64_t one_second_counts = 46'875'000;
constexpr uint32_t timer_a = 0x80070000, timer_b = 0x80070020, unused_timer = 0x80070100;
constexpr uint32_t out_addr = 0x80400000;

std::atomic<int64_t> g_fake_ns{0};
int64_t fake_clock() { return g_fake_ns.load(); }

// The fake clock, except that the Timer Thread's readings wait while the gate
// is closed: it is then held between two of its steps.
struct ClockGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    bool held = false;
    int reads = 0; // the Timer Thread's readings
};
ClockGate g_gate;

int64_t gated_clock() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    if (std::string(name) == "Timer Thread") {
        std::unique_lock lock(g_gate.mutex);
        ++g_gate.reads;
        g_gate.held = !g_gate.open;
        g_gate.changed.notify_all();
        g_gate.changed.wait(lock, [] { return g_gate.open; });
    }
    return g_fake_ns.load();
}

void set_gate(bool open) {
    {
        std::lock_guard lock(g_gate.mutex);
        g_gate.open = open;
        g_gate.held = false;
    }
    g_gate.changed.notify_all();
}

// The fake clock, except that each of the Timer Thread's readings first
// queues one more action while the switch is on: a game thread that keeps
// the queue busy, whenever the thread looks.
std::atomic<bool> g_queue_at_each_reading{false};
int64_t queuing_clock() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    if (g_queue_at_each_reading.load() && std::string(name) == "Timer Thread") disarm_timer(nullptr, unused_timer);
    return g_fake_ns.load();
}

// Bounded: true once the Timer Thread has read the clock n times.
bool timer_thread_reads(int n) {
    std::unique_lock lock(g_gate.mutex);
    return g_gate.changed.wait_for(lock, std::chrono::seconds(20), [n] { return g_gate.reads >= n; });
}

void reset_reads() {
    std::lock_guard lock(g_gate.mutex);
    g_gate.reads = 0;
}

// Bounded: true once the Timer Thread waits at the closed gate.
bool timer_thread_held() {
    std::unique_lock lock(g_gate.mutex);
    return g_gate.changed.wait_for(lock, std::chrono::seconds(20), [] { return g_gate.held; });
}
} // namespace

TEST(ConsoleTime, CountsAndMicrosecondsConvertWithTruncation) {
    struct Case {
        int64_t ns;
        uint64_t count;
    } cases[] = {{0, 0}, {999, 0}, {1'000, 46}, {1'000'000, 46'875}, {1'000'000'000, 46'875'000},
                 {21'333, 984}, {3'600'000'000'000, 168'750'000'000}};
    for (auto& c : cases) EXPECT_EQ(count_from_nanos(c.ns), c.count) << c.ns;
    EXPECT_EQ(micros_from_count(46'875), 1'000u);
    EXPECT_EQ(micros_from_count(46'874), 999u);
    EXPECT_EQ(micros_from_count(46'875'000), 1'000'000u);
    EXPECT_EQ(micros_from_count(1), 0u);
    // The first microsecond at which the count has come: its count is at
    // least the one asked for, the microsecond before's is not.
    for (uint64_t count : {0ull, 1ull, 46ull, 47ull, 46'874ull, 46'875ull, 46'876ull, 468'750ull, 168'750'000'001ull}) {
        uint64_t us = micros_reaching_count(count);
        EXPECT_GE(count_from_nanos(static_cast<int64_t>(us) * 1000), count) << count;
        if (us > 0) {
            EXPECT_LT(count_from_nanos(static_cast<int64_t>(us - 1) * 1000), count) << count;
        }
    }
    EXPECT_EQ(micros_reaching_count(46'875), 1'000u);
    EXPECT_EQ(micros_reaching_count(46'876), 1'001u);
}

// Every count the console can hold converts without wrapping; the reference
// takes the products in 128 bits. Host time ends at INT64_MAX nanoseconds,
// about 292 years: a count past it is never reached.
TEST(ConsoleTime, FarCountsConvertWithoutWrapping) {
    using u128 = unsigned __int128;
    for (uint64_t count : {1ull << 50, 1ull << 54, 1ull << 60, 1ull << 62, 1ull << 63, ~0ull}) {
        SCOPED_TRACE(count);
        const u128 micros_up = (u128{count} * 1000 + 46'874) / 46'875;
        EXPECT_EQ(micros_from_count(count), static_cast<uint64_t>(u128{count} * 1000 / 46'875));
        EXPECT_EQ(micros_reaching_count(count), static_cast<uint64_t>(micros_up));
        const u128 ns = micros_up * 1000;
        EXPECT_EQ(nanos_reaching_count(count), ns > u128{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(ns));
    }
    EXPECT_EQ(count_from_nanos(INT64_MAX), static_cast<uint64_t>(u128{INT64_MAX / 1000} * 46'875 / 1000));
    EXPECT_EQ(nanos_reaching_count(46'875), 1'000'000);
}

TEST(ConsoleTime, CountAndSystemTimeReadTheInjectedClock) {
    set_time_source(fake_clock);
    g_fake_ns = 1'000'000'000;
    EXPECT_EQ(nanos_since_start(), 1'000'000'000);
    EXPECT_EQ(count_register(), 46'875'000);
    EXPECT_EQ(os_time(), 46'875'000);
    set_time_source(nullptr);
    int64_t a = nanos_since_start();
    int64_t b = nanos_since_start();
    EXPECT_GE(b, a);
}

TEST(TimerSetTest, EqualValuesFireLowerAddressFirstAndReArmingReplaces) {
    detail::TimerSet set;
    set.add(0x80000200, {100, 0, 1, 1});
    set.add(0x80000100, {100, 0, 2, 2});
    set.add(0x80000300, {50, 0, 3, 3});
    set.add(0x80000300, {150, 0, 3, 3}); // re-armed: only the latest counts
    set.remove(0x80000400);              // not active: nothing happens
    std::vector<uint32_t> order;
    while (!set.empty()) order.push_back(set.fire_first(0).first);
    EXPECT_EQ(order, (Words{0x80000100, 0x80000200, 0x80000300}));
}

// A periodic timer's next value is one interval after its previous one, so
// its period holds however late each firing comes; only a timer more than an
// interval behind (a stall) counts its next value from the firing.
TEST(TimerSetTest, APeriodicTimerKeepsItsScheduleUnlessItFellAnIntervalBehind) {
    struct Case {
        uint64_t fired_at, next;
    } cases[] = {
        {900, 1'500},   // before its value (only a test fires it then)
        {1'000, 1'500}, // on time
        {1'400, 1'500}, // late
        {1'500, 1'500}, // one interval late: the next firing is due as well
        {1'700, 2'200}, // more than an interval late: from the firing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fired_at);
        detail::TimerSet set;
        set.add(0x80000100, {1'000, 500, 1, 1});
        auto fired = set.fire_first(c.fired_at);
        EXPECT_EQ(fired.second.value, 1'000u);
        ASSERT_FALSE(set.empty());
        EXPECT_EQ(set.first().second.value, c.next);
        set.remove(0x80000100);
        EXPECT_TRUE(set.empty());
    }
}

class TimerThreadTest : public nuvo_test::ConsoleThreadTest {
protected:
    void SetUp() override {
        ConsoleThreadTest::SetUp();
        set_time_source(fake_clock);
        g_fake_ns = 1'000'000'000;
        make_queue(0, 8);
        make_queue(1, 8);
        start_timer_thread(rdram);
    }
    void TearDown() override {
        stop_timer_thread();
        set_time_source(nullptr);
        ConsoleThreadTest::TearDown();
    }
    uint64_t host_u64(uint32_t addr) {
        uint64_t v;
        std::memcpy(&v, vesk::mem::host(rdram, addr), 8);
        return v;
    }
    // Messages on a console queue, waiting (bounded) until n have arrived.
    Words collect(int queue, size_t n) {
        Words got;
        boot([&] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            for (;;) {
                while (recv_mesg(rdram, queue_addr(queue), out_addr, 0) == 0) got.push_back(read_u32(out_addr));
                if (got.size() >= n || std::chrono::steady_clock::now() > deadline) break;
                block_on_external_message_for(rdram, 20);
            }
        });
        return got;
    }
    // A timer that fires at once on queue 1: once its message is there, the
    // thread has handled everything queued before it.
    void sync_with_timer_thread() {
        arm_timer(rdram, 0x80070200, 0, 0, queue_addr(1), 0xEE);
        ASSERT_EQ(collect(1, 1), (Words{0xEE}));
    }
};

TEST_F(TimerThreadTest, ArmingStoresTheRecordInHostOrder) {
    const uint64_t countdown = 100 * one_second_counts, interval = 7 * one_second_counts;
    EXPECT_EQ(arm_timer(rdram, timer_a, countdown, interval, queue_addr(0), 5), 0);
    EXPECT_EQ(host_u64(timer_a + timer_off::value), one_second_counts + countdown);
    EXPECT_EQ(host_u64(timer_a + timer_off::interval), interval);
    EXPECT_EQ(read_u32(timer_a + timer_off::mq), queue_addr(0));
    EXPECT_EQ(read_u32(timer_a + timer_off::msg), 5u);
    arm_timer(rdram, timer_b, 0, interval, queue_addr(0), 5);
    EXPECT_EQ(host_u64(timer_b + timer_off::value), one_second_counts + interval);
    EXPECT_EQ(disarm_timer(rdram, timer_a), 0);
    EXPECT_EQ(disarm_timer(rdram, timer_b), 0);
}

TEST_F(TimerThreadTest, CountdownZeroAndIntervalZeroFiresOnceAtOnce) {
    arm_timer(rdram, timer_a, 0, 0, queue_addr(0), 42);
    EXPECT_EQ(collect(0, 1), (Words{42}));
    disarm_timer(rdram, unused_timer); // stopping an inactive timer changes nothing
    g_fake_ns = 50'000'000'000;
    sync_with_timer_thread();
    EXPECT_TRUE(collect(0, 0).empty());
}

TEST_F(TimerThreadTest, APeriodicTimerKeepsItsScheduleAndStartsAgainAfterAStall) {
    const uint64_t interval = 100 * one_second_counts;
    arm_timer(rdram, timer_a, 0, interval, queue_addr(0), 7); // due at 101 s
    sync_with_timer_thread();
    g_fake_ns = 150'000'000'000; // late, by less than an interval
    disarm_timer(rdram, unused_timer); // wakes the thread
    EXPECT_EQ(collect(0, 1), (Words{7}));
    sync_with_timer_thread();
    EXPECT_EQ(host_u64(timer_a + timer_off::value), 201 * one_second_counts);
    g_fake_ns = 402'000'000'000; // a stall: more than an interval behind
    disarm_timer(rdram, unused_timer);
    EXPECT_EQ(collect(0, 1), (Words{7}));
    sync_with_timer_thread();
    EXPECT_EQ(host_u64(timer_a + timer_off::value), 402 * one_second_counts + interval);
    g_fake_ns = 503'000'000'000;
    disarm_timer(rdram, unused_timer);
    EXPECT_EQ(collect(0, 1), (Words{7}));
}

TEST_F(TimerThreadTest, APeriodicTimerRecordGetsItsOwnNextValue) {
    // B is armed first and fires later; A fires first and re-arms after B.
    arm_timer(rdram, timer_b, 49 * one_second_counts, 10 * one_second_counts, queue_addr(0), 0xB);
    arm_timer(rdram, timer_a, 1 * one_second_counts, 100 * one_second_counts, queue_addr(0), 0xA);
    sync_with_timer_thread();
    g_fake_ns = 5'000'000'000;
    disarm_timer(rdram, unused_timer); // wakes the thread
    EXPECT_EQ(collect(0, 1), (Words{0xA}));
    sync_with_timer_thread();
    EXPECT_EQ(host_u64(timer_a + timer_off::value), 102 * one_second_counts);
    EXPECT_EQ(host_u64(timer_b + timer_off::value), 50 * one_second_counts);
}

TEST_F(TimerThreadTest, StoppingAndReArmingTakeEffect) {
    arm_timer(rdram, timer_a, one_second_counts, 0, queue_addr(0), 1);
    disarm_timer(rdram, timer_a);
    arm_timer(rdram, timer_b, one_second_counts, 0, queue_addr(0), 2);
    arm_timer(rdram, timer_b, 10 * one_second_counts, 0, queue_addr(0), 3); // replaces the first arming
    // Game code rewrites the armed record: the thread keeps its own copy.
    std::memset(vesk::mem::host(rdram, timer_b + timer_off::value), 0, 8);
    sync_with_timer_thread();
    g_fake_ns = 5'000'000'000;
    sync_with_timer_thread();
    EXPECT_TRUE(collect(0, 0).empty());
    g_fake_ns = 12'000'000'000;
    disarm_timer(rdram, unused_timer);
    EXPECT_EQ(collect(0, 1), (Words{3}));
}

TEST_F(TimerThreadTest, EqualFireTimesGoToTheLowerAddressFirst) {
    arm_timer(rdram, timer_b, one_second_counts, 0, queue_addr(0), 0xB);
    arm_timer(rdram, timer_a, one_second_counts, 0, queue_addr(0), 0xA);
    sync_with_timer_thread();
    g_fake_ns = 3'000'000'000;
    disarm_timer(rdram, unused_timer);
    EXPECT_EQ(collect(0, 2), (Words{0xA, 0xB}));
}

// A game thread that takes a periodic timer's message and re-arms the timer at
// once: the record already holds the next value when the message arrives, and
// the re-arming's value is the one that stays.
TEST_F(TimerThreadTest, ReArmingAPeriodicTimerAsItsMessageArrivesKeepsTheNewArming) {
    arm_timer(rdram, timer_a, one_second_counts, 100 * one_second_counts, queue_addr(0), 7);
    sync_with_timer_thread();
    g_fake_ns = 3'000'000'000;
    disarm_timer(rdram, unused_timer); // wakes the thread
    ASSERT_EQ(collect(0, 1), (Words{7}));
    EXPECT_EQ(host_u64(timer_a + timer_off::value), 102 * one_second_counts);
    arm_timer(rdram, timer_a, 10 * one_second_counts, 0, queue_addr(0), 8);
    sync_with_timer_thread();
    EXPECT_EQ(host_u64(timer_a + timer_off::value), 13 * one_second_counts);
    g_fake_ns = 14'000'000'000;
    disarm_timer(rdram, unused_timer);
    EXPECT_EQ(collect(0, 1), (Words{8}));
}

// One console thread stops or arms a timer, the next one (on another host
// thread) does the opposite, and then stops a timer that is not running: the
// Timer Thread applies them in the order of the calls.
TEST_F(TimerThreadTest, StopAndArmOnTwoGameThreadsTakeEffectInCallOrder) {
    struct Case {
        const char* name;
        bool armed_before; // timer A runs before the two calls
        bool first_arms;   // the first call arms A and the second stops it, or the other way round
        Words expected;
    } cases[] = {
        {"armed, then stopped", false, true, {}},
        {"stopped, then armed again", true, false, {0xA}},
    };
    set_time_source(gated_clock);
    struct OpenAtEnd {
        ~OpenAtEnd() { set_gate(true); }
    } open_at_end; // a failed step must not leave the Timer Thread held
    int64_t now_ns = 1'000'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_fake_ns = now_ns;
        if (c.armed_before) arm_timer(rdram, timer_a, one_second_counts, 0, queue_addr(0), 0xA);
        // A far timer keeps the Timer Thread reading the clock once it has
        // taken every action queued so far.
        set_gate(false);
        arm_timer(rdram, timer_b, 1000 * one_second_counts, 0, queue_addr(1), 0xB);
        ASSERT_TRUE(timer_thread_held());
        auto arm = [&] { arm_timer(rdram, timer_a, 10 * one_second_counts, 0, queue_addr(0), 0xA); };
        auto stop = [&] { disarm_timer(rdram, timer_a); };
        moodycamel::LightweightSemaphore first_done, second_done;
        // Each console thread runs on its own host thread; the first stays
        // alive until the second has made its calls.
        std::thread first([&] {
            c.first_arms ? arm() : stop();
            first_done.signal();
            second_done.wait();
        });
        first_done.wait();
        std::thread second([&] {
            c.first_arms ? stop() : arm();
            disarm_timer(rdram, unused_timer);
            second_done.signal();
        });
        second.join();
        first.join();
        set_gate(true);
        sync_with_timer_thread();
        g_fake_ns = now_ns + 20'000'000'000; // past A's time
        sync_with_timer_thread();
        EXPECT_EQ(collect(0, c.expected.size()), c.expected);
        disarm_timer(rdram, timer_b);
        now_ns += 100'000'000'000;
    }
}

// Two game threads take turns arming and stopping timers many times, taking
// no message in between, as the game's threads hand over to each other: the
// last call on each timer is the one that holds.
TEST_F(TimerThreadTest, ManyArmingsAndStopsFromGameThreadsEndAsTheLastCall) {
    constexpr int turns = 2000;
    moodycamel::LightweightSemaphore arming_turn, stopping_turn;
    std::thread arming([&] {
        mark_game_thread();
        for (int i = 0; i < turns; ++i) {
            arming_turn.wait();
            arm_timer(rdram, timer_a, 10 * one_second_counts, 0, queue_addr(0), 0xA);
            arm_timer(rdram, timer_b, (10 + i % 3) * one_second_counts, 0, queue_addr(0), 0xB);
            stopping_turn.signal();
        }
    });
    std::thread stopping([&] {
        mark_game_thread();
        for (int i = 0; i < turns; ++i) {
            stopping_turn.wait();
            disarm_timer(rdram, timer_a);
            if (i + 1 < turns) disarm_timer(rdram, timer_b);
            arming_turn.signal();
        }
    });
    arming_turn.signal();
    arming.join();
    stopping.join();
    sync_with_timer_thread();
    g_fake_ns = 20'000'000'000; // past every arming
    sync_with_timer_thread();
    EXPECT_EQ(collect(0, 1), (Words{0xB}));
}

// Two game threads arm their timers at the same time, 500 times each: no
// arming is lost or mixed with the other's, and each timer fires once, by its
// last arming.
TEST_F(TimerThreadTest, ArmingsFromTwoGameThreadsAtOnceEachEndAsTheirLast) {
    constexpr int armings = 500;
    moodycamel::LightweightSemaphore go;
    auto arming = [&](uint32_t timer, uint32_t msg, uint64_t last_countdown) {
        return std::thread([&, timer, msg, last_countdown] {
            mark_game_thread();
            go.wait();
            for (int i = 0; i < armings; ++i)
                arm_timer(rdram, timer, i + 1 < armings ? 10 * one_second_counts : last_countdown, 0, queue_addr(0), msg);
        });
    };
    std::thread a = arming(timer_a, 0xA, 15 * one_second_counts);
    std::thread b = arming(timer_b, 0xB, 12 * one_second_counts);
    go.signal(2);
    a.join();
    b.join();
    sync_with_timer_thread();
    g_fake_ns = 11'500'000'000; // past every arming but the last ones
    sync_with_timer_thread();
    EXPECT_TRUE(collect(0, 0).empty());
    g_fake_ns = 13'500'000'000;
    disarm_timer(rdram, unused_timer); // wakes the thread
    EXPECT_EQ(collect(0, 1), (Words{0xB}));
    g_fake_ns = 16'500'000'000;
    disarm_timer(rdram, unused_timer);
    EXPECT_EQ(collect(0, 1), (Words{0xA}));
    sync_with_timer_thread();
    EXPECT_TRUE(collect(0, 0).empty());
}

// A countdown or an interval the console can hold comes due when the host
// clock reaches it, or never where it cannot; none wraps to a near time. The
// reference takes the Timer Thread's rule in 128 bits: a timer is due at the
// first microsecond whose count has reached its value.
TEST_F(TimerThreadTest, FarCountdownsAndIntervalsComeDueAtTheirTimeOrNever) {
    using u128 = unsigned __int128;
    enum How { countdown, interval_first, interval_after_one_second };
    const char* names[] = {"countdown", "interval, no countdown", "interval after a 1 s countdown"};
    for (uint64_t far : {1ull << 50, 1ull << 60, 1ull << 62, 1ull << 63, ~0ull}) {
        for (How how : {countdown, interval_first, interval_after_one_second}) {
            SCOPED_TRACE(std::to_string(far) + ", " + names[how]);
            g_fake_ns = 1'000'000'000;
            u128 due = one_second_counts;
            if (how == countdown) arm_timer(rdram, timer_a, far, 0, queue_addr(0), 0xA);
            if (how == interval_first) arm_timer(rdram, timer_a, 0, far, queue_addr(0), 0xA);
            if (how == interval_after_one_second) {
                arm_timer(rdram, timer_a, one_second_counts, far, queue_addr(0), 0xA);
                g_fake_ns = 2'000'000'000;
                disarm_timer(rdram, unused_timer); // wakes the thread
                ASSERT_EQ(collect(0, 1), (Words{0xA}));
                due += one_second_counts;
            }
            due += far;
            const u128 due_ns = (due * 1000 + 46'874) / 46'875 * 1000;
            if (due_ns <= u128{INT64_MAX}) {
                g_fake_ns = static_cast<int64_t>(due_ns) - 1000;
                sync_with_timer_thread();
                EXPECT_TRUE(collect(0, 0).empty());
                g_fake_ns = static_cast<int64_t>(due_ns);
                disarm_timer(rdram, unused_timer);
                EXPECT_EQ(collect(0, 1), (Words{0xA}));
            } else {
                sync_with_timer_thread();
                EXPECT_TRUE(collect(0, 0).empty());
                g_fake_ns = INT64_MAX - 1; // the end of host time
                sync_with_timer_thread();
                EXPECT_TRUE(collect(0, 0).empty());
            }
            disarm_timer(rdram, timer_a);
            sync_with_timer_thread();
        }
    }
}

// Game threads that arm and stop their timers as fast as they can while the
// Timer Thread is held off: what waits for it is one action a timer, the
// latest call on each, and once it runs every timer fires by that call.
TEST_F(TimerThreadTest, WhatWaitsForTheTimerThreadIsTheLatestCallOnEachTimer) {
    set_time_source(gated_clock);
    struct OpenAtEnd {
        ~OpenAtEnd() { set_gate(true); }
    } open_at_end;
    set_gate(false);
    arm_timer(rdram, 0x80070300, 1000 * one_second_counts, 0, queue_addr(1), 0xF); // the thread reads the clock
    ASSERT_TRUE(timer_thread_held());
    constexpr int threads = 3, calls = 20'000;
    auto timer_of = [](int t, int j) { return static_cast<uint32_t>(0x80070400 + 0x20 * (2 * t + j)); };
    std::vector<std::thread> game;
    for (int t = 0; t < threads; ++t) {
        game.emplace_back([&, t] {
            mark_game_thread();
            for (int i = 0; i < calls; ++i) {
                for (int j = 0; j < 2; ++j) {
                    const uint64_t countdown = i + 1 < calls ? 100 * one_second_counts : (10 + 2 * t + j) * one_second_counts;
                    arm_timer(rdram, timer_of(t, j), countdown, 0, queue_addr(0), static_cast<uint32_t>(0x10 * t + j));
                }
                disarm_timer(rdram, unused_timer);
            }
        });
    }
    for (std::thread& t : game) t.join();
    EXPECT_EQ(detail::pending_timer_actions(), 2u * threads + 1);
    set_gate(true);
    sync_with_timer_thread();
    EXPECT_EQ(detail::pending_timer_actions(), 0u);
    g_fake_ns = 20'000'000'000; // past every last arming, before the others
    disarm_timer(rdram, unused_timer);
    EXPECT_EQ(collect(0, 2 * threads), (Words{0x00, 0x01, 0x10, 0x11, 0x20, 0x21}));
    for (int t = 0; t < threads; ++t)
        for (int j = 0; j < 2; ++j) disarm_timer(rdram, timer_of(t, j));
    disarm_timer(rdram, 0x80070300);
}

// A timer that is due fires though a new action is queued whenever the Timer
// Thread looks at the clock: what was queued before the look is applied, then
// the timer fires.
TEST_F(TimerThreadTest, ADueTimerFiresThoughAnActionIsQueuedAtEveryLookAtTheClock) {
    arm_timer(rdram, timer_a, one_second_counts, 0, queue_addr(0), 0xA); // due at 2 s
    sync_with_timer_thread();
    set_time_source(queuing_clock);
    struct Off {
        ~Off() { g_queue_at_each_reading = false; }
    } off; // a failed step must not leave the queuing on
    g_queue_at_each_reading = true;
    g_fake_ns = 3'000'000'000;
    disarm_timer(rdram, unused_timer); // wakes the thread
    EXPECT_EQ(collect(0, 1), (Words{0xA}));
}

// The Timer Thread's waits end by the host's wall clock, which can step ahead
// of console time; a timer whose time has not come by the console clock waits
// on. Here the console clock stands still while the thread waits.
TEST_F(TimerThreadTest, ATimerWaitsOnWhenItsWaitEndsBeforeItsTime) {
    set_time_source(gated_clock);
    reset_reads();
    arm_timer(rdram, timer_a, 2 * 46'875, 0, queue_addr(0), 0xA); // 2 ms
    ASSERT_TRUE(timer_thread_reads(2)); // the reading once the first wait ended
    sync_with_timer_thread();
    EXPECT_TRUE(collect(0, 0).empty());
    g_fake_ns += 2'000'000;
    disarm_timer(rdram, unused_timer);
    EXPECT_EQ(collect(0, 1), (Words{0xA}));
}

namespace {
// Threads that spin on the other cores until the object goes: a loaded machine.
class BusyCores {
public:
    BusyCores() {
        cpu_set_t cores;
        const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 2;
        const unsigned n = static_cast<unsigned>(std::max(usable, 2)) - 1; // the cores but one
        for (unsigned i = 0; i < n; ++i)
            spinners_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& t : spinners_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

double counts_to_ms(uint64_t counts) { return static_cast<double>(counts) * 1000.0 / one_second_counts; }

// How long one host thread of this process, found by its name, has been on a
// core and has waited for one while it could run, from the kernel's scheduler
// statistics; unknown where the machine keeps none.
struct Schedule {
    uint64_t on_core = 0, waiting = 0;
};
std::optional<Schedule> read_schedule(const std::filesystem::path& path) {
    std::ifstream stat(path);
    Schedule s;
    if (path.empty() || !(stat >> s.on_core >> s.waiting)) return std::nullopt;
    return s;
}
class ThreadSchedule {
public:
    // The thread names itself once it runs: a wait, at most twenty seconds.
    explicit ThreadSchedule(const std::string& name) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (path_.empty() && std::chrono::steady_clock::now() < until) {
            std::error_code ec;
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
                std::ifstream comm(task.path() / "comm");
                std::string found;
                if (std::getline(comm, found) && found == name) path_ = task.path() / "schedstat";
            }
            if (path_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::optional<Schedule> now() const { return read_schedule(path_); }

private:
    std::filesystem::path path_;
};
// The thread that calls it.
std::optional<Schedule> this_thread_schedule() { return read_schedule("/proc/thread-self/schedstat"); }
} // namespace

// The Timer Thread against the real clock, on a loaded machine.
class RealClockTimerTest : public nuvo_test::ConsoleThreadTest {
protected:
    void SetUp() override {
        ConsoleThreadTest::SetUp();
        set_time_source(nullptr);
        make_queue(0, 8);
        make_queue(1, 8);
        start_timer_thread(rdram);
    }
    void TearDown() override {
        stop_timer_thread();
        ConsoleThreadTest::TearDown();
    }
    // On a game thread: the count when each of the next n messages msg was
    // taken from queue 0 (bounded), never before the timer posted it; and,
    // when asked and known, how long that thread waited for a core meanwhile.
    std::vector<uint64_t> arrivals(size_t n, uint32_t msg, std::optional<uint64_t>* waited_ns = nullptr) {
        std::vector<uint64_t> at;
        boot([&] {
            const std::optional<Schedule> before = this_thread_schedule();
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (at.size() < n && std::chrono::steady_clock::now() < deadline) {
                block_on_external_message_for(rdram, 20);
                while (at.size() < n && recv_mesg(rdram, queue_addr(0), out_addr, 0) == 0) {
                    const uint64_t now = static_cast<uint64_t>(count_register());
                    if (read_u32(out_addr) == msg) at.push_back(now);
                }
            }
            const std::optional<Schedule> after = this_thread_schedule();
            if (waited_ns != nullptr && before && after) *waited_ns = after->waiting - before->waiting;
        });
        return at;
    }
    // Stops the timer; once the Timer Thread took the stop, what it posted
    // before is taken off queue 0.
    void stop_and_settle(uint32_t timer) {
        disarm_timer(rdram, timer);
        arm_timer(rdram, 0x80070200, 0, 0, queue_addr(1), 0xEE);
        bool settled = false;
        boot([&] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!settled && std::chrono::steady_clock::now() < deadline) {
                block_on_external_message_for(rdram, 20);
                while (recv_mesg(rdram, queue_addr(1), out_addr, 0) == 0) settled = read_u32(out_addr) == 0xEE;
            }
            while (recv_mesg(rdram, queue_addr(0), 0, 0) == 0) {
            }
        });
        ASSERT_TRUE(settled);
    }
};

// Thirty periods of each timer: every firing at its time or after it (the
// hard rule: the Timer Thread must never fire early, checked in every round),
// and the thirty together within a few per cent of their time. A loaded
// machine may hold up a round (never speed one up): a round in which the
// Timer Thread and the thread taking the messages waited for a core longer
// than that share of the time tells nothing of the period and is not counted;
// rounds go on, up to ten, until a counted one shows the timer's own period.
// The shorter timers are held up by more than their period too often there,
// after which their schedule rightly starts again; they are checked for early
// firings only.
TEST_F(RealClockTimerTest, APeriodicTimerIsNeverAheadOfItsScheduleAndKeepsItsPeriod) {
    constexpr size_t periods = 30;
    constexpr int fewest_rounds = 3, most_rounds = 10;
    constexpr double share = 0.05;
    struct Row {
        uint64_t interval;
        bool period_checked;
    } rows[] = {{468'750, true}, {234'375, false}, {46'875, false}}; // 10 ms (the game's tick), 5 ms, 1 ms
    const ThreadSchedule timer_thread("Timer Thread");
    BusyCores load;
    std::string untold;
    for (const Row& row : rows) {
        SCOPED_TRACE(counts_to_ms(row.interval));
        const double expected_ms = counts_to_ms(periods * row.interval);
        std::vector<double> totals_ms; // of the rounds counted
        std::vector<double> waits_ms;  // of the rounds not counted, where known
        bool period_held = false;
        for (int round = 0; round < (period_held || !row.period_checked ? fewest_rounds : most_rounds); ++round) {
            const std::optional<Schedule> timer_before = timer_thread.now();
            const uint64_t armed = static_cast<uint64_t>(count_register());
            arm_timer(rdram, timer_a, 0, row.interval, queue_addr(0), 0x10);
            std::optional<uint64_t> taker_waited_ns;
            const std::vector<uint64_t> at = arrivals(periods, 0x10, &taker_waited_ns);
            const std::optional<Schedule> timer_after = timer_thread.now();
            stop_and_settle(timer_a);
            ASSERT_EQ(at.size(), periods);
            for (size_t k = 0; k < periods; ++k) {
                const uint64_t due = armed + (k + 1) * row.interval;
                EXPECT_GE(at[k], due) << "firing " << k + 1 << " came " << counts_to_ms(due - at[k]) << " ms early";
            }
            if (!timer_before || !timer_after || !taker_waited_ns) continue;
            const double waited_ms =
                static_cast<double>(timer_after->waiting - timer_before->waiting + *taker_waited_ns) / 1e6;
            if (waited_ms > expected_ms * share) {
                waits_ms.push_back(waited_ms);
                continue;
            }
            totals_ms.push_back(counts_to_ms(at.back() - armed));
            if (totals_ms.back() >= expected_ms && totals_ms.back() <= expected_ms * (1 + share)) period_held = true;
        }
        if (!row.period_checked) continue;
        if (totals_ms.empty()) {
            std::ostringstream s;
            s << " the " << counts_to_ms(row.interval) << " ms timer's rounds waited for a core";
            for (double w : waits_ms) s << " " << w;
            s << " ms" << (waits_ms.empty() ? " (unknown: the machine keeps no scheduler statistics)" : "");
            untold += s.str();
            continue;
        }
        EXPECT_TRUE(period_held) << "thirty periods took at best " << *std::min_element(totals_ms.begin(), totals_ms.end())
                                 << " ms in the " << totals_ms.size() << " rounds that ran unhindered";
    }
    // A machine too busy to let any round run unhindered tells nothing of the period.
    if (!untold.empty()) GTEST_SKIP() << "no round ran unhindered, so the period was not checked:" << untold;
}

// One-shot timers of whole and part milliseconds, each several times: none
// comes before its countdown has passed.
TEST_F(RealClockTimerTest, AOneShotTimerNeverComesBeforeItsCountdown) {
    BusyCores load;
    for (int round = 0; round < 6; ++round) {
        for (uint64_t countdown : {46'875ull, 93'750ull, 117'187ull, 140'625ull, 234'375ull}) { // 1, 2, 2.5, 3, 5 ms
            SCOPED_TRACE(counts_to_ms(countdown));
            const uint64_t armed = static_cast<uint64_t>(count_register());
            arm_timer(rdram, timer_a, countdown, 0, queue_addr(0), 0x20);
            const std::vector<uint64_t> at = arrivals(1, 0x20);
            ASSERT_EQ(at.size(), 1u);
            EXPECT_GE(at[0], armed + countdown) << "came " << counts_to_ms(armed + countdown - at[0]) << " ms early";
        }
    }
}

namespace {
struct Arrival {
    uint32_t msg;
    uint64_t at; // the count when it was taken
};

enum class Then { rearm, stop };

// The rows of a test whose rounds too seldom met their precondition, with the
// rounds that counted: the test is skipped for them, not failed.
class ShortRows {
public:
    void note(const std::string& row, int told, int rounds, int ran) {
        text_ << " " << row << ", " << told << " of " << rounds;
        if (ran < rounds) text_ << " (the row stopped after " << ran << ")";
        text_ << ";";
        empty_ = false;
    }
    void note(const std::string& row, int told, int rounds) { note(row, told, rounds, rounds); }
    bool empty() const { return empty_; }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    bool empty_ = true;
};

// What a timer armed for a short countdown and at once re-armed or stopped
// brought over many rounds.
struct Rounds {
    int told = 0;  // rounds whose second call returned before the first arming's time
    int wrong = 0; // of those, rounds with a message the latest arming did not ask for
    std::string first_wrong;
};
} // namespace

class TimerLatestArmingTest : public RealClockTimerTest {
protected:
    // On a game thread: every message taken from queue 0 until a timer armed
    // now to fire `settle` counts later has posted on queue 1 (bounded). The
    // Timer Thread posts in order, so what it posted before is on queue 0 then.
    std::vector<Arrival> arrivals_until_settled(uint64_t settle) {
        arm_timer(rdram, 0x80070200, settle, 0, queue_addr(1), 0xEE);
        std::vector<Arrival> got;
        boot([&] {
            auto take = [&] {
                while (recv_mesg(rdram, queue_addr(0), out_addr, 0) == 0)
                    got.push_back({read_u32(out_addr), static_cast<uint64_t>(count_register())});
            };
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            for (bool settled = false; !settled && std::chrono::steady_clock::now() < deadline;) {
                block_on_external_message_for(rdram, 20);
                take();
                while (recv_mesg(rdram, queue_addr(1), out_addr, 0) == 0) settled = read_u32(out_addr) == 0xEE;
            }
            take();
        });
        return got;
    }

    // A first arming 0.1 ms ahead, then at once a re-arming 2 ms ahead or a
    // stop: only the re-arming's message comes, never before its time. A round
    // whose second call returns after the first arming's time (the test thread
    // held up) tells nothing and is not counted.
    Rounds play(Then then, int rounds) {
        constexpr uint64_t first = 4'687, second = 93'750; // 0.1 ms, 2 ms
        Rounds r;
        for (int i = 0; i < rounds; ++i) {
            const uint64_t armed = static_cast<uint64_t>(count_register());
            arm_timer(rdram, timer_a, first, 0, queue_addr(0), 1);
            uint64_t second_armed = 0;
            if (then == Then::rearm) {
                second_armed = static_cast<uint64_t>(count_register());
                arm_timer(rdram, timer_a, second, 0, queue_addr(0), 2);
            } else {
                disarm_timer(rdram, timer_a);
            }
            const bool before_first = static_cast<uint64_t>(count_register()) < armed + first;
            const std::vector<Arrival> got = arrivals_until_settled(second + 46'875);
            if (!before_first) continue;
            ++r.told;
            bool right = then == Then::rearm ? got.size() == 1 && got[0].msg == 2 && got[0].at >= second_armed + second
                                             : got.empty();
            if (!right) {
                if (r.wrong++ == 0) {
                    std::ostringstream s;
                    s << "round " << i << ":";
                    for (const Arrival& a : got) s << " message " << a.msg << " at " << counts_to_ms(a.at - armed) << " ms";
                    if (got.empty()) s << " no message";
                    r.first_wrong = s.str();
                }
            }
        }
        return r;
    }
};

// A timer fires by its latest arming only: a re-arming or a stop made before
// the first arming's time holds, even when it is queued behind the arming
// that wakes the Timer Thread. On an idle machine and on a loaded one.
TEST_F(TimerLatestArmingTest, AReArmingOrAStopAtOnceHoldsOverTheFirstArming) {
    constexpr int rounds = 150;
    ShortRows short_rows;
    for (bool loaded : {false, true}) {
        std::optional<BusyCores> load;
        if (loaded) load.emplace();
        for (Then then : {Then::rearm, Then::stop}) {
            const std::string row = std::string(loaded ? "loaded, " : "idle, ") + (then == Then::rearm ? "re-armed" : "stopped");
            SCOPED_TRACE(row);
            const Rounds r = play(then, rounds);
            EXPECT_EQ(r.wrong, 0) << r.wrong << " of " << r.told << " rounds went wrong; the first, " << r.first_wrong;
            if (r.told < rounds / 2) short_rows.note(row, r.told, rounds);
        }
    }
    // A machine too busy to make the second call in time tells nothing.
    if (!short_rows.empty()) GTEST_SKIP() << "too few rounds made their second call in time:" << short_rows.text();
}

namespace {
enum class Queuing { stop_unarmed, rearm_far, rearm_two_far_each };

// The far timers of rearm_two_far_each: two of each thread's own.
uint32_t far_timer(int thread, int j) { return static_cast<uint32_t>(0x80070400 + 0x20 * (2 * thread + j)); }

// Game threads, each on a host thread of its own as a console thread is,
// queuing timer actions in a tight loop: stopping a timer that is not armed,
// re-arming a far one, or re-arming two far timers of its own in turn. They start at once and run until the deadline set
// after them. The first of them takes the messages on queue 0 between its
// calls, as a game thread that queues and waits for its timer would, and
// notes the Timer Thread's schedule from the window's start to its own last
// call, and the most actions it saw waiting for the Timer Thread.
class QueuingThreads {
public:
    QueuingThreads(uint8_t* rdram, Queuing what, int threads, const ThreadSchedule& timer_thread) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this, rdram, what, i, &timer_thread] {
                mark_game_thread();
                bool in_window = false;
                for (bool first = true;; first = false) {
                    if (what == Queuing::stop_unarmed) {
                        disarm_timer(rdram, unused_timer);
                    } else if (what == Queuing::rearm_far) {
                        arm_timer(rdram, timer_b, 1000 * one_second_counts, 0, queue_addr(1), 0xB);
                    } else {
                        for (int j = 0; j < 2; ++j) arm_timer(rdram, far_timer(i, j), 1000 * one_second_counts, 0, queue_addr(1), 0xB);
                    }
                    if (i == 0) {
                        most_pending_ = std::max(most_pending_, detail::pending_timer_actions());
                        while (recv_mesg(rdram, queue_addr(0), out_addr, 0) == 0)
                            taken_.push_back(static_cast<uint64_t>(count_register()));
                    }
                    const uint64_t now = static_cast<uint64_t>(count_register());
                    if (first) started_.signal();
                    const bool last = now >= deadline_.load(std::memory_order_relaxed);
                    if (i == 0 && !in_window && now >= window_start_.load(std::memory_order_relaxed)) {
                        in_window = true;
                        window_start_at_ = now;
                        timer_at_start_ = timer_thread.now();
                    }
                    if (last) {
                        if (i == 0) {
                            stopped_ = now;
                            if (in_window) timer_at_stop_ = timer_thread.now();
                        }
                        break;
                    }
                }
            });
        }
        for (int i = 0; i < threads; ++i) started_.wait();
    }
    ~QueuingThreads() {
        run_until(0, 0);
        join();
    }
    void run_until(uint64_t window_start, uint64_t deadline) {
        window_start_.store(window_start, std::memory_order_relaxed);
        deadline_.store(deadline, std::memory_order_relaxed);
    }
    void join() {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    // Once joined: the count of the first thread's last call, and the counts
    // at which it took a message before it.
    uint64_t stopped() const { return stopped_; }
    size_t most_pending() const { return most_pending_; }
    const std::vector<uint64_t>& taken() const { return taken_; }
    // Once joined: the window's length, and the Timer Thread's schedule in
    // it if known.
    uint64_t window_ns() const { return (stopped_ - window_start_at_) * 1000'000 / 46'875; }
    std::optional<Schedule> timer_thread() const {
        if (!timer_at_start_ || !timer_at_stop_) return std::nullopt;
        return Schedule{timer_at_stop_->on_core - timer_at_start_->on_core, timer_at_stop_->waiting - timer_at_start_->waiting};
    }

private:
    std::atomic<uint64_t> window_start_{UINT64_MAX}, deadline_{UINT64_MAX};
    uint64_t window_start_at_ = 0, stopped_ = 0;
    size_t most_pending_ = 0;
    std::optional<Schedule> timer_at_start_, timer_at_stop_;
    std::vector<uint64_t> taken_;
    moodycamel::LightweightSemaphore started_;
    std::vector<std::thread> threads_;
};
} // namespace

// A timer that is due fires at its time while game threads go on queuing
// timer actions: what was queued before the time was looked at is applied
// first, what comes after waits. A 5 ms one-shot beside threads that queue
// for 100 ms comes before they stop; a 10 ms periodic timer beside one that
// re-arms another timer for 300 ms keeps ticking, and so does one beside
// three that re-arm two timers each for 2 s; what waits for the Timer Thread
// never holds more than an action for each timer they use. On an idle
// machine and on a loaded one. The Timer Thread competes for the cores with the queuing
// threads: a round in which the machine kept it off them tells nothing and is
// not counted. Where the queuing threads and the load, which never wait, leave
// it no core of its own (on two cores: three queuing threads, or one beside
// the load), it waits for one far longer than that in every round: a row none
// of whose first third of rounds (one at least) counted stops there.
TEST_F(RealClockTimerTest, ADueTimerFiresWhileGameThreadsKeepQueuing) {
    constexpr uint64_t ms = 46'875;
    struct Row {
        const char* what;
        Queuing queuing;
        int threads;
        bool periodic;
        int rounds;
        uint64_t queuing_ms;
    } rows[] = {
        {"a one-shot, one thread stopping", Queuing::stop_unarmed, 1, false, 15, 100},
        {"a one-shot, three threads stopping", Queuing::stop_unarmed, 3, false, 15, 100},
        {"a one-shot, one thread re-arming", Queuing::rearm_far, 1, false, 15, 100},
        {"a periodic timer, one thread re-arming", Queuing::rearm_far, 1, true, 5, 300},
        {"a periodic timer, three threads re-arming two each", Queuing::rearm_two_far_each, 3, true, 3, 2000},
    };
    const ThreadSchedule timer_thread("Timer Thread");
    ShortRows short_rows;
    for (bool loaded : {false, true}) {
        std::optional<BusyCores> load;
        if (loaded) load.emplace();
        for (const Row& row : rows) {
            const std::string name = std::string(loaded ? "loaded, " : "idle, ") + row.what;
            SCOPED_TRACE(name);
            const uint64_t first_due = (row.periodic ? 10 : 5) * ms, queuing = row.queuing_ms * ms;
            Rounds r;
            int ran = 0;
            for (int i = 0; i < row.rounds; ran = ++i) {
                if (r.told == 0 && i >= std::max(1, row.rounds / 3)) break;
                QueuingThreads threads(rdram, row.queuing, row.threads, timer_thread);
                const uint64_t armed = static_cast<uint64_t>(count_register());
                arm_timer(rdram, timer_a, row.periodic ? 0 : first_due, row.periodic ? first_due : 0, queue_addr(0), 0x30);
                threads.run_until(armed + first_due, armed + queuing);
                threads.join();
                // What came later is taken off the queue for the next round.
                if (row.periodic) {
                    stop_and_settle(timer_a);
                } else if (threads.taken().empty()) {
                    arrivals(1, 0x30);
                }
                disarm_timer(rdram, timer_b);
                if (row.queuing == Queuing::rearm_two_far_each)
                    for (int t = 0; t < row.threads; ++t)
                        for (int j = 0; j < 2; ++j) disarm_timer(rdram, far_timer(t, j));
                // Whether the machine let the Timer Thread run or not: no
                // more than an action for each timer the test uses (the
                // unused one, A, B, the settling one and six far ones).
                EXPECT_LE(threads.most_pending(), 10u) << "round " << i;
                const std::vector<uint64_t>& at = threads.taken();
                // A round tells when the machine let the Timer Thread run
                // after the timer's time: 10 ms on a core, enough to take what
                // the other threads queued meanwhile, and no more than half of
                // the time waiting for one (a quarter beside the periodic
                // timer, which loses the ticks of a longer hold-up).
                const uint64_t stopped = threads.stopped();
                const std::optional<Schedule> timer = threads.timer_thread();
                if (!timer || timer->on_core < 10'000'000 || timer->waiting > threads.window_ns() / (row.periodic ? 4 : 2))
                    continue;
                ++r.told;
                const size_t due = row.periodic ? static_cast<size_t>((stopped - armed) / first_due) : 1;
                const size_t came = at.size();
                // The one-shot, or half of the ticks due by then.
                if (came == 0 || came * 2 < due) {
                    if (r.wrong++ == 0) {
                        std::ostringstream s;
                        s << "round " << i << ": " << came << " of " << due << " messages before the queuing stopped at "
                          << counts_to_ms(stopped - armed) << " ms";
                        if (!at.empty()) s << ", the first at " << counts_to_ms(at[0] - armed) << " ms";
                        s << ", the Timer Thread " << timer->on_core / 1000'000 << " ms on a core and "
                          << timer->waiting / 1000'000 << " ms waiting for one";
                        r.first_wrong = s.str();
                    }
                }
            }
            EXPECT_EQ(r.wrong, 0) << r.wrong << " of " << r.told << " rounds went wrong; the first, " << r.first_wrong;
            if (r.told < row.rounds / 2) short_rows.note(name, r.told, row.rounds, ran);
        }
    }
    if (!short_rows.empty()) GTEST_SKIP() << "too few rounds let the Timer Thread run:" << short_rows.text();
}
