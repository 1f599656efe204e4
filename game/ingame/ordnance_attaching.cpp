// Attaching ordnance: trail-emitting shots that stay stuck to what they hit
// for a time. The capture shot takes the object over to its own team and gives
// it back; the brake shot takes speed and spin out of it every step.
#include "ingame/ordnance_common.h"

namespace {

using namespace ordnance;
using TC = TrailOrdnanceClass;

struct Attaching {
    static constexpr uint32_t stuck = 0x94;        // u32 ObjHandle, 0 while flying
    static constexpr uint32_t relative = 0x98;     // Transform in the object's node frame
    static constexpr uint32_t capture_team = 0xC8; // u32
    static constexpr uint32_t saved_team = 0xCC;   // u32
};
struct Kind {
    uint32_t object_vtable, record_vtable, prototype;
    uint8_t category;
    uint16_t key;
    uint32_t object_size, record_size;
    uint32_t hold; // record field of the holding time
    bool capture;
};
constexpr Kind capture{0x8011D580, 0x8011D5C0, 0x801F9EF0, 0x57, 0x46, 0xD0, 0x68, 0x64, true};
constexpr Kind brake{0x8011D5E8, 0x8011D628, 0x801F9F60, 0x33, 8, 0xC8, 0x70, 0x6C, false};
constexpr uint32_t linear_brake = 0x64, angular_brake = 0x68;
constexpr uint32_t linear_keep = 0x8011D5E0, angular_keep = 0x8011D5E4;

uint32_t team_of_node(uint8_t* rdram, uint32_t node) { return (ld_u32(rdram, node + SceneNode::flags) >> 16) & 7; }

void launch(uint8_t* rdram, CpuContext* ctx, const Kind& k) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801A0FE8, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Attaching::stuck, 0);
    if (k.capture) {
        const uint32_t team = team_of_node(rdram, node_of(rdram, o));
        st_u32(rdram, o + Attaching::capture_team, team);
        st_u32(rdram, o + Attaching::saved_team, team);
    }
}

void impact(uint8_t* rdram, CpuContext* ctx, const Kind& k) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    call(rdram, ctx, ovl1_func_8019CF74, {o, g});
    if (g == 0) return;
    const uint32_t node = node_of(rdram, o);
    clear_flags(rdram, node, SceneNode::flag_destroyed);
    copy_word(rdram, o + Ordnance::life, record_of(rdram, o) + k.hold);
    const uint32_t serial = ld_u32(rdram, g + GameObj::serial);
    st_u32(rdram, o + Attaching::stuck,
           serial == 0 ? 0 : (serial << GameObj::serial_shift) | (ld_u32(rdram, g + GameObj::slot) & GameObj::slot_mask));
    StackFrame frame(ctx, 0x48);
    const uint32_t inv = frame.at(0x18);
    call(rdram, ctx, func_80031860, {inv, ld_u32(rdram, g + GameObj::node) + SceneNode::local});
    call(rdram, ctx, func_8003137C, {o + Attaching::relative, node + SceneNode::local, inv});
    clear_flags(rdram, node, Projectile::flag_in_flight);
}

// Scales a vec3 in place by keep - cut / length, or zeroes it when the length does not exceed the cut.
void slow_down(uint8_t* rdram, uint32_t v, float length, float cut, float keep) {
    if (length > cut) {
        const float f = keep - cut / length;
        store(rdram, v, scale(load(rdram, v), f));
    } else {
        store(rdram, v, {0.0f, 0.0f, 0.0f});
    }
}

void step(uint8_t* rdram, CpuContext* ctx, const Kind& k) {
    const uint32_t o = reg_u32(ctx, a0), t_bits = reg_u32(ctx, a1);
    const float t = std::bit_cast<float>(t_bits);
    const uint32_t h = ld_u32(rdram, o + Attaching::stuck);
    if (h == 0) {
        call(rdram, ctx, ovl1_func_801A0A10, {o, t_bits});
        return;
    }
    const uint32_t node = node_of(rdram, o);
    const uint32_t g = call_u32(rdram, ctx, ovl1_func_80170358, {h});
    if (g == 0) {
        set_flags(rdram, node, SceneNode::flag_destroyed);
        return;
    }
    call(rdram, ctx, func_8003137C,
         {node + SceneNode::local, o + Attaching::relative, ld_u32(rdram, g + GameObj::node) + SceneNode::local});
    const uint32_t r = record_of(rdram, o);
    if (k.capture) {
        const uint32_t own = ld_u32(rdram, o + Attaching::capture_team);
        if (ld_u32(rdram, g + GameObj::team) != own) {
            copy_word(rdram, o + Attaching::saved_team, g + GameObj::team);
            call(rdram, ctx, ovl1_func_80170274, {g, own});
        }
    } else {
        const float b = t * ld_f32(rdram, r + linear_brake);
        slow_down(rdram, g + GameObj::velocity, ld_f32(rdram, g + GameObj::speed), b, ld_f32(rdram, linear_keep));
        const uint32_t spin = g + GameObj::velocity + 12;
        const float w = length(rdram, ctx, load(rdram, spin));
        slow_down(rdram, spin, w, ld_f32(rdram, r + angular_brake) * t, ld_f32(rdram, angular_keep));
    }
    const float left = ld_f32(rdram, o + Ordnance::life) - t;
    st_f32(rdram, o + Ordnance::life, left);
    if (left > 0.0f) {
        clear_flags(rdram, node, SceneNode::flag_destroyed);
        return;
    }
    if (k.capture) call(rdram, ctx, ovl1_func_80170274, {g, ld_u32(rdram, o + Attaching::saved_team)});
    set_flags(rdram, node, SceneNode::flag_destroyed);
}

uint32_t construct_object(uint8_t* rdram, CpuContext* ctx, const Kind& k) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801A1020, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Ordnance::vtable, k.object_vtable);
    return o;
}

void destroy_object(uint8_t* rdram, CpuContext* ctx, const Kind& k) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + Ordnance::vtable, k.object_vtable);
    call(rdram, ctx, ovl1_func_801A0F98, {o, reg_u32(ctx, a1)});
}

uint32_t construct_record(uint8_t* rdram, CpuContext* ctx, const Kind& k, uint32_t r, uint32_t p, uint32_t id) {
    id &= 0xFFFF;
    call(rdram, ctx, ovl1_func_801A1090, {r, p, id});
    st_u32(rdram, r + OrdnanceClass::vtable, k.record_vtable);
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    if (k.capture) {
        call(rdram, ctx, ovl1_func_80174398, {cursor, 0x109u, r + 0x64, ld_u32(rdram, p + 0x64)});
    } else {
        const uint32_t tags[3][2] = {{0xC8, 0x64}, {0xC9, 0x68}, {0xCA, 0x6C}};
        for (const auto& t : tags) call(rdram, ctx, ovl1_func_80174398, {cursor, t[0], r + t[1], ld_u32(rdram, p + t[1])});
    }
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    return r;
}

void prototype(uint8_t* rdram, CpuContext* ctx, const Kind& k, uint32_t p, uint32_t first, uint32_t second) {
    call(rdram, ctx, ovl1_func_801A1358, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, k.record_vtable);
    st_u8(rdram, p + OrdnanceClass::category, k.category);
    st_u16(rdram, p + OrdnanceClass::key, k.key);
    copy_word(rdram, p + 0x64, first);
    if (!k.capture) {
        copy_word(rdram, p + 0x6C, first);
        copy_word(rdram, p + 0x68, second);
    }
}

void finalise(uint8_t* rdram, CpuContext* ctx, const Kind& k) {
    st_u32(rdram, k.prototype + OrdnanceClass::vtable, k.record_vtable);
    call(rdram, ctx, ovl1_func_801A1334, {k.prototype, 2u});
}

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) { return call_u32(rdram, ctx, func_8003C2A0, {size}); }

} // namespace

// CaptureOrdnance.
VESK_FUNC(ovl1_func_801999C0) { prototype(rdram, ctx, capture, capture.prototype, 0x8011D5D8, 0); }
VESK_FUNC(ovl1_func_80199A14) { finalise(rdram, ctx, capture); }
VESK_FUNC(ovl1_func_80199A44) { impact(rdram, ctx, capture); }
VESK_FUNC(ovl1_func_80199AF8) { step(rdram, ctx, capture); }
VESK_FUNC(ovl1_func_80199BDC) { call(rdram, ctx, ovl1_func_801A0FBC, {reg_u32(ctx, a0)}); }
VESK_FUNC(ovl1_func_80199BF8) { launch(rdram, ctx, capture); }
VESK_FUNC(ovl1_func_80199C34) { destroy_object(rdram, ctx, capture); }
VESK_FUNC(ovl1_func_80199C58) { ret_u32(ctx, construct_object(rdram, ctx, capture)); }
VESK_FUNC(ovl1_func_80199C8C) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = new_block(rdram, ctx, capture.object_size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80199C58, {o, node, r}));
}
VESK_FUNC(ovl1_func_80199CD0) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = new_block(rdram, ctx, capture.record_size);
    ret_u32(ctx, construct_record(rdram, ctx, capture, r, p, id));
}
VESK_FUNC(ovl1_func_80199D60) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, capture.record_vtable);
    call(rdram, ctx, ovl1_func_801A1334, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_80199D84) {
    ret_u32(ctx, construct_record(rdram, ctx, capture, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)));
}
VESK_FUNC(ovl1_func_80199E00) {
    const uint32_t p = reg_u32(ctx, a0);
    prototype(rdram, ctx, capture, p, 0x8011D5DC, 0);
    ret_u32(ctx, p);
}

// BrakeOrdnance.
VESK_FUNC(ovl1_func_80199E50) { step(rdram, ctx, brake); }
VESK_FUNC(ovl1_func_80199FF8) { prototype(rdram, ctx, brake, brake.prototype, 0x8011D640, 0x8011D644); }
VESK_FUNC(ovl1_func_8019A05C) { finalise(rdram, ctx, brake); }
VESK_FUNC(ovl1_func_8019A08C) { impact(rdram, ctx, brake); }
VESK_FUNC(ovl1_func_8019A140) { call(rdram, ctx, ovl1_func_801A0FBC, {reg_u32(ctx, a0)}); }
VESK_FUNC(ovl1_func_8019A15C) { launch(rdram, ctx, brake); }
VESK_FUNC(ovl1_func_8019A184) { destroy_object(rdram, ctx, brake); }
VESK_FUNC(ovl1_func_8019A1A8) { ret_u32(ctx, construct_object(rdram, ctx, brake)); }
VESK_FUNC(ovl1_func_8019A1DC) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = new_block(rdram, ctx, brake.object_size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8019A1A8, {o, node, r}));
}
VESK_FUNC(ovl1_func_8019A220) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = new_block(rdram, ctx, brake.record_size);
    ret_u32(ctx, construct_record(rdram, ctx, brake, r, p, id));
}
VESK_FUNC(ovl1_func_8019A2D8) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, brake.record_vtable);
    call(rdram, ctx, ovl1_func_801A1334, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_8019A2FC) {
    ret_u32(ctx, construct_record(rdram, ctx, brake, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)));
}
VESK_FUNC(ovl1_func_8019A3A0) {
    const uint32_t p = reg_u32(ctx, a0);
    prototype(rdram, ctx, brake, p, 0x8011D648, 0x8011D64C);
    ret_u32(ctx, p);
}
