// The repulse prop: past a threshold of lost hit points every hit blasts the
// craft and the live ordnance near it away, scaled by that hit's damage.
#include "translated_functions.h"

#include "ingame/object_class_unit.h"
#include "main/math_common.h"
#include "records/family_a.h"
#include "records/objects.h"
#include "records/ordnance.h"
#include "records/scene.h"

namespace {

using namespace class_units;

constexpr uint32_t vtable_value = 0x8011D430;
constexpr uint32_t info_vtable = 0x8011D518;
constexpr uint32_t marker = 0xB8;    // u16 0x35 in built records: blast sound on
constexpr uint32_t hp_full = 0xBC;   // f32
constexpr uint32_t threshold = 0xC0; // f32
constexpr uint32_t radius = 0xC4;    // f32
constexpr uint32_t craft_k = 0xC8, craft_slope = 0xCC, craft_damp = 0xD0;
constexpr uint32_t ord_k = 0xD4, ord_slope = 0xD8, ord_damp = 0xDC;

void built_codes(uint8_t* rdram, uint32_t r, int32_t) {
    st_f32(rdram, r + craft_slope, (ld_f32(rdram, r + craft_slope) - ld_f32(rdram, r + craft_k)) / ld_f32(rdram, r + radius));
    st_u16(rdram, r + marker, 0x35);
}

constexpr ProtoValue values[] = {
    {marker, 2, 0xFFFF},
    {0xBC, 4, 0, 0x8011D538, 0x8011D55C}, {0xC0, 4, 0, 0x8011D53C, 0x8011D560}, {0xC4, 4, 0, 0x8011D540, 0x8011D564},
    {0xC8, 4, 0, 0x8011D544, 0x8011D568}, {0xCC, 4, 0, 0x8011D548, 0x8011D56C}, {0xD0, 4, 0, 0x8011D54C, 0x8011D570},
    {0xD4, 4, 0, 0x8011D550, 0x8011D574}, {0xD8, 4, 0, 0x8011D554, 0x8011D578}, {0xDC, 4, 0, 0x8011D558, 0x8011D57C},
};
constexpr Field fields[] = {{0xC0, Read::f32, 0x1F},  {0xC4, Read::f32, 0x102}, {0xC8, Read::f32, 0x103},
                            {0xCC, Read::f32, 0x104}, {0xD0, Read::f32, 0x105}, {0xD4, Read::f32, 0x106},
                            {0xD8, Read::f32, 0x107}, {0xDC, Read::f32, 0x108}};
constexpr Unit unit{.vtable = info_vtable, .prototype = 0x801F9E10, .parent_proto = ovl1_func_80181048,
                    .parent_ctor = ovl1_func_80180FCC, .parent_dtor = ovl1_func_80180FA8, .category = 0x56,
                    .key = 0x3A, .values = values, .fields = fields, .record_size = 0xE0,
                    .object_size = HitPointObj::size, .object_ctor = ovl1_func_8019971C, .codes = built_codes};

struct V3 {
    float x, y, z;
};
V3 ld3(uint8_t* rdram, uint32_t a) { return {ld_f32(rdram, a), ld_f32(rdram, a + 4), ld_f32(rdram, a + 8)}; }
float dot(V3 a, V3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

struct Push {
    float k, slope, damp;
    uint32_t one, centre_k, inv_small, inv_min; // module constants
    uint32_t vel, speed;                         // fields of the pushed object (inverse speed after speed)
};

// v += d * k - v * e, with k = (K * (1 / |d|) + slope) * D; at the centre K * c + slope.
void push(uint8_t* rdram, CpuContext* ctx, uint32_t o, V3 d, float d2, float dmg, const Push& p) {
    const float k = d2 == 0.0f ? (ld_f32(rdram, p.centre_k) * p.k + p.slope) * dmg
                               : (p.k * (ld_f32(rdram, p.one) / gmath::sqrt_of(rdram, ctx, d2)) + p.slope) * dmg;
    const float e = dmg * p.damp;
    const V3 v = ld3(rdram, o + p.vel);
    const V3 w{v.x + (d.x * k - v.x * e), v.y + (d.y * k - v.y * e), v.z + (d.z * k - v.z * e)};
    st_f32(rdram, o + p.vel, w.x), st_f32(rdram, o + p.vel + 4, w.y), st_f32(rdram, o + p.vel + 8, w.z);
    const float s = gmath::sqrt_of(rdram, ctx, dot(w, w));
    st_f32(rdram, o + p.speed, s);
    st_f32(rdram, o + p.speed + 4, s > ld_f32(rdram, p.inv_min) ? ld_f32(rdram, p.one) / s : ld_f32(rdram, p.inv_small));
}

} // namespace

VESK_FUNC(ovl1_func_8019971C) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80178AC4, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, vtable_value);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_801996C8) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, vtable_value);
    call(rdram, ctx, ovl1_func_80178A70, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_80198F6C) {
    const uint32_t o = reg_u32(ctx, a0), dmg_bits = reg_u32(ctx, a1);
    const float dmg = bits_to_f32(dmg_bits);
    const uint32_t info = ld_u32(rdram, o + GameObj::class_info);
    if (ld_f32(rdram, info + hp_full) - ld_f32(rdram, o + HitPointObj::hit_points) > ld_f32(rdram, info + threshold)) {
        if (ld_s32(rdram, o + FamilyAObj::sound) == -1 && ld_u16(rdram, info + marker) != 0)
            st_s32(rdram, o + FamilyAObj::sound, call_s32(rdram, ctx, func_800354CC, {0x35u, 0u, 200u, o + FamilyAObj::sound, 0u}));
        if (ld_s32(rdram, o + FamilyAObj::sound) != -1)
            call(rdram, ctx, ovl1_func_801AF5D8, {ld_u32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::object),
                                                  ld_u32(rdram, o + FamilyAObj::sound), 1.0f, 60u});
        const V3 c = ld3(rdram, o + GameObj::position);
        const float r = ld_f32(rdram, info + radius);
        const float r2 = r * r;
        StackFrame frame(ctx, 0x30);
        const uint32_t box = frame.at(0x18);
        const float b[6] = {c.x - r, c.y - r, c.z - r, c.x + r, c.y + r, c.z + r};
        for (uint32_t i = 0; i < 6; ++i) st_f32(rdram, box + 4 * i, b[i]);
        const Push craft{ld_f32(rdram, info + craft_k), ld_f32(rdram, info + craft_slope), ld_f32(rdram, info + craft_damp),
                         0x8011D410, 0x8011D414, 0x8011D418, 0x8011D41C, GameObj::velocity, GameObj::speed};
        for (uint32_t q = ld_u32(rdram, Craft::list + PtrVector::begin); q < ld_u32(rdram, Craft::list + PtrVector::end); q += 4) {
            const uint32_t k = ld_u32(rdram, q);
            const uint32_t entry = ld_u32(rdram, k + GameObj::entry);
            if (k == o || entry == 0 || call_u32(rdram, ctx, ovl1_func_80121C74, {box, entry}) == 0) continue;
            const V3 p = ld3(rdram, ld_u32(rdram, k + GameObj::node) + SceneNode::position);
            const V3 d{p.x - c.x, p.y - c.y, p.z - c.z};
            const float d2 = dot(d, d);
            if (d2 < r2) push(rdram, ctx, k, d, d2, dmg, craft);
        }
        const Push ord{ld_f32(rdram, info + ord_k), ld_f32(rdram, info + ord_slope), ld_f32(rdram, info + ord_damp),
                       0x8011D420, 0x8011D424, 0x8011D428, 0x8011D42C, Ordnance::velocity, Ordnance::speed};
        // no live-ordnance list yet: nothing to push
        if (const uint32_t s = ld_u32(rdram, OrdnanceList::at + OrdnanceList::sentinel); s != 0) {
            for (uint32_t n = ld_u32(rdram, s + OrdnanceList::next); n != s; n = ld_u32(rdram, n + OrdnanceList::next)) {
                const uint32_t x = ld_u32(rdram, n + OrdnanceList::object);
                const V3 p = ld3(rdram, ld_u32(rdram, x + Ordnance::node) + SceneNode::position);
                const V3 d{p.x - c.x, p.y - c.y, p.z - c.z};
                const float d2 = dot(d, d);
                if (d2 < r2) push(rdram, ctx, x, d, d2, dmg, ord);
            }
        }
    }
    call(rdram, ctx, ovl1_func_801789F0, {o, dmg_bits});
}

VESK_FUNC(ovl1_func_80199750) { create_object(rdram, ctx, unit); }
VESK_FUNC(ovl1_func_80198E30) { create_class(rdram, ctx, unit); }
VESK_FUNC(ovl1_func_801997E0) { ctor(rdram, ctx, unit); }
// The sound marker names no sound slot: nothing to release for it.
VESK_FUNC(ovl1_func_80199794) { dtor(rdram, ctx, unit); }
VESK_FUNC(ovl1_func_80199908) { proto_ctor(rdram, ctx, unit); }
VESK_FUNC(ovl1_func_801995C8) { static_ctor(rdram, ctx, unit); }
VESK_FUNC(ovl1_func_80199684) { static_dtor(rdram, ctx, unit); }
