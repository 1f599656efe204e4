// The dispenser craft: a driven craft that carries a load of objects of one
// class and releases them from its rear.
#include "translated_functions.h"
#include "ingame/dispenser_craft.h"
#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/craft.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t vtable = 0x8011AD94;
constexpr uint32_t phase = 0x1A0;     // s32 dispense phase 0..3
constexpr uint32_t load = 0x220;      // s32 objects still to release
constexpr uint32_t open_sound = 0x14A;  // u16 of the class record
constexpr uint32_t close_sound = 0x14C; // u16 of the class record
constexpr uint32_t released_class = 0x158; // u32 ObjClassInfo or 0
constexpr uint32_t full_load = 0x15C; // s32 of the class record
constexpr uint32_t release_velocity = 0x8011AD70; // 3 x f32, the craft's frame
constexpr uint32_t open_param = 0x8011AD7C;       // f32
constexpr uint32_t box_factor = 0x8011AD80;       // f32
constexpr uint32_t speed_threshold = 0x8011AD84;  // f32
constexpr uint32_t inv_numerator = 0x8011AD88;    // f32
constexpr uint32_t inv_fallback = 0x8011AD8C;     // f32
constexpr uint32_t close_param = 0x8011AD90;      // f32

int32_t load_of(uint8_t* rdram, uint32_t o) { return ld_s32(rdram, o + load); }
uint32_t class_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::class_info); }

void play(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t id_field, uint32_t param) {
    const uint32_t owner = ld_u32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::object);
    call(rdram, ctx, ovl1_func_801AF48C,
         {owner, static_cast<uint32_t>(ld_u16(rdram, class_of(rdram, o) + id_field)), 0u, 80u, 0u,
          ld_f32(rdram, param), 150u});
}

// One object out of the rear of the box, thrown at the release velocity plus the craft's own.
// A creation that gives nothing gets nothing written.
void release_one(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    const uint32_t local = node + SceneNode::local;
    const uint32_t shape = GraphicsBounds::of(ld_u8(rdram, node + SceneNode::graphics_id));
    const Vec3 lo = ld_vec3(rdram, shape + GraphicsBounds::corner_1), hi = ld_vec3(rdram, shape + GraphicsBounds::corner_2);
    const float k = ld_f32(rdram, box_factor);
    StackFrame frame(ctx, 0x70);
    const uint32_t point = frame.at(0x18), where = frame.at(0x28), v = frame.at(0x58);
    st_vec3(rdram, point, {(lo.x + hi.x) * k, (lo.y + hi.y) * k, lo.z});
    call(rdram, ctx, func_80031D5C, {point, point, 1u, local});
    for (uint32_t off = 0; off < 0x30; off += 4) st_u32(rdram, where + off, ld_u32(rdram, local + off));
    st_vec3(rdram, where + 0x24, ld_vec3(rdram, point));
    const uint32_t n = call_u32(rdram, ctx, ovl1_func_8017BAD4,
                                {ld_u32(rdram, class_of(rdram, o) + released_class), where,
                                 ld_u32(rdram, o + GameObj::team), 0u, 0xFFFFFFFFu, 0u});
    if (n == 0) return;
    call(rdram, ctx, func_80031658, {v, release_velocity, local});
    const Vec3 r = ld_vec3(rdram, v), own = ld_vec3(rdram, o + GameObj::velocity);
    const Vec3 sum{r.x + own.x, r.y + own.y, r.z + own.z};
    st_vec3(rdram, n + GameObj::velocity, sum);
    const float s = gmath::sqrt_of(rdram, ctx, (sum.x * sum.x + sum.y * sum.y) + sum.z * sum.z);
    st_f32(rdram, n + GameObj::speed, s);
    st_f32(rdram, n + GameObj::speed_derived,
           s > ld_f32(rdram, speed_threshold) ? ld_f32(rdram, inv_numerator) / s : ld_f32(rdram, inv_fallback));
    call(rdram, ctx, ovl1_func_8013A290, {call_u32(rdram, ctx, ovl1_func_80132E30, {}), n});
    if (ld_s32(rdram, o + GameObj::current_command) == 4) {
        const uint32_t t = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, o + GameObj::order + OrderRec::target)});
        if (t != 0) call(rdram, ctx, ovl1_func_8016FCC0, {n, 4u, t});
    }
}

uint32_t unit_slot(uint8_t* rdram, uint32_t rec, uint32_t i) { return ld_u32(rdram, rec + TeamRec::slots + 4 * i); }

bool some_slot_used(uint8_t* rdram, CpuContext* ctx, uint32_t rec, int32_t first, int32_t last) {
    return call_s32(rdram, ctx, ovl1_func_801B49A4, {rec, static_cast<uint32_t>(first), static_cast<uint32_t>(last)}) != -1;
}

// The factory-class object of the team offers repairs or reloads (its mark bit 1), or a unit of
// the service class is there. An empty slot 3 or no TeamRec answers no.
bool service_offered(uint8_t* rdram, CpuContext* ctx, uint32_t o, int32_t first, int32_t last) {
    const uint32_t rec = ld_u32(rdram, o + GameObj::team_rec);
    if (rec == 0) return false;
    const uint32_t factory = unit_slot(rdram, rec, 3);
    if (factory != 0 && (ld_u32(rdram, factory + GameObj::command_enable) & 2) != 0) return true;
    return some_slot_used(rdram, ctx, rec, first, last);
}

} // namespace

namespace dispenser_panel {

// Entry 10 of the three craft: the slot-1 object answers yes to its check, or a unit of
// slots 70..74 is there. An empty slot 1 or no TeamRec answers no.
bool entry_10_enabled(uint8_t* rdram, CpuContext* ctx, uint32_t o) {
    const uint32_t rec = ld_u32(rdram, o + GameObj::team_rec);
    if (rec == 0) return false;
    const uint32_t first = unit_slot(rdram, rec, 1);
    if (first != 0 && objects::virtual_call(rdram, ctx, first, GameObj::vtable, GameObj::slot_check_a) == 1) return true;
    return some_slot_used(rdram, ctx, rec, 70, 74);
}

} // namespace dispenser_panel

// Per-frame update: open on a request, release the load one object a frame, close, rest.
// A craft without a body reads no request and writes none.
VESK_FUNC(ovl1_func_80181590) {
    const uint32_t o = reg_u32(ctx, a0), step = reg_u32(ctx, a1);
    const uint32_t body = ld_u32(rdram, o + Craft::body);
    const uint32_t request = body + CraftBody::hold;
    const auto requested = [&] { return body != 0 && ld_u32(rdram, request) != 0; };
    switch (ld_s32(rdram, o + phase)) {
    case 0:
        if (requested()) {
            st_u32(rdram, request, 0);
            st_s32(rdram, o + phase, 1);
            play(rdram, ctx, o, open_sound, open_param);
        }
        break;
    case 1:
        if (load_of(rdram, o) < 1) {
            st_s32(rdram, o + phase, 2);
            if (body != 0) st_u32(rdram, request, 1);
        } else {
            release_one(rdram, ctx, o);
            st_s32(rdram, o + load, load_of(rdram, o) - 1);
        }
        break;
    case 2:
        if (requested()) {
            st_u32(rdram, request, 0);
            st_s32(rdram, o + phase, 3);
            play(rdram, ctx, o, close_sound, close_param);
        }
        break;
    case 3:
        st_s32(rdram, o + phase, 0);
        break;
    default:
        break;
    }
    call(rdram, ctx, ovl1_func_80187BE0, {o, step});
}

// The craft's command panel.
VESK_FUNC(ovl1_func_801818F0) {
    using dispenser_panel::set_entry;
    const uint32_t o = reg_u32(ctx, a0);
    set_entry(rdram, o, 0, 1, true);
    set_entry(rdram, o, 1, 2, true);
    set_entry(rdram, o, 2, 10, true);
    set_entry(rdram, o, 3, 14, load_of(rdram, o) > 0);
    const uint32_t rec = ld_u32(rdram, o + GameObj::team_rec);
    const uint32_t first = rec != 0 ? unit_slot(rdram, rec, 0) : 0;
    set_entry(rdram, o, 4, 7, first != 0 && ld_s32(rdram, class_of(rdram, first) + ObjClassInfo::group) == 4);
    set_entry(rdram, o, 5, 5,
              ld_s32(rdram, o + GameObj::hp) < ld_s32(rdram, o + GameObj::hp_max) && service_offered(rdram, ctx, o, 60, 64));
    set_entry(rdram, o, 6, 6,
              ld_s32(rdram, o + GameObj::ammo) < ld_s32(rdram, o + GameObj::ammo_max) &&
                  service_offered(rdram, ctx, o, 65, 69));
    for (uint32_t i = 7; i <= 9; ++i) set_entry(rdram, o, i, 0, false);
    set_entry(rdram, o, 10, 8, dispenser_panel::entry_10_enabled(rdram, ctx, o));
}

// Action code for pointing at an object with the selected command.
VESK_FUNC(ovl1_func_80181CF4) {
    const uint32_t o = reg_u32(ctx, a0), t = reg_u32(ctx, a1);
    const int32_t sel = ld_s32(rdram, o + GameObj::command_selected);
    if (t == 0 || sel < 0 || sel > 10) return ret_s32(ctx, 0);
    if (ld_s32(rdram, o + GameObj::commands + 4 * static_cast<uint32_t>(sel)) != 1 || t == o) return ret_s32(ctx, 0);
    const uint32_t cls = ld_u32(rdram, t + GameObj::class_info);
    const uint8_t category = ld_u8(rdram, cls + ObjClassInfo::category);
    if (category == 0x16 || category == 0x26) return ret_s32(ctx, 0);
    const int32_t group = ld_s32(rdram, cls + ObjClassInfo::group);
    if (group == 3) return ret_s32(ctx, 3);
    if (call_u32(rdram, ctx, ovl1_func_80170240, {o, t}) == 0) return ret_s32(ctx, load_of(rdram, o) > 0 ? 4 : 0);
    if (group == 1 || group == 6) return ret_s32(ctx, 5);
    ret_s32(ctx, load_of(rdram, o) > 0 ? 15 : 5);
}

VESK_FUNC(ovl1_func_80181DEC) {
    const uint32_t o = reg_u32(ctx, a0);
    st_s32(rdram, o + load, ld_s32(rdram, ld_u32(rdram, o + GameObj::class_info) + full_load));
}

VESK_FUNC(ovl1_func_80181DFC) { ovl1_func_80187300(rdram, ctx); }

VESK_FUNC(ovl1_func_80181E18) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    if (call_u32(rdram, ctx, ovl1_func_80198198, {stream, o + load, 4u}) == 0) return ret_s32(ctx, 0);
    if (call_u32(rdram, ctx, ovl1_func_80198260, {stream, o + phase, 4u}) == 0) return ret_s32(ctx, 0);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80189B88, {o, stream}));
}

VESK_FUNC(ovl1_func_80181E90) { ovl1_func_8018738C(rdram, ctx); }
VESK_FUNC(ovl1_func_80181EAC) { ovl1_func_801873A8(rdram, ctx); }

VESK_FUNC(ovl1_func_80181EC8) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, vtable);
    call(rdram, ctx, ovl1_func_80189BA4, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_80181F1C) {
    const uint32_t cls = reg_u32(ctx, a2);
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80187630, {reg_u32(ctx, a0), reg_u32(ctx, a1), cls});
    st_u32(rdram, o + GameObj::vtable, vtable);
    st_s32(rdram, o + phase, 0);
    st_s32(rdram, o + load, ld_s32(rdram, cls + full_load));
    ret_u32(ctx, o);
}
