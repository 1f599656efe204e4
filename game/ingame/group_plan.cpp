// The group plan an AI controller can hold: it orders each living member of a
// group against a target, and answers the controller's questions about
// readiness, duration, rating and distance. Also the gathering estimate.
#include "translated_functions.h"

#include "main/math_common.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/navigation.h"

namespace {

using GP = GroupPlan;

constexpr uint32_t unfinished_distance = 0x8011F2C4, distance_scale = 0x8011F2C0; // f32
constexpr uint32_t gather_numerator = 0x8011F394, gather_speed = 0x8011F398;       // f32
constexpr uint32_t params_of_holder = 0x60;  // u32 parameter record of the +0x3C object
constexpr uint32_t param_factor = 0x08, param_duration = 0x1A, param_first = 0x1C, param_second = 0x1E; // s16
constexpr uint32_t member_obj = 0x00, member_handle = 0x04, member_word = 0x24;
constexpr uint32_t obj_class = 0x70, class_category = 0x18, obj_position = 0x80;
constexpr int32_t order_attack = 5;

bool finished(uint8_t* rdram, uint32_t p) { return ld_s32(rdram, p + GP::finished) != 0; }

uint32_t params(uint8_t* rdram, uint32_t p) {
    const uint32_t holder = ld_u32(rdram, p + GP::params_holder);
    return holder == 0 ? 0 : ld_u32(rdram, holder + params_of_holder);
}

float s16f(uint8_t* rdram, uint32_t a) { return static_cast<float>(ld_s16(rdram, a)); }

// Slot k of the plan's virtual table, with the slot's this-adjustment.
void virtual_call(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t k, std::initializer_list<uint32_t> rest) {
    const uint32_t e = VirtualSlot::of(ld_u32(rdram, p + GP::vtable), k);
    const uint32_t self = add32(p, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e + VirtualSlot::delta))));
    const uint32_t fn = ld_u32(rdram, e + VirtualSlot::function);
    if (rest.size() == 0) call(rdram, ctx, fn, {self});
    else call(rdram, ctx, fn, {self, rest.begin()[0]});
}

} // namespace

// GroupPlan constructor.
VESK_FUNC(ovl1_func_801B516C) {
    const uint32_t p = reg_u32(ctx, a0), owner = reg_u32(ctx, a1), target = reg_u32(ctx, a2);
    const int32_t needed = reg_s32(ctx, a3);
    const uint32_t w4c = arg_u32(rdram, ctx, 4), w50 = arg_u32(rdram, ctx, 5);
    const uint32_t w38 = arg_u32(rdram, ctx, 6), w3c = arg_u32(rdram, ctx, 7);
    call(rdram, ctx, ovl1_func_801B6544, {p});
    st_u32(rdram, p + GP::vtable, GP::plan_vtable);
    st_s32(rdram, p + GP::type, 10);
    st_u32(rdram, p + GP::owner, owner);
    st_u32(rdram, p + GP::target, target);
    st_s32(rdram, p + GP::needed, needed);
    st_u32(rdram, p + GP::arg_4c, w4c);
    st_u32(rdram, p + GP::base_duration, w50);
    st_u32(rdram, p + GP::arg_38, w38);
    st_u32(rdram, p + GP::params_holder, w3c);
    ret_u32(ctx, p);
}

// GroupPlanBase constructor.
VESK_FUNC(ovl1_func_801B6544) {
    const uint32_t p = reg_u32(ctx, a0);
    st_u32(rdram, p + GP::vtable, GP::base_vtable);
    for (uint32_t off = 0x04; off <= 0x20; off += 4) st_u32(rdram, p + off, 0);
    st_u32(rdram, p + GP::finished, 0);
    st_u32(rdram, p + 0x30, 0);
    ret_u32(ctx, p);
}

VESK_FUNC(ovl1_func_801B5148) {
    const uint32_t p = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, p + GP::vtable, GP::plan_vtable);
    call(rdram, ctx, ovl1_func_801B64E8, {p, flags});
}

VESK_FUNC(ovl1_func_801B64E8) {
    const uint32_t p = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, p + GP::vtable, GP::base_vtable);
    const uint32_t group = ld_u32(rdram, p + GP::group);
    if (group != 0) call(rdram, ctx, ovl1_func_801B80D8, {group});
    if (flags & 1) call(rdram, ctx, func_8003C380, {p});
}

// Orders every living member against the target; a lost member is reported and cleared.
VESK_FUNC(ovl1_func_801B4D80) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint32_t group = ld_u32(rdram, p + GP::group);
    if (finished(rdram, p) || ld_s32(rdram, p + GP::hold) != 0 || group == 0) return;
    for (int32_t i = 0; i < ld_s32(rdram, group + GP::group_count); ++i) {
        const uint32_t entry = call_u32(rdram, ctx, ovl1_func_8012B62C, {group + GP::group_list, i});
        if (entry == 0) continue;
        const uint32_t obj = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, entry + member_handle)});
        if (obj == 0) {
            call(rdram, ctx, ovl1_func_801B80D0, {group, entry, ld_u32(rdram, p + GP::params_holder)});
            st_u32(rdram, entry + member_word, 0);
            continue;
        }
        call(rdram, ctx, ovl1_func_8016FCC0, {ld_u32(rdram, entry + member_obj), order_attack, ld_u32(rdram, p + GP::target)});
        virtual_call(rdram, ctx, p, 10, {entry});
    }
}

// Adds a member's handle to the owner's list.
VESK_FUNC(ovl1_func_801B4E58) {
    const uint32_t p = reg_u32(ctx, a0), entry = reg_u32(ctx, a1);
    if (finished(rdram, p)) return;
    const uint32_t obj = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, entry + member_handle)});
    call(rdram, ctx, ovl1_func_801443EC, {ld_u32(rdram, p + GP::owner), obj});
}

// v0 = 1 when the member is of category 0x2F.
VESK_FUNC(ovl1_func_801B4E9C) {
    const uint32_t p = reg_u32(ctx, a0), entry = reg_u32(ctx, a1);
    const uint32_t obj = ld_u32(rdram, entry + member_obj);
    const uint32_t cls = obj == 0 ? 0 : ld_u32(rdram, obj + obj_class);
    ret_s32(ctx, !finished(rdram, p) && cls != 0 && ld_u8(rdram, cls + class_category) == 0x2F);
}

// f0 = the plan's duration.
VESK_FUNC(ovl1_func_801B4EC8) {
    const uint32_t p = reg_u32(ctx, a0);
    if (finished(rdram, p)) {
        ret_f32(ctx, 0.0f);
        return;
    }
    const uint32_t rec = params(rdram, p);
    const float d = rec != 0 ? s16f(rdram, rec + param_duration) : ld_f32(rdram, p + GP::base_duration);
    st_f32(rdram, p + GP::duration, d);
    ret_f32(ctx, d);
}

// f0 = the plan's rating: slot 5's base scaled and offset by the parameter record.
// Without a record the factor is 0, so the rating is the plan's own duration.
VESK_FUNC(ovl1_func_801B4F18) {
    const uint32_t p = reg_u32(ctx, a0);
    if (finished(rdram, p)) {
        ret_f32(ctx, 0.0f);
        return;
    }
    virtual_call(rdram, ctx, p, 5, {});
    const float x = get_f32(ctx, 0);
    const uint32_t rec = params(rdram, p);
    const float r = rec != 0 ? x * s16f(rdram, rec + param_factor) + s16f(rdram, rec + param_duration)
                             : x * 0.0f + ld_f32(rdram, p + GP::base_duration);
    if (r > ld_f32(rdram, p + GP::best_rating)) st_f32(rdram, p + GP::best_rating, r);
    ret_f32(ctx, r);
}

VESK_FUNC(ovl1_func_801B4FC8) {
    const uint32_t p = reg_u32(ctx, a0);
    const uint32_t rec = params(rdram, p);
    if (rec != 0) {
        st_s32(rdram, p + GP::first, ld_s16(rdram, rec + param_first));
        st_s32(rdram, p + GP::second, ld_s16(rdram, rec + param_second));
    } else {
        st_s32(rdram, p + GP::first, ld_s32(rdram, p + GP::needed));
        st_s32(rdram, p + GP::second, ld_s32(rdram, p + GP::arg_4c));
    }
}

// f0 = the distance in 32-unit cells from the target's cell to the cell a1, scaled.
VESK_FUNC(ovl1_func_801B5008) {
    const uint32_t p = reg_u32(ctx, a0), cell = reg_u32(ctx, a1);
    const uint32_t target = ld_u32(rdram, p + GP::target);
    if (finished(rdram, p) || target == 0) {
        ret_f32(ctx, ld_f32(rdram, unfinished_distance));
        return;
    }
    StackFrame frame(ctx, 0x20);
    const uint32_t col = frame.at(0x18), row = frame.at(0x1C);
    call(rdram, ctx, ovl1_func_801B7FD0,
         {ld_u32(rdram, target + obj_position), ld_u32(rdram, target + obj_position + 4),
          ld_u32(rdram, target + obj_position + 8), col, row});
    const float dx = static_cast<float>(ld_s32(rdram, cell + 4) - ld_s32(rdram, col));
    const float dz = static_cast<float>(ld_s32(rdram, cell + 8) - ld_s32(rdram, row));
    ret_f32(ctx, gmath::sqrt_of(rdram, ctx, dx * dx + dz * dz) * ld_f32(rdram, distance_scale));
}

// Readiness: v0 = 1 once the owner holds as many member handles as needed; the spare count into a1.
VESK_FUNC(ovl1_func_801B50C0) {
    const uint32_t p = reg_u32(ctx, a0), spare = reg_u32(ctx, a1);
    if (finished(rdram, p)) {
        ret_s32(ctx, 1);
        return;
    }
    const uint32_t group = ld_u32(rdram, p + GP::group);
    const int32_t needed = ld_s32(rdram, p + GP::needed);
    if (group == 0 || ld_s32(rdram, group + GP::group_available) < needed) {
        ret_s32(ctx, 0);
        return;
    }
    st_s32(rdram, spare, ld_s32(rdram, group + GP::group_available) - needed);
    ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_801443CC, {ld_u32(rdram, p + GP::owner)}) >= needed);
}

VESK_FUNC(ovl1_func_801B513C) {
    st_s32(rdram, reg_u32(ctx, a0), 10);
    ret_s32(ctx, 10);
}
VESK_FUNC(ovl1_func_801B512C) {}
VESK_FUNC(ovl1_func_801B5134) {}
VESK_FUNC(ovl1_func_801B6580) { ret_s32(ctx, ld_s32(rdram, reg_u32(ctx, a0) + GP::finished)); }
VESK_FUNC(ovl1_func_801B658C) {
    st_s32(rdram, reg_u32(ctx, a0) + GP::finished, 1);
    ret_s32(ctx, 1);
}
VESK_FUNC(ovl1_func_801B64D8) {
    const uint32_t p = reg_u32(ctx, a0);
    ret_s32(ctx, ld_s32(rdram, p + GP::progress) < ld_s32(rdram, p + GP::first));
}

// Where and when the flagged units of a0 (a1 entries {GameObj, flag}) can meet:
// the point into stack +0x10, the time into stack +0x14.
VESK_FUNC(ovl1_func_801B7488) {
    const uint32_t list = reg_u32(ctx, a0);
    const int32_t count = reg_s32(ctx, a1);
    const uint32_t point = arg_u32(rdram, ctx, 4), time = arg_u32(rdram, ctx, 5);
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t e = list + 8 * static_cast<uint32_t>(i);
        if (ld_u32(rdram, e + 4) == 0) continue;
        const Vec3 p = ld_vec3(rdram, ld_u32(rdram, e) + obj_position);
        sx += p.x, sy += p.y, sz += p.z;
        ++n;
    }
    if (n < 2) {
        st_u32(rdram, time, 0);
        return;
    }
    const float k = ld_f32(rdram, gather_numerator) / static_cast<float>(n);
    const Vec3 c{sx * k, sy * k, sz * k};
    st_vec3(rdram, point, c);
    const float speed = ld_f32(rdram, gather_speed);
    float longest = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t e = list + 8 * static_cast<uint32_t>(i);
        if (ld_u32(rdram, e + 4) == 0) continue;
        const Vec3 p = ld_vec3(rdram, ld_u32(rdram, e) + obj_position);
        const float t = (std::fabs(p.x - c.x) + std::fabs(p.z - c.z)) / speed;
        if (t > longest) longest = t;
    }
    st_f32(rdram, time, longest + ld_f32(rdram, LevelTimer::game_time));
}
