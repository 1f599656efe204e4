#pragma once
// Host calls the port put into translated game routines: overlay tracking for
// the game's ROM reads, the busy-loop yield, and small stand-ins for
// console-only operations.

#include <cstdint>

#include "vesk/cpu_context.h"

namespace vd {

// Keeps the loaded code sections in step with what the game reads into its
// module area and mission slot. Called at the start of every game ROM read.
void track_overlay_load(uint8_t* rdram, uint32_t ram, uint32_t rom);
// The module in the module area: -1 before the first read, then 0, 1 or 2.
int32_t loaded_module();
// Forgets everything tracked (a new boot).
void reset_overlay_tracking();

// Called from every polling loop of the game.
void yield_busy_loop(uint8_t* rdram);

// The yield's timing: a call more than 1 ms after the last one starts a new
// streak; within a streak, calls from 2 ms on block briefly for a host message.
struct YieldStreak {
    int64_t last_return = 0;
    int64_t streak_start = 0;
};
// True when the call at now should block.
bool yield_should_block(YieldStreak& s, int64_t now);

void debug_print_hook(uint8_t* rdram, CpuContext* ctx);
void read_status_hook(uint8_t* rdram, CpuContext* ctx);
void write_status_fr_hook(uint8_t* rdram, CpuContext* ctx);
void thread_queue_insert_hook(uint8_t* rdram, CpuContext* ctx);
void thread_queue_pop_hook(uint8_t* rdram, CpuContext* ctx);
void zero_result_hook(uint8_t* rdram, CpuContext* ctx);
void empty_hook(uint8_t* rdram, CpuContext* ctx);

} // namespace vd
