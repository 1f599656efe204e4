#pragma once
// Calls from translated code into the console OS routines of the main segment,
// with their arguments placed as the console's calling convention places them
// (a0-a3, then the stack words from sp+0x10).

#include <cstdint>

#include "vesk/cpu_context.h"

namespace game_os {

constexpr int32_t no_block = 0;
constexpr int32_t block = 1;

void create_thread(uint8_t* rdram, CpuContext* ctx, uint32_t thread, uint32_t id, uint32_t entry, uint32_t arg,
                   uint32_t stack_top, int32_t priority);
void start_thread(uint8_t* rdram, CpuContext* ctx, uint32_t thread);
void set_thread_pri(uint8_t* rdram, CpuContext* ctx, uint32_t thread, int32_t priority);

void create_mesg_queue(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t buffer, int32_t count);
// The message is taken through a word of a console stack frame; msg may be null.
int32_t recv_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t* msg, int32_t flag);
int32_t send_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t msg, int32_t flag);
void set_event_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t event, uint32_t queue, uint32_t msg);

void set_timer(uint8_t* rdram, CpuContext* ctx, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t queue,
               uint32_t msg);
void stop_timer(uint8_t* rdram, CpuContext* ctx, uint32_t timer);

void vi_set_event(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t msg, uint32_t retrace_count);
void vi_set_mode(uint8_t* rdram, CpuContext* ctx, uint32_t mode);
void vi_black(uint8_t* rdram, CpuContext* ctx, uint32_t blank);
void vi_swap_buffer(uint8_t* rdram, CpuContext* ctx, uint32_t framebuffer);
void vi_set_special_features(uint8_t* rdram, CpuContext* ctx, uint32_t features);

void cont_init(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t bit_pattern, uint32_t status);
void cont_start_query(uint8_t* rdram, CpuContext* ctx, uint32_t queue);
void cont_get_query(uint8_t* rdram, CpuContext* ctx, uint32_t status);
void cont_start_read_data(uint8_t* rdram, CpuContext* ctx, uint32_t queue);
void cont_get_read_data(uint8_t* rdram, CpuContext* ctx, uint32_t pads);
int32_t motor_init(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t pfs, uint32_t channel);
int32_t motor_access(uint8_t* rdram, CpuContext* ctx, uint32_t pfs, uint32_t on);

// Load and start; the load does nothing on the host but the game calls it.
void sp_task_start(uint8_t* rdram, CpuContext* ctx, uint32_t task);
void sp_task_yield(uint8_t* rdram, CpuContext* ctx);
int32_t sp_task_yielded(uint8_t* rdram, CpuContext* ctx, uint32_t task);
void dp_set_next_buffer(uint8_t* rdram, CpuContext* ctx, uint32_t buffer, uint64_t size);

} // namespace game_os
