// Target-finding HUD elements: the object nearest to the camera's forward
// axis in a circle ahead (view target), the unit nearest to it within the
// player's sensor range and a cone (aim target), and the aim target's test.
#include <cstdint>

#include "translated_functions.h"

#include "records/hud.h"
#include "records/mission_interface.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t view_vtable = 0x80117FC0, aim_vtable = 0x801182D0, aim_at = 0x801C0CE0;
constexpr uint32_t cone_ready = aim_at + 0x08, cone_cos2 = 0x802D5710;
constexpr uint32_t cam_forward = AimPointer::transform + 24, cam_x = AimPointer::transform + 36, cam_z = AimPointer::transform + 44;
constexpr uint32_t v_dist_a = 0x80118010, v_dist_b = 0x80118014, v_depth = 0x80118018, v_radius = 0x8011801C;
constexpr uint32_t v_cone = 0x80118020, v_base = 0x80118024;
constexpr uint32_t a_angle = 0x801182C0, a_fraction = 0x801182C4, a_ray = 0x801182C8, a_radius = 0x801182CC;
constexpr uint32_t ignored = 0x201;  // scene-node flags of objects no search may pick
constexpr uint32_t query_radius = 0x42480000; // 50.0

float pow32(float x) {
    for (int i = 0; i < 5; ++i) x = x * x;
    return x;
}

float radius_of(uint8_t* rdram, uint32_t o) {
    const uint32_t e = ld_u32(rdram, o + GameObj::entry);
    return e != 0 ? ld_f32(rdram, e + WorldEntry::radius) : ld_f32(rdram, ld_u32(rdram, o + GameObj::node) + 0x70);
}

bool ignored_node(uint8_t* rdram, uint32_t o) {
    return (ld_u32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::flags) & ignored) != 0;
}

// The next object of the walk that is neither stale nor the player.
bool next_candidate(uint8_t* rdram, CpuContext* ctx, uint32_t cursor, uint32_t player, uint32_t& o) {
    uint32_t handle = 0;
    while (grid_cursor_next(rdram, cursor, handle)) {
        o = call_u32(rdram, ctx, ovl1_func_80170358, {handle});
        if (o != 0 && o != player) return true;
    }
    return false;
}

void construct(uint8_t* rdram, CpuContext* ctx, uint32_t e, uint32_t vt, std::initializer_list<uint32_t> modes, int32_t key) {
    call(rdram, ctx, ovl1_func_80163080, {e});
    st_u32(rdram, e + HudElement::vtable, vt);
    for (uint32_t m : modes) call(rdram, ctx, ovl1_func_8016446C, {e, m, static_cast<uint32_t>(key)});
}

// The player's sensor range, false with no player or no sensor record.
bool sensor_range(uint8_t* rdram, uint32_t& player, float& range) {
    player = ld_u32(rdram, ObjPool::player);
    if (player == 0) return false;
    const uint32_t s = ld_u32(rdram, player + GameObj::sensor);
    if (s == 0) return false;
    range = ld_f32(rdram, s);
    return true;
}

} // namespace

VESK_FUNC(ovl1_func_80160BD8) {
    const uint32_t e = reg_u32(ctx, a0);
    construct(rdram, ctx, e, view_vtable, {3, 0, 7}, 2);
    ret_u32(ctx, e);
}

VESK_FUNC(ovl1_func_80160C3C) { call(rdram, ctx, ovl1_func_80163210, {reg_u32(ctx, a0), reg_u32(ctx, a1)}); }

// View target: the object closest to the forward axis in a circle ahead of the camera.
VESK_FUNC(ovl1_func_80160C60) {
    const uint32_t player = ld_u32(rdram, ObjPool::player);
    if (player == 0) {
        ret_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x90);
    const uint32_t inv = frame.at(0x18), cursor = frame.at(0x48), q = frame.at(0x78);
    call(rdram, ctx, func_80031860, {inv, AimPointer::transform});
    const float k = ld_f32(rdram, v_dist_a) * ld_f32(rdram, v_dist_b);
    const float x = ld_f32(rdram, cam_x) + ld_f32(rdram, cam_forward) * k;
    const float z = ld_f32(rdram, cam_z) + ld_f32(rdram, cam_forward + 8) * k;
    call(rdram, ctx, ovl1_func_801B1ECC, {ld_u32(rdram, ObjPool::grid), f32_to_bits(x), f32_to_bits(z), query_radius, cursor});
    uint32_t best = 0, o = 0;
    float best_score = 0.0f;
    while (next_candidate(rdram, ctx, cursor, player, o)) {
        call(rdram, ctx, func_80031D5C, {q, o + GameObj::position, 1u, inv});
        const float qx = ld_f32(rdram, q), qy = ld_f32(rdram, q + 4), qz = ld_f32(rdram, q + 8);
        if (qz < 0.0f || qz > ld_f32(rdram, v_depth)) continue;
        const float r = radius_of(rdram, o) * ld_f32(rdram, v_radius);
        const float s = qx * qx + qy * qy, d = s + qz * qz;
        if (s > r * r && s > ld_f32(rdram, v_cone) * d) continue;
        const float score = pow32(ld_f32(rdram, v_base) - s / d);
        if (score > best_score) best_score = score, best = o;
    }
    ret_u32(ctx, best);
}

// Aim target: the unit closest to the forward axis within sensor range and the
// cone; hostile units hidden by the terrain are passed over. No player or no
// sensor record finds nothing.
VESK_FUNC(ovl1_func_80162A30) {
    uint32_t player = 0;
    float R = 0.0f;
    if (!sensor_range(rdram, player, R)) {
        ret_u32(ctx, 0);
        return;
    }
    const float px = ld_f32(rdram, player + GameObj::x), py = ld_f32(rdram, player + GameObj::y),
                pz = ld_f32(rdram, player + GameObj::z);
    if (ld_u32(rdram, cone_ready) == 0) {
        st_u32(rdram, cone_ready, 1);
        const float c = call_f32(rdram, ctx, func_8002CDF4, {ld_f32(rdram, a_angle)});
        st_f32(rdram, cone_cos2, c * c);
    }
    const float c = ld_f32(rdram, a_fraction);
    const float fx = ld_f32(rdram, cam_forward), fy = ld_f32(rdram, cam_forward + 4), fz = ld_f32(rdram, cam_forward + 8);
    StackFrame frame(ctx, 0x70);
    const uint32_t cursor = frame.at(0x18), start = frame.at(0x48), dvec = frame.at(0x58), len = frame.at(0x64);
    call(rdram, ctx, ovl1_func_801B1ECC,
         {ld_u32(rdram, ObjPool::grid), f32_to_bits(ld_f32(rdram, cam_x) + fx * R * c),
          f32_to_bits(ld_f32(rdram, cam_z) + fz * R * c), f32_to_bits(R * c), cursor});
    uint32_t best = 0, o = 0;
    float best_score = 0.0f;
    while (next_candidate(rdram, ctx, cursor, player, o)) {
        if (ignored_node(rdram, o)) continue;
        const int32_t kind = ld_s32(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::group);
        if (kind != 1 && kind != 2 && kind != 6) continue;
        const float dx = ld_f32(rdram, o + GameObj::x) - px, dy = ld_f32(rdram, o + GameObj::y) - py,
                    dz = ld_f32(rdram, o + GameObj::z) - pz;
        if (call_u32(rdram, ctx, ovl1_func_801701E0, {o, player}) != 0) {
            const uint32_t rec = ld_u32(rdram, o + GameObj::concealment);
            const uint32_t other = rec != 0 ? ld_u32(rdram, rec + 4) : 0;
            if (other != 0 && ld_f32(rdram, rec) > ld_f32(rdram, other + 0x94) && ld_u32(rdram, other + 0x74) != 0) {
                st_f32(rdram, start, px), st_f32(rdram, start + 4, py), st_f32(rdram, start + 8, pz);
                st_f32(rdram, dvec, dx), st_f32(rdram, dvec + 4, dy), st_f32(rdram, dvec + 8, dz);
                st_u32(rdram, len, ld_u32(rdram, a_ray));
                if (call_u32(rdram, ctx, ovl1_func_8012D140, {start, dvec, len, 0u}) != 0) continue;
            }
        }
        const float p = (dx * fx + dy * fy) + dz * fz;
        const float dd = (dx * dx + dy * dy) + dz * dz;
        if (p < 0.0f || dd > R * R) continue;
        const float l = dd - p * p, r = radius_of(rdram, o) * ld_f32(rdram, a_radius);
        if (l > r * r && ld_f32(rdram, cone_cos2) * dd > p * p) continue;
        const float score = pow32(p * p / dd);
        if (score > best_score) best_score = score, best = o;
    }
    ret_u32(ctx, best);
}

// Target test (a1 object): allies always pass, others within sensor range.
VESK_FUNC(ovl1_func_80162E44) {
    const uint32_t o = reg_u32(ctx, a1);
    if (o == 0 || ignored_node(rdram, o)) {
        ret_u32(ctx, 0);
        return;
    }
    if (call_u32(rdram, ctx, ovl1_func_8017020C, {o, ld_u32(rdram, ObjPool::player_team)}) != 0) {
        ret_u32(ctx, o);
        return;
    }
    uint32_t player = 0;
    float R = 0.0f;
    if (!sensor_range(rdram, player, R)) {
        ret_u32(ctx, 0);
        return;
    }
    const float dx = ld_f32(rdram, o + GameObj::x) - ld_f32(rdram, player + GameObj::x);
    const float dy = ld_f32(rdram, o + GameObj::y) - ld_f32(rdram, player + GameObj::y);
    const float dz = ld_f32(rdram, o + GameObj::z) - ld_f32(rdram, player + GameObj::z);
    ret_u32(ctx, (dx * dx + dy * dy) + dz * dz <= R * R ? o : 0);
}

VESK_FUNC(ovl1_func_80162F0C) { construct(rdram, ctx, aim_at, aim_vtable, {0, 2, 1, 3, 7}, -2); }

VESK_FUNC(ovl1_func_80162F94) {
    st_u32(rdram, aim_at + HudElement::vtable, aim_vtable);
    call(rdram, ctx, ovl1_func_80163210, {aim_at, 2u});
}

VESK_FUNC(ovl1_func_80162FC4) {}

VESK_FUNC(ovl1_func_80162FCC) {
    const uint32_t e = reg_u32(ctx, a0);
    st_u32(rdram, e + HudElement::vtable, aim_vtable);
    call(rdram, ctx, ovl1_func_80163210, {e, reg_u32(ctx, a1)});
}

VESK_FUNC(ovl1_func_80162FF0) {
    const uint32_t e = reg_u32(ctx, a0);
    construct(rdram, ctx, e, aim_vtable, {0, 2, 1, 3, 7}, -2);
    ret_u32(ctx, e);
}
