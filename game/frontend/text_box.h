#pragma once
// Pieces shared by the pages that show a scrolling text box (briefings and
// debriefings) and the bottom-row prompts of the result pages.
#include <cstdint>

#include "vesk/game_code.h"

namespace frontend {

// The box's scroll request from controller 1's held buttons and stick:
// 1 up, 2 down, 0 none.
uint32_t box_scroll_request(uint8_t* rdram);

// The G_SETPRIMCOLOR white the arrows take, then the up and down arrows the
// box's flags (style block byte 4) ask for; returns the advanced list.
uint32_t box_arrows(uint8_t* rdram, CpuContext* ctx, uint32_t dl, uint32_t style);

// Queues text right-aligned at x 268 on the prompt row 215 in font 1.
void queue_prompt_right(uint8_t* rdram, CpuContext* ctx, uint32_t text);

// The campaign's high-score table in the save record (five {u32 score,
// char name[4]}, highest first); 0 for campaign 2, which mode 1 never plays.
uint32_t score_table(uint8_t* rdram);

} // namespace frontend
