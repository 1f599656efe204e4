// Relations between two scene nodes (distance band, headings, sectors), where a
// moving node will be after a while, the bearing that intercepts it, the
// pursuit hooks and the one-line node conditions the unit tasks pick from.
#include "translated_functions.h"

#include "main/math_common.h"
#include "records/navigation.h"

namespace {

// Scene-node and movement-record fields read here.
constexpr uint32_t node_flags = 0x14;     // u32, 0x200 destroyed
constexpr uint32_t node_matrix = 0x18;    // 48 bytes: right, up, forward, position
constexpr uint32_t node_right = 0x18;     // vec3
constexpr uint32_t node_position = 0x3C;  // vec3
constexpr uint32_t node_kind = 0x54;      // s32
constexpr uint32_t node_mover = 0x5C;     // u32 movement record
constexpr uint32_t move_value = 0x0C;     // f32
constexpr uint32_t move_turn_rate = 0x2C; // f32
constexpr uint32_t move_bits = 0x104;     // u8: 0x02 no sector, 0x20 held
constexpr uint32_t destroyed = 0x200;

// Game data.
constexpr uint32_t band_limits = 0x8011EDF0;  // 4 x f32
constexpr uint32_t turning_min = 0x8011EDC0;  // f32
constexpr uint32_t turn_sign_neg = 0x8011EDC4, turn_sign_pos = 0x8011EDC8;
constexpr uint32_t turn_phase_k = 0x8011EDCC, turn_phase = 0x8011EDD0;
constexpr uint32_t rel_speed_min = 0x8011EDD4, fallback_time = 0x8011EDD8;
constexpr uint32_t time_low = 0x8011EDDC, time_high = 0x8011EDE0;
constexpr uint32_t approach_min = 0x8011EDE4, approach_fallback = 0x8011EDE8;
constexpr uint32_t far_limit = 0x8011F0E0, side_limit = 0x8011F0E4;
constexpr uint32_t near_limit = 0x8011F0E8, close_limit = 0x8011F0EC, slow_limit = 0x8011F0F0;
constexpr float pursuit_value = 1000.0f;

bool is_mover(uint8_t* rdram, CpuContext* ctx, uint32_t node) {
    return call_u32(rdram, ctx, ovl1_func_80129718, {node}) != 0;
}

float distance(uint8_t* rdram, CpuContext* ctx, uint32_t a, uint32_t b) {
    return call_f32(rdram, ctx, ovl1_func_80129A28, {a, b});
}

Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Velocity of a node from its kind's callback.
Vec3 velocity(uint8_t* rdram, CpuContext* ctx, uint32_t node) {
    // Locals above the callee's argument home area (sp+0..0xF), which the
    // kind's callback may spill into.
    StackFrame frame(ctx, 0x28);
    const uint32_t v = frame.at(0x18), speed = frame.at(0x24);
    call(rdram, ctx, ovl1_func_80126BD0, {node, v, speed});
    return ld_vec3(rdram, v);
}

} // namespace

// Fills the relation record a0 of nodes a1 (A) and a2 (B); v0 = a0.
VESK_FUNC(ovl1_func_801ADB60) {
    const uint32_t rec = reg_u32(ctx, a0), na = reg_u32(ctx, a1), nb = reg_u32(ctx, a2);
    st_u32(rdram, rec + NodeRelationRec::node_a, na);
    st_u32(rdram, rec + NodeRelationRec::node_b, nb);
    const float d = distance(rdram, ctx, na, nb);
    int32_t band = 0;
    while (band < 4 && !(d < ld_f32(rdram, band_limits + 4 * static_cast<uint32_t>(band)))) ++band;
    st_s32(rdram, rec + NodeRelationRec::band, band);
    const float ha = call_f32(rdram, ctx, ovl1_func_80129908, {na});
    st_f32(rdram, rec + NodeRelationRec::heading_a, ha);
    const float ba = call_f32(rdram, ctx, ovl1_func_80129B64, {na, nb});
    st_f32(rdram, rec + NodeRelationRec::bearing_a, ba);
    st_s32(rdram, rec + NodeRelationRec::sector_a, call_s32(rdram, ctx, ovl1_func_80129270, {ha, ba}));
    if (is_mover(rdram, ctx, nb)) {
        const float hb = call_f32(rdram, ctx, ovl1_func_80129908, {nb});
        st_f32(rdram, rec + NodeRelationRec::heading_b, hb);
        const float bb = call_f32(rdram, ctx, ovl1_func_80129B64, {nb, na});
        st_f32(rdram, rec + NodeRelationRec::bearing_b, bb);
        const uint32_t mover = ld_u32(rdram, nb + node_mover);
        const int32_t sector = (ld_u8(rdram, mover + move_bits) & 0x02) != 0 ? 4 : call_s32(rdram, ctx, ovl1_func_80129270, {hb, bb});
        st_s32(rdram, rec + NodeRelationRec::sector_b, sector);
    } else {
        st_f32(rdram, rec + NodeRelationRec::heading_b, 0.0f);
        st_f32(rdram, rec + NodeRelationRec::bearing_b, 0.0f);
        st_s32(rdram, rec + NodeRelationRec::sector_b, 4);
    }
    ret_u32(ctx, rec);
}

// Where mover a0 will be after a1 seconds (float bits), into a2: straight on,
// or round its turning circle.
VESK_FUNC(ovl1_func_801AD510) {
    const uint32_t node = reg_u32(ctx, a0), out = reg_u32(ctx, a2);
    const float t = reg_f32_bits(ctx, a1);
    if (!is_mover(rdram, ctx, node)) return;
    StackFrame frame(ctx, 0x60);
    const uint32_t m = frame.at(0x10), v = frame.at(0x40), speed = frame.at(0x50), local = frame.at(0x44);
    for (uint32_t i = 0; i < 0x30; i += 4) st_u32(rdram, m + i, ld_u32(rdram, node + node_matrix + i));
    call(rdram, ctx, ovl1_func_80126BD0, {node, v, speed});
    const Vec3 vel = ld_vec3(rdram, v);
    const float sp = ld_f32(rdram, speed);
    const float w = ld_f32(rdram, ld_u32(rdram, node + node_mover) + move_turn_rate);
    if (std::fabs(w) >= ld_f32(rdram, turning_min)) {
        const float s = w > 0.0f ? ld_f32(rdram, turn_sign_pos) : ld_f32(rdram, turn_sign_neg);
        const float angle = w * s * t - ld_f32(rdram, turn_phase) * (s * ld_f32(rdram, turn_phase_k));
        const float r = sp / std::fabs(w);
        const Vec3 right = ld_vec3(rdram, node + node_right);
        const float rs = r * s;
        const uint32_t pos = m + 0x24;
        st_f32(rdram, pos, ld_f32(rdram, pos) + rs * right.x);
        st_f32(rdram, pos + 8, ld_f32(rdram, pos + 8) + rs * right.z);
        const float sn = gmath::sin_of(rdram, ctx, angle);
        const float cs = gmath::cos_of(rdram, ctx, angle);
        st_vec3(rdram, local, {r * sn, 0.0f, r * cs});
        call(rdram, ctx, func_8003190C, {out, local, m});
        return;
    }
    const Vec3 p = ld_vec3(rdram, node + node_position);
    st_vec3(rdram, out, {p.x + t * vel.x, p.y + t * vel.y, p.z + t * vel.z});
}

// f0 = the bearing from node a0 to where node a1 will be when they come closest.
VESK_FUNC(ovl1_func_801AD758) {
    const uint32_t na = reg_u32(ctx, a0), nb = reg_u32(ctx, a1);
    const Vec3 pa = ld_vec3(rdram, na + node_position);
    Vec3 pb = ld_vec3(rdram, nb + node_position);
    if (is_mover(rdram, ctx, nb)) {
        const Vec3 va = velocity(rdram, ctx, na), vb = velocity(rdram, ctx, nb);
        const Vec3 u = sub(vb, va), q = sub(pa, pb);
        const float uu = dot(u, u);
        const float e = ld_f32(rdram, rel_speed_min), hi = ld_f32(rdram, time_high);
        float t;
        if (uu >= e) {
            t = dot(u, q) / uu;
            const float lo = ld_f32(rdram, time_low);
            if (t < lo) t = lo;
            else if (t > hi) t = hi;
        } else {
            t = ld_f32(rdram, fallback_time);
            if (t < e) t = e;
            else if (t > hi) t = hi;
        }
        StackFrame frame(ctx, 0x20);
        call(rdram, ctx, ovl1_func_801AD510, {nb, arg_bits(t), frame.at(0x10)});
        pb = ld_vec3(rdram, frame.at(0x10));
    }
    ret_f32(ctx, call_f32(rdram, ctx, func_80057710, {pb.x - pa.x, pb.z - pa.z}));
}

// f0 = the time at which two points moving at constant velocity come closest.
VESK_FUNC(ovl1_func_801ADA9C) {
    const Vec3 pa = ld_vec3(rdram, reg_u32(ctx, a0)), va = ld_vec3(rdram, reg_u32(ctx, a1));
    const Vec3 pb = ld_vec3(rdram, reg_u32(ctx, a2)), vb = ld_vec3(rdram, reg_u32(ctx, a3));
    const Vec3 q = sub(pa, pb), u = sub(vb, va);
    const float uu = dot(u, u);
    ret_f32(ctx, uu >= ld_f32(rdram, approach_min) ? dot(u, q) / uu : ld_f32(rdram, approach_fallback));
}

namespace {

// Sends X after Y: its slot-37 value, then the intercept heading, through the
// node routines of X's family.
void pursue(uint8_t* rdram, CpuContext* ctx, uint32_t rec, bool own_value) {
    const uint32_t x = ld_u32(rdram, rec + NodeRelationRec::node_a), y = ld_u32(rdram, rec + NodeRelationRec::node_b);
    TranslatedFunction get, set_value, set_heading;
    switch (ld_s32(rdram, x + node_kind)) {
    case 1:
    case 6:
        get = ovl1_func_80187448, set_value = ovl1_func_8018750C, set_heading = ovl1_func_8018747C;
        break;
    case 4:
        get = ovl1_func_8017332C, set_value = ovl1_func_801733F0, set_heading = ovl1_func_80173360;
        break;
    default:
        return;
    }
    const float value = own_value ? call_f32(rdram, ctx, get, {x}) : pursuit_value;
    call(rdram, ctx, set_value, {x, arg_bits(value)});
    const float bearing = call_f32(rdram, ctx, ovl1_func_801AD758, {x, y});
    call(rdram, ctx, set_heading, {x, arg_bits(bearing)});
}

uint32_t node_a(CpuContext* ctx) { return reg_u32(ctx, a0); }
uint32_t node_b(CpuContext* ctx) { return reg_u32(ctx, a1); }
float limit(uint8_t* rdram, uint32_t a) { return ld_f32(rdram, a); }

// The first two words of the held-node condition's entry are data; as
// instructions they set only at and t4. They are carried out as encoded.
void run_entry_words(uint8_t* rdram, CpuContext* ctx, uint32_t at_addr) {
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t w = ld_u32(rdram, at_addr + 4 * k);
        const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31;
        const uint32_t imm = w & 0xFFFF, simm = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(imm)));
        const uint32_t vs = static_cast<uint32_t>(ctx->r[rs]), vt = static_cast<uint32_t>(ctx->r[rt]);
        uint32_t dest = 0, value = 0;
        bool known = true;
        switch (op) {
        case 0x08: case 0x09: dest = rt, value = vs + simm; break;                  // addi, addiu
        case 0x0A: dest = rt, value = static_cast<int32_t>(vs) < static_cast<int32_t>(simm); break; // slti
        case 0x0B: dest = rt, value = vs < simm; break;                             // sltiu
        case 0x0C: dest = rt, value = vs & imm; break;                              // andi
        case 0x0D: dest = rt, value = vs | imm; break;                              // ori
        case 0x0E: dest = rt, value = vs ^ imm; break;                              // xori
        case 0x0F: dest = rt, value = imm << 16; break;                             // lui
        case 0x00:
            dest = rd;
            switch (w & 63) {
            case 0x00: value = vt << ((w >> 6) & 31); break;
            case 0x02: value = vt >> ((w >> 6) & 31); break;
            case 0x03: value = static_cast<uint32_t>(static_cast<int32_t>(vt) >> ((w >> 6) & 31)); break;
            case 0x21: case 0x20: value = vs + vt; break;
            case 0x23: case 0x22: value = vs - vt; break;
            case 0x24: value = vs & vt; break;
            case 0x25: value = vs | vt; break;
            case 0x26: value = vs ^ vt; break;
            case 0x27: value = ~(vs | vt); break;
            case 0x2A: value = static_cast<int32_t>(vs) < static_cast<int32_t>(vt); break;
            case 0x2B: value = vs < vt; break;
            default: known = false; break;
            }
            break;
        default: known = false; break;
        }
        if (known && (dest == reg::at || dest == reg::t4)) set_reg(ctx, static_cast<int>(dest), value);
    }
}

} // namespace

VESK_FUNC(ovl1_func_801AD93C) { pursue(rdram, ctx, reg_u32(ctx, a0), false); }
VESK_FUNC(ovl1_func_801AD9E0) { pursue(rdram, ctx, reg_u32(ctx, a0), true); }

// Node conditions: a0 = node A, a1 = node B; v0 = 1 or 0.
VESK_FUNC(ovl1_func_801AFE70) { ret_s32(ctx, distance(rdram, ctx, node_a(ctx), node_b(ctx)) > limit(rdram, far_limit)); }
VESK_FUNC(ovl1_func_801AFF80) { ret_s32(ctx, distance(rdram, ctx, node_a(ctx), node_b(ctx)) < limit(rdram, near_limit)); }
VESK_FUNC(ovl1_func_801AFFB8) { ret_s32(ctx, distance(rdram, ctx, node_a(ctx), node_b(ctx)) < limit(rdram, close_limit)); }

// Close by and off to one side.
VESK_FUNC(ovl1_func_801AFEA8) {
    const uint32_t na = node_a(ctx), nb = node_b(ctx);
    if (!(distance(rdram, ctx, na, nb) < limit(rdram, side_limit))) {
        ret_s32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x38);
    const uint32_t rec = frame.at(0x10);
    call(rdram, ctx, ovl1_func_801ADB60, {rec, na, nb});
    const int32_t sector = ld_s32(rdram, rec + NodeRelationRec::sector_a);
    ret_s32(ctx, sector == 2 || sector == 6);
}

// A node without a movement record is neither slow nor free to act.
VESK_FUNC(ovl1_func_801AFFF0) {
    const uint32_t mover = ld_u32(rdram, node_a(ctx) + node_mover);
    ret_s32(ctx, mover != 0 && ld_f32(rdram, mover + move_value) < limit(rdram, slow_limit));
}

VESK_FUNC(ovl1_func_801AFBE8) {
    run_entry_words(rdram, ctx, 0x801AFBE8);
    const uint32_t na = node_a(ctx);
    const uint32_t mover = ld_u32(rdram, na + node_mover);
    if (mover == 0 || (ld_u32(rdram, na + node_flags) & destroyed) != 0) {
        ret_s32(ctx, 0);
        return;
    }
    ret_s32(ctx, (ld_u8(rdram, mover + move_bits) & 0x20) == 0);
}

// One chance in a hundred.
VESK_FUNC(ovl1_func_801AFF28) { ret_s32(ctx, call_s32(rdram, ctx, func_800572CC, {}) % 100 == 1); }

VESK_FUNC(ovl1_func_801AFC50) { ret_s32(ctx, 1); }
