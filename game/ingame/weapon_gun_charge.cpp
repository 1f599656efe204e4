// The charge-and-burst gun: holding the trigger charges it through levels, each
// with its own ordnance and burst; the release fires the current level's burst.
#include "ingame/weapon_common.h"

#include "records/scene.h"

namespace {

constexpr uint32_t class_vtable = 0x8011E188, inst_vtable = 0x8011E100, prototype_at = 0x801FAFF0;
constexpr uint32_t class_size = 0x44, inst_size = 0xA4;
struct ChargeClass {
    static constexpr uint32_t pitch0 = 0x2C, pitch_rate = 0x30, level0 = 0x34, level_rate = 0x38; // f32
    static constexpr uint32_t highest = 0x3C; // s32 0..7
    static constexpr uint32_t table = 0x40;   // u32 LevelEntry[8]
};
struct Level {
    static constexpr uint32_t time = 0x0, shots = 0x4, interval = 0x8, sound = 0xC, ordnance = 0x10, display = 0x14;
    static constexpr uint32_t size = 0x18, count = 8;
};
struct Charge {
    static constexpr uint32_t timer = 0x84, carrier = 0x88, trigger = 0x8C, sound_slot = 0x90;
    static constexpr uint32_t current = 0x94, first = 0x98, top = 0x9C, shots_left = 0xA0;
};
constexpr uint32_t burst_sound_float = 0x8011E0F0, charge_sound_float = 0x8011E0F4, pitch_divisor = 0x8011E0F8,
                   level_divisor = 0x8011E0FC;

int32_t highest_of(uint8_t* rdram, uint32_t rec) {
    const int32_t h = ld_s32(rdram, rec + ChargeClass::highest);
    return h < 0 ? 0 : h > 7 ? 7 : h; // the table has eight levels
}

void charge_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t first) {
    call(rdram, ctx, ovl1_func_801A5010, {p});
    st_u32(rdram, p + WeaponClass::vtable, class_vtable);
    st_u8(rdram, p + WeaponClass::category, 0x45);
    st_u16(rdram, p + WeaponClass::factory_key, 0x2C);
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, p + ChargeClass::pitch0 + 4 * i, ld_u32(rdram, first + 4 * i));
    st_f32(rdram, p + ChargeClass::level_rate, 0.0f);
    st_s32(rdram, p + ChargeClass::highest, 1);
    st_u32(rdram, p + ChargeClass::table, 0);
}

void reset(uint8_t* rdram, uint32_t inst) {
    const uint32_t first = ld_u32(rdram, inst + Charge::first);
    st_u32(rdram, inst + Charge::current, first);
    st_f32(rdram, inst + Charge::timer, 0.0f);
    st_u32(rdram, inst + WeaponInstance::ordnance, first != 0 ? ld_u32(rdram, first + Level::ordnance) : 0u);
}

} // namespace

// Firing pass (slot 6, a1 frame time as bits): the burst, the charge, or the release.
VESK_FUNC(ovl1_func_801A5060) {
    const uint32_t inst = reg_u32(ctx, a0);
    const float t = reg_f32_bits(ctx, a1);
    const uint32_t rec = ld_u32(rdram, inst + WeaponInstance::klass), root = ld_u32(rdram, inst + WeaponInstance::root);
    const uint32_t carrier = ld_u32(rdram, inst + Charge::carrier);
    uint32_t c = ld_u32(rdram, inst + Charge::current);
    if (c == 0) return; // a record without its level table
    if (ld_s32(rdram, inst + Charge::shots_left) > 0) {
        if (ld_s32(rdram, inst + Charge::trigger) != 0) {
            st_s32(rdram, inst + Charge::trigger, 0);
            if (ld_u16(rdram, c + Level::sound) != 0 && root != 0)
                call(rdram, ctx, func_80036DC0,
                     {root + SceneNode::local, 0x3Eu, 0u, 0x50u, 0u, ld_u32(rdram, burst_sound_float), 150u});
        }
        float timer = ld_f32(rdram, inst + Charge::timer) + t;
        int32_t left = ld_s32(rdram, inst + Charge::shots_left);
        StackFrame frame(ctx, 0x48);
        const uint32_t xf = frame.at(0x18);
        while (left > 0 && timer > 0.0f) {
            const uint32_t ord = ld_u32(rdram, inst + WeaponInstance::ordnance);
            int32_t cost = 0;
            if (!weapons::shot_cost(rdram, inst, cost) || root == 0 || !weapons::has_ammunition(rdram, carrier, cost)) {
                left = 0;
                break;
            }
            weapons::take_ammunition(rdram, ctx, carrier, cost);
            call(rdram, ctx, ovl1_func_801226D4,
                 {xf, root + SceneNode::local, carrier + weapon_owner::angle_rate, f32_to_bits(timer) ^ 0x80000000u});
            for (uint32_t i = 0; i < 12; i += 4)
                st_f32(rdram, xf + 0x24 + i, ld_f32(rdram, xf + 0x24 + i) - ld_f32(rdram, carrier + weapon_owner::velocity + i) * timer);
            const uint32_t shot = call_u32(rdram, ctx, ovl1_func_801A088C, {ord, xf, root});
            if (shot != 0) weapons::sub_frame_start(rdram, shot, timer, t);
            left -= 1;
            timer = timer - ld_f32(rdram, c + Level::interval);
        }
        st_f32(rdram, inst + Charge::timer, timer);
        st_s32(rdram, inst + Charge::shots_left, left);
        if (left <= 0) reset(rdram, inst);
    } else if (ld_s32(rdram, inst + Charge::trigger) != 0) {
        const uint32_t top = ld_u32(rdram, inst + Charge::top);
        float charge = ld_f32(rdram, inst + Charge::timer);
        if (c < top) {
            const uint32_t n = c + Level::size;
            const uint32_t n_ord = ld_u32(rdram, n + Level::ordnance);
            if (n_ord == 0 || weapons::has_ammunition(rdram, carrier, ld_s32(rdram, n_ord + OrdnanceClassRec::shot_cost)))
                charge = charge + t;
            if (charge >= ld_f32(rdram, n + Level::time)) {
                st_u32(rdram, inst + WeaponInstance::ordnance, n_ord);
                st_u32(rdram, inst + Charge::current, n);
            }
        } else if (c == top) {
            if (charge > ld_f32(rdram, c + Level::time)) charge = ld_f32(rdram, c + Level::time);
        }
        st_f32(rdram, inst + Charge::timer, charge);
        if (ld_u16(rdram, rec + WeaponClass::sound) != 0 && root != 0) {
            const uint32_t slot_at = inst + Charge::sound_slot;
            if (ld_s32(rdram, slot_at) == -1) {
                const uint32_t volume = (ld_u32(rdram, root + SceneNode::flags) & SceneNode::flag_player) ? 0x41u : 0x50u;
                st_s32(rdram, slot_at,
                       call_s32(rdram, ctx, func_80036DC0,
                                {root + SceneNode::local, 0x3Du, 0u, volume, slot_at, ld_u32(rdram, charge_sound_float), 150u}));
            }
            const int32_t slot = ld_s32(rdram, slot_at);
            if (slot != -1) {
                const float pitch = (ld_f32(rdram, rec + ChargeClass::pitch_rate) * charge + ld_f32(rdram, rec + ChargeClass::pitch0)) /
                                    ld_f32(rdram, pitch_divisor);
                call(rdram, ctx, func_80036BC8, {static_cast<uint32_t>(slot), f32_to_bits(pitch)});
                const float level = (ld_f32(rdram, rec + ChargeClass::level_rate) * charge + ld_f32(rdram, rec + ChargeClass::level0)) /
                                    ld_f32(rdram, level_divisor);
                call(rdram, ctx, func_80036F20, {root + SceneNode::local, static_cast<uint32_t>(slot), f32_to_bits(level), 150u});
            }
        }
        st_s32(rdram, inst + Charge::trigger, 0);
    } else if (ld_f32(rdram, inst + Charge::timer) > 0.0f) {
        const int32_t slot = ld_s32(rdram, inst + Charge::sound_slot);
        if (slot != -1) {
            call(rdram, ctx, func_80036A90, {static_cast<uint32_t>(slot)});
            st_s32(rdram, inst + Charge::sound_slot, -1); // the next charge starts its own sound
        }
        st_f32(rdram, inst + Charge::timer, 0.0f);
        const int32_t shots = ld_s32(rdram, c + Level::shots);
        st_s32(rdram, inst + Charge::shots_left, shots);
        if (shots > 0)
            st_s32(rdram, inst + Charge::trigger, 1);
        else
            reset(rdram, inst);
    }
    c = ld_u32(rdram, inst + Charge::current);
    st_u32(rdram, inst + WeaponInstance::value, ld_u32(rdram, c + Level::display));
}

// Instance destructor (the charging sound detached when held) and constructor.
VESK_FUNC(ovl1_func_801A542C) {
    const uint32_t inst = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, inst + WeaponInstance::vtable, inst_vtable);
    weapons::release_sound_slot(rdram, ctx, ld_s32(rdram, inst + Charge::sound_slot));
    call(rdram, ctx, ovl1_func_801A4D88, {inst, flags});
}
VESK_FUNC(ovl1_func_801A5478) {
    const uint32_t inst = reg_u32(ctx, a0), rec = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801A4DAC, {inst, reg_u32(ctx, a1), rec});
    st_u32(rdram, inst + WeaponInstance::vtable, inst_vtable);
    st_s32(rdram, inst + Charge::sound_slot, -1);
    const uint32_t table = ld_u32(rdram, rec + ChargeClass::table);
    st_u32(rdram, inst + Charge::first, table);
    st_u32(rdram, inst + Charge::top, table != 0 ? table + Level::size * static_cast<uint32_t>(highest_of(rdram, rec)) : 0u);
    st_s32(rdram, inst + Charge::shots_left, 0);
    reset(rdram, inst);
    ret_u32(ctx, inst);
}

// Record constructor from parameters: the charging sound's tags and the level table.
VESK_FUNC(ovl1_func_801A5500) {
    const uint32_t r = reg_u32(ctx, a0), p = reg_u32(ctx, a1), id = reg_u32(ctx, a2) & 0xFFFF;
    call(rdram, ctx, ovl1_func_801A4F80, {r, p, id});
    st_u32(rdram, r + WeaponClass::vtable, class_vtable);
    {
        weapons::Params params(rdram, ctx, id);
        for (uint32_t i = 0; i < 4; ++i)
            st_u32(rdram, r + ChargeClass::pitch0 + 4 * i,
                   params.f32_bits(0xED + i, ld_u32(rdram, p + ChargeClass::pitch0 + 4 * i)));
        st_s32(rdram, r + ChargeClass::highest, params.s32(0xF1, ld_s32(rdram, p + ChargeClass::highest)));
    }
    const uint32_t table = call_u32(rdram, ctx, func_8003C310, {Level::size * Level::count});
    struct Row {
        uint32_t time, interval; // constant addresses, 0 = the value 0
        int32_t shots;
        uint16_t ordnance;
    };
    const Row rows[Level::count] = {{0, 0, 0, 0},
                                    {0, 0, 0, 0},
                                    {0x8011E160, 0x8011E164, 6, 0xB4},
                                    {0x8011E168, 0x8011E16C, 5, 0xB5},
                                    {0x8011E170, 0x8011E174, 4, 0xB6},
                                    {0x8011E178, 0x8011E17C, 3, 0xB7},
                                    {0x8011E180, 0x8011E160, 2, 0xB8},
                                    {0x8011E184, 0, 1, 0xB9}};
    const uint32_t base_value = ld_u32(rdram, r + WeaponClass::instance_value);
    for (uint32_t i = 0; i < Level::count; ++i) {
        const uint32_t e = table + Level::size * i;
        st_u32(rdram, e + Level::time, rows[i].time != 0 ? ld_u32(rdram, rows[i].time) : 0u);
        st_s32(rdram, e + Level::shots, rows[i].shots);
        st_u32(rdram, e + Level::interval, rows[i].interval != 0 ? ld_u32(rdram, rows[i].interval) : 0u);
        st_u16(rdram, e + Level::sound, 0x3E);
        st_u32(rdram, e + Level::ordnance,
               rows[i].ordnance != 0 ? call_u32(rdram, ctx, ovl1_func_801A0644, {static_cast<uint32_t>(rows[i].ordnance)}) : 0u);
        st_u32(rdram, e + Level::display, base_value + i);
    }
    st_u32(rdram, r + ChargeClass::table, table);
    st_u32(rdram, r + WeaponClass::ordnance, ld_u32(rdram, table + Level::ordnance));
    ret_u32(ctx, r);
}

// Static initialiser and finaliser of the prototype.
VESK_FUNC(ovl1_func_801A5850) { charge_prototype(rdram, ctx, prototype_at, 0x8011E1A0); }
VESK_FUNC(ovl1_func_801A58CC) { call(rdram, ctx, ovl1_func_801A59A0, {prototype_at, 2u}); }

// Record slot 2 (a0 record, a1 node) and slot 1 (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_801A5918) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t inst = call_u32(rdram, ctx, func_8003C2A0, {inst_size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A5478, {inst, node, r}));
}
VESK_FUNC(ovl1_func_801A595C) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {class_size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A5500, {r, p, id}));
}

// Record destructor (the level table freed) and prototype constructor.
VESK_FUNC(ovl1_func_801A59A0) {
    const uint32_t r = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, r + WeaponClass::vtable, class_vtable);
    const uint32_t table = ld_u32(rdram, r + ChargeClass::table);
    if (table != 0) call(rdram, ctx, func_8003C380, {table});
    call(rdram, ctx, ovl1_func_801A4F5C, {r, flags});
}
VESK_FUNC(ovl1_func_801A59F4) {
    const uint32_t p = reg_u32(ctx, a0);
    charge_prototype(rdram, ctx, p, 0x8011E1AC);
    ret_u32(ctx, p);
}
