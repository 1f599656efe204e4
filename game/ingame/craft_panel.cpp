// The command panel every vehicle class fills the same way.
#include "translated_functions.h"

#include "ingame/craft_support.h"

namespace craft {

void fill_craft_panel(uint8_t* rdram, CpuContext* ctx, uint32_t o, const CraftPanel& p) {
    const uint32_t team = ld_u32(rdram, o + GameObj::team_rec);
    const auto unit = [&](uint32_t n) { return team != 0 ? call_u32(rdram, ctx, ovl1_func_801B4A14, {team, n}) : 0u; };
    const auto any_in = [&](uint32_t a, uint32_t b) {
        return team != 0 && call_s32(rdram, ctx, ovl1_func_801B49A4, {team, a, b}) >= 0;
    };
    set_entry(rdram, o, 0, 1, true);
    set_entry(rdram, o, 1, 2, true);
    set_entry(rdram, o, 2, 0xA, true);
    set_entry(rdram, o, 3, p.entry3, p.entry3_on);
    const uint32_t u0 = unit(0);
    set_entry(rdram, o, 4, 7, u0 != 0 && ld_s32(rdram, ld_u32(rdram, u0 + GameObj::class_info) + ObjClassInfo::group) == 4);
    const uint32_t u3 = unit(3);
    const bool service = u3 != 0 && (ld_u32(rdram, u3 + GameObj::command_enable) & 2u) != 0;
    set_entry(rdram, o, 5, 5,
              ld_s32(rdram, o + GameObj::hp) < ld_s32(rdram, o + GameObj::hp_max) &&
                  (service || (p.refit_anywhere && any_in(0x3C, 0x40))));
    set_entry(rdram, o, 6, 6,
              ld_s32(rdram, o + GameObj::ammo) < ld_s32(rdram, o + GameObj::ammo_max) &&
                  (service || (p.refit_anywhere && any_in(0x41, 0x45))));
    set_entry(rdram, o, 7, p.entry7, p.entry7_on);
    set_entry(rdram, o, 8, 0, false);
    set_entry(rdram, o, 9, 0, false);
    const uint32_t u1 = unit(1);
    const bool carrier = u1 != 0 && vcall(rdram, ctx, u1, Craft::slot_deployed) == 1;
    set_entry(rdram, o, 10, 8, carrier || any_in(0x46, 0x4A));
}

} // namespace craft
