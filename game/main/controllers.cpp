// The controller thread (pad reads, Rumble Pak detection and the motor duty
// cycle) and the game's rumble requests.
#include "records/display.h"
#include "records/engine.h"
#include "records/session.h"
#include "os_calls.h"
#include "port_hooks.h"
#include "translated_functions.h"

using namespace engine;

namespace {

constexpr uint32_t msg_read = 0;
constexpr uint32_t msg_rumble_tick = 0xFFFFFFFFu;
constexpr uint32_t rumble_scale = 0x800284A0;
constexpr uint32_t refresh_rate = DisplayState::at + DisplayState::refresh_rate;

uint32_t pfs_of(uint32_t pad) { return pad_pfs + pfs_size * pad; }

void detect_paks(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t pad = 0; pad < 4; ++pad) {
        uint32_t st = pad_status + 4 * pad;
        bool rumble_capable = ld_u8(rdram, st + 3) == 0 && (ld_u16(rdram, st) & 0x1F07) == 5 &&
                              (ld_u8(rdram, st + 2) & 3) == 1;
        if (!rumble_capable) {
            st_s8(rdram, rumble_pak + pad, 0);
        } else if (ld_s8(rdram, rumble_pak + pad) == 0) {
            if (game_os::motor_init(rdram, ctx, serial_queue, pfs_of(pad), pad) != 0) {
                st_s8(rdram, rumble_pak + pad, -1);
                st_u8(rdram, rumble_stop + pad, 0);
            } else {
                st_s8(rdram, rumble_pak + pad, 1);
                st_u8(rdram, rumble_stop + pad, 3);
            }
        }
    }
}

void drain_rumble_requests(uint8_t* rdram, CpuContext* ctx) {
    uint32_t m = 0;
    while (game_os::recv_mesg(rdram, ctx, rumble_queue, &m, game_os::no_block) == 0) {
        uint32_t pad = m & 0xFF;
        int8_t next = static_cast<int8_t>(m >> 8);
        st_u8(rdram, rumble_stop + pad, 0);
        int8_t old = ld_s8(rdram, rumble_level + pad);
        st_s8(rdram, rumble_level + pad, next);
        if (old != 0 && !(next < 0 && old > 0)) continue;
        if (ld_s8(rdram, rumble_pak + pad) > 0) {
            if (game_os::motor_access(rdram, ctx, pfs_of(pad), 1) != 0) {
                st_s8(rdram, rumble_pak + pad, 0);
                st_s8(rdram, rumble_level + pad, 0);
            }
        } else {
            st_s8(rdram, rumble_level + pad, 0);
        }
    }
}

void read_pads(uint8_t* rdram, CpuContext* ctx, uint32_t f) {
    st_u8(rdram, f + FrameState::cont_busy, 1);
    game_os::cont_start_read_data(rdram, ctx, serial_queue);
    game_os::recv_mesg(rdram, ctx, serial_queue, nullptr, game_os::block);
    for (uint32_t pad = 0; pad < 4; ++pad)
        st_u16(rdram, pad_previous + 2 * pad, ld_u16(rdram, pad_data + 6 * pad));
    game_os::cont_get_read_data(rdram, ctx, pad_data);
    vd::cheats::apply_cheat_codes(rdram, ctx);
    if (ld_u8(rdram, f + FrameState::requery) != 0) {
        st_u8(rdram, f + FrameState::cont_busy, 0xFF);
        game_os::cont_start_query(rdram, ctx, serial_queue);
        game_os::recv_mesg(rdram, ctx, serial_queue, nullptr, game_os::block);
        game_os::cont_get_query(rdram, ctx, pad_status);
        detect_paks(rdram, ctx);
        drain_rumble_requests(rdram, ctx);
    }
    st_u8(rdram, f + FrameState::cont_busy, 0);
}

// Levels 1-8 run the motor for that many eighths of every 8 retraces; a
// negative level is a pulse counting up to 0.
void rumble_tick(uint8_t* rdram, CpuContext* ctx, uint32_t f) {
    uint32_t phase = ld_u32(rdram, f + FrameState::retraces) & 7;
    for (uint32_t pad = 0; pad < 4; ++pad) {
        int8_t lv = ld_s8(rdram, rumble_level + pad);
        if (ld_u8(rdram, rumble_stop + pad) != 0) {
            game_os::motor_access(rdram, ctx, pfs_of(pad), 0);
        } else if (lv > 0) {
            if (phase == 0)
                game_os::motor_access(rdram, ctx, pfs_of(pad), 1);
            else if (phase == static_cast<uint32_t>(lv))
                game_os::motor_access(rdram, ctx, pfs_of(pad), 0);
        } else if (lv < 0) {
            st_s8(rdram, rumble_level + pad, static_cast<int8_t>(lv + 1));
            if (lv + 1 == 0) st_u8(rdram, rumble_stop + pad, 3);
        }
    }
}

} // namespace

// Controller thread: a0 = FrameState.
VESK_FUNC(func_80029C48) {
    uint32_t f = reg_u32(ctx, a0);
    for (;;) {
        uint32_t m = 0;
        game_os::recv_mesg(rdram, ctx, cont_queue, &m, game_os::block);
        if (m == msg_read)
            read_pads(rdram, ctx, f);
        else if (m == msg_rumble_tick)
            rumble_tick(rdram, ctx, f);
    }
}

// Request rumble: a0 pad, a1 strength (float bits); a negative strength is a
// pulse of that many seconds.
VESK_FUNC(func_8002A354) {
    uint32_t pad = reg_u32(ctx, a0);
    float strength = reg_f32_bits(ctx, a1);
    if (pad > 3 || ld_u8(rdram, Session::demo) != 0) return;
    int32_t rate = ld_u8(rdram, refresh_rate);
    float k = strength > 0.0f ? ld_f32(rdram, rumble_scale) : static_cast<float>(rate);
    int32_t n = trunc_to_s32(strength * k);
    if (n == 0) {
        if (ld_s8(rdram, rumble_level + pad) != 0) {
            st_s8(rdram, rumble_level + pad, 0);
            st_u8(rdram, rumble_stop + pad, 3);
        }
        return;
    }
    if (n > 8) n = 8;
    if (n < -2 * rate) n = -2 * rate;
    game_os::send_mesg(rdram, ctx, rumble_queue, static_cast<uint32_t>(n) * 256u + pad, game_os::no_block);
}

// Stop rumble on every pad; the Paks are detected again at the next query.
VESK_FUNC(func_8002A304) {
    for (uint32_t pad = 0; pad < 4; ++pad) {
        st_s8(rdram, rumble_pak + pad, 0);
        call(rdram, ctx, func_8002A354, {pad, 0.0f});
    }
}
