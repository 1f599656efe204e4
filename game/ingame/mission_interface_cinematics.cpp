// Mission interface: cinematics. Start saves the game camera and takes the
// player's control away, shots are requested each frame, the test reports a
// skip, and end brings every saved camera back.
#include "translated_functions.h"

#include "records/ingame.h"
#include "records/mission_interface.h"
#include "records/objects.h"

namespace {

namespace cin = cinematic;

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }

// The caller's argument save area: the shots take the addresses of the parameters.
uint32_t arg_slot(CpuContext* ctx, uint32_t i) { return reg_u32(ctx, sp) + 4 * i; }

// A shot request first answers with the stop word while it is set.
bool stopped(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t stop = ld_u32(rdram, cin::stop);
    if (stop == 0) return false;
    ret_u32(ctx, stop);
    return true;
}

void count_shot(uint8_t* rdram) { st_s32(rdram, cin::shot_counter, ld_s32(rdram, cin::shot_counter) + 1); }

} // namespace

// Level-load reset.
VESK_FUNC(ovl1_func_801B2030) {
    st_s32(rdram, cin::reset_minus_one, -1);
    st_u32(rdram, cin::reset_word_2c, 0);
    st_u32(rdram, cin::running, 0);
    st_u32(rdram, cin::stop, 0);
    st_u32(rdram, cin::reset_word_3c, 0);
    ret_u32(ctx, 1);
}

// 1 when the cinematic is over or the player skipped it; only a new press of
// A or START after the earliest skip time skips.
VESK_FUNC(ovl1_func_801B2974) {
    const uint16_t newly = static_cast<uint16_t>(ld_u16(rdram, engine::pad_data) & ~ld_u16(rdram, engine::pad_previous));
    if (ld_u8(rdram, cin::skipped) != 0) {
        ret_u32(ctx, 1);
        return;
    }
    st_s32(rdram, cin::shot_counter, 0);
    if (ld_u32(rdram, cin::stop) != 0) {
        ret_u32(ctx, 1);
        return;
    }
    const float now = ld_f32(rdram, LevelTimer::game_time);
    if (ld_f32(rdram, cin::earliest_skip) > now || ld_u8(rdram, Session::demo) != 0) {
        ret_u32(ctx, 0);
        return;
    }
    if (newly & (cin::button_a | cin::button_start)) {
        st_u8(rdram, cin::skipped, 1);
        st_f32(rdram, cin::earliest_skip, now + ld_f32(rdram, cin::skip_delay));
        ret_u32(ctx, 1);
        return;
    }
    ret_u32(ctx, 0);
}

// End: restores once, then pops until no camera state is saved.
VESK_FUNC(ovl1_func_801B2A80) {
    if (ld_u32(rdram, cin::stop) == 0) call(rdram, ctx, ovl1_func_801B96E4);
    while (call_u32(rdram, ctx, ovl1_func_80126340) != 0) call(rdram, ctx, ovl1_func_801B96E4);
    st_u32(rdram, cin::player_control, 1);
    st_s32(rdram, cin::shot_counter, 0);
    st_u32(rdram, cin::running, 0);
    st_u32(rdram, cin::stop, 0);
    st_u8(rdram, cin::skipped, 0);
    ret_u32(ctx, 1);
}

// Shot from the camera object, offset in its own frame, at the target.
VESK_FUNC(ovl1_func_801B2AE4) {
    const uint32_t camera = reg_u32(ctx, a0);
    const uint32_t target = arg_u32(rdram, ctx, 4);
    st_u32(rdram, arg_slot(ctx, 1), reg_u32(ctx, a1));
    st_u32(rdram, arg_slot(ctx, 2), reg_u32(ctx, a2));
    st_u32(rdram, arg_slot(ctx, 3), reg_u32(ctx, a3));
    if (stopped(rdram, ctx)) return;
    count_shot(rdram);
    const uint32_t t = resolve(rdram, ctx, target);
    const uint32_t c = resolve(rdram, ctx, camera);
    if (t != 0 && c != 0)
        call(rdram, ctx, ovl1_func_801B940C,
             {ld_u32(rdram, c + GameObj::node), arg_slot(ctx, 1), arg_slot(ctx, 2), arg_slot(ctx, 3),
              ld_u32(rdram, t + GameObj::node)});
}

// The shot-done word, read and cleared.
VESK_FUNC(ovl1_func_801B2B74) { ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B9180)); }

// Shot along a route, looking ahead along it.
VESK_FUNC(ovl1_func_801B2BAC) {
    const uint32_t id = reg_u32(ctx, a0);
    st_u32(rdram, arg_slot(ctx, 1), reg_u32(ctx, a1));
    st_u32(rdram, arg_slot(ctx, 2), reg_u32(ctx, a2));
    if (stopped(rdram, ctx)) return;
    count_shot(rdram);
    const uint32_t route = call_u32(rdram, ctx, ovl1_func_80133420, {id});
    if (route != 0) call(rdram, ctx, ovl1_func_801B8BF0, {route, arg_slot(ctx, 1), arg_slot(ctx, 2)});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B9180));
}

// Shot along a route, looking at the target.
VESK_FUNC(ovl1_func_801B2C18) {
    const uint32_t id = reg_u32(ctx, a0), target = reg_u32(ctx, a3);
    st_u32(rdram, arg_slot(ctx, 1), reg_u32(ctx, a1));
    st_u32(rdram, arg_slot(ctx, 2), reg_u32(ctx, a2));
    if (stopped(rdram, ctx)) return;
    count_shot(rdram);
    const uint32_t route = call_u32(rdram, ctx, ovl1_func_80133420, {id});
    const uint32_t t = resolve(rdram, ctx, target);
    if (route != 0 && t != 0)
        call(rdram, ctx, ovl1_func_801B8350,
             {route, arg_slot(ctx, 1), arg_slot(ctx, 2), ld_u32(rdram, t + GameObj::node)});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B9180));
}

// Start: the game camera is saved and the player loses control.
VESK_FUNC(ovl1_func_801B2CA0) {
    st_u8(rdram, cin::skipped, 0);
    st_u32(rdram, cin::running, 1);
    st_s32(rdram, cin::shot_counter, 0);
    st_u32(rdram, cin::stop, 0);
    st_f32(rdram, cin::earliest_skip, ld_f32(rdram, LevelTimer::game_time) + ld_f32(rdram, cin::start_delay));
    call(rdram, ctx, ovl1_func_801B971C);
    st_u32(rdram, cin::player_control, 0);
    ret_u32(ctx, 1);
}

// Level-load step: empties the camera stack and stores the start time.
VESK_FUNC(ovl1_func_801B41C0) {
    while (call_u32(rdram, ctx, ovl1_func_80126340) != 0) call(rdram, ctx, ovl1_func_80126168);
    st_f32(rdram, ingame::start_time, ld_f32(rdram, LevelTimer::game_time));
    ret_u32(ctx, 1);
}
