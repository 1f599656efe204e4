// The per-frame collision pass: swept boxes of the moving entries, then every
// moving pair and every moving-fixed pair through the contact tests, with the
// contact sounds and the kinds' contact responses.
#include <utility>

#include "records/ingame.h"
#include "records/scene.h"
#include "translated_functions.h"

namespace {

using vesk::Vec3;

constexpr uint32_t sound_volume = 80;
constexpr uint32_t sound_range = 200;
constexpr uint32_t sound_float = 0x80110104; // f32

uint32_t root_of(uint8_t* rdram, uint32_t e) { return ld_u32(rdram, e + WorldEntry::node); }

// The box E's sphere sweeps over the time step.
void swept_box(uint8_t* rdram, CpuContext* ctx, uint32_t e) {
    StackFrame frame(ctx, 0x40);
    const uint32_t sphere = frame.at(0x18), vel = frame.at(0x28), word = frame.at(0x34);
    const float step = ld_f32(rdram, LevelTimer::step);
    call(rdram, ctx, ovl1_func_80127EDC, {sphere, e});
    call(rdram, ctx, ovl1_func_80126BD0, {root_of(rdram, e), vel, word});
    const float r = ld_f32(rdram, e + WorldEntry::radius);
    for (uint32_t i = 0; i < 3; ++i) {
        const float c = ld_f32(rdram, sphere + 4 * i);
        float lo = c, hi = c + ld_f32(rdram, vel + 4 * i) * step;
        if (lo > hi) std::swap(lo, hi);
        st_f32(rdram, e + WorldEntry::box_min + 4 * i, lo - r);
        st_f32(rdram, e + WorldEntry::box_max + 4 * i, hi + r);
    }
}

bool boxes_apart(uint8_t* rdram, uint32_t a, uint32_t b) {
    for (uint32_t off : {0u, 8u, 4u}) { // x, z, y
        if (ld_f32(rdram, a + WorldEntry::box_min + off) > ld_f32(rdram, b + WorldEntry::box_max + off)) return true;
        if (ld_f32(rdram, a + WorldEntry::box_max + off) < ld_f32(rdram, b + WorldEntry::box_min + off)) return true;
    }
    return false;
}

bool is_player(uint8_t* rdram, uint32_t n) {
    return n != 0 && (ld_u32(rdram, n + SceneNode::flags) & SceneNode::flag_player) != 0;
}

} // namespace

// The whole pass.
VESK_FUNC(ovl1_func_801205F0) {
    for (uint32_t l = ld_u32(rdram, CollisionLists::moving_head); l != 0; l = ld_u32(rdram, l + ListLink::next))
        swept_box(rdram, ctx, ld_u32(rdram, l + ListLink::value));
    uint32_t n = ld_u32(rdram, CollisionLists::moving_head);
    while (n != 0) {
        const uint32_t after = ld_u32(rdram, n + ListLink::next);
        const uint32_t a = ld_u32(rdram, n + ListLink::value);
        // Each walk starts at its list as it stands then: a contact response
        // may have taken entries off either list.
        for (int list = 0; list < 2; ++list) {
            uint32_t m = list == 0 ? after : ld_u32(rdram, CollisionLists::fixed_head);
            while (m != 0) {
                const uint32_t next = ld_u32(rdram, m + ListLink::next);
                call(rdram, ctx, ovl1_func_801207E4, {a, ld_u32(rdram, m + ListLink::value)});
                m = next;
            }
        }
        n = after;
    }
}

// One pair: swept boxes, sphere sweep, then the box contact and its consequences.
VESK_FUNC(ovl1_func_801207E4) {
    const uint32_t a = reg_u32(ctx, a0), b = reg_u32(ctx, a1);
    if (boxes_apart(rdram, a, b)) {
        ret_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x180);
    const uint32_t sa = frame.at(0x18), sb = frame.at(0x30), t_at = frame.at(0x48), d_at = frame.at(0x4C);
    const uint32_t rec_a = frame.at(0x58), rec_b = frame.at(0x58 + ContactRecord::size);
    call(rdram, ctx, ovl1_func_80122514, {sa, a});
    call(rdram, ctx, ovl1_func_80122514, {sb, b});
    const float reach = ld_f32(rdram, a + WorldEntry::radius) + ld_f32(rdram, b + WorldEntry::radius);
    if (call_u32(rdram, ctx, ovl1_func_80121538, {sa, sb, reach, ld_f32(rdram, LevelTimer::step), t_at, d_at}) == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t ra = root_of(rdram, a), rb = root_of(rdram, b);
    const uint32_t result = ld_s32(rdram, ra + SceneNode::kind) != 13 ? 1 : 0;
    uint32_t hit = 0;
    if (ld_u8(rdram, a + WorldEntry::collides) != 0) {
        hit = call_u32(rdram, ctx, ovl1_func_80120420, {a, b, rec_a, rec_b});
    } else if (ld_u8(rdram, b + WorldEntry::collides) != 0) {
        hit = call_u32(rdram, ctx, ovl1_func_80120420, {b, a, rec_b, rec_a});
    }
    if (hit != 0) {
        st_u32(rdram, rec_b + ContactRecord::other, ra);
        st_u32(rdram, rec_a + ContactRecord::other, rb);
        call(rdram, ctx, ovl1_func_8012178C, {rec_a, rec_b});
        call(rdram, ctx, ovl1_func_8012654C, {ra, rb, rec_a, rec_b});
    }
    ret_u32(ctx, result);
}

// Box contact only when Y takes part in collisions.
VESK_FUNC(ovl1_func_80120420) {
    const uint32_t x = reg_u32(ctx, a0), y = reg_u32(ctx, a1), rx = reg_u32(ctx, a2), ry = reg_u32(ctx, a3);
    ret_u32(ctx, ld_u8(rdram, y + WorldEntry::collides) != 0 ? call_u32(rdram, ctx, ovl1_func_801204A0, {x, y, rx, ry}) : 0);
}

// The root node's box from its graphics bounds.
VESK_FUNC(ovl1_func_80120450) {
    const uint32_t out = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    const uint32_t g = GraphicsBounds::of(ld_u8(rdram, root_of(rdram, e) + SceneNode::graphics_id));
    for (uint32_t i = 0; i < 3; ++i) {
        st_u32(rdram, out + 4 * i, ld_u32(rdram, g + GraphicsBounds::corner_1 + 4 * i));
        st_u32(rdram, out + 12 + 4 * i, ld_u32(rdram, g + GraphicsBounds::corner_2 + 4 * i));
    }
}

// Probes of both entries, then the box contact one way and, failing that, the other.
VESK_FUNC(ovl1_func_801204A0) {
    const uint32_t x = reg_u32(ctx, a0), y = reg_u32(ctx, a1), rx = reg_u32(ctx, a2), ry = reg_u32(ctx, a3);
    StackFrame frame(ctx, 0xF0);
    const uint32_t px = frame.at(0x18), py = frame.at(0x18 + CollisionProbe::size);
    for (auto [p, e] : {std::pair{px, x}, std::pair{py, y}}) {
        call(rdram, ctx, ovl1_func_80122514, {p, e});
        st_u32(rdram, p + CollisionProbe::radius, ld_u32(rdram, e + WorldEntry::radius));
        const uint32_t root = root_of(rdram, e);
        st_u32(rdram, p + CollisionProbe::node, root);
        call(rdram, ctx, ovl1_func_80120450, {p + CollisionProbe::box_min, e});
        for (uint32_t i = 0; i < 12; ++i)
            st_u32(rdram, p + CollisionProbe::transform + 4 * i, ld_u32(rdram, root + SceneNode::local + 4 * i));
    }
    uint32_t hit = call_u32(rdram, ctx, ovl1_func_8011FD10, {px, py, rx, ry});
    if (hit == 0) hit = call_u32(rdram, ctx, ovl1_func_8011FD10, {py, px, ry, rx});
    ret_u32(ctx, hit != 0 ? 1 : 0);
}

// The sound of a contact of the player's node, by the other node's kind and the impact speed.
VESK_FUNC(ovl1_func_8012178C) {
    const uint32_t a = reg_u32(ctx, a0), b = reg_u32(ctx, a1);
    const uint32_t na = ld_u32(rdram, a + ContactRecord::other), nb = ld_u32(rdram, b + ContactRecord::other);
    uint32_t player, other;
    if (is_player(rdram, na)) {
        player = na;
        other = nb;
    } else if (is_player(rdram, nb)) {
        player = nb;
        other = na;
    } else {
        return;
    }
    const Vec3 va = ld_vec3(rdram, a + ContactRecord::relative), vb = ld_vec3(rdram, b + ContactRecord::relative);
    const float dx = va.x - vb.x, dy = va.y - vb.y, dz = va.z - vb.z;
    const float s = (dx * dx + dy * dy) + dz * dz;
    auto above = [&](uint32_t at) { return s > ld_f32(rdram, at); };
    uint32_t sound = 0;
    switch (ld_s32(rdram, other + SceneNode::kind)) {
    case 1: case 6: case 14:
        sound = above(0x801100E8) ? 116 : above(0x801100EC) ? 115 : above(0x801100F0) ? 118 : 0;
        break;
    case 3: case 4:
        break;
    case 5: case 7:
        sound = above(0x801100F8) ? 117 : 0;
        break;
    case 10:
        sound = above(0x801100F4) ? 117 : 0;
        break;
    default:
        sound = above(0x801100FC) ? 116 : above(0x80110100) ? 115 : 0;
        break;
    }
    if (sound == 0) return;
    call(rdram, ctx, func_80036DC0,
         {player + SceneNode::local, sound, 0u, sound_volume, 0u, ld_u32(rdram, sound_float), sound_range});
}

// Swept box of one entry.
VESK_FUNC(ovl1_func_8012201C) { swept_box(rdram, ctx, reg_u32(ctx, a0)); }

// Motion state of an entry: its kind's velocity, then its world centre.
VESK_FUNC(ovl1_func_80122514) {
    const uint32_t out = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x30);
    const uint32_t word = frame.at(0x18), sphere = frame.at(0x1C);
    call(rdram, ctx, ovl1_func_80126BD0, {root_of(rdram, e), out + 12, word});
    call(rdram, ctx, ovl1_func_80127EDC, {sphere, e});
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, out + 4 * i, ld_u32(rdram, sphere + 4 * i));
}
