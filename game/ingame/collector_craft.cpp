// The collector vehicle: a scoop cycle that takes one nearby debris piece
// into its hold, or, with nothing to take or a full hold, unloads into the
// scrap of its team's production craft when that is near; its command list,
// pointed-object command, request and two steering helpers for the AI.
#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/family_a.h"
#include "records/mission.h"
#include "records/mission_interface.h"

using namespace craft;

namespace {

namespace k {
constexpr uint32_t ai_range2 = 0x8011C1F0, player_range2 = 0x8011C1F4;
constexpr uint32_t start_f = 0x8011C1F8, hold_time = 0x8011C1FC, collect_f = 0x8011C200, unload_range2 = 0x8011C204,
                   end_f = 0x8011C208;
constexpr uint32_t speed_gain = 0x8011C37C, throttle_min = 0x8011C380, throttle_max = 0x8011C384;
constexpr uint32_t turn_min = 0x8011C388, turn_max = 0x8011C38C, turn_left = 0x8011C390, turn_right = 0x8011C394;
} // namespace k

constexpr uint32_t sound_range = 0x96;
constexpr uint16_t scoop_done = 0x1E0;
constexpr uint8_t category_production = 0x22;

enum : int32_t { idle = 0, scooping = 1, holding = 2, closing = 3 };

using C = CollectorCraft;

uint32_t load(uint8_t* rdram, uint32_t c) { return ld_u16(rdram, c + C::load); }
uint32_t capacity(uint8_t* rdram, uint32_t c) { return ld_u16(rdram, c + C::capacity); }
uint8_t category(uint8_t* rdram, uint32_t o) { return ld_u8(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::category); }
float flat2(uint8_t* rdram, uint32_t a, uint32_t b) {
    const float dx = f(rdram, a + GameObj::x) - f(rdram, b + GameObj::x);
    const float dz = f(rdram, a + GameObj::z) - f(rdram, b + GameObj::z);
    return dx * dx + dz * dz;
}

void scoop_sound(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t id_at, uint32_t float_at) {
    const uint32_t id = ld_u16(rdram, ld_u32(rdram, c + GameObj::class_info) + id_at);
    call(rdram, ctx, ovl1_func_801AF48C, {c, id, 0u, 0x50u, 0u, ld_u32(rdram, float_at), sound_range});
}

// End of the scoop: collect one piece, or unload at the production craft.
void scoop(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    const uint32_t p = call_u32(rdram, ctx, ovl1_func_8018E528, {c});
    const uint32_t n = load(rdram, c), cap = capacity(rdram, c);
    if (n < cap && p != 0) {
        const uint32_t value = ld_u8(rdram, ld_u32(rdram, p + GameObj::class_info) + CraftClass::scrap_value);
        uint32_t sum = (n + value) & 0xFFFF;
        if (sum > cap) sum = cap;
        st_u16(rdram, c + C::load, static_cast<uint16_t>(sum));
        scoop_sound(rdram, ctx, c, C::class_collect_sound, k::collect_f);
        uint16_t uses = ld_u16(rdram, p + DebrisPiece::pickups);
        if (uses != 0) {
            uses = static_cast<uint16_t>(uses - 1);
            st_u16(rdram, p + DebrisPiece::pickups, uses);
        }
        if (uses == 0) vcall(rdram, ctx, p, GameObj::slot_remove);
        return;
    }
    if (n == 0) return;
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_80138D88, {c});
    if (t == 0 || !(flat2(rdram, t, c) <= f(rdram, k::unload_range2))) return;
    if (category(rdram, t) == category_production && vcall(rdram, ctx, t, Craft::slot_deployed) != 1) return;
    const uint32_t team = ld_u32(rdram, t + GameObj::team_rec);
    if (team == 0) return; // an object without a team record has no scrap to take it
    call(rdram, ctx, ovl1_func_801B4904, {team, n});
    st_u16(rdram, c + C::load, 0);
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

// Constructor (object, scene node, class record).
VESK_FUNC(ovl1_func_8018ECF4) {
    const uint32_t o = reg_u32(ctx, a0), cls = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_80187630, {o, reg_u32(ctx, a1), cls});
    st_u32(rdram, o + GameObj::vtable, C::vtable_address);
    st_u16(rdram, o + C::capacity, ld_u16(rdram, cls + C::class_capacity));
    st_u16(rdram, o + C::load, 0);
    st_s32(rdram, o + Craft::mode, idle);
    st_f32(rdram, o + C::hold_timer, 0.0f);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_8018ECA0) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, C::vtable_address);
    call(rdram, ctx, ovl1_func_80189BA4, {o, 0u});
    if (flags & 1) call(rdram, ctx, ovl1_func_801703C4, {o});
}

// Update (object, dt): the scoop cycle, then the drive.
VESK_FUNC(ovl1_func_8018E744) {
    const uint32_t c = reg_u32(ctx, a0);
    const uint32_t dt_bits = reg_u32(ctx, a1);
    const float dt = bits_to_f32(dt_bits);
    const uint32_t body = body_of(rdram, c), node = node_of(rdram, c);
    switch (ld_s32(rdram, c + Craft::mode)) {
    case idle:
        if (body != 0 && ld_u32(rdram, body + CraftBody::hold) != 0) {
            st_u32(rdram, body + CraftBody::hold, 0);
            st_s32(rdram, c + Craft::mode, scooping);
            st_u8(rdram, node + SceneNode::anim_code, 0x88);
            st_u8(rdram, node + SceneNode::anim_state, 3);
            st_u16(rdram, node + SceneNode::anim_phase, 0);
            scoop_sound(rdram, ctx, c, C::class_start_sound, k::start_f);
        }
        break;
    case scooping:
        if (ld_u16(rdram, node + SceneNode::anim_phase) >= scoop_done) {
            st_u16(rdram, node + SceneNode::anim_phase, scoop_done);
            st_u8(rdram, node + SceneNode::anim_code, 0);
            st_s32(rdram, c + Craft::mode, holding);
            st_u32(rdram, c + C::hold_timer, ld_u32(rdram, k::hold_time));
            scoop(rdram, ctx, c);
        }
        break;
    case holding: {
        const float t = f(rdram, c + C::hold_timer) - dt;
        st_f32(rdram, c + C::hold_timer, t);
        if (t <= 0.0f) {
            st_s32(rdram, c + Craft::mode, closing);
            st_u8(rdram, node + SceneNode::anim_code, 0x88);
            scoop_sound(rdram, ctx, c, C::class_end_sound, k::end_f);
        }
        break;
    }
    case closing:
        if ((ld_u8(rdram, node + SceneNode::anim_code) & 0xE) >= 0xA) st_s32(rdram, c + Craft::mode, idle);
        break;
    default: break;
    }
    call(rdram, ctx, ovl1_func_80187BE0, {c, dt_bits});
}

// The nearest debris piece for the player's craft; the AI's target piece for others.
VESK_FUNC(ovl1_func_8018E528) {
    const uint32_t c = reg_u32(ctx, a0);
    if (c == ld_u32(rdram, ObjPool::player)) {
        StackFrame frame(ctx, 0x48);
        const uint32_t cursor = frame.at(0x18);
        call(rdram, ctx, ovl1_func_801B1ECC,
             {ld_u32(rdram, DebrisPiece::grid), f(rdram, c + GameObj::x), f(rdram, c + GameObj::z), 20.0f, cursor});
        uint32_t best = 0, handle = 0;
        float best_d = f(rdram, k::player_range2);
        while (grid_cursor_next(rdram, cursor, handle)) {
            const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {handle});
            if (o == 0) continue;
            const float d = flat2(rdram, o, c);
            if (d < best_d) {
                best_d = d;
                best = o;
            }
        }
        return ret_u32(ctx, best);
    }
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, c + GameObj::target)});
    if (o != 0 && category(rdram, o) == DebrisPiece::category && flat2(rdram, o, c) < f(rdram, k::ai_range2))
        return ret_u32(ctx, o);
    ret_u32(ctx, 0);
}

// Command list.
VESK_FUNC(ovl1_func_8018E180) {
    fill_craft_panel(rdram, ctx, reg_u32(ctx, a0), {0xC, true});
}

// Command for the object under the pointer.
VESK_FUNC(ovl1_func_8018E0D0) {
    const uint32_t o = reg_u32(ctx, a0), other = reg_u32(ctx, a1);
    const int32_t sel = ld_s32(rdram, o + GameObj::command_selected);
    uint32_t code = 0;
    if (other != 0 && sel >= 0 && sel <= 10 && ld_u32(rdram, o + GameObj::commands + 4 * static_cast<uint32_t>(sel)) == 1 &&
        other != o) {
        const uint32_t cls = ld_u32(rdram, other + GameObj::class_info);
        const uint32_t cat = ld_u8(rdram, cls + ObjClassInfo::category);
        if (cat == 0x16) code = 0;
        else if (cat == DebrisPiece::category) code = load(rdram, o) < capacity(rdram, o) ? 7 : 0;
        else if (ld_s32(rdram, cls + ObjClassInfo::group) == 3) code = 3;
        else code = call_u32(rdram, ctx, ovl1_func_80170240, {o, other}) != 0 ? 5 : 0;
    }
    ret_u32(ctx, code);
}

VESK_FUNC(ovl1_func_8018EAA4) {
    const uint32_t o = reg_u32(ctx, a0), v = reg_u32(ctx, a1);
    if (v == 0xC) {
        call(rdram, ctx, ovl1_func_8016FD64, {o, 0x13u});
        return ret_u32(ctx, 1);
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801871D0, {o, v}));
}

// Steer to a forward speed.
VESK_FUNC(ovl1_func_8018EAE8) {
    const uint32_t c = reg_u32(ctx, a0);
    const float want = reg_f32_bits(ctx, a1);
    const uint32_t node = node_of(rdram, c);
    if (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) return;
    const uint32_t body = body_of(rdram, c);
    const float vf = dot(v3(rdram, c + GameObj::velocity), v3(rdram, node + SceneNode::local + 0x18));
    st_f32(rdram, body + DriveInputs::throttle,
           clampf((want - vf) * f(rdram, k::speed_gain), f(rdram, k::throttle_min), f(rdram, k::throttle_max)));
    st_f32(rdram, body + DriveInputs::strafe, 0.0f);
}

// Steer to a direction (x, z).
VESK_FUNC(ovl1_func_8018EBB0) {
    const uint32_t c = reg_u32(ctx, a0);
    const float x = reg_f32_bits(ctx, a1), z = reg_f32_bits(ctx, a2);
    const uint32_t fwd = node_of(rdram, c) + SceneNode::local + 0x18;
    const float fx = f(rdram, fwd), fz = f(rdram, fwd + 8);
    const float d = fx * x + fz * z, cc = fx * z - fz * x;
    float turn;
    if (d > 0.0f) turn = clampf(cc, f(rdram, k::turn_min), f(rdram, k::turn_max));
    else turn = cc < 0.0f ? f(rdram, k::turn_left) : f(rdram, k::turn_right);
    st_f32(rdram, body_of(rdram, c) + DriveInputs::turn, turn);
}

VESK_FUNC(ovl1_func_8018EADC) { ret_f32(ctx, 0.0f); }
VESK_FUNC(ovl1_func_8018ED48) { ret_u32(ctx, load(rdram, reg_u32(ctx, a0)) == 0 ? 1 : 0); }
VESK_FUNC(ovl1_func_8018ED54) {
    const uint32_t c = reg_u32(ctx, a0);
    ret_u32(ctx, load(rdram, c) >= capacity(rdram, c) ? 1 : 0);
}
VESK_FUNC(ovl1_func_8018ED68) { ret_u32(ctx, load(rdram, reg_u32(ctx, a0))); }
VESK_FUNC(ovl1_func_8018ED74) {
    const uint32_t c = reg_u32(ctx, a0), n = reg_u32(ctx, a1);
    const uint32_t l = load(rdram, c);
    st_u16(rdram, c + C::load, static_cast<uint16_t>(n > l ? 0 : l - n));
}
VESK_FUNC(ovl1_func_8018ED9C) {
    const uint32_t c = reg_u32(ctx, a0);
    uint32_t sum = (load(rdram, c) + reg_u32(ctx, a1)) & 0xFFFF;
    if (sum > capacity(rdram, c)) sum = capacity(rdram, c);
    st_u16(rdram, c + C::load, static_cast<uint16_t>(sum));
}
