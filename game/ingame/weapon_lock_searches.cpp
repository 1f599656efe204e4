// Two target searches of the lock-on weapons: the most attractive object in
// a cone ahead of the weapon, and the nearest object its line of fire meets
// before the terrain; and the lock progress that each weights by class.
#include "ingame/weapon_common.h"

#include "records/mission_interface.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

struct LockOn {
    static constexpr uint32_t progress = 0x8C;  // f32
    static constexpr uint32_t cone_sin2 = 0x94; // f32 sine squared of the half-angle
    static constexpr uint32_t owner = 0xA0;     // u32 GameObj
};
constexpr uint32_t lock_range = 0x28;     // LockOnClass f32
constexpr uint32_t class_info = 0x70;     // GameObj: ObjClassInfo
constexpr uint32_t cone_radius_k = 0x8011E9B0, cone_score_c = 0x8011E9B4, sight_radius_k = 0x8011ED30;
constexpr uint32_t flag_cloaked = 0x400;

struct Frame {
    uint32_t w, v, p, cursor, q;
};

// W = the weapon node's matrix in the owner's frame, V its inverse.
void weapon_frame(uint8_t* rdram, CpuContext* ctx, uint32_t inst, const Frame& f) {
    const uint32_t node = ld_u32(rdram, inst + WeaponInstance::node);
    call(rdram, ctx, func_8003137C, {f.w, node + SceneNode::local, inst + WeaponInstance::owner_xf});
    call(rdram, ctx, func_80031860, {f.v, f.w});
}

void start_query(uint8_t* rdram, CpuContext* ctx, const Frame& f, uint32_t radius_bits) {
    const uint32_t grid = ld_u32(rdram, ObjPool::grid);
    if (grid == 0) { // no grid yet: no candidate
        st_s32(rdram, f.cursor + GridQueryCursor::outside, 1);
        return;
    }
    call(rdram, ctx, ovl1_func_801B1ECC, {grid, ld_u32(rdram, f.w + 0x24), ld_u32(rdram, f.w + 0x2C), radius_bits, f.cursor});
}

// The next live, targetable candidate other than the owner, with its position in the weapon's frame.
uint32_t next_candidate(uint8_t* rdram, CpuContext* ctx, uint32_t inst, const Frame& f) {
    uint32_t h = 0;
    while (grid_cursor_next(rdram, f.cursor, h)) {
        const uint32_t obj = call_u32(rdram, ctx, ovl1_func_80170358, {h});
        if (obj == 0 || obj == ld_u32(rdram, inst + LockOn::owner)) continue;
        if (ld_u32(rdram, ld_u32(rdram, obj + weapon_owner::node) + SceneNode::flags) & flag_cloaked) continue;
        call(rdram, ctx, func_8003190C, {f.p, obj + weapon_owner::position, f.v});
        return obj;
    }
    return 0;
}

float radius_of(uint8_t* rdram, uint32_t obj) {
    const uint32_t e = ld_u32(rdram, obj + weapon_owner::world_entry);
    return e != 0 ? ld_f32(rdram, e + WorldEntry::radius) : ld_f32(rdram, ld_u32(rdram, obj + weapon_owner::node) + SceneNode::radius);
}

float pow32(float x) {
    for (int i = 0; i < 5; ++i) x = x * x;
    return x;
}

void progress(uint8_t* rdram, CpuContext* ctx, uint32_t weight) {
    const uint32_t inst = reg_u32(ctx, a0), obj = reg_u32(ctx, a1);
    const float step = bits_to_f32(reg_u32(ctx, a2));
    const float w = ld_f32(rdram, ld_u32(rdram, obj + class_info) + weight);
    st_f32(rdram, inst + LockOn::progress, ld_f32(rdram, inst + LockOn::progress) + step * w);
}

} // namespace

// Cone search: the best-scoring object inside the cone and range.
VESK_FUNC(ovl1_func_801AA940) {
    const uint32_t inst = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0xB0);
    const Frame f{frame.at(0x18), frame.at(0x48), frame.at(0x78), frame.at(0x84), 0};
    weapon_frame(rdram, ctx, inst, f);
    const float range = ld_f32(rdram, ld_u32(rdram, inst + WeaponInstance::klass) + lock_range);
    start_query(rdram, ctx, f, f32_to_bits(range));
    uint32_t best = 0;
    float best_score = 0.0f;
    for (uint32_t obj; (obj = next_candidate(rdram, ctx, inst, f)) != 0;) {
        const Vec3 p = ld_vec3(rdram, f.p);
        if (p.z < 0.0f || p.z > range) continue;
        const float l = p.x * p.x + p.y * p.y, d = l + p.z * p.z;
        const float kr = ld_f32(rdram, cone_radius_k) * radius_of(rdram, obj);
        if (l > kr * kr && l > ld_f32(rdram, inst + LockOn::cone_sin2) * d) continue;
        const float weight = ld_f32(rdram, ld_u32(rdram, obj + class_info) + 0x50);
        const float score = (range * range * weight / d) * pow32(ld_f32(rdram, cone_score_c) - l / d);
        if (score > best_score) {
            best = obj;
            best_score = score;
        }
    }
    ret_u32(ctx, best);
}

// Line-of-fire search: the nearest object met before the terrain.
VESK_FUNC(ovl1_func_801ACFD0) {
    const uint32_t inst = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0xB8);
    const Frame f{frame.at(0x18), frame.at(0x48), frame.at(0x78), frame.at(0x84), frame.at(0xB0)};
    weapon_frame(rdram, ctx, inst, f);
    st_u32(rdram, f.q, ld_u32(rdram, ld_u32(rdram, inst + WeaponInstance::klass) + lock_range));
    call(rdram, ctx, ovl1_func_8012D140, {f.w + 0x24, f.w + 0x18, f.q, 0u});
    float q = ld_f32(rdram, f.q);
    start_query(rdram, ctx, f, f32_to_bits(q));
    uint32_t best = 0;
    for (uint32_t obj; (obj = next_candidate(rdram, ctx, inst, f)) != 0;) {
        const Vec3 p = ld_vec3(rdram, f.p);
        if (p.z < 0.0f || p.z > q) continue;
        const float kr = ld_f32(rdram, sight_radius_k) * radius_of(rdram, obj);
        if (p.x * p.x + p.y * p.y > kr * kr) continue;
        best = obj;
        q = p.z;
    }
    ret_u32(ctx, best);
}

// An earlier entry over one data word; it runs the line-of-fire search.
VESK_FUNC(ovl1_func_801ACFCC) { ovl1_func_801ACFD0(rdram, ctx); }

// Lock progress, weighted by the candidate's class.
VESK_FUNC(ovl1_func_801AADF0) { progress(rdram, ctx, 0x50); }
VESK_FUNC(ovl1_func_801AD48C) { progress(rdram, ctx, 0x48); }
