#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "console_fixture.h"
#include "nuvoline/messages.h"
#include "nuvoline/threads.h"

using namespace nuvoline;
using nuvo_test::ConsoleThreadTest;
using nuvo_test::queue_addr;
using nuvo_test::ring_addr;
using nuvo_test::thread_addr;
using Notes = std::vector<std::string>;

namespace {
constexpr uint32_t out_addr = 0x80400000;

void from_host_thread(const std::function<void()>& fn) {
    std::thread t(fn);
    t.join();
}
} // namespace

class MessageQueueTest : public ConsoleThreadTest {
protected:
    uint32_t q = queue_addr(0);
    int32_t valid() { return static_cast<int32_t>(read_u32(q + mq_off::valid_count)); }
    int32_t first() { return static_cast<int32_t>(read_u32(q + mq_off::first)); }
};

TEST_F(MessageQueueTest, JamIntoAnEmptyQueueTakesTheLastSlot) {
    make_queue(0, 4);
    boot([&] { EXPECT_EQ(jam_mesg(rdram, q, 9, 0), 0); });
    EXPECT_EQ(first(), 3);
    EXPECT_EQ(valid(), 1);
    EXPECT_EQ(read_u32(ring_addr(0) + 12), 9u);
}

TEST_F(MessageQueueTest, ReceivingWithoutAnOutAddressDiscardsTheMessage) {
    make_queue(0, 2);
    write_u32(out_addr, 0xAAAA);
    boot([&] {
        send_mesg(rdram, q, 5, 0);
        send_mesg(rdram, q, 6, 0);
        EXPECT_EQ(recv_mesg(rdram, q, 0, 0), 0);
        EXPECT_EQ(recv_mesg(rdram, q, out_addr, 0), 0);
    });
    EXPECT_EQ(read_u32(out_addr), 6u);
    EXPECT_EQ(valid(), 0);
}

TEST_F(MessageQueueTest, FullAndEmptyQueuesReturnMinusOneAndStayUnchanged) {
    make_queue(0, 1);
    boot([&] {
        EXPECT_EQ(recv_mesg(rdram, q, out_addr, 0), -1);
        EXPECT_EQ(send_mesg(rdram, q, 1, 0), 0);
        EXPECT_EQ(send_mesg(rdram, q, 2, 0), -1);
        EXPECT_EQ(jam_mesg(rdram, q, 3, 2), -1); // any flag but 1 does not block
        EXPECT_EQ(valid(), 1);
        EXPECT_EQ(first(), 0);
        EXPECT_EQ(read_u32(ring_addr(0)), 1u);
    });
}

TEST_F(MessageQueueTest, MessagesComeOutInOrderAcrossTheRingsEnd) {
    make_queue(0, 3);
    struct Step {
        char op; // s send, j jam, r receive
        uint32_t value;
        int32_t result;
    };
    const Step steps[] = {{'s', 1, 0}, {'s', 2, 0}, {'r', 1, 0}, {'s', 3, 0}, {'s', 4, 0}, {'s', 5, -1},
                          {'r', 2, 0}, {'j', 6, 0}, {'r', 6, 0}, {'r', 3, 0}, {'r', 4, 0}, {'r', 0, -1},
                          {'j', 7, 0}, {'s', 8, 0}, {'j', 9, 0}, {'r', 9, 0}, {'r', 7, 0}, {'r', 8, 0}};
    boot([&] {
        int i = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(i++);
            write_u32(out_addr, 0);
            if (s.op == 'r') {
                EXPECT_EQ(recv_mesg(rdram, q, out_addr, 0), s.result);
                EXPECT_EQ(read_u32(out_addr), s.value);
            } else {
                EXPECT_EQ(s.op == 's' ? send_mesg(rdram, q, s.value, 0) : jam_mesg(rdram, q, s.value, 0), s.result);
            }
        }
    });
}

TEST_F(MessageQueueTest, RetryFlagKeepsATimerMessageAndAViMessageIsLost) {
    make_queue(0, 1);
    boot([&] {
        send_mesg(rdram, q, 100, 0);
        from_host_thread([&] {
            post_external_message(q, 1, false, EventKind::Timer);
            post_external_message(q, 2, false, EventKind::Vi);
            post_external_message(0, 3, false, EventKind::Timer); // queue 0: dropped at once
        });
        drain_external_messages(rdram);
        EXPECT_EQ(valid(), 1);
        EXPECT_EQ(recv_mesg(rdram, q, out_addr, 0), 0);
        EXPECT_EQ(read_u32(out_addr), 100u);
        EXPECT_EQ(recv_mesg(rdram, q, out_addr, 0), 0);
        EXPECT_EQ(read_u32(out_addr), 1u);
        EXPECT_EQ(recv_mesg(rdram, q, out_addr, 0), -1);
    });
}

TEST_F(MessageQueueTest, ARetriedMessageGoesBehindNewerOnes) {
    make_queue(0, 2);
    boot([&] {
        send_mesg(rdram, q, 100, 0);
        send_mesg(rdram, q, 101, 0);
        from_host_thread([&] { post_external_message(q, 1, false, EventKind::Timer); });
        block_on_external_message(rdram); // full: kept aside, not taken again at once
        block_on_external_message_for(rdram, 1);
        std::vector<uint32_t> got;
        ASSERT_EQ(recv_mesg(rdram, q, out_addr, 0), 0); // room for one
        got.push_back(read_u32(out_addr));
        from_host_thread([&] { post_external_message(q, 2, false, EventKind::Sp); });
        while (recv_mesg(rdram, q, out_addr, 0) == 0) got.push_back(read_u32(out_addr));
        EXPECT_EQ(got, (std::vector<uint32_t>{100, 101, 2, 1}));
    });
}

TEST_F(MessageQueueTest, AHostSenderGetsZeroEvenWhenItsMessageIsDropped) {
    make_queue(0, 1);
    boot([&] { send_mesg(rdram, q, 100, 0); });
    from_host_thread([&] {
        EXPECT_FALSE(is_game_thread());
        EXPECT_EQ(send_mesg(rdram, q, 1, 1), 0);
        EXPECT_EQ(jam_mesg(rdram, q, 2, 0), 0);
    });
    boot([&] {
        drain_external_messages(rdram); // full: host sends are never retried
        EXPECT_EQ(recv_mesg(rdram, q, out_addr, 0), 0);
        EXPECT_EQ(read_u32(out_addr), 100u);
        EXPECT_EQ(recv_mesg(rdram, q, out_addr, 0), -1);
    });
    make_queue(0, 2);
    boot([&] { send_mesg(rdram, q, 100, 0); });
    from_host_thread([&] { EXPECT_EQ(jam_mesg(rdram, q, 2, 0), 0); });
    boot([&] {
        EXPECT_EQ(recv_mesg(rdram, q, out_addr, 0), 0);
        EXPECT_EQ(read_u32(out_addr), 2u); // the jam went in front
    });
}

TEST_F(MessageQueueTest, TheReceiverThatBlockedLastIsWokenFirst) {
    make_queue(0, 1);
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 5);
        create(m, 2, 2, 5);
        start_game_thread(m, thread_addr(1));
        start_game_thread(m, thread_addr(2));
        set_game_thread_priority(m, 0, 1); // B runs and blocks, then A
        send_mesg(m, q, 1, 0);
        send_mesg(m, q, 2, 0);
        note("end");
        done();
        idle_forever(m);
    });
    auto receiver = [&](const char* who, uint32_t out) {
        return [&, who, out](uint8_t* m) {
            recv_mesg(m, q, out, 1);
            note(std::string(who) + " got " + std::to_string(vesk::ld_u32(m, out)));
        };
    };
    script(1, receiver("A", out_addr));
    script(2, receiver("B", out_addr + 0x10));
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (Notes{"A got 1", "B got 2", "end"}));
}

TEST_F(MessageQueueTest, ABlockedSenderRunsOnceThereIsRoom) {
    make_queue(0, 1);
    script(0, [&](uint8_t* m) {
        send_mesg(m, q, 1, 0);
        create(m, 1, 1, 5);
        start_game_thread(m, thread_addr(1));
        set_game_thread_priority(m, 0, 1); // the sender blocks on the full queue
        note("root");
        recv_mesg(m, q, out_addr, 1); // room: the sender runs at once
        note("root got " + std::to_string(vesk::ld_u32(m, out_addr)));
        recv_mesg(m, q, out_addr, 1);
        note("root got " + std::to_string(vesk::ld_u32(m, out_addr)));
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t* m) {
        send_mesg(m, q, 2, 1);
        note("sent");
    });
    boot_root();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (Notes{"root", "sent", "root got 1", "root got 2"}));
}

TEST_F(MessageQueueTest, TheIdleLoopDeliversHostMessages) {
    make_queue(0, 1);
    script(0, [&](uint8_t* m) {
        create(m, 1, 1, 5);
        start_game_thread(m, thread_addr(1));
        set_game_thread_priority(m, 0, 0);
        note("idle");
        done();
        idle_forever(m);
    });
    script(1, [&](uint8_t* m) {
        recv_mesg(m, q, out_addr, 1);
        note("W got " + std::to_string(vesk::ld_u32(m, out_addr)));
        done();
    });
    boot_root();
    ASSERT_TRUE(wait_done());
    post_external_message(q, 55, false, EventKind::Vi); // from the test's own host thread
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(notes(), (Notes{"idle", "W got 55"}));
}

// Four console threads of different priorities take messages that two host
// threads post, and relay some to each other; at no moment do two of them run.
TEST_F(MessageQueueTest, OnlyOneConsoleThreadRunsWhileHostThreadsPost) {
    constexpr int workers = 4;
    constexpr uint32_t per_poster = 1500;
    constexpr uint32_t posters = 2;
    constexpr uint32_t relay_bit = 0x80000000u;
    for (int i = 0; i < workers; ++i) make_queue(i, 4);

    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    uint32_t received = 0, relays = 0; // only the running console thread touches them
    std::vector<uint8_t> seen(per_poster * posters, 0);
    auto enter = [&] {
        if (running.fetch_add(1) != 0) overlaps.fetch_add(1);
    };
    auto leave = [&] { running.fetch_sub(1); };

    script(0, [&](uint8_t* m) {
        for (int i = 0; i < workers; ++i) {
            create(m, i + 1, static_cast<uint32_t>(i + 1), 5 + i);
            start_game_thread(m, thread_addr(i + 1));
        }
        set_game_thread_priority(m, 0, 0);
        done();
        idle_forever(m);
    });
    for (int i = 0; i < workers; ++i) {
        script(static_cast<uint32_t>(i + 1), [&, i](uint8_t* m) {
            uint32_t out = out_addr + 0x10 * static_cast<uint32_t>(i);
            for (;;) {
                recv_mesg(m, queue_addr(i), out, 1);
                enter();
                uint32_t v = vesk::ld_u32(m, out);
                ++received;
                bool relay = (v & relay_bit) == 0 && (v & 1) != 0;
                if ((v & relay_bit) == 0) ++seen[v];
                for (volatile int spin = 0; spin < 200;) spin = spin + 1;
                leave();
                if (relay) {
                    // Counted before the send: the receiver may run inside it.
                    enter();
                    ++relays;
                    leave();
                    if (send_mesg(m, queue_addr((i + 1) % workers), v | relay_bit, 0) != 0) {
                        enter();
                        --relays;
                        leave();
                    }
                }
                enter();
                bool all = received == per_poster * posters + relays;
                leave();
                if (all) done();
            }
        });
    }
    boot_root();
    ASSERT_TRUE(wait_done());
    std::vector<std::thread> host;
    for (uint32_t p = 0; p < posters; ++p) {
        host.emplace_back([&, p] {
            for (uint32_t k = 0; k < per_poster; ++k) {
                uint32_t v = p * per_poster + k;
                post_external_message(queue_addr(static_cast<int>((v * 7 + p) % workers)), v, false, EventKind::Timer);
            }
        });
    }
    for (auto& t : host) t.join();
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_TRUE(stop_game_threads(rdram));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size()));
}
