// The game's calls into its console OS routines. The routines themselves are
// host replacements at these addresses.
#include "os_calls.h"

#include "translated_functions.h"

namespace game_os {

void create_thread(uint8_t* rdram, CpuContext* ctx, uint32_t thread, uint32_t id, uint32_t entry, uint32_t arg,
                   uint32_t stack_top, int32_t priority) {
    call(rdram, ctx, func_80051840, {thread, id, entry, arg, stack_top, priority});
}

void start_thread(uint8_t* rdram, CpuContext* ctx, uint32_t thread) { call(rdram, ctx, func_80051AE0, {thread}); }

void set_thread_pri(uint8_t* rdram, CpuContext* ctx, uint32_t thread, int32_t priority) {
    call(rdram, ctx, func_80051A10, {thread, priority});
}

void create_mesg_queue(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t buffer, int32_t count) {
    call(rdram, ctx, func_8004CB00, {queue, buffer, count});
}

int32_t recv_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t* msg, int32_t flag) {
    StackFrame frame(ctx, 0x20);
    uint32_t slot = frame.at(0x18);
    int32_t result = call_s32(rdram, ctx, func_8004DE70, {queue, msg ? slot : 0u, flag});
    if (msg && result == 0) *msg = ld_u32(rdram, slot);
    return result;
}

int32_t send_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t msg, int32_t flag) {
    return call_s32(rdram, ctx, func_8004DFA0, {queue, msg, flag});
}

void set_event_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t event, uint32_t queue, uint32_t msg) {
    call(rdram, ctx, func_8004E0D0, {event, queue, msg});
}

void set_timer(uint8_t* rdram, CpuContext* ctx, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t queue,
               uint32_t msg) {
    call(rdram, ctx, func_80051E00, {timer, arg_u64(countdown), arg_u64(interval), queue, msg});
}

void stop_timer(uint8_t* rdram, CpuContext* ctx, uint32_t timer) { call(rdram, ctx, func_80051EA0, {timer}); }

void vi_set_event(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t msg, uint32_t retrace_count) {
    call(rdram, ctx, func_800528D0, {queue, msg, retrace_count});
}

void vi_set_mode(uint8_t* rdram, CpuContext* ctx, uint32_t mode) { call(rdram, ctx, func_80052930, {mode}); }

void vi_black(uint8_t* rdram, CpuContext* ctx, uint32_t blank) { call(rdram, ctx, func_80052E50, {blank}); }

void vi_swap_buffer(uint8_t* rdram, CpuContext* ctx, uint32_t framebuffer) {
    call(rdram, ctx, func_80052AF0, {framebuffer});
}

void vi_set_special_features(uint8_t* rdram, CpuContext* ctx, uint32_t features) {
    call(rdram, ctx, func_80052980, {features});
}

void cont_init(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t bit_pattern, uint32_t status) {
    call(rdram, ctx, func_80049140, {queue, bit_pattern, status});
}

void cont_start_query(uint8_t* rdram, CpuContext* ctx, uint32_t queue) { call(rdram, ctx, func_80048EC0, {queue}); }

void cont_get_query(uint8_t* rdram, CpuContext* ctx, uint32_t status) { call(rdram, ctx, func_80048F40, {status}); }

void cont_start_read_data(uint8_t* rdram, CpuContext* ctx, uint32_t queue) {
    call(rdram, ctx, func_80048F60, {queue});
}

void cont_get_read_data(uint8_t* rdram, CpuContext* ctx, uint32_t pads) { call(rdram, ctx, func_80048FE8, {pads}); }

int32_t motor_init(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t pfs, uint32_t channel) {
    return call_s32(rdram, ctx, func_80053964, {queue, pfs, channel});
}

int32_t motor_access(uint8_t* rdram, CpuContext* ctx, uint32_t pfs, uint32_t on) {
    return call_s32(rdram, ctx, func_80053820, {pfs, on});
}

void sp_task_start(uint8_t* rdram, CpuContext* ctx, uint32_t task) {
    call(rdram, ctx, func_80050FF0, {task});
    call(rdram, ctx, func_800511FC, {task});
}

void sp_task_yield(uint8_t* rdram, CpuContext* ctx) { call(rdram, ctx, func_80051620); }

int32_t sp_task_yielded(uint8_t* rdram, CpuContext* ctx, uint32_t task) {
    return call_s32(rdram, ctx, func_80051640, {task});
}

void dp_set_next_buffer(uint8_t* rdram, CpuContext* ctx, uint32_t buffer, uint64_t size) {
    call(rdram, ctx, func_8004E180, {buffer, arg_u64(size)});
}

} // namespace game_os
