// Mission interface: alive tests, facts of single objects, nearest-object
// searches, counts and distances. Distances are in the x/z plane.
#include "translated_functions.h"

#include "main/math_common.h"
#include "records/hud.h"
#include "records/mission_interface.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t player_cache = 0x801FB640;    // u32 the player's handle as last computed
constexpr uint32_t graphics_ids = 0x801FB644;    // u16 per class id
constexpr uint32_t limit_near_any = 0x8011F1E8, limit_near_unit = 0x8011F1EC, limit_near_path = 0x8011F1F0,
                   limit_near_fixed = 0x8011F1F4, limit_near_enemy = 0x8011F1F8; // f32 squared distances
constexpr uint32_t count_whole_map = 0x8011F1FC;                                 // f32 radius
constexpr uint32_t default_path_distance = 0x8011F20C, default_path_id_distance = 0x8011F210,
                   default_distance = 0x8011F214;
constexpr float enemy_search_half_width = 450.0f;

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }

uint32_t handle_of(uint8_t* rdram, uint32_t o) {
    const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
    if (serial == 0) return 0;
    return (serial << 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF);
}

uint32_t node_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::node); }
int32_t kind_of(uint8_t* rdram, uint32_t o) { return ld_s32(rdram, node_of(rdram, o) + SceneNode::kind); }
bool destroyed(uint8_t* rdram, uint32_t o) {
    return (ld_u32(rdram, node_of(rdram, o) + SceneNode::flags) & SceneNode::flag_destroyed) != 0;
}
bool is_unit_kind(int32_t k) { return k == 1 || k == 6; }
float ox(uint8_t* rdram, uint32_t o) { return ld_f32(rdram, o + GameObj::position); }
float oz(uint8_t* rdram, uint32_t o) { return ld_f32(rdram, o + GameObj::position + 8); }

float dist2(float x, float z, float cx, float cz) {
    const float dx = x - cx, dz = z - cz;
    return dx * dx + dz * dz;
}

uint16_t class_id_of(uint8_t* rdram, uint32_t o) {
    return ld_u16(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::class_id);
}

// Nearest of the active list by the accept rule; equal distances keep the earlier one.
template <typename Accept>
uint32_t nearest_active(uint8_t* rdram, float cx, float cz, uint32_t limit, Accept accept) {
    float best = ld_f32(rdram, limit);
    uint32_t found = 0;
    const uint32_t list = ld_u32(rdram, ObjPool::active_list);
    const uint32_t end = ld_u32(rdram, list + 8);
    for (uint32_t p = ld_u32(rdram, list + 4); p != end; p += 4) {
        const uint32_t o = ld_u32(rdram, p);
        if (destroyed(rdram, o) || !accept(o)) continue;
        const float d = dist2(ox(rdram, o), oz(rdram, o), cx, cz);
        if (d < best) {
            best = d;
            found = o;
        }
    }
    return found == 0 ? 0 : handle_of(rdram, found);
}

template <typename Accept>
void nearest_to_object(uint8_t* rdram, CpuContext* ctx, uint32_t limit, Accept accept) {
    const uint32_t c = resolve(rdram, ctx, reg_u32(ctx, a0));
    if (c == 0) {
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, nearest_active(rdram, ox(rdram, c), oz(rdram, c), limit,
                                [&](uint32_t o) { return o != c && accept(o); }));
}

// Point i of a path, i clamped to [0, count - 1]; false for a path without points.
bool path_point(uint8_t* rdram, uint32_t path, int32_t i, float& x, float& z) {
    const int32_t n = ld_s32(rdram, path + PathRec::count);
    if (n <= 0) return false;
    if (i > n - 1) i = n - 1;
    if (i < 0) i = 0;
    const uint32_t p = ld_u32(rdram, path + PathRec::points) + 8 * static_cast<uint32_t>(i);
    x = ld_f32(rdram, p);
    z = ld_f32(rdram, p + 4);
    return true;
}

// The distance from the object of handle variable a0 to point a2 of path, or the default.
void path_distance(uint8_t* rdram, CpuContext* ctx, uint32_t var, uint32_t path, int32_t index, uint32_t fallback) {
    const uint32_t o = resolve(rdram, ctx, ld_u32(rdram, var));
    float px, pz;
    if (o == 0 || path == 0 || !path_point(rdram, path, index, px, pz)) {
        ret_f32(ctx, ld_f32(rdram, fallback));
        return;
    }
    ret_f32(ctx, gmath::sqrt_of(rdram, ctx, dist2(ox(rdram, o), oz(rdram, o), px, pz)));
}

// The alive rule; strict also wants a unit's identification code.
void alive_test(uint8_t* rdram, CpuContext* ctx, bool strict) {
    const uint32_t var = reg_u32(ctx, a0);
    const uint32_t h = ld_u32(rdram, var);
    if (h == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t o = resolve(rdram, ctx, h);
    if (o == 0) {
        st_u32(rdram, var, 0);
        ret_u32(ctx, 0);
        return;
    }
    if (is_unit_kind(kind_of(rdram, o))) {
        if (ld_u32(rdram, o + GameObj::controller) == 0) {
            st_u32(rdram, var, 0);
            ret_u32(ctx, 0);
            return;
        }
        if (strict && ld_u16(rdram, o + GameObj::crew) == 0) {
            ret_u32(ctx, 0);
            return;
        }
    }
    ret_u32(ctx, 1);
}

} // namespace

// Nearest other object.
VESK_FUNC(ovl1_func_801B206C) {
    nearest_to_object(rdram, ctx, limit_near_any, [](uint32_t) { return true; });
}

// Nearest other unit (kind 1 or 6).
VESK_FUNC(ovl1_func_801B2154) {
    nearest_to_object(rdram, ctx, limit_near_unit, [&](uint32_t o) { return is_unit_kind(kind_of(rdram, o)); });
}

// Nearest unit to a path point; 0 for a missing path or one without points.
VESK_FUNC(ovl1_func_801B2264) {
    const int32_t index = reg_s32(ctx, a1);
    const uint32_t path = call_u32(rdram, ctx, ovl1_func_80133420, {reg_u32(ctx, a0)});
    float cx, cz;
    if (path == 0 || !path_point(rdram, path, index, cx, cz)) {
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, nearest_active(rdram, cx, cz, limit_near_path,
                                [&](uint32_t o) { return is_unit_kind(kind_of(rdram, o)); }));
}

// Nearest other object of kind 2, 5 or 7.
VESK_FUNC(ovl1_func_801B23AC) {
    nearest_to_object(rdram, ctx, limit_near_fixed, [&](uint32_t o) {
        const int32_t k = kind_of(rdram, o);
        return k == 2 || k == 5 || k == 7;
    });
}

// Nearest unit of kind 1, 4 or 6 in the object grid that the object does not
// count as allied, by its team or by the team it shows.
VESK_FUNC(ovl1_func_801B24D8) {
    const uint32_t c = resolve(rdram, ctx, reg_u32(ctx, a0));
    if (c == 0) {
        ret_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x50);
    const uint32_t cursor = frame.at(0x18);
    const float cx = ox(rdram, c), cz = oz(rdram, c);
    call(rdram, ctx, ovl1_func_801B1ECC,
         {ld_u32(rdram, level_settings::object_grid), arg_bits(cx), arg_bits(cz), arg_bits(enemy_search_half_width),
          cursor});
    float best = ld_f32(rdram, limit_near_enemy);
    uint32_t found = 0, h = 0;
    while (grid_cursor_next(rdram, cursor, h)) {
        const uint32_t o = resolve(rdram, ctx, h);
        if (o == 0 || o == c) continue;
        if (call_u32(rdram, ctx, ovl1_func_8017020C, {c, ld_u32(rdram, o + GameObj::team)}) != 0) continue;
        if (call_u32(rdram, ctx, ovl1_func_8017020C, {c, ld_u32(rdram, o + GameObj::apparent_team)}) != 0) continue;
        const int32_t k = kind_of(rdram, o);
        if (destroyed(rdram, o) || !(k == 1 || k == 4 || k == 6)) continue;
        const float d = dist2(ox(rdram, o), oz(rdram, o), cx, cz);
        if (d < best) {
            best = d;
            found = o;
        }
    }
    ret_u32(ctx, found == 0 ? 0 : handle_of(rdram, found));
}

// Count of the active list by team, class and radius around the object.
VESK_FUNC(ovl1_func_801B2748) {
    const float radius = reg_f32_bits(ctx, a1);
    const int32_t team = reg_s32(ctx, a2);
    const uint32_t class_id = reg_u32(ctx, a3) & 0xFFFF;
    const bool whole_map = radius >= ld_f32(rdram, count_whole_map);
    float cx = 0.0f, cz = 0.0f, r2 = 0.0f;
    if (!whole_map) {
        const uint32_t c = resolve(rdram, ctx, reg_u32(ctx, a0));
        if (c == 0) {
            ret_u32(ctx, 0);
            return;
        }
        cx = ox(rdram, c);
        cz = oz(rdram, c);
        r2 = radius * radius;
    }
    int32_t n = 0;
    const uint32_t list = ld_u32(rdram, ObjPool::active_list);
    const uint32_t end = ld_u32(rdram, list + 8);
    for (uint32_t p = ld_u32(rdram, list + 4); p != end; p += 4) {
        const uint32_t o = ld_u32(rdram, p);
        if (destroyed(rdram, o)) continue;
        if (team >= 0 && ld_s32(rdram, o + GameObj::team) != team) continue;
        if (class_id != 0 && class_id_of(rdram, o) != class_id) continue;
        if (!whole_map && dist2(ox(rdram, o), oz(rdram, o), cx, cz) > r2) continue;
        ++n;
    }
    ret_s32(ctx, n);
}

// The graphics id bound to a class.
VESK_FUNC(ovl1_func_801B2A14) { ret_u32(ctx, ld_u16(rdram, graphics_ids + 2 * (reg_u32(ctx, a0) & 0xFFFF))); }

// 1 when the objectives display holds an object of the class.
VESK_FUNC(ovl1_func_801B2A34) {
    const uint32_t id = reg_u32(ctx, a0) & 0xFFFF;
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80160FEC, {InfoDisplay::at});
    ret_u32(ctx, o != 0 && class_id_of(rdram, o) == id ? 1 : 0);
}

// Handle of the linked object.
VESK_FUNC(ovl1_func_801B2D04) {
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    const uint32_t l = o == 0 ? 0 : ld_u32(rdram, o + GameObj::linked);
    ret_u32(ctx, l == 0 ? 0 : handle_of(rdram, l));
}

VESK_FUNC(ovl1_func_801B2D5C) {
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    ret_u32(ctx, o != 0 && ld_u32(rdram, o + GameObj::back_link) != 0 ? 1 : 0);
}

VESK_FUNC(ovl1_func_801B3594) {
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    ret_u32(ctx, o == 0 ? 0 : ld_u32(rdram, o + GameObj::current_command));
}

// Distance from an object to a point of a PathRec.
VESK_FUNC(ovl1_func_801B37A0) {
    path_distance(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_s32(ctx, a2), default_path_distance);
}

// Distance from an object to a point of a path by id.
VESK_FUNC(ovl1_func_801B385C) {
    const uint32_t var = reg_u32(ctx, a0);
    const int32_t index = reg_s32(ctx, a2);
    const uint32_t path = call_u32(rdram, ctx, ovl1_func_80133420, {reg_u32(ctx, a1)});
    path_distance(rdram, ctx, var, path, index, default_path_id_distance);
}

// 1 when both objects resolve and lie strictly within the radius.
VESK_FUNC(ovl1_func_801B392C) {
    const float r = reg_f32_bits(ctx, a2);
    const uint32_t va = reg_u32(ctx, a0), vb = reg_u32(ctx, a1);
    const uint32_t oa = resolve(rdram, ctx, ld_u32(rdram, va));
    const uint32_t ob = resolve(rdram, ctx, ld_u32(rdram, vb));
    ret_u32(ctx, oa != 0 && ob != 0 && dist2(ox(rdram, ob), oz(rdram, ob), ox(rdram, oa), oz(rdram, oa)) < r * r ? 1 : 0);
}

// Distance between two objects, or the default.
VESK_FUNC(ovl1_func_801B39C0) {
    const uint32_t va = reg_u32(ctx, a0), vb = reg_u32(ctx, a1);
    const uint32_t oa = resolve(rdram, ctx, ld_u32(rdram, va));
    const uint32_t ob = resolve(rdram, ctx, ld_u32(rdram, vb));
    if (oa == 0 || ob == 0) {
        ret_f32(ctx, ld_f32(rdram, default_distance));
        return;
    }
    ret_f32(ctx, gmath::sqrt_of(rdram, ctx, dist2(ox(rdram, ob), oz(rdram, ob), ox(rdram, oa), oz(rdram, oa))));
}

// Handle of the player's target.
VESK_FUNC(ovl1_func_801B3C94) {
    const uint32_t p = ld_u32(rdram, ObjPool::player);
    const uint32_t o = p == 0 ? 0 : resolve(rdram, ctx, ld_u32(rdram, p + GameObj::target));
    ret_u32(ctx, o == 0 ? 0 : handle_of(rdram, o));
}

VESK_FUNC(ovl1_func_801B3D60) {
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    ret_u32(ctx, o == 0 ? 0 : ld_u32(rdram, o + GameObj::team));
}

// Alive, and a unit only while it carries an identification code.
VESK_FUNC(ovl1_func_801B3D88) { alive_test(rdram, ctx, true); }

// Alive: resolves, and a unit still has its controller.
VESK_FUNC(ovl1_func_801B3E04) { alive_test(rdram, ctx, false); }

VESK_FUNC(ovl1_func_801B3E74) {
    const uint32_t id = reg_u32(ctx, a1) & 0xFFFF;
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    ret_u32(ctx, o != 0 && class_id_of(rdram, o) == id ? 1 : 0);
}

// The player's handle through a cache that stays while it resolves to the player.
VESK_FUNC(ovl1_func_801B40A0) {
    const uint32_t p = ld_u32(rdram, ObjPool::player);
    if (p == 0) {
        st_u32(rdram, player_cache, 0);
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t cached = ld_u32(rdram, player_cache);
    if (resolve(rdram, ctx, cached) == p) {
        ret_u32(ctx, cached);
        return;
    }
    const uint32_t h = handle_of(rdram, p);
    st_u32(rdram, player_cache, h);
    ret_u32(ctx, h);
}

// Handle of the first object of the active list with the label.
VESK_FUNC(ovl1_func_801B4148) {
    const uint16_t label = static_cast<uint16_t>(reg_u32(ctx, a0));
    const uint32_t list = ld_u32(rdram, ObjPool::active_list);
    const uint32_t end = ld_u32(rdram, list + 8);
    for (uint32_t p = ld_u32(rdram, list + 4); p != end; p += 4) {
        const uint32_t o = ld_u32(rdram, p);
        if (ld_u16(rdram, o + GameObj::label) == label) {
            ret_u32(ctx, handle_of(rdram, o));
            return;
        }
    }
    ret_u32(ctx, 0);
}
