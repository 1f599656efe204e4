// The production vehicle's frame: the deploy cycle with its settling
// physics, the planted step with repair and building, the weapons that only
// work while deployed, the build sparks with their loop sound; the site it
// keeps or looks for, and the shove it gives nearby non-allied objects.
#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/effects.h"
#include "records/family_a.h"
#include "records/ingame.h"
#include "records/mission_interface.h"
#include "records/simple_objects.h"
#include "records/weapons.h"

using namespace craft;

namespace {

namespace k {
constexpr uint32_t push_window = 0x8011BC2C;
constexpr uint32_t deploy_sound_f = 0x8011BC30, undeploy_sound_f = 0x8011BC5C;
constexpr uint32_t deploying[10] = {0x8011BC34, 0x8011BC38, 0x8011BC3C, 0x8011BC40, 0x8011BC44,
                                    0x8011BC48, 0x8011BC4C, 0x8011BC50, 0x8011BC54, 0x8011BC58};
constexpr uint32_t undeploying[10] = {0x8011BC60, 0x8011BC64, 0x8011BC68, 0x8011BC6C, 0x8011BC70,
                                      0x8011BC74, 0x8011BC78, 0x8011BC7C, 0x8011BC80, 0};
constexpr uint32_t loop_f = 0x8011BC84, budget_rate = 0x8011BC88, spin_scale = 0x8011BC8C;
constexpr uint32_t out_a = 0x8011BC90, out_b = 0x8011BC94, up = 0x8011BC98, up_1 = 0x8011BCB4;
constexpr uint32_t rise_limit = 0x8011BC10, forward_kick = 0x8011BC14, rand_div = 0x8011BC18, kick_offset = 0x8011BC1C;
constexpr uint32_t term_min = 0x8011BC20, term_num = 0x8011BC24, term_zero = 0x8011BC28;
constexpr uint32_t site_range2 = 0x8011BD00;
constexpr uint32_t spin_p = 0x800B83B0, spin_q = 0x800B83D0;
} // namespace k

constexpr uint32_t sound_range = 0x96;
constexpr uint32_t loop_sound = 0x1F;
constexpr uint32_t burst_cost = 0x33;

enum : int32_t { mobile = 0, deploying = 1, deployed = 2, undeploying = 3 };

float game_time(uint8_t* rdram) { return ld_f32(rdram, LevelTimer::game_time); }
uint32_t sound_obj(uint8_t* rdram, uint32_t c) { return ld_u32(rdram, node_of(rdram, c) + SceneNode::object); }

void replace_sound(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t slot_at) {
    const int32_t slot = ld_s32(rdram, slot_at);
    if (slot != -1) call(rdram, ctx, ovl1_func_801AF5D8, {sound_obj(rdram, c), static_cast<uint32_t>(slot), 0.5f, sound_range});
}

void mark_footprint(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t value) {
    const float x = f(rdram, c + GameObj::x), z = f(rdram, c + GameObj::z), r = f(rdram, c + GameObj::radius);
    call(rdram, ctx, ovl1_func_801380DC, {x - r, z - r, x + r, z + r, value});
}

// The deploy or undeploy animation bytes and timer.
void start_phase(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t id_at, uint32_t sound_f, uint32_t time_at,
                 uint8_t mode, uint8_t index) {
    const uint32_t id = ld_u16(rdram, ld_u32(rdram, c + GameObj::class_info) + id_at);
    call(rdram, ctx, ovl1_func_801AF48C, {sound_obj(rdram, c), id, 0u, 0x50u, 0u, ld_u32(rdram, sound_f), sound_range});
    const uint32_t node = node_of(rdram, c);
    const float t = f(rdram, time_at);
    st_u16(rdram, node + SceneNode::anim_phase, 0);
    st_u8(rdram, node + SceneNode::anim_code, static_cast<uint8_t>((trunc_to_s32(2.0f * t) << 4) | mode));
    st_u8(rdram, node + SceneNode::anim_state, index);
    st_f32(rdram, c + ProductionCraft::deploy_timer, t);
}

// Settling towards the ground (deploying) or the hover height (undeploying).
void settle(uint8_t* rdram, CpuContext* ctx, uint32_t c, float dt, const uint32_t* K, bool down) {
    const uint32_t node = node_of(rdram, c);
    const uint32_t local = node + SceneNode::local;
    StackFrame frame(ctx, 0x40);
    const uint32_t h_at = frame.at(0x18), n_at = frame.at(0x20);
    Vec3 a = v3(rdram, SimpleObj::gravity);
    const Vec3 P = v3(rdram, node + SceneNode::position);
    const float H = call_f32(rdram, ctx, ovl1_func_8012E2DC, {P.x, P.z, h_at, n_at});
    const Vec3 N = v3(rdram, n_at);
    const float e = down ? P.y - H : (P.y - H) - f(rdram, c + DrivenCraft::hover);
    Vec3 v = v3(rdram, c + GameObj::velocity);
    Vec3 w = v3(rdram, c + Craft::spin);
    const float L = (f(rdram, K[2]) - f(rdram, K[0]) * N.y * e) + f(rdram, K[1]) * dot(v, N);
    if (L > 0.0f) a = add(a, scale(N, L));
    const Vec3 pv = add(v, scale(a, dt));
    const Vec3 pw = {pv.x, f(rdram, K[3]) * pv.y, pv.z};
    const float inv = dt == 0.0f ? f(rdram, K[5]) : f(rdram, K[4]) / dt;
    const float pw2 = dot(pw, pw);
    const float skid = f(rdram, c + DrivenCraft::skid_brake);
    const float s = pw2 == 0.0f ? skid * f(rdram, K[7]) : skid * f(rdram, K[6]) / gmath::sqrt_of(rdram, ctx, pw2);
    const float b = inv < s ? inv : s;
    a = sub(a, scale(pw, b));
    const float damp = f(rdram, c + DrivenCraft::damping), stiff = f(rdram, c + DrivenCraft::stiffness);
    Vec3 al = scale(w, -damp);
    const Vec3 X = v3(rdram, local + 0x00), Z = v3(rdram, local + 0x18);
    al.x = al.x - stiff * dot(Z, N);
    al.z = al.z + stiff * dot(X, N);
    const float h = f(rdram, K[8]) * dt;
    v = add(v, scale(a, h));
    put(rdram, node + SceneNode::position, add(v3(rdram, node + SceneNode::position), scale(v, dt)));
    v = add(v, scale(a, h));
    put(rdram, c + GameObj::velocity, v);
    st_f32(rdram, c + GameObj::speed, gmath::sqrt_of(rdram, ctx, dot(v, v)));
    put(rdram, c + GameObj::motion + BodyProps::vec_30, a);
    put(rdram, c + GameObj::motion + BodyProps::vec_3c, al);
    w = add(w, scale(al, h));
    put(rdram, c + Craft::spin, w);
    call(rdram, ctx, ovl1_func_801226D4, {local, local, c + Craft::spin, dt});
    w = add(w, scale(al, h));
    put(rdram, c + Craft::spin, w);
    st_f32(rdram, c + DrivenCraft::engine, K[9] != 0 ? f(rdram, K[9]) : 0.0f);
    call(rdram, ctx, ovl1_func_80189374, {c, dt});
    replace_sound(rdram, ctx, c, c + DrivenCraft::hum_slot);
    call(rdram, ctx, ovl1_func_801859BC, {c, dt});
}

// Planted: upright on the terrain normal where it stands, at rest.
void plant(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    const uint32_t node = node_of(rdram, c);
    const uint32_t pos = node + SceneNode::position;
    StackFrame frame(ctx, 0x48);
    const uint32_t h_at = frame.at(0x18), n_at = frame.at(0x1C), row = frame.at(0x28);
    const float H = call_f32(rdram, ctx, ovl1_func_8012E2DC, {ld_f32(rdram, pos), ld_f32(rdram, pos + 8), h_at, n_at});
    const float x = ld_f32(rdram, pos), z = ld_f32(rdram, pos + 8);
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, row + i, ld_u32(rdram, node + SceneNode::local + 0x18 + i));
    call(rdram, ctx, func_800319A0, {node + SceneNode::local, n_at, row});
    put(rdram, pos, {x, H, z});
    st_f32(rdram, c + GameObj::speed, 0.0f);
    put(rdram, c + GameObj::velocity, {0.0f, 0.0f, 0.0f});
    put(rdram, c + Craft::spin, {0.0f, 0.0f, 0.0f});
}

Vec3 spark_velocity(uint8_t* rdram, uint8_t dir, float p, float q) {
    switch (dir) {
    case 1: return {p, f(rdram, k::up_1), q};
    case 2: return {f(rdram, k::out_a), q, p};
    case 3: return {f(rdram, k::out_b), q, p};
    case 4: return {p, q, f(rdram, k::out_b)};
    case 5: return {p, q, f(rdram, k::out_a)};
    default: return {p, f(rdram, k::up), q};
    }
}

void build_effect(uint8_t* rdram, CpuContext* ctx, uint32_t c, float dt) {
    const uint32_t state_at = c + ProductionCraft::effect_state;
    const bool building = ld_u32(rdram, c + ProductionCraft::building) != 0;
    uint32_t st = ld_u32(rdram, state_at);
    if (st == 0) {
        if (!(ld_s32(rdram, c + Craft::mode) == deployed && building)) return;
        st = 1;
        st_u32(rdram, state_at, st);
    }
    if (st == 1) {
        st_s16(rdram, c + ProductionCraft::particle_budget, 0);
        // the start only names the owner word; the slot is kept here
        st_s32(rdram, c + ProductionCraft::loop_slot,
               call_s32(rdram, ctx, ovl1_func_801AF48C,
                        {sound_obj(rdram, c), loop_sound, 0u, 0x50u, c + ProductionCraft::loop_slot,
                         ld_u32(rdram, k::loop_f), 0xC8u}));
        st = 2;
        st_u32(rdram, state_at, st);
    }
    if (st == 2) {
        const uint32_t n = ld_u8(rdram, c + ProductionCraft::point_count);
        const uint32_t node = node_of(rdram, c);
        StackFrame frame(ctx, 0x20 + 0x30 * ProductionCraft::point_room + 0x10);
        const uint32_t mats = frame.at(0x20), vel = frame.at(0x20 + 0x30 * ProductionCraft::point_room);
        const uint32_t used = n < ProductionCraft::point_room ? n : ProductionCraft::point_room;
        for (uint32_t i = 0; i < used; ++i) {
            const uint32_t m = mats + 0x30 * i;
            call(rdram, ctx, ovl1_func_8012948C, {m, node, 0u});
            call(rdram, ctx, ovl1_func_8018CE68, {m, ld_u32(rdram, c + ProductionCraft::points + 4 * i)});
        }
        replace_sound(rdram, ctx, c, c + ProductionCraft::loop_slot);
        const int32_t add_n = trunc_to_s32(dt * f(rdram, k::budget_rate));
        int16_t budget = static_cast<int16_t>(ld_s16(rdram, c + ProductionCraft::particle_budget) + add_n);
        while (budget > 0) {
            const float p = f(rdram, k::spin_p) * f(rdram, k::spin_scale);
            const float q = f(rdram, k::spin_q) * f(rdram, k::spin_scale);
            for (uint32_t i = 0; i < used; ++i) {
                const uint32_t e = ld_u32(rdram, c + ProductionCraft::points + 4 * i);
                put(rdram, vel, spark_velocity(rdram, ld_u8(rdram, e + MountPoint::run_index), p, q));
                call(rdram, ctx, ovl1_func_80167274, {ParticleBuffer::at, 0xEu, 0x14u, mats + 0x30 * i + 0x24, vel});
            }
            budget = static_cast<int16_t>(budget - burst_cost);
        }
        st_s16(rdram, c + ProductionCraft::particle_budget, budget);
        if (ld_u32(rdram, c + ProductionCraft::building) == 0) st_u32(rdram, state_at, 3);
        return;
    }
    if (st == 3) {
        const int32_t slot = ld_s32(rdram, c + ProductionCraft::loop_slot);
        if (slot != -1) {
            call(rdram, ctx, func_80036A90, {static_cast<uint32_t>(slot)});
            st_s32(rdram, c + ProductionCraft::loop_slot, -1);
        }
        st_u32(rdram, state_at, 0);
    }
}

void tail(uint8_t* rdram, CpuContext* ctx, uint32_t c, float dt) {
    const uint32_t w = ld_u32(rdram, c + GameObj::weapons);
    if (w != 0)
        st_u32(rdram, w + WeaponSlotSet::snapshot,
               ld_s32(rdram, c + Craft::mode) == deployed ? ld_u32(rdram, w + WeaponSlotSet::fitted) : 0u);
    build_effect(rdram, ctx, c, dt);
}

} // namespace

// Per-frame update (craft, dt).
VESK_FUNC(ovl1_func_8018A9E0) {
    const uint32_t c = reg_u32(ctx, a0);
    const float dt = reg_f32_bits(ctx, a1);
    call(rdram, ctx, ovl1_func_8018CA18, {c});
    if (ld_s32(rdram, c + Craft::mode) == deployed &&
        game_time(rdram) - f(rdram, c + GameObj::hit_times + 8) < f(rdram, k::push_window))
        call(rdram, ctx, ovl1_func_8018A6A0, {c});
    const uint32_t body = body_of(rdram, c);
    const uint32_t req = body + CraftBody::hold;
    switch (ld_s32(rdram, c + Craft::mode)) {
    case mobile:
        if (ld_u32(rdram, req) != 0) {
            st_s32(rdram, c + Craft::mode, deploying);
            st_u32(rdram, req, 0);
            start_phase(rdram, ctx, c, ProductionCraft::class_deploy_sound, k::deploy_sound_f, c + ProductionCraft::deploy_time, 8, 3);
            for (uint32_t off : {DriveInputs::throttle, DriveInputs::turn, DriveInputs::strafe, DriveInputs::pitch})
                st_u32(rdram, body + off, 0);
            const uint32_t site = ld_u32(rdram, c + ProductionCraft::site);
            if (site != 0) {
                call(rdram, ctx, ovl1_func_80176C80, {site});
                st_u32(rdram, c + ProductionCraft::site_handle, handle_of(rdram, site));
            }
        }
        call(rdram, ctx, ovl1_func_80187BE0, {c, dt});
        break;
    case deploying: {
        const float t = f(rdram, c + ProductionCraft::deploy_timer) - dt;
        st_f32(rdram, c + ProductionCraft::deploy_timer, t);
        if (!(t > 0.0f)) {
            st_s32(rdram, c + Craft::mode, deployed);
            const uint32_t node = node_of(rdram, c);
            if (ld_u8(rdram, node + SceneNode::graphics_id) == 0x95) {
                st_u8(rdram, node + SceneNode::anim_code, 2);
                st_u8(rdram, node + SceneNode::anim_state, 5);
            }
            if (ld_u32(rdram, c + ProductionCraft::site_handle) != 0) {
                // a held handle without its object (site upkeep off) has no effect to switch
                if (const uint32_t site = ld_u32(rdram, c + ProductionCraft::site); site != 0)
                    call(rdram, ctx, ovl1_func_80176C8C, {site});
                mark_footprint(rdram, ctx, c, 1);
            } else if (ld_u32(rdram, c + ProductionCraft::deploy_required) != 0) {
                st_u32(rdram, req, 1);
            }
        }
        settle(rdram, ctx, c, dt, k::deploying, true);
        break;
    }
    case deployed: {
        if (ld_u32(rdram, req) != 0) {
            st_s32(rdram, c + Craft::mode, undeploying);
            st_u32(rdram, req, 0);
            start_phase(rdram, ctx, c, ProductionCraft::class_undeploy_sound, k::undeploy_sound_f, c + ProductionCraft::undeploy_time, 6, 4);
            if (ld_u32(rdram, c + ProductionCraft::site_handle) != 0) {
                const uint32_t site = ld_u32(rdram, c + ProductionCraft::site);
                if (site != 0) call(rdram, ctx, ovl1_func_80176C94, {site});
                mark_footprint(rdram, ctx, c, 0);
            }
        }
        plant(rdram, ctx, c);
        const float now = game_time(rdram);
        if (ld_u32(rdram, c + ProductionCraft::site) != 0 && now > f(rdram, c + ProductionCraft::next_repair)) {
            vcall(rdram, ctx, c, Craft::slot_change_hp, {ld_u32(rdram, c + ProductionCraft::repair_amount)});
            st_f32(rdram, c + ProductionCraft::next_repair, now + f(rdram, c + ProductionCraft::repair_interval));
        }
        const bool held_back = ld_u32(rdram, c + ProductionCraft::deploy_required) != 0 &&
                               vcall(rdram, ctx, c, Craft::slot_deployed) != 1;
        if (!held_back && ld_u32(rdram, c + ProductionCraft::building) != 0)
            call(rdram, ctx, ovl1_func_8018D020, {c, dt});
        replace_sound(rdram, ctx, c, c + DrivenCraft::hum_slot);
        call(rdram, ctx, ovl1_func_801859BC, {c, dt});
        break;
    }
    case undeploying: {
        const float t = f(rdram, c + ProductionCraft::deploy_timer) - dt;
        st_f32(rdram, c + ProductionCraft::deploy_timer, t);
        if (!(t > 0.0f)) {
            st_s32(rdram, c + Craft::mode, mobile);
            if (ld_u32(rdram, c + ProductionCraft::site_handle) != 0) {
                if (const uint32_t site = ld_u32(rdram, c + ProductionCraft::site); site != 0)
                    call(rdram, ctx, ovl1_func_80176C78, {site});
                st_u32(rdram, c + ProductionCraft::site_handle, 0);
            }
        }
        settle(rdram, ctx, c, dt, k::undeploying, false);
        break;
    }
    default:
        break;
    }
    tail(rdram, ctx, c, dt);
}

// Site upkeep: keeps the held site, or finds the first free one in range.
VESK_FUNC(ovl1_func_8018CA18) {
    const uint32_t c = reg_u32(ctx, a0);
    if (ld_u32(rdram, c + ProductionCraft::site_flag) == 0) return ret_u32(ctx, 0);
    const uint32_t held = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, c + ProductionCraft::site_handle)});
    if (held != 0) {
        st_u32(rdram, c + ProductionCraft::site, held);
        return ret_u32(ctx, 1);
    }
    st_u32(rdram, c + ProductionCraft::site, 0);
    st_u32(rdram, c + ProductionCraft::site_handle, 0);
    const uint32_t end = ld_u32(rdram, ClaimSiteObj::list + PtrVector::end);
    for (uint32_t it = ld_u32(rdram, ClaimSiteObj::list + PtrVector::begin); it != end; it += 4) {
        const uint32_t s = ld_u32(rdram, it);
        if (ld_u32(rdram, s + ClaimSiteObj::claimed) != 0) continue;
        const float dx = f(rdram, s + GameObj::x) - f(rdram, c + GameObj::x);
        const float dz = f(rdram, s + GameObj::z) - f(rdram, c + GameObj::z);
        if (dx * dx + dz * dz < f(rdram, k::site_range2)) {
            st_u32(rdram, c + ProductionCraft::site, s);
            return ret_u32(ctx, 1);
        }
    }
    ret_u32(ctx, 0);
}

// Push-away: a random shove, in the craft's axes, for non-allied objects over its footprint.
VESK_FUNC(ovl1_func_8018A6A0) {
    const uint32_t c = reg_u32(ctx, a0);
    const float cx = f(rdram, c + GameObj::x), cz = f(rdram, c + GameObj::z), r = f(rdram, c + GameObj::radius);
    StackFrame frame(ctx, 0x60);
    const uint32_t cursor = frame.at(0x18), kick = frame.at(0x48);
    call(rdram, ctx, ovl1_func_801B1ECC, {ld_u32(rdram, ObjPool::grid), cx, cz, r, cursor});
    uint32_t handle = 0;
    while (grid_cursor_next(rdram, cursor, handle)) {
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {handle});
        if (o == 0) continue;
        if (call_u32(rdram, ctx, ovl1_func_80170240, {c, o}) == 1) continue;
        if (f(rdram, o + GameObj::vy) > f(rdram, k::rise_limit)) continue;
        const float dx = f(rdram, o + GameObj::x) - cx, dz = f(rdram, o + GameObj::z) - cz;
        if (dx * dx + dz * dz > r * r) continue;
        const float r1 = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {}));
        const float r2 = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {}));
        const float r3 = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {}));
        const float r4 = static_cast<float>(call_s32(rdram, ctx, func_800572CC, {}));
        const float A = f(rdram, k::forward_kick), B = f(rdram, k::rise_limit), D = f(rdram, k::rand_div);
        const float U = f(rdram, k::kick_offset);
        put(rdram, kick, {(r1 * A / D - r2 * A / D) - U, U, r3 * B / D - r4 * B / D});
        call(rdram, ctx, func_80031658, {o + GameObj::velocity, kick, node_of(rdram, c) + SceneNode::local});
        speed_terms(rdram, ctx, o, k::term_min, k::term_num, k::term_zero);
    }
}
