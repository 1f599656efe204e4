// Mission interface: creating, removing, damaging and placing objects, their
// marks, labels and false teams, and the teams' scrap and pilots.
#include "translated_functions.h"

#include "records/ingame.h"
#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t damage_record = 0x802D6040;
constexpr uint32_t damage_vector = 0x802D6060;
constexpr uint32_t damage_lift = 0x8011F200; // f32 y of the damage vector
constexpr uint32_t slot_remove = 4, slot_damage = 22;

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }

uint32_t handle_of(uint8_t* rdram, uint32_t o) {
    const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
    if (serial == 0) return 0;
    return (serial << 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF);
}

// Virtual slot k of a world object with the slot's this-adjustment.
void object_virtual(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t k, std::initializer_list<uint32_t> rest) {
    const uint32_t e = ld_u32(rdram, o + GameObj::vtable) + 8 * k;
    const uint32_t self = add32(o, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e))));
    const uint32_t fn = ld_u32(rdram, e + 4);
    if (rest.size() == 0)
        call(rdram, ctx, fn, {self});
    else
        call(rdram, ctx, fn, {self, rest.begin()[0], rest.begin()[1]});
}

// First point of a route, or false when it has none.
bool first_point(uint8_t* rdram, uint32_t route, float& x, float& z) {
    if (ld_s32(rdram, route + PathRec::count) <= 0) return false;
    const uint32_t p = ld_u32(rdram, route + PathRec::points);
    x = ld_f32(rdram, p);
    z = ld_f32(rdram, p + 4);
    return true;
}

uint32_t team_record(uint8_t* rdram, CpuContext* ctx, uint32_t team) {
    return call_u32(rdram, ctx, ovl1_func_801B4A40, {team});
}

} // namespace

// Damage to a live object: one amount of type 0 through its slot 22.
VESK_FUNC(ovl1_func_801B2890) {
    const uint32_t h = reg_u32(ctx, a0), amount = reg_u32(ctx, a1);
    const uint32_t o = resolve(rdram, ctx, h);
    if (o == 0) return;
    StackFrame frame(ctx, 0x20);
    const uint32_t var = frame.at(0x18);
    st_u32(rdram, var, h);
    if (call_u32(rdram, ctx, ovl1_func_801B3E04, {var}) == 0) return;
    st_u32(rdram, damage_record + 0x0, 0);
    st_u32(rdram, damage_record + 0x4, 0);
    st_u16(rdram, damage_record + 0x8, 1);
    st_u16(rdram, damage_record + 0xA, 0);
    st_u32(rdram, damage_record + 0xC, amount);
    st_f32(rdram, damage_vector, 0.0f);
    st_f32(rdram, damage_vector + 4, ld_f32(rdram, damage_lift));
    st_f32(rdram, damage_vector + 8, 0.0f);
    object_virtual(rdram, ctx, o, slot_damage, {damage_record, damage_vector});
}

// Does nothing.
VESK_FUNC(ovl1_func_801B35BC) {}

VESK_FUNC(ovl1_func_801B35C4) {
    const uint32_t mask = reg_u32(ctx, a1);
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    if (o != 0) st_u32(rdram, o + GameObj::mount_mask, mask);
}

VESK_FUNC(ovl1_func_801B35F0) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B4850, {team_record(rdram, ctx, reg_u32(ctx, a0))}));
}

VESK_FUNC(ovl1_func_801B3614) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B48F8, {team_record(rdram, ctx, reg_u32(ctx, a0))}));
}

// Sets the scrap: the difference goes through the scrap change.
VESK_FUNC(ovl1_func_801B3638) {
    const uint32_t value = reg_u32(ctx, a1);
    const uint32_t r = team_record(rdram, ctx, reg_u32(ctx, a0));
    const uint32_t now = call_u32(rdram, ctx, ovl1_func_801B48F8, {r});
    call(rdram, ctx, ovl1_func_801B4904, {r, sub32(value, now)});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B48F8, {r}));
}

VESK_FUNC(ovl1_func_801B3684) {
    const uint32_t change = reg_u32(ctx, a1);
    const uint32_t r = team_record(rdram, ctx, reg_u32(ctx, a0));
    call(rdram, ctx, ovl1_func_801B4904, {r, change});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B48F8, {r}));
}

VESK_FUNC(ovl1_func_801B36C8) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B4788, {team_record(rdram, ctx, reg_u32(ctx, a0))}));
}

VESK_FUNC(ovl1_func_801B36EC) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B47E8, {team_record(rdram, ctx, reg_u32(ctx, a0))}));
}

// Sets the pilots through the pilots change.
VESK_FUNC(ovl1_func_801B3710) {
    const uint32_t value = reg_u32(ctx, a1);
    const uint32_t r = team_record(rdram, ctx, reg_u32(ctx, a0));
    const uint32_t now = call_u32(rdram, ctx, ovl1_func_801B47E8, {r});
    call(rdram, ctx, ovl1_func_801B47F4, {r, sub32(value, now)});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B47E8, {r}));
}

VESK_FUNC(ovl1_func_801B375C) {
    const uint32_t change = reg_u32(ctx, a1);
    const uint32_t r = team_record(rdram, ctx, reg_u32(ctx, a0));
    call(rdram, ctx, ovl1_func_801B47F4, {r, change});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B47E8, {r}));
}

VESK_FUNC(ovl1_func_801B3A3C) {
    const uint32_t label = reg_u32(ctx, a1);
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    if (o != 0) st_u16(rdram, o + GameObj::objective_value, static_cast<uint16_t>(label));
}

// Unmark: the last entry takes the object's place.
VESK_FUNC(ovl1_func_801B3A68) {
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    if (o == 0 || ld_u32(rdram, o + GameObj::objective) == 0) return;
    const int32_t n = ld_s32(rdram, ObjPool::objective_count);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t e = ObjPool::objectives + 4 * static_cast<uint32_t>(i);
        if (ld_u32(rdram, e) == o) {
            st_u32(rdram, e, ld_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(n - 1)));
            st_s32(rdram, ObjPool::objective_count, n - 1);
            break;
        }
    }
    st_u32(rdram, o + GameObj::objective, 0);
}

// Mark as an objective. The list holds 12; the word after it is the world
// grid's pointer, so a thirteenth mark is refused and nothing changes.
VESK_FUNC(ovl1_func_801B3AFC) {
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    if (o == 0) return;
    if (ld_u32(rdram, o + GameObj::objective) == 0) {
        const int32_t n = ld_s32(rdram, ObjPool::objective_count);
        if (n < 0 || static_cast<uint32_t>(n) >= ObjPool::objective_room) return;
        st_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(n), o);
        st_s32(rdram, ObjPool::objective_count, n + 1);
    }
    st_u32(rdram, o + GameObj::objective, 1);
}

// Puts the object on the ground at the route's first point, its orientation kept.
VESK_FUNC(ovl1_func_801B3B5C) {
    const uint32_t id = reg_u32(ctx, a1);
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    if (o == 0) return;
    const uint32_t route = call_u32(rdram, ctx, ovl1_func_80133420, {id});
    float x, z;
    if (route == 0 || !first_point(rdram, route, x, z)) return; // no route, or one without points
    const float y = call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z});
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    st_vec3(rdram, node + SceneNode::position, {x, y, z});
    const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
    if (entry != 0) {
        call(rdram, ctx, func_8003190C, {o + GameObj::position, entry + WorldEntry::centre, node + SceneNode::local});
    } else {
        StackFrame frame(ctx, 0x50);
        const uint32_t xf = frame.at(0x18);
        call(rdram, ctx, ovl1_func_8012948C, {xf, node, 0});
        call(rdram, ctx, func_8003190C, {o + GameObj::position, node + SceneNode::centre, xf});
    }
}

VESK_FUNC(ovl1_func_801B3C60) {
    const uint32_t team = reg_u32(ctx, a1);
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    if (o != 0) call(rdram, ctx, ovl1_func_8017026C, {o, team});
}

// The player's target.
VESK_FUNC(ovl1_func_801B3CF4) {
    const uint32_t h = reg_u32(ctx, a0);
    const uint32_t p = ld_u32(rdram, ObjPool::player);
    if (p == 0) return;
    const uint32_t t = resolve(rdram, ctx, h);
    st_u32(rdram, p + GameObj::target, t == 0 ? 0 : handle_of(rdram, t));
}

// Removal through the object's own slot 4, unless the mission is decided or
// the pool slot is not in use.
VESK_FUNC(ovl1_func_801B3EB8) {
    const uint32_t o = resolve(rdram, ctx, reg_u32(ctx, a0));
    if (o == 0 || ld_u8(rdram, Session::mission_result) != 0) return;
    const uint32_t slot = (o - GameObj::pool) / GameObj::size;
    if (ld_u32(rdram, ObjPool::in_use + 4 * slot) == 0) return;
    object_virtual(rdram, ctx, o, slot_remove, {});
}

// Creates an object on the ground at a route's first point; v0 = its handle.
VESK_FUNC(ovl1_func_801B3F44) {
    const uint32_t class_id = reg_u32(ctx, a0), team = reg_u32(ctx, a1);
    const uint32_t route = call_u32(rdram, ctx, ovl1_func_80133420, {reg_u32(ctx, a2)});
    float x, z;
    if (route == 0 || !first_point(rdram, route, x, z)) { // no route, or one without points
        ret_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x28);
    const uint32_t pos = frame.at(0x18);
    st_f32(rdram, pos, x);
    st_f32(rdram, pos + 8, z);
    call(rdram, ctx, ovl1_func_8012E2DC, {x, z, pos + 4, 0});
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80138B04, {class_id, team, pos});
    ret_u32(ctx, o == 0 ? 0 : handle_of(rdram, o));
}

// Creates an object at another object's position; v0 = its handle.
VESK_FUNC(ovl1_func_801B4020) {
    const uint32_t class_id = reg_u32(ctx, a0), team = reg_u32(ctx, a1);
    const uint32_t at = resolve(rdram, ctx, reg_u32(ctx, a2));
    if (at == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80138B04, {class_id, team, at + GameObj::position});
    ret_u32(ctx, o == 0 ? 0 : handle_of(rdram, o));
}
