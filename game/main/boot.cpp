// Boot: the entry, the idle and main threads, the system start-up that creates
// every other thread, queue and timer, the module loop and the reset thread.
#include <initializer_list>

#include "records/display.h"
#include "records/engine.h"
#include "records/ingame.h"
#include "nuvoline/threads.h"
#include "os_calls.h"
#include "port_hooks.h"
#include "translated_functions.h"

using namespace engine;

namespace {

constexpr uint32_t module_table = 0x80057A30;
constexpr uint32_t vi_mode_table = 0x80057A70;
constexpr uint32_t tv_type = 0x80000300;
constexpr uint32_t memory_size = 0x80000318;

constexpr uint32_t idle_thread = 0x80079B10;
constexpr uint32_t main_thread = 0x80071960;
constexpr uint32_t event_thread = 0x80079D10;
constexpr uint32_t relay_thread = 0x80079FC0;
constexpr uint32_t cont_thread = 0x8007A270;

} // namespace

// The game entry.
VESK_FUNC(func_80028400) {
    set_reg(ctx, sp, 0x803FFFF0);
    for (uint32_t a = 0x80071940; a < 0x8010FFE0; a += 4) st_u32(rdram, a, 0);
    set_reg(ctx, t0, 0x8006C940);
    set_reg(ctx, t1, 0x8006C940);
    set_reg(ctx, gp, 0);
    func_8002A4B8(rdram, ctx);
}

// Start the idle thread; the runtime's boot ends when this returns.
VESK_FUNC(func_8002A4B8) {
    func_80056BD0(rdram, ctx);
    game_os::create_thread(rdram, ctx, idle_thread, 1, 0x8002A514, 0, 0x80079D08, 10);
    game_os::start_thread(rdram, ctx, idle_thread);
}

// Idle thread: starts the main thread, then idles below everything.
VESK_FUNC(func_8002A514) {
    game_os::create_thread(rdram, ctx, main_thread, 50, 0x800295D0, 0, 0x80079B10, 10);
    game_os::start_thread(rdram, ctx, main_thread);
    game_os::set_thread_pri(rdram, ctx, 0, 0);
    nuvoline::idle_forever(rdram);
}

// System start-up.
VESK_FUNC(func_80029734) {
    uint32_t tv = ld_u32(rdram, tv_type);
    st_u8(rdram, DisplayState::at + DisplayState::expansion, ld_u32(rdram, memory_size) > 0x7FFFFF ? 1 : 0);
    st_u8(rdram, DisplayState::at + DisplayState::refresh_rate, tv == 0 ? 50 : 60);
    st_u8(rdram, DisplayState::at + DisplayState::pal, tv == 0 ? 1 : 0);
    st_u32(rdram, DisplayState::at + DisplayState::vi_mode_lo, ld_u32(rdram, vi_mode_table + 8 * tv));
    st_u32(rdram, DisplayState::at + DisplayState::vi_mode_hi, ld_u32(rdram, vi_mode_table + 8 * tv + 4));
    if (tv == 0) {
        // Both fields of both modes: start 16 lines earlier, end 16 later.
        for (uint32_t field : {DisplayState::at + DisplayState::vi_mode_lo, DisplayState::at + DisplayState::vi_mode_hi}) {
            uint32_t mode = ld_u32(rdram, field);
            for (uint32_t v : {mode + 0x30, mode + 0x44}) st_u32(rdram, v, ld_u32(rdram, v) - 0x000FFFF0);
        }
    }
    st_u32(rdram, ld_u32(rdram, DisplayState::at + DisplayState::vi_mode_hi) + 8, 640);
    st_u8(rdram, FrameState::at + FrameState::halt, 1);

    call(rdram, ctx, func_8003C450, {150, 0x8007AF20u, 0x8007A600u, 8});

    game_os::create_mesg_queue(rdram, ctx, dma_queue, 0x8007A628, 1);
    call(rdram, ctx, func_8002A630, {RspScheduler::at, ld_u32(rdram, DisplayState::at + DisplayState::vi_mode_lo), 1});
    st_u32(rdram, gfx_queue_ptr, call_u32(rdram, ctx, func_8002AC10, {RspScheduler::at}));

    game_os::create_mesg_queue(rdram, ctx, event_queue, 0x8007AEA8, 16);
    call(rdram, ctx, func_8002AA54, {RspScheduler::at, 0x8007A520u, event_queue});
    game_os::create_thread(rdram, ctx, event_thread, 20, 0x80029A50, FrameState::at, 0x80079FC0, 90);
    game_os::start_thread(rdram, ctx, event_thread);

    game_os::create_mesg_queue(rdram, ctx, frame_queue, 0x8007A62C, 1);
    game_os::create_mesg_queue(rdram, ctx, frame_done_queue, 0x8007A558, 1);
    game_os::create_thread(rdram, ctx, relay_thread, 21, 0x8002A43C, FrameState::at, 0x8007A270, 88);
    game_os::start_thread(rdram, ctx, relay_thread);

    game_os::create_mesg_queue(rdram, ctx, serial_queue, 0x8007A620, 1);
    game_os::set_event_mesg(rdram, ctx, 5, serial_queue, 0);
    {
        StackFrame frame(ctx, 0x20);
        game_os::cont_init(rdram, ctx, serial_queue, frame.at(0x1B), pad_status);
    }

    game_os::create_mesg_queue(rdram, ctx, cont_queue, 0x8007A5D8, 1);
    game_os::create_mesg_queue(rdram, ctx, rumble_queue, 0x8007ACC8, 16);
    game_os::create_thread(rdram, ctx, cont_thread, 25, 0x80029C48, FrameState::at, 0x8007A520, 85);
    game_os::start_thread(rdram, ctx, cont_thread);

    // 10 ms at 46.875 MHz.
    game_os::set_timer(rdram, ctx, periodic_timer, 0, 468750, event_queue, 0x80057A6C);

    func_8002AC50(rdram, ctx);
    st_u8(rdram, FrameState::at + FrameState::halt, 0);
    func_800373B4(rdram, ctx);
}

// Main thread: start-up, then the module loop (never returns).
VESK_FUNC(func_800295D0) {
    vd::read_status_hook(rdram, ctx);
    call(rdram, ctx, vd::write_status_fr_hook, {reg_u32(ctx, v0) | status_fr_bit});
    func_80029734(rdram, ctx);

    int32_t index = 0;
    for (;;) {
        // A negative index keeps the module's data as they are.
        uint32_t keep = 0;
        if (index < 0) {
            index = -index;
            keep = 1;
        }
        uint32_t e = module_table + 20 * static_cast<uint32_t>(index);
        uint32_t load = ld_u32(rdram, e), bss_end = ld_u32(rdram, e + 4), rom = ld_u32(rdram, e + 8);
        uint32_t rom_end = ld_u32(rdram, e + (keep ? 16 : 12));
        uint32_t size = rom_end - rom;
        uint32_t bss = load + size;

        call(rdram, ctx, func_8002A120, {load, rom, size, 0xFFFFFFFFu});
        func_8002A1B0(rdram, ctx);
        if (!keep) {
            call(rdram, ctx, func_80057400, {bss, 0, bss_end - bss});
            st_u32(rdram, session::arena, bss_end);
        }

        st_u8(rdram, FrameState::at + FrameState::read_request, 0xFF);
        st_u8(rdram, FrameState::at + FrameState::requery, 1);
        st_u8(rdram, DisplayState::at + DisplayState::hires, 0);
        st_u8(rdram, DisplayState::at + DisplayState::layout, 0);
        st_u8(rdram, DisplayState::at + DisplayState::view_count, 1);
        st_f32(rdram, DisplayState::at + DisplayState::fade, ld_f32(rdram, 0x80028470));
        call(rdram, ctx, func_8002C198, {0});

        index = call_s32(rdram, ctx, load, {keep});

        func_8002A304(rdram, ctx);
        while (pipeline_busy(rdram)) vd::yield_busy_loop(rdram);
    }
}

// Reset thread, after a pre-reset: stops the timer and the motors, clears the
// framebuffers and idles.
VESK_FUNC(func_80029F68) {
    game_os::stop_timer(rdram, ctx, periodic_timer);
    for (uint32_t pad = 0; pad < 4; ++pad) {
        if (ld_u8(rdram, rumble_level + pad) == 0) continue;
        st_u8(rdram, rumble_level + pad, 0);
        st_u8(rdram, rumble_stop + pad, 3);
    }
    for (int retraces = 3; retraces > 0;) {
        uint32_t m = 0;
        if (game_os::recv_mesg(rdram, ctx, event_queue, &m, game_os::no_block) != 0) continue;
        if (ld_u16(rdram, m) != 1) continue;
        --retraces;
        for (uint32_t pad = 0; pad < 4; ++pad) {
            uint32_t stop = ld_u8(rdram, rumble_stop + pad);
            if (stop == 0) continue;
            st_u8(rdram, rumble_stop + pad, static_cast<uint8_t>(stop - 1));
            game_os::motor_access(rdram, ctx, pad_pfs + pfs_size * pad, 0);
        }
    }
    for (uint32_t i = 0; i < 0x28000; ++i) st_u16(rdram, 0x803B0000 + 2 * i, 0);
    if (ld_u8(rdram, DisplayState::at + DisplayState::expansion) != 0)
        for (uint32_t i = 0; i < 0x50000; ++i) st_u16(rdram, 0x806C0000 + 2 * i, 0);
    nuvoline::idle_forever(rdram);
}
