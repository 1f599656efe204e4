// The game's calls into its console OS routines. The routines themselves are
// host replacements at these addresses.
#include "os_calls.h"

#include "translated_functions.h"

namespace game_os {

void create_thread(uint8_t* rdram, CpuContext* ctx, uint32_t thread, uint32_t id, uint32_t entry, uint32_t arg,
                   uint32_t stack_top, int32_t priority) {
    StackFrame frame(ctx, 0x20);
    set_arg(ctx, 0, thread);
    set_arg(ctx, 1, id);
    set_arg(ctx, 2, entry);
    set_arg(ctx, 3, arg);
    st_u32(rdram, frame.at(0x10), stack_top);
    st_u32(rdram, frame.at(0x14), static_cast<uint32_t>(priority));
    func_80051840(rdram, ctx);
}

void start_thread(uint8_t* rdram, CpuContext* ctx, uint32_t thread) {
    set_arg(ctx, 0, thread);
    func_80051AE0(rdram, ctx);
}

void set_thread_pri(uint8_t* rdram, CpuContext* ctx, uint32_t thread, int32_t priority) {
    set_arg(ctx, 0, thread);
    set_arg(ctx, 1, static_cast<uint32_t>(priority));
    func_80051A10(rdram, ctx);
}

void create_mesg_queue(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t buffer, int32_t count) {
    set_arg(ctx, 0, queue);
    set_arg(ctx, 1, buffer);
    set_arg(ctx, 2, static_cast<uint32_t>(count));
    func_8004CB00(rdram, ctx);
}

int32_t recv_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t* msg, int32_t flag) {
    StackFrame frame(ctx, 0x20);
    uint32_t slot = frame.at(0x18);
    set_arg(ctx, 0, queue);
    set_arg(ctx, 1, msg ? slot : 0);
    set_arg(ctx, 2, static_cast<uint32_t>(flag));
    func_8004DE70(rdram, ctx);
    int32_t result = reg_s32(ctx, v0);
    if (msg && result == 0) *msg = ld_u32(rdram, slot);
    return result;
}

int32_t send_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t msg, int32_t flag) {
    set_arg(ctx, 0, queue);
    set_arg(ctx, 1, msg);
    set_arg(ctx, 2, static_cast<uint32_t>(flag));
    func_8004DFA0(rdram, ctx);
    return reg_s32(ctx, v0);
}

void set_event_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t event, uint32_t queue, uint32_t msg) {
    set_arg(ctx, 0, event);
    set_arg(ctx, 1, queue);
    set_arg(ctx, 2, msg);
    func_8004E0D0(rdram, ctx);
}

void set_timer(uint8_t* rdram, CpuContext* ctx, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t queue,
               uint32_t msg) {
    StackFrame frame(ctx, 0x28);
    set_arg(ctx, 0, timer);
    set_arg(ctx, 1, 0); // the 64-bit countdown takes the aligned pair a2:a3
    set_arg(ctx, 2, static_cast<uint32_t>(countdown >> 32));
    set_arg(ctx, 3, static_cast<uint32_t>(countdown));
    st_u32(rdram, frame.at(0x10), static_cast<uint32_t>(interval >> 32));
    st_u32(rdram, frame.at(0x14), static_cast<uint32_t>(interval));
    st_u32(rdram, frame.at(0x18), queue);
    st_u32(rdram, frame.at(0x1C), msg);
    func_80051E00(rdram, ctx);
}

void stop_timer(uint8_t* rdram, CpuContext* ctx, uint32_t timer) {
    set_arg(ctx, 0, timer);
    func_80051EA0(rdram, ctx);
}

void vi_set_event(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t msg, uint32_t retrace_count) {
    set_arg(ctx, 0, queue);
    set_arg(ctx, 1, msg);
    set_arg(ctx, 2, retrace_count);
    func_800528D0(rdram, ctx);
}

void vi_set_mode(uint8_t* rdram, CpuContext* ctx, uint32_t mode) {
    set_arg(ctx, 0, mode);
    func_80052930(rdram, ctx);
}

void vi_black(uint8_t* rdram, CpuContext* ctx, uint32_t blank) {
    set_arg(ctx, 0, blank);
    func_80052E50(rdram, ctx);
}

void vi_swap_buffer(uint8_t* rdram, CpuContext* ctx, uint32_t framebuffer) {
    set_arg(ctx, 0, framebuffer);
    func_80052AF0(rdram, ctx);
}

void vi_set_special_features(uint8_t* rdram, CpuContext* ctx, uint32_t features) {
    set_arg(ctx, 0, features);
    func_80052980(rdram, ctx);
}

void cont_init(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t bit_pattern, uint32_t status) {
    set_arg(ctx, 0, queue);
    set_arg(ctx, 1, bit_pattern);
    set_arg(ctx, 2, status);
    func_80049140(rdram, ctx);
}

void cont_start_query(uint8_t* rdram, CpuContext* ctx, uint32_t queue) {
    set_arg(ctx, 0, queue);
    func_80048EC0(rdram, ctx);
}

void cont_get_query(uint8_t* rdram, CpuContext* ctx, uint32_t status) {
    set_arg(ctx, 0, status);
    func_80048F40(rdram, ctx);
}

void cont_start_read_data(uint8_t* rdram, CpuContext* ctx, uint32_t queue) {
    set_arg(ctx, 0, queue);
    func_80048F60(rdram, ctx);
}

void cont_get_read_data(uint8_t* rdram, CpuContext* ctx, uint32_t pads) {
    set_arg(ctx, 0, pads);
    func_80048FE8(rdram, ctx);
}

int32_t motor_init(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t pfs, uint32_t channel) {
    set_arg(ctx, 0, queue);
    set_arg(ctx, 1, pfs);
    set_arg(ctx, 2, channel);
    func_80053964(rdram, ctx);
    return reg_s32(ctx, v0);
}

int32_t motor_access(uint8_t* rdram, CpuContext* ctx, uint32_t pfs, uint32_t on) {
    set_arg(ctx, 0, pfs);
    set_arg(ctx, 1, on);
    func_80053820(rdram, ctx);
    return reg_s32(ctx, v0);
}

void sp_task_start(uint8_t* rdram, CpuContext* ctx, uint32_t task) {
    set_arg(ctx, 0, task);
    func_80050FF0(rdram, ctx);
    set_arg(ctx, 0, task);
    func_800511FC(rdram, ctx);
}

void sp_task_yield(uint8_t* rdram, CpuContext* ctx) { func_80051620(rdram, ctx); }

int32_t sp_task_yielded(uint8_t* rdram, CpuContext* ctx, uint32_t task) {
    set_arg(ctx, 0, task);
    func_80051640(rdram, ctx);
    return reg_s32(ctx, v0);
}

void dp_set_next_buffer(uint8_t* rdram, CpuContext* ctx, uint32_t buffer, uint64_t size) {
    set_arg(ctx, 0, buffer);
    set_arg(ctx, 1, 0); // the 64-bit size takes the aligned pair a2:a3
    set_arg(ctx, 2, static_cast<uint32_t>(size >> 32));
    set_arg(ctx, 3, static_cast<uint32_t>(size));
    func_8004E180(rdram, ctx);
}

} // namespace game_os
