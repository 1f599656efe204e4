// Console-thread hand-over costs: a round trip between two game threads
// through message queues, and a host thread's send that wakes a game thread.
// Goal: a round trip at most 2 times a bare ping-pong of two host threads on
// spinning semaphores (BM_BareSemaphorePingPong, the reference in the same
// run, built the way console threads hand over). BM_CondVarPingPong, two host
// threads handing over through a mutex and condition variables, is the plain
// blocking hand-over in the same run to read both against.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <blockingconcurrentqueue.h>

#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "vesk/cpu_context.h"
#include "vesk/memory.h"
#include "vesk/sections.h"

namespace {

constexpr uint32_t entry_vram = 0x80100000;
constexpr uint32_t root = 0x80200000, ping = 0x80200100, pong = 0x80200200;
constexpr uint32_t q_go = 0x80300000, q_ping = 0x80300100, q_pong = 0x80300200;
constexpr int round_trips_per_batch = 1000;

moodycamel::LightweightSemaphore g_done;

void make_queue(uint8_t* rdram, uint32_t q, uint32_t count) {
    for (uint32_t off = 0; off < 24; off += 4) vesk::st_u32(rdram, q + off, 0);
    vesk::st_u32(rdram, q + 0x10, count);
    vesk::st_u32(rdram, q + 0x14, q + 0x40);
}

void entry(uint8_t* rdram, CpuContext* ctx) {
    using namespace nuvoline;
    switch (static_cast<uint32_t>(ctx->r[vesk::reg::a0])) {
    case 0: // root: starts the others, then idles
        create_game_thread(rdram, ping, 2, entry_vram, 1, 0x80600000, 20);
        create_game_thread(rdram, pong, 3, entry_vram, 2, 0x80500000, 20);
        start_game_thread(rdram, ping);
        start_game_thread(rdram, pong);
        set_game_thread_priority(rdram, 0, 0);
        idle_forever(rdram);
    case 1: // ping: one batch of round trips per host request, or one reply
        for (;;) {
            recv_mesg(rdram, q_go, 0x80400000, 1);
            uint32_t mode = vesk::ld_u32(rdram, 0x80400000);
            if (mode == 1) {
                for (int i = 0; i < round_trips_per_batch; ++i) {
                    send_mesg(rdram, q_pong, 1, 1);
                    recv_mesg(rdram, q_ping, 0, 1);
                }
            }
            g_done.signal();
        }
    case 2: // pong
        for (;;) {
            recv_mesg(rdram, q_pong, 0, 1);
            send_mesg(rdram, q_ping, 1, 1);
        }
    }
}

struct Console {
    uint8_t* rdram = vesk::reserve_rdram();
    Console() {
        vesk::add_function_address(entry_vram, entry);
        const bool flags[7] = {true, true, true, false, false, false, true};
        nuvoline::set_message_queue_flags(flags);
        make_queue(rdram, q_go, 4);
        make_queue(rdram, q_ping, 1);
        make_queue(rdram, q_pong, 1);
        std::thread boot([this] {
            nuvoline::mark_game_thread();
            nuvoline::create_game_thread(rdram, root, 1, entry_vram, 0, 0x80700000, 10);
            nuvoline::start_game_thread(rdram, root);
        });
        boot.join();
    }
    ~Console() {
        if (nuvoline::stop_game_threads(rdram)) vesk::release_rdram(rdram);
    }
};

void BM_HandOverRoundTrip(benchmark::State& state) {
    Console console;
    for (auto _ : state) {
        nuvoline::post_external_message(q_go, 1, false, nuvoline::EventKind::Timer);
        g_done.wait();
    }
    state.SetItemsProcessed(state.iterations() * round_trips_per_batch);
    state.SetLabel("items = round trips between two game threads");
}
BENCHMARK(BM_HandOverRoundTrip)->UseRealTime();

void BM_BareSemaphorePingPong(benchmark::State& state) {
    constexpr int spins = 10000; // as console threads' run signals
    moodycamel::LightweightSemaphore to_pong{0, spins}, to_ping{0, spins}, go{0, spins}, done{0, spins};
    std::atomic<bool> quit{false};
    std::thread pong([&] {
        for (;;) {
            to_pong.wait();
            if (quit.load(std::memory_order_relaxed)) return;
            to_ping.signal();
        }
    });
    std::thread ping([&] {
        for (;;) {
            go.wait();
            if (quit.load(std::memory_order_relaxed)) return;
            for (int i = 0; i < round_trips_per_batch; ++i) {
                to_pong.signal();
                to_ping.wait();
            }
            done.signal();
        }
    });
    for (auto _ : state) {
        go.signal();
        done.wait();
    }
    quit.store(true);
    go.signal();
    to_pong.signal();
    ping.join();
    pong.join();
    state.SetItemsProcessed(state.iterations() * round_trips_per_batch);
    state.SetLabel("reference: items = round trips between two host threads");
}
BENCHMARK(BM_BareSemaphorePingPong)->UseRealTime();

void BM_CondVarPingPong(benchmark::State& state) {
    std::mutex m;
    std::condition_variable to_pong, to_ping, to_main;
    bool go = false, done = false, quit = false, pong_turn = false;
    std::thread pong([&] {
        std::unique_lock lock(m);
        for (;;) {
            to_pong.wait(lock, [&] { return pong_turn || quit; });
            if (quit) return;
            pong_turn = false;
            to_ping.notify_one();
        }
    });
    std::thread ping([&] {
        std::unique_lock lock(m);
        for (;;) {
            to_ping.wait(lock, [&] { return go || quit; });
            if (quit) return;
            go = false;
            for (int i = 0; i < round_trips_per_batch; ++i) {
                pong_turn = true;
                to_pong.notify_one();
                to_ping.wait(lock, [&] { return !pong_turn; });
            }
            done = true;
            to_main.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(m);
        go = true;
        to_ping.notify_one();
        to_main.wait(lock, [&] { return done; });
        done = false;
    }
    {
        std::lock_guard lock(m);
        quit = true;
    }
    to_ping.notify_one();
    to_pong.notify_one();
    ping.join();
    pong.join();
    state.SetItemsProcessed(state.iterations() * round_trips_per_batch);
    state.SetLabel("reference: items = round trips, mutex and condition variables");
}
BENCHMARK(BM_CondVarPingPong)->UseRealTime();

void BM_HostSendWakesReceiver(benchmark::State& state) {
    Console console;
    for (auto _ : state) {
        nuvoline::post_external_message(q_go, 0, false, nuvoline::EventKind::Timer);
        g_done.wait();
    }
    state.SetLabel("host post, idle delivery, wake, receive, host signal");
}
BENCHMARK(BM_HostSendWakesReceiver)->UseRealTime();

} // namespace
