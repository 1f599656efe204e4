// The module's own mission script: the base class and nothing more, offered
// under five names.
#include "translated_functions.h"

#include "records/mission.h"

namespace {

constexpr uint32_t entry = 0x802D5FB0;       // named class entry {name, vtable}
constexpr uint32_t entry_name = 0x8011F11C;  // the class name
constexpr uint32_t entry_vtable = 0x8011F198;
constexpr uint32_t script_vtable = 0x8011F120;
constexpr uint32_t aliases[4] = {0x8011F100, 0x8011F104, 0x8011F10C, 0x8011F114};

} // namespace

// Static construction of the named class entry.
VESK_FUNC(ovl1_func_801B0040) {
    call(rdram, ctx, ovl1_func_80132E6C, {entry, entry_name});
    st_u32(rdram, entry + ScriptKeyRecord::vtable, entry_vtable);
}

// v0 = 1 when a1 names this class: the entry's name or one of its aliases.
VESK_FUNC(ovl1_func_801B0118) {
    const uint32_t e = reg_u32(ctx, a0), name = reg_u32(ctx, a1);
    if (call_s32(rdram, ctx, func_800571E0, {name, ld_u32(rdram, e + ScriptKeyRecord::key)}) == 0) {
        ret_s32(ctx, 1);
        return;
    }
    for (uint32_t alias : aliases) {
        if (call_s32(rdram, ctx, func_800571E0, {name, alias}) == 0) {
            ret_s32(ctx, 1);
            return;
        }
    }
    ret_s32(ctx, 0);
}

// Factory.
VESK_FUNC(ovl1_func_801B00F4) {
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {MissionScript::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B00C0, {o}));
}

VESK_FUNC(ovl1_func_801B00C0) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80132DC0, {o});
    st_u32(rdram, o + MissionScript::vtable, script_vtable);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_801B009C) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + MissionScript::vtable, script_vtable);
    call(rdram, ctx, ovl1_func_80132384, {o, flags});
}

// Per-frame update: the base update alone.
VESK_FUNC(ovl1_func_801B0080) { call(rdram, ctx, ovl1_func_8013262C, {reg_u32(ctx, a0)}); }
