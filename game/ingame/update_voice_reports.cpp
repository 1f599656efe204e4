// Unit voice reports: one-byte event codes pushed into a 64-byte ring and
// spoken one per frame from sound bank 4, while no line of the ring's own is
// playing, no message is presented, no scripted camera shot runs and the game
// is not in split-screen mode.
#include "translated_functions.h"

#include "records/hud.h"
#include "records/ingame.h"
#include "records/objects.h"
#include "records/session.h"

namespace {

using R = VoiceRing;
constexpr uint32_t obj_class = 0x70;   // u32 of a GameObj: ObjClassInfo
constexpr uint32_t obj_team = 0xE8;    // s32
constexpr uint32_t obj_group = 0xEC;   // s32 slot in its team
constexpr uint32_t class_category = 0x18; // u8
constexpr uint32_t class_kind = 0x1C;     // s32
constexpr uint32_t attack_interval = 0x801189E0; // f32
constexpr uint32_t first_attack_level = 0x801189E4; // f32
constexpr uint32_t first_attack_reset = 0x801189E8; // f32
constexpr uint32_t voice_bank = 4, voice_volume = 0x37;

bool on_player_team(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + obj_team) == ld_u32(rdram, ObjPool::player_team); }
uint32_t class_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + obj_class); }
bool within(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

void push(uint8_t* rdram, CpuContext* ctx, uint32_t ring, uint32_t code) {
    call(rdram, ctx, ovl1_func_80169798, {ring, code});
}

void construct(uint8_t* rdram, CpuContext* ctx, uint32_t ring) {
    call(rdram, ctx, ovl1_func_8016C4C0, {ring});
    st_u32(rdram, ring + UpdateItem::vtable, R::vtable_address);
}

} // namespace

VESK_FUNC(ovl1_func_80169660) { construct(rdram, ctx, R::at); }
VESK_FUNC(ovl1_func_80169698) { st_u32(rdram, R::at + UpdateItem::vtable, R::vtable_address); }

// Per frame: speak at most one code. The voice word holds the slot of the
// line being spoken (the sound service writes -1 into it when that line
// ends), so only -1 lets the next line start.
VESK_FUNC(ovl1_func_801696B4) {
    const uint32_t ring = reg_u32(ctx, a0);
    if (ld_s32(rdram, R::at + R::voice) != -1) return;
    const uint32_t read = ld_u32(rdram, ring + R::read);
    if (read == ld_u32(rdram, ring + R::write)) return;
    if (call_u32(rdram, ctx, ovl1_func_80169570) != 0) return;
    if (call_u32(rdram, ctx, ovl1_func_80126340) != 0) return;
    if (ld_u8(rdram, Session::game_mode) == 4) return;
    const uint32_t code = ld_u8(rdram, read);
    st_u32(rdram, ring + R::read, read + 1);
    const uint32_t sound = ld_u8(rdram, R::at + R::voice_base + ld_u8(rdram, Session::campaign)) + code;
    const uint32_t slot =
        call_u32(rdram, ctx, func_800354CC, {sound, voice_bank, voice_volume, R::at + R::voice, 0u});
    if (ld_u32(rdram, ring + R::read) == ring + R::ring_end) st_u32(rdram, ring + R::read, ring + R::ring);
    st_u32(rdram, R::at + R::voice, slot);
}

// Push a code; a full ring overwrites the oldest.
VESK_FUNC(ovl1_func_80169798) {
    const uint32_t ring = reg_u32(ctx, a0);
    const uint32_t w = ld_u32(rdram, ring + R::write);
    st_u8(rdram, w, static_cast<uint8_t>(reg_u32(ctx, a1)));
    st_u32(rdram, ring + R::write, w + 1 == ring + R::ring_end ? ring + R::ring : w + 1);
}

VESK_FUNC(ovl1_func_801697C4) {}
VESK_FUNC(ovl1_func_801697CC) { push(rdram, ctx, reg_u32(ctx, a0), 10); }
VESK_FUNC(ovl1_func_801697E8) {}
VESK_FUNC(ovl1_func_801697F0) { push(rdram, ctx, reg_u32(ctx, a0), 12); }
VESK_FUNC(ovl1_func_8016980C) {}
VESK_FUNC(ovl1_func_80169814) { push(rdram, ctx, reg_u32(ctx, a0), 9); }

// Attack report, at most one per interval.
VESK_FUNC(ovl1_func_80169830) {
    const uint32_t ring = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    if (!on_player_team(rdram, o)) return;
    const float now = ld_f32(rdram, LevelTimer::game_time);
    if (ld_f32(rdram, ring + R::next_attack) > now) return;
    st_f32(rdram, ring + R::next_attack, now + ld_f32(rdram, attack_interval));
    const int32_t k = ld_s32(rdram, class_of(rdram, o) + class_kind);
    const int32_t g = ld_s32(rdram, o + obj_group);
    if (k == 2 || ((k == 1 || k == 6) && (within(g, 1, 3) || within(g, 0x50, 0x59)))) push(rdram, ctx, ring, 5);
}

VESK_FUNC(ovl1_func_801698E4) {
    const uint32_t ring = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    push(rdram, ctx, ring, o == ld_u32(rdram, ObjPool::player) ? 8 : 7);
}

VESK_FUNC(ovl1_func_80169918) {
    const uint32_t ring = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    if (o == ld_u32(rdram, ObjPool::player))
        push(rdram, ctx, ring, 6);
    else if (on_player_team(rdram, o))
        push(rdram, ctx, ring, 4);
}

VESK_FUNC(ovl1_func_8016995C) {
    const uint32_t ring = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    if (!on_player_team(rdram, o) || ld_s32(rdram, class_of(rdram, o) + class_kind) != 2) return;
    push(rdram, ctx, ring, within(ld_s32(rdram, o + obj_group), 0x2D, 0x36) ? 11 : 13);
}

VESK_FUNC(ovl1_func_801699B0) {
    const uint32_t ring = reg_u32(ctx, a0), o = reg_u32(ctx, a1);
    if (!on_player_team(rdram, o)) return;
    const int32_t g = ld_s32(rdram, o + obj_group);
    uint32_t code = 0;
    if (ld_u8(rdram, class_of(rdram, o) + class_category) == 0x25)
        code = 3;
    else if (within(g, 0x0F, 0x18))
        code = 1;
    else if (within(g, 0x05, 0x0E))
        code = 2;
    push(rdram, ctx, ring, code);
}

// Level reset of the singleton.
VESK_FUNC(ovl1_func_80169A28) {
    st_u32(rdram, R::at + R::read, R::at + R::ring);
    st_u32(rdram, R::at + R::write, R::at + R::ring);
    st_s32(rdram, R::at + R::voice, -1);
    st_u32(rdram, R::at + R::next_attack, ld_u32(rdram, first_attack_level));
}

VESK_FUNC(ovl1_func_80169A58) {
    const uint32_t ring = reg_u32(ctx, a0);
    st_u32(rdram, ring + R::read, ring + R::ring);
    st_u32(rdram, ring + R::write, ring + R::ring);
    st_s32(rdram, R::at + R::voice, -1);
    st_u32(rdram, ring + R::next_attack, ld_u32(rdram, first_attack_reset));
}

VESK_FUNC(ovl1_func_80169A80) {
    const uint32_t ring = reg_u32(ctx, a0);
    st_u32(rdram, ring + UpdateItem::vtable, R::vtable_address);
    if (reg_u32(ctx, a1) & 1) call(rdram, ctx, func_8003C380, {ring});
}

VESK_FUNC(ovl1_func_80169AB0) {
    const uint32_t ring = reg_u32(ctx, a0);
    construct(rdram, ctx, ring);
    ret_u32(ctx, ring);
}
