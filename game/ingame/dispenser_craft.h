#pragma once
// The command panel of the dispenser, factory and constructor craft: the
// craft entry writer and the entry-10 test the three share.

#include <cstdint>

#include "ingame/craft_support.h"
#include "records/objects.h"
#include "vesk/game_code.h"

namespace dispenser_panel {

using craft::set_entry;

// A panel word is a command code when its magnitude is below 24, else a class record
// (the magnitude wraps as the console's negation does: 0x80000000 stays negative).
inline bool is_command(uint32_t w) {
    const uint32_t magnitude = static_cast<int32_t>(w) < 0 ? 0u - w : w;
    return static_cast<int32_t>(magnitude) < 24;
}

// The selected word, or 0 when the selection is outside the table.
inline uint32_t selected_word(uint8_t* rdram, uint32_t o) {
    const int32_t sel = ld_s32(rdram, o + GameObj::command_selected);
    if (sel < 0 || sel > 10) return 0;
    return ld_u32(rdram, o + GameObj::commands + 4 * static_cast<uint32_t>(sel));
}

// Entry 10 of the three craft (defined with the dispenser).
bool entry_10_enabled(uint8_t* rdram, CpuContext* ctx, uint32_t o);

} // namespace dispenser_panel
