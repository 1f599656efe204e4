#pragma once
// Pieces shared by the setting and option pages: the pair of value arrows,
// the value text under them and the held-button sample.
#include <cstdint>

#include "vesk/game_code.h"

namespace frontend {

// The down and up arrows around the value at the module's arrow position.
uint32_t value_arrows(uint8_t* rdram, CpuContext* ctx, uint32_t dl);

// The value in the module's number format, centred in font 2 on row 170.
void queue_value(uint8_t* rdram, CpuContext* ctx, uint32_t value);

// Controller 1's held buttons on retraces that are multiples of 3, else 0.
uint32_t held_sample(uint8_t* rdram);

} // namespace frontend
