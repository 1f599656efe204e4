// The controller of a unit a local player drives: the pad's values become the
// unit's control inputs, the fire button fires the selected weapon group and a
// second button steps through the groups; the unit is held inside the AI area.
#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "records/ai.h"
#include "records/engine.h"
#include "records/ingame.h"
#include "records/mission_interface.h"
#include "records/objects.h"
#include "records/session.h"

namespace {

// The player-control controller (a UnitController) beyond the base.
struct PC {
    static constexpr uint32_t info = 0x14;     // ObjClassInfo picked by the unit's class, 0 = none
    static constexpr uint32_t selected = 0x18; // s32 selected weapon slot 0..4
    static constexpr uint32_t mode = 0x1C;     // s32 0: groups of one weapon, 1: groups of one kind
    static constexpr uint32_t masks = 0x20;    // u32[5] x 4: weapon masks, kind masks, next by weapon, next by kind
    static constexpr uint32_t size = 0x70;
    static constexpr uint32_t vtable = 0x80115920;
    static constexpr uint32_t descriptor = 0x801BE520;
    static constexpr uint32_t factory = 0x8014B734;
    static constexpr uint32_t reference = 0x801158E0; // stream record of the leading object reference
    static constexpr uint32_t class_id = 1014;
    static constexpr uint32_t array(uint32_t m, uint32_t s) { return masks + 20 * m + 4 * s; }
};

// Word arrays of the four tables: m = 0 weapon masks, 1 kind masks, 2 and 3 the next-group index.
inline uint32_t cell(uint8_t* rdram, uint32_t self, uint32_t m, uint32_t s) {
    return ld_u32(rdram, self + PC::array(m, s));
}

// Module and main-segment words the step reads.
constexpr uint32_t control_values = 0x800C0AD0; // 92 bytes per player
constexpr uint32_t control_value_size = 92;
constexpr uint32_t switch_gate = 0x801BD128; // f32
constexpr uint32_t last_switch = 0x801BE52C;
constexpr uint32_t switch_sound = 120;

// Tuning floats.
constexpr uint32_t div_a_pos = 0x801158EC, div_a_neg = 0x801158F0;
constexpr uint32_t div_b_pos = 0x801158F4, div_b_neg = 0x801158F8;
constexpr uint32_t gate_low = 0x801158FC, gate_high = 0x80115900;
constexpr uint32_t div_c = 0x80115904, div_c_alt = 0x80115908;
constexpr uint32_t div_d = 0x8011590C, div_d_alt = 0x80115910;
constexpr uint32_t border_margin = 0x80115914, border_x = 0x80115918, border_z = 0x8011591C;

// Control-record words (from the record's +0xC4).
constexpr uint32_t controls_base = 0xC4;
constexpr uint32_t controls_words = 36;

// Weapon mount table.
constexpr uint32_t mount_weapons = 0x18, mount_used = 0x2C, mount_active = 0x30, mount_ready = 0x34;
constexpr uint32_t weapon_vtable = 0x80, weapon_kind_rec = 0x0C, kind_word = 0x54;
constexpr uint32_t weapon_fire = 2, weapon_on = 7, weapon_off = 8;

inline float fl(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }
inline int32_t pad(uint8_t* rdram, uint32_t rec, uint32_t n) { return ld_s8(rdram, rec + n); }
inline float absv(int32_t v) { return static_cast<float>(v < 0 ? -v : v); }

uint32_t weapon_call(uint8_t* rdram, CpuContext* ctx, uint32_t m, uint32_t i, uint32_t k) {
    const uint32_t w = ld_u32(rdram, m + mount_weapons + 4 * i);
    return ai_virtual::call_slot(rdram, ctx, w, weapon_vtable, k, {});
}

// The selected group made the active one: newly active slots switched on, the others off.
void activate(uint8_t* rdram, CpuContext* ctx, uint32_t m, uint32_t mask) {
    const uint32_t old = ld_u32(rdram, m + mount_active);
    const uint32_t now = ld_u32(rdram, m + mount_used) & mask;
    const uint32_t on = now & ~old, off = old & ~now;
    st_u32(rdram, m + mount_active, now);
    for (uint32_t i = 0; i < 5; ++i) {
        if (on & (1u << i)) weapon_call(rdram, ctx, m, i, weapon_on);
        else if (off & (1u << i)) weapon_call(rdram, ctx, m, i, weapon_off);
    }
}

// v / d for a positive first byte, else |w| / e (0 for w = 0).
inline float axis(int32_t v, float d, int32_t w, float e) {
    if (v > 0) return static_cast<float>(v) / d;
    if (w == 0) return 0.0f;
    return absv(w) / e;
}

void group_switch(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t m) {
    st_u32(rdram, last_switch, ld_u32(rdram, FrameState::at));
    const float g = fl(rdram, switch_gate);
    if (!(g < fl(rdram, gate_low) || g > fl(rdram, gate_high))) return;
    const uint32_t mode = ld_u32(rdram, self + PC::mode);
    const uint32_t s = cell(rdram, self, mode + 2, ld_u32(rdram, self + PC::selected));
    st_u32(rdram, self + PC::selected, s);
    const uint32_t mask = cell(rdram, self, mode, s);
    if (mask == ld_u32(rdram, m + mount_active)) return;
    call(rdram, ctx, func_80036CB4, {switch_sound, 0u});
    activate(rdram, ctx, m, mask);
}

void border(uint8_t* rdram, CpuContext* ctx, uint32_t unit) {
    const float x = ld_f32(rdram, unit + GameObj::x), z = ld_f32(rdram, unit + GameObj::z);
    const float min_x = fl(rdram, BlockedCells::area_min_x), max_x = fl(rdram, BlockedCells::area_max_x);
    const float min_z = fl(rdram, BlockedCells::area_min_z), max_z = fl(rdram, BlockedCells::area_max_z);
    const float m = fl(rdram, border_margin);
    if (!(x - min_x < m || max_x - x < m || z - min_z < m || max_z - z < m)) return;
    const float bx = fl(rdram, border_x), bz = fl(rdram, border_z);
    auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
    const float dx = clamp(x, min_x + bx, max_x - bx) - x;
    const float dz = clamp(z, min_z + bz, max_z - bz) - z;
    st_f32(rdram, unit + GameObj::vx, ld_f32(rdram, unit + GameObj::vx) + dx);
    st_f32(rdram, unit + GameObj::vz, ld_f32(rdram, unit + GameObj::vz) + dz);
    ai_virtual::unit_slot(rdram, ctx, unit, 38, {f32_to_bits(dx), f32_to_bits(dz)});
    ai_virtual::unit_slot(rdram, ctx, unit, 37, {0x41200000u});
}

// The constructor's steps after the base: vtable, selection, groups.
void construct(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t owner, uint32_t unit) {
    call(rdram, ctx, ovl1_func_8013A1E8, {self, owner, unit});
    st_u32(rdram, self + RegistryObject::vtable, PC::vtable);
    st_u32(rdram, self + PC::selected, 0);
    st_u32(rdram, self + PC::mode, 0);
    call(rdram, ctx, ovl1_func_8014B0F8, {self});
}

} // namespace

// Control step (slot 6).
VESK_FUNC(ovl1_func_8014A9F0) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = ld_u32(rdram, self + UnitController::unit);
    // A controller made without a unit has nothing to drive.
    if (unit == 0) return;
    const uint32_t ctl = ld_u32(rdram, unit + GameObj::controls) + controls_base;
    call(rdram, ctx, func_8002A0FC, {ctl, 0u, controls_words});
    const uint32_t b = ld_u8(rdram, unit + GameObj::player_number);
    uint32_t player;
    if (b >= 1 && b <= 4) {
        player = b - 1;
    } else {
        if (unit != ld_u32(rdram, ObjPool::player)) return;
        // Past the four players' records: player 0's.
        player = b <= 4 ? b : 0;
    }
    call(rdram, ctx, func_80034360, {player});
    if (ld_u32(rdram, cinematic::player_control) == 0 || ld_s32(rdram, ingame::camera_mode) == 3) return;
    const uint32_t rec = control_values + control_value_size * player;
    const bool alt = ld_u32(rdram, ingame::zoom_input) != 0;

    st_f32(rdram, ctl + 0x08, axis(pad(rdram, rec, 0x05), fl(rdram, div_a_pos), pad(rdram, rec, 0x01), fl(rdram, div_a_neg)));
    if (alt) {
        st_f32(rdram, ctl + 0x0C, 0.0f);
    } else {
        const float v = axis(pad(rdram, rec, 0x09), fl(rdram, div_b_pos), pad(rdram, rec, 0x0D), fl(rdram, div_b_neg));
        st_f32(rdram, ctl + 0x0C, v + v);
    }

    const uint32_t m = ld_u32(rdram, unit + GameObj::weapons);
    if (m != 0) {
        if (pad(rdram, rec, 0x11) > 0) {
            for (uint32_t i = 0; i < 5; ++i)
                if ((ld_u32(rdram, m + mount_active) & ld_u32(rdram, m + mount_ready)) & (1u << i))
                    weapon_call(rdram, ctx, m, i, weapon_fire);
        }
        if (pad(rdram, rec, 0x14) > 0 && add32(ld_u32(rdram, last_switch), 20) < ld_u32(rdram, FrameState::at))
            group_switch(rdram, ctx, self, m);
    }

    const float c = fl(rdram, alt ? div_c_alt : div_c);
    st_f32(rdram, ctl + 0x04, axis(pad(rdram, rec, 0x19), c, pad(rdram, rec, 0x1D), -c));
    const float d = fl(rdram, alt ? div_d_alt : div_d);
    st_f32(rdram, ctl + 0x00, axis(pad(rdram, rec, 0x25), -d, pad(rdram, rec, 0x21), d));

    st_s32(rdram, ctl + 0x14, pad(rdram, rec, 0x29));
    if (ld_u8(rdram, Session::game_mode) != 4) st_s32(rdram, ctl + 0x20, pad(rdram, rec, 0x2C));

    border(rdram, ctx, unit);
}

// Weapon-slot grouping: slots of one weapon and slots of one kind, the next
// group of each slot, and the selected group made active.
VESK_FUNC(ovl1_func_8014B0F8) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = ld_u32(rdram, self + UnitController::unit);
    const uint32_t m = unit != 0 ? ld_u32(rdram, unit + GameObj::weapons) : 0;
    for (uint32_t k = 0; k < 20; ++k) st_u32(rdram, self + PC::masks + 4 * k, 0);
    if (m != 0) {
        const uint32_t used = ld_u32(rdram, m + mount_used);
        auto weapon = [&](uint32_t i) { return ld_u32(rdram, m + mount_weapons + 4 * i); };
        auto kind = [&](uint32_t w) { return ld_u32(rdram, ld_u32(rdram, w + weapon_kind_rec) + kind_word); };
        auto set = [&](uint32_t arr, uint32_t s, uint32_t bit) {
            const uint32_t a = self + PC::array(arr, s);
            st_u32(rdram, a, ld_u32(rdram, a) | (1u << bit));
        };
        for (uint32_t k = 0; k < 5; ++k) {
            if ((used & (1u << k)) == 0) continue;
            set(0, k, k);
            set(1, k, k);
            for (uint32_t j = k + 1; j < 5; ++j) {
                if ((used & (1u << j)) == 0) continue;
                const uint32_t wk = weapon(k), wj = weapon(j);
                if (ld_u32(rdram, wk) == ld_u32(rdram, wj)) {
                    set(0, k, j);
                    set(0, j, k);
                }
                if (kind(wk) == kind(wj)) {
                    set(1, k, j);
                    set(1, j, k);
                }
            }
        }
    }
    for (uint32_t arr = 0; arr < 2; ++arr) {
        for (uint32_t t = 0; t < 5; ++t) {
            const uint32_t mine = cell(rdram, self, arr, t);
            uint32_t next = t;
            for (uint32_t n = 1; n < 5; ++n) {
                const uint32_t u = (t + n) % 5;
                const uint32_t a = cell(rdram, self, arr, u);
                if (a != 0 && a != mine) {
                    next = u;
                    break;
                }
            }
            st_u32(rdram, self + PC::array(arr + 2, t), next);
        }
    }
    if (m != 0) {
        const uint32_t mode = ld_u32(rdram, self + PC::mode);
        uint32_t s = ld_u32(rdram, self + PC::selected);
        if (cell(rdram, self, mode, s) == 0) {
            s = cell(rdram, self, mode + 2, s);
            st_u32(rdram, self + PC::selected, s);
        }
        activate(rdram, ctx, m, cell(rdram, self, mode, s));
    }
    // Without a unit there is no class to pick from.
    uint32_t info = 0;
    if (unit != 0) {
        const uint16_t c = ld_u16(rdram, ld_u32(rdram, unit + GameObj::class_info) + ObjClassInfo::param11);
        if (c == 1) info = call_u32(rdram, ctx, ovl1_func_8017BA04, {29u});
        else if (c == 2) info = call_u32(rdram, ctx, ovl1_func_8017BA04, {338u});
    }
    st_u32(rdram, self + PC::info, info);
}

// Registration.
VESK_FUNC(ovl1_func_8014B4C4) { call(rdram, ctx, ovl1_func_801B4210, {PC::descriptor, PC::class_id, PC::factory}); }

// Creation for the object a record names (+0x60; a0 = 0 for none): the
// controller is reached through the object afterwards.
VESK_FUNC(ovl1_func_8014B4F0) {
    const uint32_t rec = reg_u32(ctx, a0);
    const uint32_t owner = call_u32(rdram, ctx, ovl1_func_80132E30);
    const uint32_t unit = rec != 0 ? ld_u32(rdram, rec + 0x60) : 0;
    const uint32_t self = call_u32(rdram, ctx, func_8003C2A0, {PC::size});
    construct(rdram, ctx, self, owner, unit);
}

// After-load fix-up (slot 4): the groups are rebuilt from the unit's mounts.
VESK_FUNC(ovl1_func_8014B56C) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8014B0F8, {self});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B4600, {self}));
}

// Read (slot 2). Older streams lead with an object reference; the mode is not
// stored.
VESK_FUNC(ovl1_func_8014B598) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    if (call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + PC::selected, 4u}) == 0) {
        if (call_u32(rdram, ctx, ovl1_func_80198010, {stream, 0x802D5660u, 4u, PC::reference, self}) == 0)
            return ret_s32(ctx, 0);
        if (call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + PC::selected, 4u}) == 0) return ret_s32(ctx, 0);
    }
    if (call_u32(rdram, ctx, ovl1_func_80198260, {stream, self + PC::array(0, 0), 40u}) == 0) return ret_s32(ctx, 0);
    if (call_u32(rdram, ctx, ovl1_func_80198260, {stream, self + PC::array(2, 0), 40u}) == 0) return ret_s32(ctx, 0);
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_8013A0E0, {self, stream}) != 0 ? 1 : 0);
}

// Constructor with its owner (a1) and unit (a2).
VESK_FUNC(ovl1_func_8014B6A8) {
    const uint32_t self = reg_u32(ctx, a0);
    construct(rdram, ctx, self, reg_u32(ctx, a1), reg_u32(ctx, a2));
    ret_u32(ctx, self);
}
