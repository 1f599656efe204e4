// The craft's physics pieces: the per-frame tail, steering, the collision
// response with its terrain probe, contacts reported by others, damaging
// ground, the ground-effect grade and the wake particles.
#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/audio.h"
#include "records/effects.h"
#include "records/engine.h"
#include "records/terrain.h"

using namespace craft;

namespace {

namespace k {
constexpr uint32_t steer_h = 0x8011B374, steer_h0 = 0x8011B378, steer_d = 0x8011B37C, steer_d0 = 0x8011B380;
constexpr uint32_t steer_min = 0x8011B384, steer_max = 0x8011B388, steer_left = 0x8011B38C, steer_right = 0x8011B390;
constexpr uint32_t pre_c1 = 0x8011B394, pre_c2 = 0x8011B39C, pre_c3 = 0x8011B398;
constexpr uint32_t rest_speed = 0x8011B3A0, rest_k = 0x8011B3A4, rest_base = 0x8011B3A8, rest_slow = 0x8011B3AC;
constexpr uint32_t bounce = 0x8011B3B0, skim_speed = 0x8011B3B4, skim_k = 0x8011B3B8, skim_base = 0x8011B3BC;
constexpr uint32_t sound_speed2 = 0x8011B3C0, sound_param = 0x8011B3C4;
constexpr uint32_t centre_k = 0x8011B3C8, two_c = 0x8011B3CC, w_min2 = 0x8011B3D0, w_fallback = 0x8011B3D4;
constexpr uint32_t spin_k = 0x8011B3D8;
constexpr uint32_t ax_hi = 0x8011B3DC, ax_lo = 0x8011B3E0, ay_hi = 0x8011B3E4, ay_lo = 0x8011B3E8, az_hi = 0x8011B3EC,
                   az_lo = 0x8011B3F0;
constexpr uint32_t post_c1 = 0x8011B3F4, post_c2 = 0x8011B3F8, post_c3 = 0x8011B3FC;
constexpr uint32_t probe_half = 0x8011B400;
constexpr uint32_t cell_scale = 0x8011B440, dmg_a = 0x8011B444, dmg_b = 0x8011B448, dmg_low = 0x8011B44C,
                   dmg_rate = 0x8011B450;
constexpr uint32_t tail_c1 = 0x8011B454, tail_c2 = 0x8011B458, tail_c3 = 0x8011B45C;
constexpr uint32_t fire_spread = 0x8011B460, fire_div = 0x8011B464;
constexpr uint32_t wake_rate = 0x8011B468, wake_half = 0x8011B46C, wake_jitter = 0x8011B470, wake_back = 0x8011B474,
                   wake_lift = 0x8011B478, wake_step = 0x8011B47C;
constexpr uint32_t grade_off = 0x8011B64C, grade_4 = 0x8011B650, grade_3 = 0x8011B654, grade_2 = 0x8011B658;
} // namespace k

constexpr uint32_t mass_table = 0x801CA920;      // f32 per shape index
constexpr uint32_t body_flag_ground = 0x100;
constexpr uint32_t body_flag_keep_spin = 0x200;
constexpr uint32_t category_keeps_ref = 0x2B;

void rumble_both(uint8_t* rdram, CpuContext* ctx, uint32_t c, float v) {
    if (c == ld_u32(rdram, ObjPool::player)) call(rdram, ctx, ovl1_func_8012401C, {0u, v});
    const uint32_t driver = ld_u8(rdram, c + GameObj::player_number);
    if (driver != 0) call(rdram, ctx, ovl1_func_8012401C, {driver - 1, v});
}

// Next value of the shared random profile table: the index moves on first and
// the entry it then names is read, as every user of the table does.
float next_profile(uint8_t* rdram) {
    const uint32_t i = (ld_u32(rdram, RandomProfile::index) + 1) & 0xFF;
    st_u32(rdram, RandomProfile::index, i);
    return ld_f32(rdram, RandomProfile::table + 4 * i);
}

} // namespace

// Per-frame tail of every craft update.
VESK_FUNC(ovl1_func_801859BC) {
    const uint32_t c = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const uint32_t ref = ld_u32(rdram, c + GameObj::family_self);
    const uint32_t ctl = ld_u32(rdram, c + GameObj::controller);
    const uint32_t info = ld_u32(rdram, c + GameObj::class_info);
    if (ref == 0 && ctl == 0) st_u32(rdram, c + GameObj::family_self, c);
    else if (ref != 0 && ctl != 0 && ld_u8(rdram, info + ObjClassInfo::category) != category_keeps_ref)
        st_u32(rdram, c + GameObj::family_self, 0);
    speed_terms(rdram, ctx, c, k::tail_c1, k::tail_c2, k::tail_c3);
    const uint32_t body = body_of(rdram, c);
    if (body != 0)
        for (uint32_t i = 0; i < BodyProps::size; i += 4)
            st_u32(rdram, body + CraftBody::props + i, ld_u32(rdram, c + GameObj::motion + i));
    const uint32_t node = node_of(rdram, c);
    const uint32_t entry = ld_u32(rdram, c + GameObj::entry);
    if (entry != 0) {
        call(rdram, ctx, func_8003190C, {c + GameObj::position, entry + WorldEntry::centre, node + SceneNode::local});
    } else {
        StackFrame frame(ctx, 0x48);
        const uint32_t xf = frame.at(0x10);
        call(rdram, ctx, ovl1_func_8012948C, {xf, node, 0u});
        call(rdram, ctx, func_8003190C, {c + GameObj::position, node + SceneNode::centre, xf});
    }
    call(rdram, ctx, ovl1_func_801857EC, {c, dt});
    if (ld_u32(rdram, c + Craft::remove_request) != 0) {
        const uint32_t team = ld_u32(rdram, c + GameObj::team_rec);
        call(rdram, ctx, ovl1_func_801B4904, {team, static_cast<uint32_t>(ld_u8(rdram, info + CraftClass::scrap_value))});
        call(rdram, ctx, ovl1_func_801B47F4, {team, static_cast<uint32_t>(ld_u8(rdram, info + CraftClass::pilot_value))});
        vcall(rdram, ctx, c, GameObj::slot_remove);
        return;
    }
    if (body != 0 && ld_u32(rdram, body + CraftBody::destroy_request) != 0) {
        st_u32(rdram, body + CraftBody::destroy_request, 0);
        vcall(rdram, ctx, c, Craft::slot_destroyed);
        return;
    }
    if (body != 0 && ld_u32(rdram, body + CraftBody::event_request) != 0) {
        st_u32(rdram, body + CraftBody::event_request, 0);
        vcall(rdram, ctx, c, Craft::slot_body_event);
    }
    if (ld_s32(rdram, c + GameObj::team) == ld_s32(rdram, ObjPool::player_team))
        vcall(rdram, ctx, c, Craft::slot_command_list, {c + GameObj::commands});
    if (ld_s32(rdram, c + GameObj::command_selected) < 0) st_s32(rdram, c + GameObj::command_selected, 0);
    if (ld_u32(rdram, c + GameObj::weapons) != 0) vcall(rdram, ctx, c, Craft::slot_weapons_step, {fbits(dt)});
    if (!(ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed)) return;
    // Burning out; a node without a body has no timer and is destroyed at once.
    if (body != 0 && ld_f32(rdram, body + CraftBody::burn_timer) > 0.0f) {
        st_f32(rdram, body + CraftBody::burn_timer, ld_f32(rdram, body + CraftBody::burn_timer) - dt);
        const float radius = entry != 0 ? ld_f32(rdram, entry + WorldEntry::radius) : 0.0f;
        const float r = f(rdram, k::fire_spread) * radius;
        const float kd = f(rdram, k::fire_div);
        float p[3];
        for (int i = 0; i < 3; ++i) {
            const int32_t r1 = call_s32(rdram, ctx, func_800572CC);
            const int32_t r2 = call_s32(rdram, ctx, func_800572CC);
            const float base = ld_f32(rdram, c + GameObj::position + 4 * i);
            p[i] = (base + static_cast<float>(r1) * r / kd) - static_cast<float>(r2) * r / kd;
        }
        call(rdram, ctx, ovl1_func_801654B0, {2u, 0u, fbits(p[0]), fbits(p[1]), fbits(p[2])});
    } else {
        vcall(rdram, ctx, c, Craft::slot_destroyed);
    }
}

// Steer towards the horizontal direction (dx, dz).
VESK_FUNC(ovl1_func_80184564) {
    const uint32_t c = reg_u32(ctx, a0);
    float dx = reg_f32_bits(ctx, a1), dz = reg_f32_bits(ctx, a2);
    const uint32_t node = node_of(rdram, c);
    float hx = ld_f32(rdram, node + SceneNode::local + 0x18), hz = ld_f32(rdram, node + SceneNode::local + 0x20);
    const float h2 = hx * hx + hz * hz;
    const float sh = h2 == 0.0f ? f(rdram, k::steer_h0) : f(rdram, k::steer_h) / gmath::sqrt_of(rdram, ctx, h2);
    hx = hx * sh;
    hz = hz * sh;
    const float d2 = dx * dx + dz * dz;
    const float sd = d2 == 0.0f ? f(rdram, k::steer_d0) : f(rdram, k::steer_d) / gmath::sqrt_of(rdram, ctx, d2);
    dx = dx * sd;
    dz = dz * sd;
    const float dotp = dx * hx + dz * hz;
    const float cross = dz * hx - dx * hz;
    float steer;
    if (dotp > 0.0f) {
        steer = 2.0f * cross;
        if (steer < f(rdram, k::steer_min)) steer = f(rdram, k::steer_min);
        else if (steer > f(rdram, k::steer_max)) steer = f(rdram, k::steer_max);
    } else {
        steer = cross < 0.0f ? f(rdram, k::steer_left) : f(rdram, k::steer_right);
    }
    const uint32_t body = body_of(rdram, c);
    if (body != 0) st_f32(rdram, body + CraftBody::steering, steer);
}

// Collision response: the contact found or reported for this step, resolved.
VESK_FUNC(ovl1_func_80184714) {
    const uint32_t c = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const uint32_t body = body_of(rdram, c);
    if (body == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t contact = body + CraftBody::contact;
    if (ld_u32(rdram, contact + ContactRecord::filled) == 0) {
        const uint32_t r = vcall(rdram, ctx, c, Craft::slot_probe, {contact, fbits(dt)});
        if (r != 1) {
            ret_u32(ctx, r);
            return;
        }
    }
    const uint32_t entry = ld_u32(rdram, c + GameObj::entry);
    if (entry == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t node = node_of(rdram, c);
    speed_terms(rdram, ctx, c, k::pre_c1, k::pre_c2, k::pre_c3, true);
    const float speed = ld_f32(rdram, c + GameObj::speed);
    const float term = ld_f32(rdram, c + GameObj::speed_derived);
    Vec3 v = v3(rdram, c + GameObj::velocity);
    const Vec3 n = v3(rdram, contact + ContactRecord::normal);
    const Vec3 lever = sub(v3(rdram, contact + ContactRecord::vector), v3(rdram, entry + WorldEntry::centre));
    float e;
    if (speed > f(rdram, k::rest_speed)) {
        const float kk = term * dot(v, n);
        e = f(rdram, k::rest_base) - f(rdram, k::rest_k) * (kk * kk);
    } else {
        e = f(rdram, k::rest_slow);
    }
    const uint32_t other = ld_u32(rdram, contact + ContactRecord::other);
    bool two_body = false;
    if (other != 0 && call_u32(rdram, ctx, ovl1_func_801296D4, {other}) != 0 && ld_s32(rdram, other + SceneNode::kind) != 13)
        two_body = true;
    if (!two_body) {
        v = add(v, scale(n, f(rdram, k::bounce) * dot(n, v)));
        if (speed > f(rdram, k::skim_speed))
            e = e * (f(rdram, k::skim_base) - f(rdram, k::skim_k) * (v.y * v.y) * (term * term));
        v = scale(v, e);
        if (dot(v, v) > f(rdram, k::sound_speed2) && other == 0) {
            call(rdram, ctx, func_80036DC0,
                 {node + SceneNode::local, 0x75u, 0u, 80u, 0u, ld_u32(rdram, k::sound_param), 200u});
            call(rdram, ctx, ovl1_func_80131BC4,
                 {node, 0u, contact + ContactRecord::relative, contact + ContactRecord::normal, contact + ContactRecord::vector});
        }
    } else {
        const Vec3 u = v3(rdram, contact + ContactRecord::props + BodyProps::velocity);
        const float m1 = ld_f32(rdram, mass_table + 4 * ld_u8(rdram, node + SceneNode::graphics_id));
        const float m2 = ld_f32(rdram, mass_table + 4 * ld_u8(rdram, other + SceneNode::graphics_id));
        const Vec3 vc = scale(add(scale(v, m1), scale(u, m2)), f(rdram, k::centre_k) / (m1 + m2));
        const Vec3 vr = sub(v, vc);
        const float d = -dot(vr, n);
        const float cc = f(rdram, k::two_c);
        const Vec3 dn = scale(n, d);
        Vec3 w = add(scale(add(scale(vr, cc), dn), cc), dn);
        if (dot(w, w) < f(rdram, k::w_min2)) w = scale(n, f(rdram, k::w_fallback));
        v = add(vc, w);
    }
    {
        StackFrame frame(ctx, 0x20);
        const uint32_t l_at = frame.at(0x10);
        call(rdram, ctx, func_800316D4, {l_at, contact + ContactRecord::relative, node + SceneNode::local});
        const Vec3 l = v3(rdram, l_at);
        Vec3 a = scale(gmath::cross(l, lever), f(rdram, k::spin_k) / dot(lever, lever));
        rumble_both(rdram, ctx, c, -0.1f);
        if (!(ld_u32(rdram, body + CraftBody::flags) & body_flag_keep_spin)) {
            const auto limit = [&](float comp, uint32_t hi, uint32_t lo) {
                if (comp > f(rdram, hi)) a = scale(a, f(rdram, hi) / comp);
                else if (comp < f(rdram, lo)) a = scale(a, f(rdram, lo) / comp);
            };
            limit(a.x, k::ax_hi, k::ax_lo);
            limit(a.y, k::ay_hi, k::ay_lo);
            limit(a.z, k::az_hi, k::az_lo);
            put(rdram, c + Craft::spin, add(v3(rdram, c + Craft::spin), a));
        }
    }
    put(rdram, c + GameObj::velocity, v);
    speed_terms(rdram, ctx, c, k::post_c1, k::post_c2, k::post_c3);
    put(rdram, node + SceneNode::position, add(v3(rdram, node + SceneNode::position), scale(v, dt)));
    call(rdram, ctx, ovl1_func_801226D4, {node + SceneNode::local, node + SceneNode::local, c + Craft::spin, dt});
    call(rdram, ctx, ovl1_func_80121A74, {contact});
    ret_u32(ctx, 1);
}

// Terrain probe from six points of the shape box; the earliest hit stays.
VESK_FUNC(ovl1_func_80185020) {
    const uint32_t c = reg_u32(ctx, a0), contact = reg_u32(ctx, a1);
    const uint32_t node = node_of(rdram, c);
    const uint32_t shape = GraphicsBounds::of(ld_u8(rdram, node + SceneNode::graphics_id));
    const Vec3 lo = v3(rdram, shape + GraphicsBounds::corner_1), hi = v3(rdram, shape + GraphicsBounds::corner_2);
    const float half = f(rdram, k::probe_half);
    const Vec3 m = {half * (lo.x + hi.x), half * (lo.y + hi.y), half * (lo.z + hi.z)};
    const Vec3 points[6] = {{m.x, m.y, hi.z}, {lo.x, m.y, m.z}, {hi.x, m.y, m.z},
                            {m.x, m.y, lo.z}, {m.x, lo.y, m.z}, {m.x, hi.y, m.z}};
    StackFrame frame(ctx, 0x40);
    const uint32_t t_at = frame.at(0x10), local = frame.at(0x14), p_at = frame.at(0x20), vp_at = frame.at(0x2C);
    st_u32(rdram, t_at, reg_u32(ctx, a2));
    for (const Vec3& q : points) {
        put(rdram, local, q);
        call(rdram, ctx, func_8003190C, {p_at, local, node + SceneNode::local});
        call(rdram, ctx, ovl1_func_80122574, {vp_at, local, node});
        if (call_u32(rdram, ctx, ovl1_func_8012D140, {p_at, vp_at, t_at, contact + ContactRecord::normal}) == 0) continue;
        st_u32(rdram, contact + ContactRecord::filled, 1);
        st_u32(rdram, contact + ContactRecord::other, 0);
        call(rdram, ctx, ovl1_func_80122170, {contact + ContactRecord::props});
        st_u32(rdram, contact + ContactRecord::time, ld_u32(rdram, t_at));
        const Vec3 vp = v3(rdram, vp_at);
        put(rdram, contact + ContactRecord::relative, {gmath::neg(vp.x), gmath::neg(vp.y), gmath::neg(vp.z)});
        put(rdram, contact + ContactRecord::vector, q);
    }
    ret_u32(ctx, ld_s32(rdram, contact + ContactRecord::filled) > 0 ? 1 : 0);
}

// A contact another object reported: kept for the next response.
VESK_FUNC(ovl1_func_80186FBC) {
    const uint32_t c = reg_u32(ctx, a0), other = reg_u32(ctx, a1), rec = reg_u32(ctx, a2);
    const uint32_t node = node_of(rdram, c);
    if ((ld_u32(rdram, node + SceneNode::flags) & 0x20) || ld_s32(rdram, other + SceneNode::kind) == 3) return;
    const uint32_t body = body_of(rdram, c);
    if (body != 0)
        for (uint32_t i = 0; i < ContactRecord::size; i += 4)
            st_u32(rdram, body + CraftBody::contact + i, ld_u32(rdram, rec + i));
    StackFrame frame(ctx, 0x70);
    const uint32_t props = frame.at(0x10), rel = frame.at(0x60);
    call(rdram, ctx, ovl1_func_80126C94, {props, other});
    put(rdram, rel, sub(v3(rdram, props + BodyProps::velocity), v3(rdram, c + GameObj::velocity)));
    call(rdram, ctx, ovl1_func_80131BC4, {node, other, rel, rec + ContactRecord::normal, rec + ContactRecord::vector});
    rumble_both(rdram, ctx, c, -0.05f);
}

// Damage from standing over cells of the damaging surface type.
VESK_FUNC(ovl1_func_801857EC) {
    const uint32_t c = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const float scale_c = f(rdram, k::cell_scale);
    const float px = ld_f32(rdram, c + GameObj::x), pz = ld_f32(rdram, c + GameObj::z);
    const int32_t cx = trunc_to_s32(px * scale_c), cz = trunc_to_s32(pz * scale_c);
    const uint32_t bad = ld_u32(rdram, terrain::water_type);
    int32_t count = 0;
    const int32_t cells[4][2] = {{cx, cz}, {cx + 1, cz}, {cx, cz + 1}, {cx + 1, cz + 1}};
    for (const auto& q : cells)
        if (call_u32(rdram, ctx, ovl1_func_80130D80, {static_cast<uint32_t>(q[0]), static_cast<uint32_t>(q[1])}) == bad)
            ++count;
    if (count == 0) return;
    const uint32_t node = node_of(rdram, c);
    const float ground = call_f32(rdram, ctx, ovl1_func_8012E09C,
                                  {ld_f32(rdram, node + SceneNode::position), ld_f32(rdram, node + SceneNode::position + 8)});
    const float h = ld_f32(rdram, node + SceneNode::position + 4) - ground;
    const float factor = h > 0.0f ? f(rdram, k::dmg_b) / (f(rdram, k::dmg_a) + h * h) : f(rdram, k::dmg_low);
    const int32_t amount = trunc_to_s32(static_cast<float>(count) * f(rdram, k::dmg_rate) * factor * dt);
    if (amount <= 0) return;
    StackFrame frame(ctx, 0x40);
    const uint32_t ev = frame.at(0x10), dir = frame.at(0x30);
    for (uint32_t i = 0; i < 28; i += 4) st_u32(rdram, ev + i, 0);
    st_u16(rdram, ev + ContactEvent::mask, 4);
    st_s32(rdram, ev + ContactEvent::amounts + 8, amount);
    call(rdram, ctx, ovl1_func_8012E1BC, {dir, px, pz});
    vcall(rdram, ctx, c, Craft::slot_apply_damage, {ev, dir});
}

// Ground-effect grade from the height above the ground.
VESK_FUNC(ovl1_func_80186E30) {
    const uint32_t c = reg_u32(ctx, a0);
    const float h = reg_f32_bits(ctx, a1);
    const uint32_t body = body_of(rdram, c);
    if (h < f(rdram, k::grade_off)) {
        const uint8_t g = h < f(rdram, k::grade_4) ? 4 : h < f(rdram, k::grade_3) ? 3 : h < f(rdram, k::grade_2) ? 2 : 1;
        st_u8(rdram, c + Craft::grade, g);
        if (body != 0) st_u32(rdram, body + CraftBody::flags, ld_u32(rdram, body + CraftBody::flags) | body_flag_ground);
    } else if (body != 0 && (ld_u32(rdram, body + CraftBody::flags) & body_flag_ground)) {
        st_u32(rdram, body + CraftBody::flags, ld_u32(rdram, body + CraftBody::flags) & ~body_flag_ground);
        st_s16(rdram, c + Craft::wake_timer, 0);
    }
}

// Wake particles behind a craft in ground effect; the timer keeps the remainder.
VESK_FUNC(ovl1_func_80185D24) {
    const uint32_t c = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    const uint32_t body = body_of(rdram, c);
    if (body == 0 || !(ld_u32(rdram, body + CraftBody::flags) & body_flag_ground)) return;
    const uint32_t node = node_of(rdram, c);
    const uint32_t shape = GraphicsBounds::of(ld_u8(rdram, node + SceneNode::graphics_id));
    float a = static_cast<float>(ld_s16(rdram, c + Craft::wake_timer)) + dt * f(rdram, k::wake_rate);
    StackFrame frame(ctx, 0x70);
    const uint32_t pose = frame.at(0x10), point = frame.at(0x40), local = frame.at(0x50), vel = frame.at(0x60);
    while (a > 0.0f) {
        const float s = -a * f(rdram, k::wake_back);
        call(rdram, ctx, ovl1_func_801226D4, {pose, node + SceneNode::local, c + Craft::spin, s});
        const Vec3 v = v3(rdram, c + GameObj::velocity);
        put(rdram, pose + 0x24, add(v3(rdram, pose + 0x24), scale(v, s)));
        const Vec3 lo = v3(rdram, shape + GraphicsBounds::corner_1), hi = v3(rdram, shape + GraphicsBounds::corner_2);
        const float half = f(rdram, k::wake_half);
        put(rdram, local, {half * (lo.x + hi.x), half * (lo.y + hi.y), lo.z});
        call(rdram, ctx, func_8003190C, {point, local, pose});
        const float j = f(rdram, k::wake_jitter);
        const float p1 = next_profile(rdram), p2 = next_profile(rdram), p3 = next_profile(rdram);
        put(rdram, vel, {half * v.x + j * p1, (half * v.y + j * p2) + f(rdram, k::wake_lift), half * v.z + j * p3});
        call(rdram, ctx, ovl1_func_80167274, {ParticleBuffer::at, 8u, static_cast<uint32_t>(ld_u8(rdram, c + Craft::grade)), point, vel});
        a = a - f(rdram, k::wake_step);
    }
    st_s16(rdram, c + Craft::wake_timer, static_cast<int16_t>(trunc_to_s32(a)));
}
