// The lock-on launcher: holding the trigger builds a lock on the carrier's
// target in steps; releasing with a lock fires one homing shot at it. A HUD
// element beeps for the steps the player's selected launchers gain.
#include "ingame/weapon_common.h"

#include "main/math_common.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t inst_vtable = 0x8011E32C, hud_vtable = 0x8011E2E4, hud_at = 0x801FB070;
struct LockClass {
    static constexpr uint32_t interval = 0x2C, total = 0x30, cone = 0x34; // f32
    static constexpr uint32_t steps = 0x44;  // s32 N
    static constexpr uint32_t values = 0x48; // u32 table of N display values
};
struct Lock {
    static constexpr uint32_t locked = 0x84, timer = 0x88, progress = 0x8C, per_step = 0x90, sin2 = 0x94;
    [[maybe_unused]] static constexpr uint32_t step = 0x98, unused = 0x9C, carrier = 0xA0, candidate = 0xA4, trigger = 0xA8, flag = 0xAC;
    static constexpr uint32_t size = 0xB0;
};
constexpr weapons::FiringRow lock_row{0x801FB08C, 0x3F4CCCCDu, 5, 0x43, 0x8011E2E0, false};
constexpr uint32_t slot_aim = 12, slot_progress = 13;

int32_t steps_of(uint8_t* rdram, uint32_t rec) {
    const int32_t n = ld_s32(rdram, rec + LockClass::steps);
    return n < 1 ? 1 : n; // no steps counts as one
}

uint32_t display_value(uint8_t* rdram, uint32_t rec, int32_t i) {
    const uint32_t table = ld_u32(rdram, rec + LockClass::values);
    return table != 0 ? ld_u32(rdram, table + 4 * static_cast<uint32_t>(i)) : ld_u32(rdram, rec + WeaponClass::instance_value);
}

uint32_t handle_of(uint8_t* rdram, uint32_t g) {
    if (g == 0) return 0;
    const uint32_t serial = ld_u32(rdram, g + GameObj::serial);
    return serial == 0 ? 0 : (serial << GameObj::serial_shift) | (ld_u32(rdram, g + GameObj::slot) & GameObj::slot_mask);
}

// The object of a handle word, the word cleared when the handle is stale.
uint32_t resolve_word(uint8_t* rdram, CpuContext* ctx, uint32_t at) {
    const uint32_t h = ld_u32(rdram, at);
    if (h == 0) return 0;
    const uint32_t g = call_u32(rdram, ctx, ovl1_func_80170358, {h});
    if (g == 0) st_u32(rdram, at, 0);
    return g;
}

bool lock_category(uint8_t c) { return c == 0x1A || c == 0x47 || c == 0x4E || c == 0x54; }

} // namespace

// Lock building (slot 5, a1 frame time as bits).
VESK_FUNC(ovl1_func_801A6170) {
    const uint32_t inst = reg_u32(ctx, a0), t_bits = reg_u32(ctx, a1);
    const uint32_t rec = ld_u32(rdram, inst + WeaponInstance::klass);
    call(rdram, ctx, ovl1_func_801AB590, {inst});
    if (ld_u32(rdram, inst + Lock::carrier) == 0) {
        const uint32_t root = ld_u32(rdram, inst + WeaponInstance::root);
        st_u32(rdram, inst + Lock::carrier, root != 0 ? ld_u32(rdram, root + SceneNode::object) : 0u);
    }
    if (ld_s32(rdram, inst + Lock::trigger) == 0) {
        st_u32(rdram, inst + Lock::candidate, 0);
        st_f32(rdram, inst + Lock::progress, 0.0f);
        st_s32(rdram, inst + Lock::step, 0);
        st_u32(rdram, inst + WeaponInstance::value, ld_u32(rdram, rec + WeaponClass::instance_value));
        return;
    }
    const uint32_t a = weapons::instance_call(rdram, ctx, inst, slot_aim);
    const uint32_t c = resolve_word(rdram, ctx, inst + Lock::candidate);
    const uint32_t l = resolve_word(rdram, ctx, inst + Lock::locked);
    if (a != c && (l == 0 || a != l)) {
        st_u32(rdram, inst + Lock::candidate, handle_of(rdram, a));
        st_f32(rdram, inst + Lock::progress, 0.0f);
        st_s32(rdram, inst + Lock::step, 0);
    } else if (c != 0) {
        weapons::instance_call(rdram, ctx, inst, slot_progress, {c, t_bits});
    }
    const float per = ld_f32(rdram, inst + Lock::per_step);
    const int32_t n = steps_of(rdram, rec);
    float progress = ld_f32(rdram, inst + Lock::progress);
    int32_t step = ld_s32(rdram, inst + Lock::step);
    while (progress < 0.0f) {
        if (step > 0) {
            step -= 1;
            progress = progress + per;
        } else {
            progress = 0.0f;
        }
    }
    while (progress > per && step < n - 1) {
        step += 1;
        progress = progress - per;
        if (step == n - 1) st_u32(rdram, inst + Lock::locked, ld_u32(rdram, inst + Lock::candidate));
    }
    st_f32(rdram, inst + Lock::progress, progress);
    st_s32(rdram, inst + Lock::step, step);
    uint32_t value;
    if (ld_u32(rdram, inst + Lock::candidate) != 0)
        value = display_value(rdram, rec, step);
    else if (ld_u32(rdram, inst + Lock::locked) != 0)
        value = display_value(rdram, rec, n - 1);
    else
        value = ld_u32(rdram, rec + WeaponClass::instance_value);
    st_u32(rdram, inst + WeaponInstance::value, value);
}

// Firing (slot 6, a1 frame time as bits): one homing shot at the lock on release.
VESK_FUNC(ovl1_func_801A63F0) {
    const uint32_t inst = reg_u32(ctx, a0);
    const float t = reg_f32_bits(ctx, a1);
    const uint32_t rec = ld_u32(rdram, inst + WeaponInstance::klass), root = ld_u32(rdram, inst + WeaponInstance::root);
    const uint32_t timer_at = inst + Lock::timer;
    const float timer = ld_f32(rdram, timer_at) + t;
    st_f32(rdram, timer_at, timer);
    weapons::rumble_countdown(rdram, ctx, root, lock_row);
    if (ld_u32(rdram, inst + Lock::locked) == 0 || ld_s32(rdram, inst + Lock::trigger) != 0) {
        if (timer > 0.0f) st_f32(rdram, timer_at, 0.0f);
    } else if (timer > 0.0f) {
        const uint32_t carrier = ld_u32(rdram, inst + Lock::carrier);
        int32_t cost = 0;
        if (weapons::shot_cost(rdram, inst, cost) && weapons::has_ammunition(rdram, carrier, cost) && root != 0) {
            weapons::rumble_shot(rdram, ctx, root, lock_row);
            if (ld_u16(rdram, rec + WeaponClass::sound) != 0) weapons::firing_sound(rdram, ctx, root, lock_row, 0);
            weapons::take_ammunition(rdram, ctx, carrier, cost);
            StackFrame frame(ctx, 0x48);
            const uint32_t xf = frame.at(0x18);
            for (uint32_t i = 0; i < 0x30; i += 4) st_u32(rdram, xf + i, ld_u32(rdram, inst + WeaponInstance::owner_xf + i));
            call(rdram, ctx, ovl1_func_801AB254, {xf, root, inst});
            const uint32_t shot =
                call_u32(rdram, ctx, ovl1_func_801A088C, {ld_u32(rdram, inst + WeaponInstance::ordnance), xf, root});
            const uint32_t target = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, inst + Lock::locked)});
            if (shot != 0) call(rdram, ctx, ovl1_func_8019EE7C, {shot, target});
            st_u32(rdram, inst + Lock::locked, 0);
            st_f32(rdram, inst + Lock::progress, 0.0f);
            st_s32(rdram, inst + Lock::step, 0);
        }
        st_f32(rdram, timer_at, ld_f32(rdram, timer_at) - ld_f32(rdram, rec + LockClass::interval));
    }
    st_s32(rdram, inst + Lock::trigger, 0);
}

// HUD element per frame: a beep for every step the player's selected launchers gain.
VESK_FUNC(ovl1_func_801A6670) {
    const uint32_t e = reg_u32(ctx, a0);
    const uint32_t player = ld_u32(rdram, ObjPool::player);
    if (player == 0) return;
    const uint32_t sys = ld_u32(rdram, player + GameObj::weapons);
    if (sys == 0) return;
    const uint32_t mask = ld_u32(rdram, sys + WeaponSlotSet::announced) & ld_u32(rdram, sys + WeaponSlotSet::fitted);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        if (!(mask & (1u << i))) continue;
        const uint32_t inst = ld_u32(rdram, sys + WeaponSlotSet::weapons + 4 * i);
        if (inst == 0) continue;
        const uint32_t rec = ld_u32(rdram, inst + WeaponInstance::klass);
        if (!lock_category(ld_u8(rdram, rec + WeaponClass::category))) continue;
        const int32_t step = ld_s32(rdram, inst + Lock::step);
        if (step > ld_s32(rdram, e + 8))
            call(rdram, ctx, func_800354CC, {step == steps_of(rdram, rec) - 1 ? 0x55u : 0x56u, 0u, 0x50u, 0u, 0u});
        st_s32(rdram, e + 8, step);
    }
}

// HUD element: static initialiser and finaliser, destructor and constructor.
VESK_FUNC(ovl1_func_801A6864) { call(rdram, ctx, ovl1_func_801A6930, {hud_at}); }
VESK_FUNC(ovl1_func_801A68DC) { call(rdram, ctx, ovl1_func_801A690C, {hud_at, 2u}); }
VESK_FUNC(ovl1_func_801A690C) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u32(rdram, e + 4, hud_vtable);
    call(rdram, ctx, ovl1_func_80163210, {e, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A6930) {
    const uint32_t e = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80163080, {e});
    st_u32(rdram, e + 4, hud_vtable);
    for (uint32_t i = 0; i < 0x14; i += 4) st_u32(rdram, e + 8 + i, 0);
    for (uint32_t layer : {0u, 2u, 1u}) call(rdram, ctx, ovl1_func_8016446C, {e, layer, 5u});
    ret_u32(ctx, e);
}

// Slot 13: lock progress; slot 12: the carrier's target.
VESK_FUNC(ovl1_func_801A69A4) {
    const uint32_t inst = reg_u32(ctx, a0);
    st_f32(rdram, inst + Lock::progress, ld_f32(rdram, inst + Lock::progress) + reg_f32_bits(ctx, a2));
}
VESK_FUNC(ovl1_func_801A69B8) {
    const uint32_t carrier = ld_u32(rdram, reg_u32(ctx, a0) + Lock::carrier);
    ret_u32(ctx, carrier != 0 ? call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, carrier + GameObj::target)}) : 0u);
}

// Reset, the flag, and the trigger query, release and pull.
VESK_FUNC(ovl1_func_801A69DC) {
    const uint32_t inst = reg_u32(ctx, a0);
    st_s32(rdram, inst + Lock::flag, 0);
    st_u32(rdram, inst + Lock::candidate, 0);
    st_u32(rdram, inst + Lock::locked, 0);
    st_f32(rdram, inst + Lock::progress, 0.0f);
    st_s32(rdram, inst + Lock::step, 0);
}
VESK_FUNC(ovl1_func_801A69F4) { st_s32(rdram, reg_u32(ctx, a0) + Lock::flag, 1); }
VESK_FUNC(ovl1_func_801A6A00) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + Lock::trigger)); }
VESK_FUNC(ovl1_func_801A6A0C) { st_s32(rdram, reg_u32(ctx, a0) + Lock::trigger, 0); }
VESK_FUNC(ovl1_func_801A6A14) {
    const uint32_t inst = reg_u32(ctx, a0);
    st_s32(rdram, inst + Lock::trigger, 1);
    st_u32(rdram, inst + WeaponInstance::request_time, ld_u32(rdram, LevelTimer::game_time));
}

// Destructor and constructor.
VESK_FUNC(ovl1_func_801A6A2C) {
    const uint32_t inst = reg_u32(ctx, a0);
    st_u32(rdram, inst + WeaponInstance::vtable, inst_vtable);
    call(rdram, ctx, ovl1_func_801AB104, {inst, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A6A50) {
    const uint32_t inst = reg_u32(ctx, a0), rec = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801AB008, {inst, reg_u32(ctx, a1), rec});
    st_u32(rdram, inst + WeaponInstance::vtable, inst_vtable);
    for (uint32_t off = Lock::locked; off < Lock::size; off += 4) st_u32(rdram, inst + off, 0);
    st_f32(rdram, inst + Lock::per_step,
           ld_f32(rdram, rec + LockClass::total) / static_cast<float>(steps_of(rdram, rec)));
    const float s = gmath::sin_of(rdram, ctx, ld_f32(rdram, rec + LockClass::cone));
    st_f32(rdram, inst + Lock::sin2, s * s);
    ret_u32(ctx, inst);
}
