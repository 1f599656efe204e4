#pragma once
// The walk of a filled grid cursor: cells row by row (z), within a row column
// by column (x), within a cell the chain of nodes from the cell's head. The
// searches that stop at the first hit or keep the first of equal distances
// depend on this order.

#include "translated_functions.h"

#include "records/ai.h"
#include "records/mission_interface.h"

namespace ai_grid {

// The next node's address (its ObjHandle word first), or 0 once the cursor is done.
inline uint32_t next(uint8_t* rdram, uint32_t cursor) {
    uint32_t node = 0;
    return grid_cursor_next_node(rdram, cursor, node) ? node : 0;
}

} // namespace ai_grid
