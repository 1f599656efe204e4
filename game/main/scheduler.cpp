// The game's RSP task RspScheduler::at (audio before graphics, retrace broadcasts to
// clients), its event thread keeping the frame bookkeeping, and the frame relay.
#include <initializer_list>

#include "records/engine.h"
#include "os_calls.h"
#include "port_hooks.h"
#include "translated_functions.h"

using namespace engine;

namespace {

constexpr uint32_t msg_retrace = 666;
constexpr uint32_t msg_rsp_done = 667;
constexpr uint32_t msg_rdp_done = 668;
constexpr uint32_t msg_prenmi = 669;

constexpr uint32_t retrace_counter = 0x80057A90;

void start_task(uint8_t* rdram, CpuContext* ctx, uint32_t task) {
    vd::patch_display_list_filters(rdram, task + RspTask::os_task);
    game_os::sp_task_start(rdram, ctx, task + RspTask::os_task);
}

void send_done(uint8_t* rdram, CpuContext* ctx, uint32_t task) {
    game_os::send_mesg(rdram, ctx, ld_u32(rdram, task + RspTask::done_queue),
                       ld_u32(rdram, task + RspTask::done_message), game_os::block);
}

} // namespace

// Create the RspScheduler::at: a0 record, a1 VI mode, a2 retrace interval.
VESK_FUNC(func_8002A630) {
    uint32_t s = reg_u32(ctx, a0), mode = reg_u32(ctx, a1), interval = reg_u32(ctx, a2);
    st_u32(rdram, RspScheduler::ptr, s);
    st_u32(rdram, s + RspScheduler::unblank, 1);
    st_u16(rdram, s + RspScheduler::retrace_code, 1);
    st_u16(rdram, s + RspScheduler::prenmi_code, 3);
    for (uint32_t f :
         {RspScheduler::clients, RspScheduler::gfx_running, RspScheduler::audio_running, RspScheduler::gfx_waiting})
        st_u32(rdram, s + f, 0);
    for (uint32_t q : {RspScheduler::interrupt_q, RspScheduler::rsp_done_q, RspScheduler::rdp_done_q,
                       RspScheduler::gfx_q, RspScheduler::audio_q, RspScheduler::resume_q})
        game_os::create_mesg_queue(rdram, ctx, s + q, s + q + 0x18, 8);
    call(rdram, ctx, func_800523D0, {254});
    game_os::vi_set_mode(rdram, ctx, mode);
    game_os::vi_black(rdram, ctx, 1);
    game_os::vi_set_event(rdram, ctx, s + RspScheduler::interrupt_q, msg_retrace, interval);
    game_os::set_event_mesg(rdram, ctx, 4, s + RspScheduler::rsp_done_q, msg_rsp_done);
    game_os::set_event_mesg(rdram, ctx, 9, s + RspScheduler::rdp_done_q, msg_rdp_done);
    game_os::set_event_mesg(rdram, ctx, 14, s + RspScheduler::interrupt_q, msg_prenmi);
    game_os::create_thread(rdram, ctx, s + RspScheduler::retrace_thread, 19, 0x8002AB3C, s, 0x8007B258, 120);
    game_os::start_thread(rdram, ctx, s + RspScheduler::retrace_thread);
    game_os::create_thread(rdram, ctx, s + RspScheduler::audio_thread, 18, 0x8002A818, s, 0x8007B158, 110);
    game_os::start_thread(rdram, ctx, s + RspScheduler::audio_thread);
    game_os::create_thread(rdram, ctx, s + RspScheduler::gfx_thread, 17, 0x8002A934, s, 0x8007B058, 100);
    game_os::start_thread(rdram, ctx, s + RspScheduler::gfx_thread);
}

// Add a client: a0 RspScheduler::at, a1 client record, a2 its queue.
VESK_FUNC(func_8002AA54) {
    uint32_t s = reg_u32(ctx, a0), client = reg_u32(ctx, a1), queue = reg_u32(ctx, a2);
    uint32_t saved = call_u32(rdram, ctx, func_8003C3B0, {1});
    st_u32(rdram, client + 4, queue);
    st_u32(rdram, client, ld_u32(rdram, s + RspScheduler::clients));
    st_u32(rdram, s + RspScheduler::clients, client);
    call(rdram, ctx, func_8003C3B0, {saved});
}

// Remove a client.
VESK_FUNC(func_8002AAAC) {
    uint32_t s = reg_u32(ctx, a0), client = reg_u32(ctx, a1);
    uint32_t prev = 0;
    for (uint32_t c = ld_u32(rdram, s + RspScheduler::clients); c != 0; prev = c, c = ld_u32(rdram, c)) {
        if (c != client) continue;
        st_u32(rdram, prev == 0 ? s + RspScheduler::clients : prev, ld_u32(rdram, c));
        break;
    }
}

// Send a message to every client, without blocking, in list order.
VESK_FUNC(func_8002ABC4) {
    uint32_t s = reg_u32(ctx, a0), msg = reg_u32(ctx, a1);
    for (uint32_t c = ld_u32(rdram, s + RspScheduler::clients); c != 0; c = ld_u32(rdram, c))
        game_os::send_mesg(rdram, ctx, ld_u32(rdram, c + 4), msg, game_os::no_block);
}

VESK_FUNC(func_8002AC10) { ret_u32(ctx, reg_u32(ctx, a0) + RspScheduler::gfx_q); }

VESK_FUNC(func_8002AC18) { ret_u32(ctx, reg_u32(ctx, a0) + RspScheduler::audio_q); }

// Blank the screen until the next graphics task is done.
VESK_FUNC(func_8002AC20) {
    game_os::vi_black(rdram, ctx, 1);
    st_u32(rdram, ld_u32(rdram, RspScheduler::ptr) + RspScheduler::unblank, 1);
}

// Retrace thread: turns retrace and pre-reset interrupts into client broadcasts.
VESK_FUNC(func_8002AB3C) {
    uint32_t s = reg_u32(ctx, a0);
    for (;;) {
        uint32_t msg = 0;
        game_os::recv_mesg(rdram, ctx, s + RspScheduler::interrupt_q, &msg, game_os::block);
        st_u32(rdram, retrace_counter, ld_u32(rdram, retrace_counter) + 1);
        if (msg != msg_retrace && msg != msg_prenmi) continue;
        call(rdram, ctx, func_8002ABC4,
             {s, s + (msg == msg_retrace ? RspScheduler::retrace_code : RspScheduler::prenmi_code)});
    }
}

// Audio task thread: an audio task runs at once, pushing a running graphics task aside.
VESK_FUNC(func_8002A818) {
    uint32_t s = reg_u32(ctx, a0);
    for (;;) {
        uint32_t t = 0;
        game_os::recv_mesg(rdram, ctx, s + RspScheduler::audio_q, &t, game_os::block);
        func_80048E90(rdram, ctx);
        uint32_t g = ld_u32(rdram, s + RspScheduler::gfx_running);
        bool yielded = false;
        uint32_t taken = msg_rsp_done;
        if (g != 0) {
            game_os::sp_task_yield(rdram, ctx);
            game_os::recv_mesg(rdram, ctx, s + RspScheduler::rsp_done_q, &taken, game_os::block);
            yielded = game_os::sp_task_yielded(rdram, ctx, g + RspTask::os_task) != 0;
        }
        st_u32(rdram, s + RspScheduler::audio_running, t);
        start_task(rdram, ctx, t);
        game_os::recv_mesg(rdram, ctx, s + RspScheduler::rsp_done_q, nullptr, game_os::block);
        st_u32(rdram, s + RspScheduler::audio_running, 0);
        if (ld_u32(rdram, s + RspScheduler::gfx_waiting) != 0)
            game_os::send_mesg(rdram, ctx, s + RspScheduler::resume_q, 0, game_os::block);
        if (g != 0) {
            if (yielded)
                start_task(rdram, ctx, g);
            else // the graphics thread still waits for the message taken above
                game_os::send_mesg(rdram, ctx, s + RspScheduler::rsp_done_q, taken, game_os::block);
        }
        send_done(rdram, ctx, t);
    }
}

// Graphics task thread: waits for a running audio task, then runs the task to
// the end of its RDP work and shows its framebuffer if asked.
VESK_FUNC(func_8002A934) {
    uint32_t s = reg_u32(ctx, a0);
    for (;;) {
        uint32_t t = 0;
        game_os::recv_mesg(rdram, ctx, s + RspScheduler::gfx_q, &t, game_os::block);
        if (ld_u32(rdram, t + RspTask::boot_ucode) != 0) {
            if (ld_u32(rdram, s + RspScheduler::audio_running) != 0) {
                st_u32(rdram, s + RspScheduler::gfx_waiting, t);
                game_os::recv_mesg(rdram, ctx, s + RspScheduler::resume_q, nullptr, game_os::block);
                st_u32(rdram, s + RspScheduler::gfx_waiting, 0);
            }
            vd::patch_display_list_filters(rdram, t + RspTask::os_task);
            st_u32(rdram, s + RspScheduler::gfx_running, t);
            game_os::sp_task_start(rdram, ctx, t + RspTask::os_task);
            game_os::recv_mesg(rdram, ctx, s + RspScheduler::rsp_done_q, nullptr, game_os::block);
            st_u32(rdram, s + RspScheduler::gfx_running, 0);
            game_os::recv_mesg(rdram, ctx, s + RspScheduler::rdp_done_q, nullptr, game_os::block);
            if (ld_u32(rdram, s + RspScheduler::unblank) != 0) {
                game_os::vi_black(rdram, ctx, 0);
                st_u32(rdram, s + RspScheduler::unblank, 0);
            }
            if (ld_u32(rdram, t + RspTask::flags) & RspTask::show_framebuffer)
                game_os::vi_swap_buffer(rdram, ctx, ld_u32(rdram, t + RspTask::framebuffer));
        } else {
            // RDP only: the command buffer goes straight to the RDP.
            uint32_t os = t + RspTask::os_task;
            game_os::dp_set_next_buffer(rdram, ctx, ld_u32(rdram, os + 0x28), ld_u64(rdram, ld_u32(rdram, os + 0x2C)));
            game_os::recv_mesg(rdram, ctx, s + RspScheduler::rdp_done_q, nullptr, game_os::block);
        }
        send_done(rdram, ctx, t);
    }
}

// Event thread: ticks, retraces, frame completions and the pre-reset.
VESK_FUNC(func_80029A50) {
    uint32_t f = reg_u32(ctx, a0);
    for (;;) {
        uint32_t m = 0;
        game_os::recv_mesg(rdram, ctx, event_queue, &m, game_os::block);
        switch (ld_u16(rdram, m)) {
        case 0:
            st_u32(rdram, f + FrameState::ticks, ld_u32(rdram, f + FrameState::ticks) + 1);
            break;
        case 1: {
            if (ld_s8(rdram, f + FrameState::second_follow) > 0) {
                game_os::send_mesg(rdram, ctx, ld_u32(rdram, gfx_queue_ptr), follow_up_2, game_os::block);
                st_s8(rdram, f + FrameState::second_follow, -1);
            }
            if (ld_s8(rdram, f + FrameState::task_state) < 0) st_s8(rdram, f + FrameState::task_state, 0);
            st_u32(rdram, f + FrameState::retraces, ld_u32(rdram, f + FrameState::retraces) + 1);
            st_u8(rdram, f + FrameState::retrace_seen, 0);
            if (ld_u8(rdram, f + FrameState::halt) != 0 || ld_u8(rdram, f + FrameState::cont_busy) != 0) break;
            game_os::send_mesg(rdram, ctx, cont_queue, 0xFFFFFFFFu, game_os::block);
            int8_t read = ld_s8(rdram, f + FrameState::read_request);
            if (read != 0) {
                game_os::send_mesg(rdram, ctx, cont_queue, 0, game_os::block);
                if (read > 0) st_s8(rdram, f + FrameState::read_request, 0);
            }
            break;
        }
        case 2:
            if (ld_s8(rdram, f + FrameState::task_state) > 0) {
                game_os::send_mesg(rdram, ctx, ld_u32(rdram, gfx_queue_ptr), follow_up_1, game_os::block);
                // The second follow-up's colour image becomes the frame's framebuffer.
                uint32_t out = (ld_u32(rdram, follow_up_2 + RspTask::os_task + 0x28) + 4) | 0x80000000u;
                st_u32(rdram, out, ld_u32(rdram, f + FrameState::shown_fb) - 0x80000000u);
                st_s8(rdram, f + FrameState::second_follow, 1);
                st_s8(rdram, f + FrameState::task_state, -1);
                st_u8(rdram, f + FrameState::relay_holds, 0);
            }
            break;
        case 3:
            st_u8(rdram, f + FrameState::halt, 1);
            game_os::create_thread(rdram, ctx, 0x80071C10, 30, 0x80029F68, f, 0x80071C10, 92);
            game_os::start_thread(rdram, ctx, 0x80071C10);
            break;
        case 9:
            st_s8(rdram, f + FrameState::second_follow, 0);
            game_os::send_mesg(rdram, ctx, frame_done_queue, 0, game_os::block);
            break;
        default:
            break;
        }
    }
}

// Frame relay: one frame in flight, the next taken once its follow-ups are done.
VESK_FUNC(func_8002A43C) {
    uint32_t f = reg_u32(ctx, a0);
    for (;;) {
        uint32_t record = 0;
        game_os::recv_mesg(rdram, ctx, frame_queue, &record, game_os::block);
        st_u8(rdram, f + FrameState::frame_waiting, 0);
        st_u8(rdram, f + FrameState::relay_holds, 1);
        st_u32(rdram, f + FrameState::shown_fb, ld_u32(rdram, f + FrameState::building_fb));
        st_u8(rdram, f + FrameState::task_state, 1);
        game_os::send_mesg(rdram, ctx, ld_u32(rdram, gfx_queue_ptr), record, game_os::block);
        game_os::recv_mesg(rdram, ctx, frame_done_queue, nullptr, game_os::block);
    }
}
