// The dispenser craft: a driven craft that carries a load of objects of one
// class and releases them from its rear.
#include "translated_functions.h"
#include "records/objects.h"

namespace {

constexpr uint32_t vtable = 0x8011AD94;
constexpr uint32_t phase = 0x1A0;     // s32 dispense phase 0..3
constexpr uint32_t load = 0x220;      // s32 objects still to release
constexpr uint32_t full_load = 0x15C; // s32 of the class record

int32_t load_of(uint8_t* rdram, uint32_t o) { return ld_s32(rdram, o + load); }

} // namespace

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
