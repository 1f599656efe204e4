// Sensors: the sensor list, the per-frame base visibility of every object and
// the marking of the objects in a sensor's range as seen by its owner's team.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/mission_interface.h"
#include "records/ingame.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

// GridQuery.

uint32_t team_bit(uint8_t* rdram, uint32_t o) { return 1u << (ld_u32(rdram, o + GameObj::team) & 31); }

void mark(uint8_t* rdram, uint32_t o, uint32_t bit) {
    st_u32(rdram, o + GameObj::seen_now, ld_u32(rdram, o + GameObj::seen_now) | bit);
    st_u32(rdram, o + GameObj::seen_ever, ld_u32(rdram, o + GameObj::seen_ever) | bit);
}

uint32_t node_flags(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::flags); }

// A controlled object slower than its concealment threshold is hidden from sensors.
bool concealed(uint8_t* rdram, uint32_t o) {
    const uint32_t c = ld_u32(rdram, o + GameObj::concealment);
    if (c == 0) return false;
    const uint32_t owner = ld_u32(rdram, c + 4);
    return ld_f32(rdram, c) > ld_f32(rdram, owner + GameObj::speed) && ld_u32(rdram, owner + GameObj::controller) != 0;
}

} // namespace

// Sensor constructor (a0 record, a1 owner).
VESK_FUNC(ovl1_func_80174560) {
    const uint32_t s = reg_u32(ctx, a0);
    st_u32(rdram, s + SensorRec::owner, reg_u32(ctx, a1));
    st_u32(rdram, s + SensorRec::period, 0);
    st_u32(rdram, s + SensorRec::scanned, 0);
    st_u32(rdram, s + SensorRec::timer, 0);
    st_u32(rdram, s + SensorRec::range, ld_u32(rdram, SensorRec::default_range));
    objects::ptr_vector_append(rdram, ctx, SensorRec::list, s);
    ret_u32(ctx, s);
}

// Reset step: every active object's base visibility for this frame.
VESK_FUNC(ovl1_func_80174778) {
    const uint32_t l = ld_u32(rdram, ObjPool::active_list);
    if (l == 0) return;
    const uint32_t player_bit = 1u << (ld_u32(rdram, ObjPool::player_team) & 31);
    const bool reveal = ld_u8(rdram, Cheats::reveal) != 0;
    for (uint32_t p = ld_u32(rdram, l + PtrVector::begin); p < ld_u32(rdram, l + PtrVector::end); p += 4) {
        const uint32_t o = ld_u32(rdram, p);
        const uint32_t flags = node_flags(rdram, o);
        if (flags & SceneNode::flag_no_marking) {
            st_u32(rdram, o + GameObj::seen_now, 0);
            if (flags & SceneNode::flag_player) {
                st_u32(rdram, o + GameObj::seen_now, team_bit(rdram, o));
                st_u32(rdram, o + GameObj::seen_ever, ld_u32(rdram, o + GameObj::seen_ever) | team_bit(rdram, o));
            }
        } else if (ld_s32(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::group) != 2) {
            if (ld_u32(rdram, o + GameObj::objective) != 0) {
                st_u32(rdram, o + GameObj::seen_now, 0xFFFFFFFFu);
            } else {
                st_u32(rdram, o + GameObj::seen_now, team_bit(rdram, o));
                st_u32(rdram, o + GameObj::seen_ever, ld_u32(rdram, o + GameObj::seen_ever) | team_bit(rdram, o));
            }
        }
        if (reveal) mark(rdram, o, player_bit);
    }
}

// Marking step of one sensor.
VESK_FUNC(ovl1_func_80174860) {
    const uint32_t s = reg_u32(ctx, a0);
    const uint32_t owner = ld_u32(rdram, s + SensorRec::owner);
    const Vec3 p = ld_vec3(rdram, owner + GameObj::position);
    const uint32_t bit = team_bit(rdram, owner);
    if (const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, owner + GameObj::target)}); t != 0)
        mark(rdram, t, bit);
    const float period = ld_f32(rdram, s + SensorRec::period);
    if (period > 0.0f) {
        const float timer = ld_f32(rdram, s + SensorRec::timer) + ld_f32(rdram, LevelTimer::step);
        st_f32(rdram, s + SensorRec::timer, timer);
        if (timer > 0.0f) {
            st_f32(rdram, s + SensorRec::timer, timer - period);
            st_u32(rdram, s + SensorRec::scanned, 1);
        } else {
            st_u32(rdram, s + SensorRec::scanned, 0);
            return;
        }
    } else {
        st_u32(rdram, s + SensorRec::scanned, 1);
    }
    const uint32_t grid = ld_u32(rdram, ObjPool::grid);
    if (grid == 0) return;
    const float range = ld_f32(rdram, s + SensorRec::range);
    StackFrame frame(ctx, 0x48);
    const uint32_t q = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801B1ECC, {grid, p.x, p.z, range, q});
    const float range2 = range * range;
    uint32_t h = 0;
    while (grid_cursor_next(rdram, q, h)) {
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {h});
        if (o == 0 || (node_flags(rdram, o) & SceneNode::flag_no_marking) || concealed(rdram, o)) continue;
        const Vec3 c = ld_vec3(rdram, o + GameObj::position);
        const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
        if (range2 > (dx * dx + dy * dy) + dz * dz) mark(rdram, o, bit);
    }
}

// Static constructor and destructor of the sensor list.
VESK_FUNC(ovl1_func_80174B20) {
    st_u32(rdram, SensorRec::list + PtrVector::begin, 0);
    st_u32(rdram, SensorRec::list + PtrVector::end, 0);
    st_u32(rdram, SensorRec::list + PtrVector::cap_end, 0);
}
VESK_FUNC(ovl1_func_80174B48) {
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, SensorRec::list + PtrVector::begin)});
    st_u32(rdram, SensorRec::list + PtrVector::begin, 0);
    st_u32(rdram, SensorRec::list + PtrVector::end, 0);
    st_u32(rdram, SensorRec::list + PtrVector::cap_end, 0);
}

// Sensor destructor: out of the list; flag bit 0 releases the record.
VESK_FUNC(ovl1_func_80174B9C) {
    const uint32_t s = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    objects::ptr_vector_erase(rdram, SensorRec::list, s);
    if (flags & 1) call(rdram, ctx, func_8003C380, {s});
}
