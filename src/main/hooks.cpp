#include <chrono>
#include <cstdio>
#include <vector>

#include "hooks.h"
#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "vesk/memory.h"
#include "vesk/mips_ops.h"

namespace vd {

namespace {

constexpr int64_t new_streak_gap_ns = 1'000'000;
constexpr int64_t block_after_ns = 2'000'000;
constexpr uint32_t debug_print_cap = 65536;

thread_local YieldStreak t_streak;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool yield_should_block(YieldStreak& s, int64_t now) {
    if (now - s.last_return > new_streak_gap_ns) {
        s.streak_start = now;
        return false;
    }
    return now - s.streak_start >= block_after_ns;
}

void yield_busy_loop(uint8_t* rdram) {
    if (yield_should_block(t_streak, now_ns())) nuvoline::block_on_external_message_for(rdram, 1);
    nuvoline::drain_external_messages(rdram);
    uint32_t self = nuvoline::current_thread_vram();
    if (self != 0) {
        int32_t pri = nuvoline::get_game_thread_priority(rdram, self);
        nuvoline::set_game_thread_priority(rdram, self, 0);
        nuvoline::set_game_thread_priority(rdram, self, pri);
    }
    t_streak.last_return = now_ns();
}

void debug_print_hook(uint8_t* rdram, CpuContext* ctx) {
    uint32_t text = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    uint32_t len = static_cast<uint32_t>(ctx->r[vesk::reg::a1]);
    uint32_t n = len < debug_print_cap ? len : debug_print_cap;
    std::vector<char> buf(n + 1, '\0');
    for (uint32_t i = 0; i < n; ++i) buf[i] = static_cast<char>(vesk::ld_u8(rdram, text + i));
    std::fputs(buf.data(), stdout);
    std::fflush(stdout);
    ctx->r[vesk::reg::v0] = vesk::sext32(len);
}

void read_status_hook(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = vesk::sext32(ctx->status); }

void write_status_fr_hook(uint8_t*, CpuContext* ctx) {
    uint32_t a0 = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    cop0_status_write(ctx, (ctx->status & ~vesk::status_fr_bit) | (a0 & vesk::status_fr_bit));
}

void thread_queue_insert_hook(uint8_t* rdram, CpuContext* ctx) {
    nuvoline::tq_insert(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a0]),
                        static_cast<uint32_t>(ctx->r[vesk::reg::a1]));
}

void thread_queue_pop_hook(uint8_t* rdram, CpuContext* ctx) {
    ctx->r[vesk::reg::v0] = vesk::sext32(nuvoline::tq_pop(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a0])));
}

void zero_result_hook(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 0; }

void empty_hook(uint8_t*, CpuContext*) {}

} // namespace vd
