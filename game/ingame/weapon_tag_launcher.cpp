// The tag-and-burst launcher and its tracker dart: the trigger shoots a dart;
// while the dart sticks to a live object the launcher fires a burst of homing
// missiles at it, each timed to its own moment within the frame.
#include "ingame/weapon_common.h"

#include "records/scene.h"

namespace {

constexpr uint32_t tag_vtable = 0x8011E980, tag_inst_vtable = 0x8011E908;
constexpr uint32_t dart_vtable = 0x8011E968, dart_inst_vtable = 0x8011E8C8;
constexpr uint32_t tag_prototype = 0x801FB290, dart_prototype = 0x801FB2D8;
constexpr weapons::FiringRow burst_row{0x801FB340, 0x3F333333u, 5, 0, 0x8011E8C0, true};
constexpr uint32_t dart_sound_float = 0x8011E8C4;

struct TagClass {
    static constexpr uint32_t missile_sound = 0x12; // u16
    static constexpr uint32_t dart_sound = 0x28;    // u16
    static constexpr uint32_t dart_class = 0x2C;    // u32 OrdnanceClass of the dart
    static constexpr uint32_t cooldown = 0x30;      // f32
    static constexpr uint32_t delay = 0x34;         // f32
    static constexpr uint32_t interval = 0x38;      // f32
    static constexpr uint32_t burst = 0x3C;         // s32
    static constexpr uint32_t value_out = 0x40;     // s32
    static constexpr uint32_t value_tagged = 0x44;  // s32
    static constexpr uint32_t size = 0x48;
};
struct Tag {
    static constexpr uint32_t sound_slot = 0x84; // s32 0 from the constructor
    static constexpr uint32_t dart_class = 0x88; // u32
    static constexpr uint32_t clock = 0x8C;      // f32
    static constexpr uint32_t left = 0x90;       // s32 missiles left in the burst
    static constexpr uint32_t owner = 0x94;      // u32 GameObj
    static constexpr uint32_t request = 0x98;    // s32
    static constexpr uint32_t dart = 0x9C;       // u32 the latest dart
    static constexpr uint32_t tagged = 0xA0;     // u32 GameObj
    static constexpr uint32_t size = 0xA4;
};
// OrdnanceClass and OrdnanceInstance fields of the dart.
constexpr uint32_t ord_vtable = 0x44, ord_category = 0x04, ord_key = 0x06, dart_stick = 0x64, dart_class_size = 0x68;
constexpr uint32_t oi_class = 0x08, oi_node = 0x10, oi_vtable = 0x88;
struct Dart {
    static constexpr uint32_t left = 0x7C;     // f32 stick time left
    static constexpr uint32_t target = 0x94;   // u32 ObjHandle, 0 while flying
    static constexpr uint32_t relative = 0x98; // Transform
    static constexpr uint32_t launcher = 0xC8; // u32 WeaponInstance, 0 = none
    static constexpr uint32_t size = 0xCC;
};

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) { return call_u32(rdram, ctx, func_8003C2A0, {size}); }

uint32_t handle_of(uint8_t* rdram, uint32_t obj) {
    const uint32_t serial = ld_u32(rdram, obj + 0xD4);
    return serial == 0 ? 0 : (serial << 9) | (ld_u32(rdram, obj + 0xD8) & 0x1FFu);
}

void tag_prototype_values(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t delay_src, uint32_t interval_src) {
    call(rdram, ctx, ovl1_func_801ABAD0, {p});
    st_u32(rdram, p + WeaponClass::vtable, tag_vtable);
    st_u8(rdram, p + WeaponClass::category, 0x52);
    st_u16(rdram, p + WeaponClass::factory_key, 0x36);
    st_u16(rdram, p + TagClass::missile_sound, 0x3A);
    st_u16(rdram, p + TagClass::dart_sound, 0x68);
    st_u32(rdram, p + TagClass::dart_class, 0);
    st_u32(rdram, p + TagClass::cooldown, ld_u32(rdram, delay_src));
    st_u32(rdram, p + TagClass::delay, ld_u32(rdram, delay_src));
    st_u32(rdram, p + TagClass::interval, ld_u32(rdram, interval_src));
    st_s32(rdram, p + TagClass::burst, 10);
    st_s32(rdram, p + TagClass::value_out, 0);
    st_s32(rdram, p + TagClass::value_tagged, 0);
}

void dart_prototype_values(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t stick_src) {
    call(rdram, ctx, ovl1_func_801A1358, {p});
    st_u32(rdram, p + ord_vtable, dart_vtable);
    st_u8(rdram, p + ord_category, 0x54);
    st_u16(rdram, p + ord_key, 0x36);
    st_u32(rdram, p + dart_stick, ld_u32(rdram, stick_src));
}

uint32_t construct_tag_class(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t proto, uint32_t id) {
    call(rdram, ctx, ovl1_func_801ABD28, {r, proto, id});
    st_u32(rdram, r + WeaponClass::vtable, tag_vtable);
    st_u32(rdram, r + TagClass::dart_class, call_u32(rdram, ctx, ovl1_func_801A0644, {id & 0xFFFFu}));
    weapons::Params p(rdram, ctx, id);
    st_u32(rdram, r + TagClass::cooldown, p.f32_bits(0x20, ld_u32(rdram, proto + TagClass::cooldown)));
    st_u32(rdram, r + TagClass::delay, p.f32_bits(0xF9, ld_u32(rdram, proto + TagClass::delay)));
    st_u32(rdram, r + TagClass::interval, p.f32_bits(0xFA, ld_u32(rdram, proto + TagClass::interval)));
    st_s32(rdram, r + TagClass::burst, p.s32(0xFB, ld_s32(rdram, proto + TagClass::burst)));
    st_u16(rdram, r + TagClass::dart_sound, 0x68);
    st_u16(rdram, r + TagClass::missile_sound, 0x4F);
    st_s32(rdram, r + TagClass::value_out, p.u16(0x75, ld_u16(rdram, proto + TagClass::value_out + 2)));
    st_s32(rdram, r + TagClass::value_tagged, p.u16(0x77, ld_u16(rdram, proto + TagClass::value_tagged + 2)));
    p.close();
    return r;
}

uint32_t construct_dart_class(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t proto, uint32_t id) {
    call(rdram, ctx, ovl1_func_801A1090, {r, proto, id});
    st_u32(rdram, r + ord_vtable, dart_vtable);
    weapons::Params p(rdram, ctx, id);
    st_u32(rdram, r + dart_stick, p.f32_bits(0x11B, ld_u32(rdram, proto + dart_stick)));
    p.close();
    return r;
}

} // namespace

// Weapon type: records.
VESK_FUNC(ovl1_func_801A9B40) {
    const uint32_t proto = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = new_block(rdram, ctx, TagClass::size);
    ret_u32(ctx, construct_tag_class(rdram, ctx, r, proto, id));
}
VESK_FUNC(ovl1_func_801AA768) {
    ret_u32(ctx, construct_tag_class(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)));
}
VESK_FUNC(ovl1_func_801AA744) {
    const uint32_t r = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, r + WeaponClass::vtable, tag_vtable);
    call(rdram, ctx, ovl1_func_801AC408, {r, flags});
}
VESK_FUNC(ovl1_func_801AA88C) {
    const uint32_t p = reg_u32(ctx, a0);
    tag_prototype_values(rdram, ctx, p, 0x8011E9A8, 0x8011E9AC);
    ret_u32(ctx, p);
}

// Weapon type: instances.
VESK_FUNC(ovl1_func_801AA700) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t inst = new_block(rdram, ctx, Tag::size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801AA4D8, {inst, node, r}));
}
VESK_FUNC(ovl1_func_801AA4D8) {
    const uint32_t inst = reg_u32(ctx, a0), node = reg_u32(ctx, a1), r = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801AB008, {inst, node, r});
    st_u32(rdram, inst + WeaponInstance::vtable, tag_inst_vtable);
    st_s32(rdram, inst + Tag::sound_slot, 0);
    st_u32(rdram, inst + Tag::dart_class, ld_u32(rdram, r + TagClass::dart_class));
    for (uint32_t o = Tag::clock; o <= Tag::tagged; o += 4) st_u32(rdram, inst + o, 0);
    ret_u32(ctx, inst);
}
// Destructor: the dart runs on alone.
VESK_FUNC(ovl1_func_801AA4A4) {
    const uint32_t inst = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, inst + WeaponInstance::vtable, tag_inst_vtable);
    const uint32_t dart = ld_u32(rdram, inst + Tag::dart);
    if (dart != 0) st_u32(rdram, dart + Dart::launcher, 0);
    call(rdram, ctx, ovl1_func_801AB104, {inst, flags});
}

// First pass: owner transforms, owner, and what the dart sticks to.
VESK_FUNC(ovl1_func_801AA3B8) {
    const uint32_t inst = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801AB590, {inst});
    const uint32_t top = ld_u32(rdram, inst + WeaponInstance::root), rec = ld_u32(rdram, inst + WeaponInstance::klass);
    if (ld_u32(rdram, inst + Tag::owner) == 0) st_u32(rdram, inst + Tag::owner, top != 0 ? ld_u32(rdram, top + SceneNode::object) : 0);
    const uint32_t dart = ld_u32(rdram, inst + Tag::dart);
    if (dart == 0) {
        st_u32(rdram, inst + WeaponInstance::value, ld_u32(rdram, rec + WeaponClass::instance_value));
        return;
    }
    const uint32_t t = call_u32(rdram, ctx, ovl1_func_801AA910, {dart});
    if (t != 0) {
        st_u32(rdram, inst + WeaponInstance::value, ld_u32(rdram, rec + TagClass::value_tagged));
        if (t != ld_u32(rdram, inst + Tag::tagged)) { // a new tag loads a burst
            st_u32(rdram, inst + Tag::tagged, t);
            st_u32(rdram, inst + Tag::left, ld_u32(rdram, rec + TagClass::burst));
            st_u32(rdram, inst + Tag::clock, ld_u32(rdram, rec + TagClass::delay) ^ 0x80000000u);
        }
    } else {
        st_u32(rdram, inst + Tag::tagged, 0);
        st_u32(rdram, inst + WeaponInstance::value, ld_u32(rdram, rec + TagClass::value_out));
    }
}

// Second pass: the burst, or a dart on request.
VESK_FUNC(ovl1_func_801A9C78) {
    const uint32_t inst = reg_u32(ctx, a0);
    const float dt = bits_to_f32(reg_u32(ctx, a1));
    const uint32_t clock = inst + Tag::clock;
    const uint32_t top = ld_u32(rdram, inst + WeaponInstance::root), rec = ld_u32(rdram, inst + WeaponInstance::klass);
    const uint32_t owner = ld_u32(rdram, inst + Tag::owner);
    st_f32(rdram, clock, ld_f32(rdram, clock) + dt);
    weapons::rumble_countdown(rdram, ctx, top, burst_row);
    if (ld_s32(rdram, inst + Tag::left) > 0) {
        while (ld_s32(rdram, inst + Tag::left) > 0 && ld_f32(rdram, clock) > 0.0f) {
            int32_t cost = 0;
            // No owner or no missile ordnance counts as too little ammunition.
            if (!weapons::shot_cost(rdram, inst, cost) || !weapons::has_ammunition(rdram, owner, cost)) {
                st_s32(rdram, inst + Tag::left, 0);
                st_f32(rdram, clock, ld_f32(rdram, clock) - ld_f32(rdram, rec + TagClass::cooldown));
                break;
            }
            weapons::rumble_shot(rdram, ctx, top, burst_row);
            const uint16_t sound = ld_u16(rdram, rec + TagClass::missile_sound);
            if (sound != 0 && ld_s32(rdram, inst + Tag::sound_slot) == -1) {
                weapons::FiringRow row = burst_row;
                row.sound = sound;
                weapons::firing_sound(rdram, ctx, top, row, 0);
            }
            weapons::take_ammunition(rdram, ctx, owner, cost);
            StackFrame frame(ctx, 0x48);
            const uint32_t l = frame.at(0x18);
            const float c = ld_f32(rdram, clock);
            call(rdram, ctx, ovl1_func_801226D4, {l, top + SceneNode::local, owner + weapon_owner::angle_rate, f32_to_bits(c) ^ 0x80000000u});
            for (uint32_t i = 0; i < 12; i += 4)
                st_f32(rdram, l + 0x24 + i, ld_f32(rdram, l + 0x24 + i) - c * ld_f32(rdram, owner + weapon_owner::velocity + i));
            call(rdram, ctx, ovl1_func_801AB254, {l, top, inst});
            const uint32_t m = call_u32(rdram, ctx, ovl1_func_801A088C, {ld_u32(rdram, inst + WeaponInstance::ordnance), l, top});
            if (m != 0) call(rdram, ctx, ovl1_func_8019EE7C, {m, ld_u32(rdram, inst + Tag::tagged)});
            weapons::sub_frame_start(rdram, m, ld_f32(rdram, clock), dt);
            st_f32(rdram, clock, ld_f32(rdram, clock) - ld_f32(rdram, rec + TagClass::interval));
            const int32_t left = ld_s32(rdram, inst + Tag::left) - 1;
            st_s32(rdram, inst + Tag::left, left);
            if (left == 0) {
                st_f32(rdram, clock, ld_f32(rdram, clock) - ld_f32(rdram, rec + TagClass::cooldown));
                break;
            }
        }
        return;
    }
    const bool request = ld_s32(rdram, inst + Tag::request) != 0;
    const uint32_t dart_class = ld_u32(rdram, inst + Tag::dart_class);
    // No dart class counts as too little ammunition.
    if (request && ld_f32(rdram, clock) > 0.0f && dart_class != 0 &&
        weapons::has_ammunition(rdram, owner, ld_s32(rdram, dart_class + OrdnanceClassRec::shot_cost))) {
        const uint16_t sound = ld_u16(rdram, rec + TagClass::dart_sound);
        if (sound != 0) {
            const weapons::FiringRow row{0, 0, 0, sound, dart_sound_float, true};
            weapons::firing_sound(rdram, ctx, top, row, 0);
        }
        weapons::take_ammunition(rdram, ctx, owner, ld_s32(rdram, dart_class + OrdnanceClassRec::shot_cost));
        StackFrame frame(ctx, 0x48);
        const uint32_t t = frame.at(0x18);
        call(rdram, ctx, func_8003137C, {t, ld_u32(rdram, inst + WeaponInstance::node) + SceneNode::local, inst + WeaponInstance::owner_xf});
        const uint32_t dart = call_u32(rdram, ctx, ovl1_func_801A088C, {dart_class, t, top});
        // An older dart still out forgets this launcher, so its end cannot unlink the new one.
        const uint32_t older = ld_u32(rdram, inst + Tag::dart);
        if (older != 0 && older != dart) st_u32(rdram, older + Dart::launcher, 0);
        st_u32(rdram, inst + Tag::dart, dart);
        if (dart != 0) st_u32(rdram, dart + Dart::launcher, inst);
        weapons::sub_frame_start(rdram, dart, ld_f32(rdram, clock), dt);
        st_f32(rdram, clock, ld_f32(rdram, clock) - ld_f32(rdram, rec + TagClass::cooldown));
        st_s32(rdram, inst + Tag::request, 0);
    } else if (request) {
        st_s32(rdram, inst + Tag::request, 0);
    } else if (ld_f32(rdram, clock) > 0.0f) {
        st_f32(rdram, clock, 0.0f);
    }
}

VESK_FUNC(ovl1_func_801AA48C) {
    const uint32_t inst = reg_u32(ctx, a0);
    st_s32(rdram, inst + Tag::request, 1);
    st_u32(rdram, inst + WeaponInstance::request_time, ld_u32(rdram, LevelTimer::game_time));
    ret_s32(ctx, 1);
}
VESK_FUNC(ovl1_func_801AA478) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + Tag::request)); }
VESK_FUNC(ovl1_func_801AA484) { st_s32(rdram, reg_u32(ctx, a0) + Tag::request, 0); }
VESK_FUNC(ovl1_func_801AA938) { st_u32(rdram, reg_u32(ctx, a0) + Tag::dart, reg_u32(ctx, a1)); }

// Module initialiser and finaliser of both prototypes.
VESK_FUNC(ovl1_func_801AA0B4) {
    tag_prototype_values(rdram, ctx, tag_prototype, 0x8011E998, 0x8011E99C);
    dart_prototype_values(rdram, ctx, dart_prototype, 0x8011E9A0);
}
VESK_FUNC(ovl1_func_801AA180) {
    st_u32(rdram, dart_prototype + ord_vtable, dart_vtable);
    call(rdram, ctx, ovl1_func_801A1334, {dart_prototype, 2u});
    st_u32(rdram, tag_prototype + WeaponClass::vtable, tag_vtable);
    call(rdram, ctx, ovl1_func_801AC408, {tag_prototype, 2u});
}

// Dart type: records.
VESK_FUNC(ovl1_func_801AA580) {
    const uint32_t proto = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = new_block(rdram, ctx, dart_class_size);
    ret_u32(ctx, construct_dart_class(rdram, ctx, r, proto, id));
}
VESK_FUNC(ovl1_func_801AA634) {
    ret_u32(ctx, construct_dart_class(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)));
}
VESK_FUNC(ovl1_func_801AA610) {
    const uint32_t r = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, r + ord_vtable, dart_vtable);
    call(rdram, ctx, ovl1_func_801A1334, {r, flags});
}
VESK_FUNC(ovl1_func_801AA6B0) {
    const uint32_t p = reg_u32(ctx, a0);
    dart_prototype_values(rdram, ctx, p, 0x8011E9A4);
    ret_u32(ctx, p);
}

// Dart type: instances.
VESK_FUNC(ovl1_func_801AA53C) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t d = new_block(rdram, ctx, Dart::size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801AA384, {d, node, r}));
}
VESK_FUNC(ovl1_func_801AA384) {
    const uint32_t d = reg_u32(ctx, a0), node = reg_u32(ctx, a1), r = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801A1020, {d, node, r});
    st_u32(rdram, d + oi_vtable, dart_inst_vtable);
    ret_u32(ctx, d);
}
VESK_FUNC(ovl1_func_801AA360) {
    const uint32_t d = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, d + oi_vtable, dart_inst_vtable);
    call(rdram, ctx, ovl1_func_801A0F98, {d, flags});
}
VESK_FUNC(ovl1_func_801AA334) {
    const uint32_t d = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801A0FE8, {d, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, d + Dart::target, 0);
    st_u32(rdram, d + Dart::launcher, 0);
}

// Hit: the dart sticks to the object hit, keeping its place relative to it.
VESK_FUNC(ovl1_func_801AA1CC) {
    const uint32_t d = reg_u32(ctx, a0), hit = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_8019CF74, {d, hit});
    if (hit == 0) return;
    const uint32_t node = ld_u32(rdram, d + oi_node);
    st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) & ~SceneNode::flag_destroyed);
    st_u32(rdram, d + Dart::left, ld_u32(rdram, ld_u32(rdram, d + oi_class) + dart_stick));
    st_u32(rdram, d + Dart::target, handle_of(rdram, hit));
    StackFrame frame(ctx, 0x48);
    const uint32_t inv = frame.at(0x18);
    call(rdram, ctx, func_80031860, {inv, ld_u32(rdram, hit + weapon_owner::node) + SceneNode::local});
    call(rdram, ctx, func_8003137C, {d + Dart::relative, node + SceneNode::local, inv});
}

// Update: flies as ordnance, or rides its target until its stick time runs out.
VESK_FUNC(ovl1_func_801AA26C) {
    const uint32_t d = reg_u32(ctx, a0), dt_bits = reg_u32(ctx, a1);
    if (ld_u32(rdram, d + Dart::target) == 0) {
        call(rdram, ctx, ovl1_func_801A0A10, {d, dt_bits});
        return;
    }
    const uint32_t node = ld_u32(rdram, d + oi_node);
    const uint32_t obj = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, d + Dart::target)});
    bool rides = false;
    if (obj != 0) {
        const float left = ld_f32(rdram, d + Dart::left) - bits_to_f32(dt_bits);
        st_f32(rdram, d + Dart::left, left);
        rides = left > 0.0f;
    }
    if (rides)
        call(rdram, ctx, func_8003137C, {node + SceneNode::local, d + Dart::relative, ld_u32(rdram, obj + weapon_owner::node) + SceneNode::local});
    else
        st_u32(rdram, node + SceneNode::flags, ld_u32(rdram, node + SceneNode::flags) | SceneNode::flag_destroyed);
}

// End: unlinks the dart from its launcher while the launcher still names it.
VESK_FUNC(ovl1_func_801AA30C) {
    const uint32_t d = reg_u32(ctx, a0);
    const uint32_t launcher = ld_u32(rdram, d + Dart::launcher);
    if (launcher != 0 && ld_u32(rdram, launcher + Tag::dart) == d) st_u32(rdram, launcher + Tag::dart, 0);
    call(rdram, ctx, ovl1_func_801A0FBC, {d});
}

VESK_FUNC(ovl1_func_801AA910) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, reg_u32(ctx, a0) + Dart::target)}));
}
VESK_FUNC(ovl1_func_801AA930) { st_u32(rdram, reg_u32(ctx, a0) + Dart::launcher, reg_u32(ctx, a1)); }
