// Class 0x80119418, a plain family-A class whose objects mark their node, and
// the crew spawner, which adds pilots to its team and sends crewmen out.
#include "translated_functions.h"
#include "ingame/object_class_unit.h"
#include "main/math_common.h"
#include "records/ingame.h"
#include "records/mission_interface.h"
#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

using namespace class_units;

constexpr uint32_t plain_vtable = 0x80119330;
constexpr uint32_t spawner_vtable = 0x80119458;
constexpr uint32_t next_check = 0x1B0;     // f32 game time
constexpr uint32_t pilot_capacity = 0xBC;  // s32 of the spawner's class record
constexpr uint32_t crew_choice = 0x44;     // u16 of the spawner's class record
constexpr uint32_t control_rec = 0x1A8;    // u32 of a craft
constexpr uint32_t control_bits = 0x104;   // u32 of the control record
constexpr uint32_t launch_factor = 0x80119440, speed_threshold = 0x80119444;
constexpr uint32_t inv_numerator = 0x80119448, inv_fallback = 0x8011944C;
constexpr uint32_t check_interval = 0x80119450, search_dist2 = 0x80119454;

// GridQuery.

constexpr Unit plain{.vtable = 0x80119418, .prototype = 0x801F6F80, .parent_proto = ovl1_func_8017A5F4,
                     .parent_ctor = ovl1_func_8017A578, .parent_dtor = ovl1_func_8017C01C, .category = 5,
                     .key = 76, .record_size = 0xBC, .object_size = 0x1B0, .object_ctor = ovl1_func_80175480};

void family_a_dtor(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t flags) {
    call(rdram, ctx, ovl1_func_8017621C, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

int32_t capacity(uint8_t* rdram, uint32_t o) { return ld_s32(rdram, ld_u32(rdram, o + GameObj::class_info) + pilot_capacity); }

} // namespace

VESK_FUNC(ovl1_func_80175240) { static_ctor(rdram, ctx, plain); }
VESK_FUNC(ovl1_func_80175288) { static_dtor(rdram, ctx, plain); }
VESK_FUNC(ovl1_func_801752B8) { create_class(rdram, ctx, plain); }
VESK_FUNC(ovl1_func_80175318) { create_object(rdram, ctx, plain); }
VESK_FUNC(ovl1_func_80175384) { dtor(rdram, ctx, plain); }
VESK_FUNC(ovl1_func_801753A8) { ctor(rdram, ctx, plain); }
VESK_FUNC(ovl1_func_801753E0) { proto_ctor(rdram, ctx, plain); }

VESK_FUNC(ovl1_func_80175424) {}

VESK_FUNC(ovl1_func_8017542C) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, plain_vtable);
    family_a_dtor(rdram, ctx, o, flags);
}

VESK_FUNC(ovl1_func_80175480) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017627C, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, plain_vtable);
    st_u8(rdram, ld_u32(rdram, o + GameObj::node) + 0x04, 2);
    ret_u32(ctx, o);
}

// Launch one crewman from the spawner's node, thrown along its up axis.
// A creation that gives nothing launches nothing; the control bit needs a control record.
VESK_FUNC(ovl1_func_801754C0) {
    const uint32_t sp = reg_u32(ctx, a0);
    const uint32_t cls = ld_u32(rdram, sp + GameObj::class_info);
    const uint32_t id = ld_u16(rdram, cls + crew_choice) == 1 ? 59u : 368u;
    const uint32_t crew_cls = call_u32(rdram, ctx, ovl1_func_8017BA04, {id});
    const uint32_t node = ld_u32(rdram, sp + GameObj::node);
    StackFrame frame(ctx, 0x58);
    const uint32_t t = frame.at(0x18);
    for (uint32_t k = 0; k < 0x30; k += 4) st_u32(rdram, t + k, ld_u32(rdram, node + 0x18 + k));
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017BAD4,
                                {crew_cls, t, ld_u32(rdram, sp + GameObj::team), 0u, 0xFFFFFFFFu, 0u});
    if (o == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t rec = ld_u32(rdram, o + control_rec);
    if (rec != 0) st_u32(rdram, rec + control_bits, ld_u32(rdram, rec + control_bits) | 0x8);
    const uint32_t script = call_u32(rdram, ctx, ovl1_func_80132E30, {});
    call(rdram, ctx, ovl1_func_8013A290, {script, o});
    const float k = ld_f32(rdram, launch_factor);
    const float vx = ld_f32(rdram, node + 0x24) * k;
    const float vy = ld_f32(rdram, node + 0x28) * k;
    const float vz = ld_f32(rdram, node + 0x2C) * k;
    st_f32(rdram, o + 0xA4, vx);
    st_f32(rdram, o + 0xA8, vy);
    st_f32(rdram, o + 0xAC, vz);
    const float speed = gmath::sqrt_of(rdram, ctx, (vx * vx + vy * vy) + vz * vz);
    st_f32(rdram, o + 0x94, speed);
    st_f32(rdram, o + 0x98, speed > ld_f32(rdram, speed_threshold) ? ld_f32(rdram, inv_numerator) / speed
                                                                      : ld_f32(rdram, inv_fallback));
    ret_u32(ctx, o);
}

// Once per check interval: launch a crewman when more unmanned vehicles than
// manned kind-4 objects of the team stand around and the team has a pilot.
VESK_FUNC(ovl1_func_8017564C) {
    const uint32_t sp = reg_u32(ctx, a0), step = reg_u32(ctx, a1);
    const float now = ld_f32(rdram, LevelTimer::game_time);
    if (now > ld_f32(rdram, sp + next_check)) {
        st_f32(rdram, sp + next_check, now + ld_f32(rdram, check_interval));
        const float px = ld_f32(rdram, sp + GameObj::position), pz = ld_f32(rdram, sp + GameObj::position + 8);
        const uint32_t team = ld_u32(rdram, sp + GameObj::team);
        int32_t u = 0, c = 0;
        // no grid yet: nothing stands around
        if (const uint32_t grid = ld_u32(rdram, level_settings::object_grid); grid != 0) {
            StackFrame frame(ctx, 0x48);
            const uint32_t q = frame.at(0x18);
            call(rdram, ctx, ovl1_func_801B1ECC, {grid, px, pz, 100.0f, q});
            const float limit = ld_f32(rdram, search_dist2);
            uint32_t h = 0;
            while (grid_cursor_next(rdram, q, h)) {
                const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {h});
                if (o == 0) continue;
                const int32_t kind = ld_s32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::kind);
                if (!(kind == 1 || kind == 6 || (kind == 4 && ld_u32(rdram, o + GameObj::team) == team))) continue;
                const float dx = ld_f32(rdram, o + GameObj::position) - px;
                const float dz = ld_f32(rdram, o + GameObj::position + 8) - pz;
                if (dx * dx + dz * dz > limit) continue;
                if (ld_u32(rdram, o + GameObj::controller) == 0 && ld_u16(rdram, o + GameObj::crew) == 0) {
                    ++u;
                } else if (kind == 4) {
                    ++c;
                }
            }
        }
        // no TeamRec: no pilots to send
        const uint32_t rec = ld_u32(rdram, sp + GameObj::team_rec);
        if (c < u && rec != 0 && call_s32(rdram, ctx, ovl1_func_801B47E8, {rec}) > 0)
            call(rdram, ctx, ovl1_func_801754C0, {sp});
    }
    call(rdram, ctx, ovl1_func_80175CE0, {sp, step});
}

VESK_FUNC(ovl1_func_80175904) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t team = ld_u32(rdram, o + GameObj::team_rec);
    // no TeamRec (a team above 3, a second leave): the limits stay as they are
    if (team != 0) call(rdram, ctx, ovl1_func_801B4794, {team, neg32(static_cast<uint32_t>(capacity(rdram, o)))});
    call(rdram, ctx, ovl1_func_801761E4, {o});
}

VESK_FUNC(ovl1_func_80175940) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80176200, {o, reg_u32(ctx, a1)});
    const uint32_t team = ld_u32(rdram, o + GameObj::team_rec);
    const uint32_t n = static_cast<uint32_t>(capacity(rdram, o));
    if (team == 0) return;
    call(rdram, ctx, ovl1_func_801B4794, {team, n});
    call(rdram, ctx, ovl1_func_801B47F4, {team, n});
}

VESK_FUNC(ovl1_func_8017598C) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, spawner_vtable);
    family_a_dtor(rdram, ctx, o, flags);
}

VESK_FUNC(ovl1_func_801759E0) {
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017627C, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + GameObj::vtable, spawner_vtable);
    st_f32(rdram, o + next_check, 0.0f);
    ret_u32(ctx, o);
}
