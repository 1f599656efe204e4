// Hits and resources: the hit record per kind of attacker, the difficulty
// scaling of the player's damage, and the hit-point and ammunition changes.
#include "translated_functions.h"

#include "records/frontend.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

uint32_t handle_of(uint8_t* rdram, uint32_t o) {
    const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
    return serial == 0 ? 0 : sll32(serial, 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF);
}

// The player's cheat keeps a resource from dropping, except with several local players.
bool cheat_holds(uint8_t* rdram, uint32_t o, int32_t change, uint32_t flag) {
    return ld_u32(rdram, ObjPool::player) == o && change <= 0 && ld_u8(rdram, flag) != 0 && ld_u8(rdram, Session::game_mode) != 4;
}

void change_resource(uint8_t* rdram, uint32_t o, int32_t change, uint32_t value_at, uint32_t max_at, uint32_t ratio_at,
                     uint32_t flag) {
    const int32_t max = ld_s32(rdram, o + max_at);
    if (max <= 0 || cheat_holds(rdram, o, change, flag)) return;
    int32_t v = static_cast<int32_t>(add32(ld_u32(rdram, o + value_at), static_cast<uint32_t>(change)));
    if (v > max) v = max;
    st_s32(rdram, o + value_at, v);
    st_f32(rdram, o + ratio_at, static_cast<float>(v) / static_cast<float>(max));
}

} // namespace

// Record a hit on the object (a0) from the DamageRec (a1).
VESK_FUNC(ovl1_func_8016E350) {
    const uint32_t o = reg_u32(ctx, a0), d = reg_u32(ctx, a1);
    const uint32_t t = ld_u32(rdram, LevelTimer::game_time);
    st_u32(rdram, o + GameObj::hit_clear, 0);
    const uint32_t source = ld_u32(rdram, d + DamageRec::source);
    if (source == 0) {
        st_u32(rdram, o + GameObj::hit_unsourced, t);
        return;
    }
    const uint32_t attacker = ld_u32(rdram, source + SceneNode::object);
    if (attacker == 0) return;
    const bool by_player = ld_u32(rdram, ObjPool::player) == attacker;
    const uint32_t team = ld_u32(rdram, attacker + GameObj::team);
    if (ld_u32(rdram, d + DamageRec::second) == source) {
        if (by_player) st_u32(rdram, o + GameObj::hit_times + 0x04, t);
        const bool allied = call_u32(rdram, ctx, ovl1_func_8017020C, {o, team}) != 0;
        st_u32(rdram, o + GameObj::hit_times + (allied ? 0x0C : 0x14), t);
        return;
    }
    if (by_player || (ld_u8(rdram, Session::game_mode) == 4 && ld_u8(rdram, attacker + GameObj::player_number) != 0))
        st_u32(rdram, o + GameObj::hit_times, t);
    if (call_u32(rdram, ctx, ovl1_func_8017020C, {o, team}) != 0) {
        st_u32(rdram, o + GameObj::hit_times + 0x08, t);
    } else {
        st_u32(rdram, o + GameObj::hit_times + 0x10, t);
        call(rdram, ctx, ovl1_func_80169830, {VoiceRing::at, o});
    }
    st_u32(rdram, o + GameObj::attacker, handle_of(rdram, attacker));
    call(rdram, ctx, ovl1_func_8016F938, {attacker, handle_of(rdram, o)});
    st_u32(rdram, attacker + GameObj::apparent_team, ld_u32(rdram, attacker + GameObj::team));
}

// Scale the damage the player deals: three quarters at difficulty 2, one and a half below and above.
VESK_FUNC(ovl1_func_8016F8A0) {
    const uint32_t d = reg_u32(ctx, a1);
    const uint32_t source = ld_u32(rdram, d + DamageRec::source), player = ld_u32(rdram, ObjPool::player);
    const int32_t difficulty = ld_s32(rdram, ingame::damage_scale);
    if (source == 0 || player == 0 || difficulty == 1 || ld_u32(rdram, player + GameObj::node) != source) return;
    const uint32_t mask = ld_u16(rdram, d + DamageRec::mask);
    const uint32_t shift = difficulty == 2 ? 2 : 1;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(mask & (1u << i))) continue;
        const uint32_t at = d + DamageRec::amounts + 4 * i;
        st_u32(rdram, at, sra32(mul32(ld_u32(rdram, at), 3), shift));
    }
}

// The attacker's last victim and the time of the attack.
VESK_FUNC(ovl1_func_8016F938) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + GameObj::attacked, reg_u32(ctx, a1));
    st_u32(rdram, o + GameObj::attack_time, ld_u32(rdram, LevelTimer::game_time));
}

// Change the ammunition.
VESK_FUNC(ovl1_func_8016F94C) {
    change_resource(rdram, reg_u32(ctx, a0), reg_s32(ctx, a1), GameObj::ammo, GameObj::ammo_max, GameObj::ammo_ratio, Cheats::keep_ammo);
}

// Set the maximum hit points.
VESK_FUNC(ovl1_func_8016F9C4) {
    const uint32_t o = reg_u32(ctx, a0);
    const int32_t v = reg_s32(ctx, a1);
    if (cheat_holds(rdram, o, v, Cheats::keep_hp)) return;
    st_s32(rdram, o + GameObj::hp_max, v);
}

// Change the hit points (the base of virtual slot 8).
VESK_FUNC(ovl1_func_8016FA08) {
    change_resource(rdram, reg_u32(ctx, a0), reg_s32(ctx, a1), GameObj::hp, GameObj::hp_max, GameObj::hp_ratio, Cheats::keep_hp);
}
