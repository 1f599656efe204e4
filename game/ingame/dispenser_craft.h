#pragma once
// The command panel of the dispenser, factory and constructor craft: one
// entry writer and the entry-10 test the three share.

#include <cstdint>

#include "records/objects.h"
#include "vesk/game_code.h"

namespace dispenser_panel {

// Entry i = v, enabled or not; a changed word drops the selection resting on it.
inline void set_entry(uint8_t* rdram, uint32_t o, uint32_t i, uint32_t v, bool enabled) {
    if (i >= 11) return;
    const uint32_t word = o + GameObj::commands + 4 * i;
    if (ld_s32(rdram, o + GameObj::command_selected) == static_cast<int32_t>(i) && ld_u32(rdram, word) != v)
        st_s32(rdram, o + GameObj::command_selected, -1);
    st_u32(rdram, word, v);
    const uint32_t marks = ld_u32(rdram, o + GameObj::command_enable);
    st_u32(rdram, o + GameObj::command_enable, enabled ? marks | (1u << i) : marks & ~(1u << i));
}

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
