// The group-target controller (AI type 29) and its solo target task: the
// controller keeps its unit inside the playing area and turns it on the
// nearest hostile kind-4 object, or else on a threat, going back to what it
// did at the next find; the solo task drives straight at the target and
// hands it a contact record when right in front of it.
#include "translated_functions.h"

#include "ingame/ai_move.h"
#include "ingame/ai_object_reads.h"
#include "records/terrain.h"

using namespace ai_task;
using T = UnitTask;
using SC = StateController;

namespace {

constexpr uint32_t solo_vtable = 0x80113F54;
constexpr uint32_t controller_vtable = 0x80113FB4, family_vtable = 0x80114174;
constexpr uint32_t highest_x = 0x80294D84, lowest_z = 0x80294D88, highest_z = 0x80294D8C;
constexpr uint32_t edge_margin = 0x80113E10, kind4_radius = 0x80113E14, threat_radius = 0x80113E18;
constexpr uint32_t leave2 = 0x80113E1C, reach2 = 0x80113E20;
constexpr uint32_t fwd_bias = 0x80113E24, fwd_gain = 0x80113E28, fwd_low = 0x80113E2C, fwd_high = 0x80113E30;
constexpr uint32_t turn_gain = 0x80113E34, turn_low = 0x80113E38, turn_high = 0x80113E3C;
constexpr uint32_t pitch_low = 0x80113E40, pitch_high = 0x80113E44, contact_reach = 0x80113E48;
constexpr uint32_t contact_push = 0x80113E4C;
constexpr uint32_t contact = 0x802D5630;
constexpr int32_t solo_group = 4, attack_state = 7;

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }
void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + T::request, s); }

// 1 while both of the unit's tests answer 0; the second is not asked after the first.
uint32_t movement_check(uint8_t* rdram, CpuContext* ctx, uint32_t unit) {
    if (ai_virtual::unit_slot(rdram, ctx, unit, 28) != 0) return 0;
    return ai_virtual::unit_slot(rdram, ctx, unit, 29) == 0 ? 1 : 0;
}

uint32_t search(uint8_t* rdram, CpuContext* ctx, TranslatedFunction f_, uint32_t unit, uint32_t radius_at) {
    StackFrame frame(ctx, 0x20);
    const uint32_t r = frame.at(0x18);
    st_f32(rdram, r, f(rdram, radius_at));
    return call_u32(rdram, ctx, f_, {unit, r});
}

} // namespace

// Engage check (slot 10): 1 when it asked for a state, which skips this frame's state update.
VESK_FUNC(ovl1_func_80141C50) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = ld_u32(rdram, self + UnitController::unit);
    const Vec3 p = position_of(rdram, unit);
    const float margin = f(rdram, edge_margin);
    if (p.x - f(rdram, terrain::bounds_f) < margin || f(rdram, highest_x) - p.x < margin || p.z - f(rdram, lowest_z) < margin ||
        f(rdram, highest_z) - p.z < margin) {
        const uint32_t n = node_of(rdram, unit);
        st_u32(rdram, n + SceneNode::flags, ld_u32(rdram, n + SceneNode::flags) | SceneNode::flag_destroyed);
        return ret_s32(ctx, 0);
    }
    const bool attacking = ld_s32(rdram, self + SC::state) == attack_state;
    if (attacking) {
        const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + SC::target));
        if (t != 0 && ai_obj::group_of(rdram, t) == solo_group) return ret_s32(ctx, 0);
    }
    const uint32_t searcher = ld_u32(rdram, self + SC::unit);
    uint32_t r = search(rdram, ctx, ovl1_func_80134A90, searcher, kind4_radius);
    if (r == 0) {
        if (attacking) return ret_s32(ctx, 0);
        r = search(rdram, ctx, ovl1_func_80134214, searcher, threat_radius);
        if (r == 0) return ret_s32(ctx, 0);
    }
    const int32_t remembered = ld_s32(rdram, self + SC::word24);
    if (remembered != 0) {
        st_s32(rdram, self + SC::requested, remembered);
        st_s32(rdram, self + SC::word24, 0);
        st_u32(rdram, self + SC::target, ld_u32(rdram, self + SC::handle2));
        return ret_s32(ctx, 1);
    }
    st_s32(rdram, self + SC::word24, ld_s32(rdram, self + SC::state));
    st_u32(rdram, self + SC::handle2, ld_u32(rdram, self + SC::target));
    st_s32(rdram, self + SC::requested, attack_state);
    st_u32(rdram, self + SC::target, handle_of(rdram, r));
    ret_s32(ctx, 1);
}

// Solo task: the per-state update.
VESK_FUNC(ovl1_func_80141E58) {
    const uint32_t self = reg_u32(ctx, a0);
    if (ld_s32(rdram, self + T::status) == T::finished) return;
    const uint32_t unit = unit_of(rdram, self);
    const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + T::target));
    if (t == 0) {
        st_u32(rdram, self + T::target_obj, 0);
        return request(rdram, self, T::finished);
    }
    st_u32(rdram, self + T::target_obj, t);
    st_u32(rdram, self + T::nearest, call_u32(rdram, ctx, ovl1_func_80134D80, {unit, unit + GameObj::position}));
    const uint32_t m = movement_check(rdram, ctx, unit);
    if (m == 0 && ld_u32(rdram, self + T::flag20) != 0) call(rdram, ctx, ovl1_func_8015847C, {self});
    switch (ld_s32(rdram, self + T::status)) {
    case 3: call(rdram, ctx, ovl1_func_80156494, {self}); break;
    case 2:
        if (ai_move::xz2_of(rdram, unit, t) < f(rdram, reach2)) request(rdram, self, 5);
        else if (m == 1) call(rdram, ctx, ovl1_func_801562F4, {self});
        else if (call_u32(rdram, ctx, ovl1_func_801584C0, {self}) != 0) request(rdram, self, 3);
        else call(rdram, ctx, ovl1_func_80155A9C, {self});
        break;
    case 5:
        if (ai_move::xz2_of(rdram, unit, t) > f(rdram, leave2)) {
            st_vec3(rdram, self + T::goal, position_of(rdram, t));
            request(rdram, self, 2);
        } else if (ai_virtual::unit_slot(rdram, ctx, unit, 29) == 1) {
            call(rdram, ctx, ovl1_func_80142084, {self});
        } else {
            call(rdram, ctx, ovl1_func_801562F4, {self});
        }
        break;
    default: break;
    }
    st_u32(rdram, self + T::flag20, m);
}

// Solo task: the close-range step; right in front of the target the contact record goes to it.
VESK_FUNC(ovl1_func_80142084) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self), t = ld_u32(rdram, self + T::target_obj);
    const uint32_t c = controls_of(rdram, unit);
    StackFrame frame(ctx, 0x38);
    const uint32_t l = frame.at(0x18), n = frame.at(0x28);
    const Vec3 tp = position_of(rdram, t), up = position_of(rdram, unit);
    st_vec3(rdram, l, Vec3{tp.x - up.x, tp.y - up.y, tp.z - up.z});
    call(rdram, ctx, func_800316D4, {l, l, matrix_of(rdram, unit)});
    call(rdram, ctx, func_80031750, {n, l});
    const Vec3 lv = ld_vec3(rdram, l), nv = ld_vec3(rdram, n);
    st_u32(rdram, c + 0xD4, 0);
    st_u32(rdram, c + 0xCC, 0);
    st_f32(rdram, c + 0xD0, clamp((lv.z + f(rdram, fwd_bias)) * f(rdram, fwd_gain), f(rdram, fwd_low), f(rdram, fwd_high)));
    st_f32(rdram, c + 0xC4, clamp(nv.x * f(rdram, turn_gain), f(rdram, turn_low), f(rdram, turn_high)));
    const float v = clamp(f(rdram, self + T::pitch) + nv.y, f(rdram, pitch_low), f(rdram, pitch_high));
    st_f32(rdram, self + T::pitch, v);
    st_f32(rdram, c + 0xC8, v);
    if (0.0f < lv.z && lv.z < f(rdram, contact_reach)) {
        const uint32_t node = node_of(rdram, unit);
        st_u32(rdram, contact + 0x0, node);
        st_u32(rdram, contact + 0x4, node);
        st_u16(rdram, contact + 0x8, 4);
        st_u16(rdram, contact + 0xA, 0);
        st_s32(rdram, contact + 0x14, 75);
        st_vec3(rdram, contact + 0x20, Vec3{0.0f, f(rdram, contact_push), 0.0f});
        ai_virtual::unit_slot(rdram, ctx, t, 22, {contact});
    }
}

// Registration of the classes 29, 1007 and 1008.
VESK_FUNC(ovl1_func_80142B88) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE3D0u, 29u, 0x80143004u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE3DCu, 1007u, 0x80142FB8u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE3E8u, 1008u, 0x80142DD4u});
}

// Solo task: leaving a state.
VESK_FUNC(ovl1_func_80142E14) {
    leave_attack_status(rdram, ctx, reg_u32(ctx, a0));
}

// Solo task: entering a state; 1 goes straight on to 5.
VESK_FUNC(ovl1_func_80142E60) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = unit_of(rdram, self);
    switch (ld_s32(rdram, self + T::status)) {
    case 2:
        ai_virtual::unit_slot(rdram, ctx, unit, 26);
        call(rdram, ctx, ovl1_func_80158608, {self});
        break;
    case 1:
        st_s32(rdram, self + T::status, 5);
        ai_virtual::unit_slot(rdram, ctx, unit, 27);
        break;
    case 5: ai_virtual::unit_slot(rdram, ctx, unit, 27); break;
    case 3: call(rdram, ctx, ovl1_func_801584B8, {self}); break;
    default: break;
    }
}

// Solo task destructor.
VESK_FUNC(ovl1_func_80142F18) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, solo_vtable);
    call(rdram, ctx, ovl1_func_80142E14, {self});
    st_s32(rdram, self + T::status, T::finished);
    call(rdram, ctx, ovl1_func_801587F4, {self, flags});
}

// Solo task constructor (a1 = unit, a2 = target or 0): closing in from the start.
VESK_FUNC(ovl1_func_80142F68) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80158820, {self, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, self + T::vtable, solo_vtable);
    st_s32(rdram, self + T::status, 1);
    st_s32(rdram, self + T::request, 5);
    ret_u32(ctx, self);
}

// Factory of class 29.
VESK_FUNC(ovl1_func_80143004) {
    const uint32_t self = call_u32(rdram, ctx, func_8003C2A0, {SC::size});
    call(rdram, ctx, ovl1_func_8014A970, {self});
    st_u32(rdram, self + RegistryObject::vtable, controller_vtable);
    ret_u32(ctx, self);
}

// Leaving the attack state deletes its task.
VESK_FUNC(ovl1_func_80143044) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t task = ld_u32(rdram, self + SC::task);
    if (task != 0) ai_virtual::object_slot(rdram, ctx, task, T::slot_destroy, {3u});
    st_u32(rdram, self + SC::task, 0);
}

// Entering the attack state: a group attack, or a solo one on a class-group-4 target or none.
VESK_FUNC(ovl1_func_80143088) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = ld_u32(rdram, self + SC::unit);
    const uint32_t t = resolve(rdram, ctx, ld_u32(rdram, self + SC::target));
    const uint32_t task = call_u32(rdram, ctx, func_8003C2A0, {T::size});
    const bool group = t != 0 && ai_obj::group_of(rdram, t) != solo_group;
    st_u32(rdram, self + SC::task,
           call_u32(rdram, ctx, group ? ovl1_func_80142D44 : ovl1_func_80142F68, {task, unit, t}));
}

// Order handler: command 0 is not taken.
VESK_FUNC(ovl1_func_80143118) {
    const uint32_t command = reg_u32(ctx, a1);
    if (command == 0) return ret_s32(ctx, 0);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80149210, {reg_u32(ctx, a0), command}));
}

// Destructors (two copies).
static void group_target_destroy(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + RegistryObject::vtable, family_vtable);
    call(rdram, ctx, ovl1_func_80148E88, {self});
    st_s32(rdram, self + SC::state, 0);
    call(rdram, ctx, ovl1_func_8014A928, {self, flags});
}
VESK_FUNC(ovl1_func_801431AC) { group_target_destroy(rdram, ctx); }
VESK_FUNC(ovl1_func_801431F8) { group_target_destroy(rdram, ctx); }

// Three data words past the file's last function, taken for a function start:
// two unaligned doubleword loads (into a0 and s3) that nothing after them
// reads, then a break, which ends the program.
VESK_FUNC(ovl1_func_80143244) { do_break(0x8014324C); }
