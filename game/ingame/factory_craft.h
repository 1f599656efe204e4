#pragma once
// The availability test of a class for a production craft's panel, shared by
// the factory and the constructor craft.

#include <cstdint>

#include "vesk/game_code.h"

namespace factory_panel {

// Class c can be built now by craft o: not busy, enough scrap and pilots, and a free
// team unit slot in its range (or no range). Without a TeamRec nothing is available.
bool class_available(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t c);

// Entry i takes class word c: 0 is written as 0 and never enabled.
void set_class_entry(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t i, uint32_t c);

// The first entry 0..10 holding w, or -1.
int32_t entry_holding(uint8_t* rdram, uint32_t o, uint32_t w);

} // namespace factory_panel
