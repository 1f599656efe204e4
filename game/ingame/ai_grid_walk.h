#pragma once
// The walk of a filled grid cursor: cells row by row (z), within a row column
// by column (x), within a cell the chain of nodes from the cell's head. The
// searches that stop at the first hit or keep the first of equal distances
// depend on this order.

#include "translated_functions.h"

#include "records/ai.h"

namespace ai_grid {

// The next node's address (its ObjHandle word first), or 0 once the cursor is done.
inline uint32_t next(uint8_t* rdram, uint32_t cursor) {
    using C = GridCursor;
    if (ld_s32(rdram, cursor + C::done) != 0) return 0;
    int32_t index = ld_s32(rdram, cursor + C::index);
    while (index == -1) {
        int32_t col = ld_s32(rdram, cursor + C::col) + 1, row = ld_s32(rdram, cursor + C::row);
        if (col > ld_s32(rdram, cursor + C::col1)) {
            col = ld_s32(rdram, cursor + C::col0);
            ++row;
        }
        st_s32(rdram, cursor + C::col, col);
        st_s32(rdram, cursor + C::row, row);
        if (row > ld_s32(rdram, cursor + C::row1)) {
            st_s32(rdram, cursor + C::done, 1);
            return 0;
        }
        const int32_t cell = add32(mul32(row, ld_s32(rdram, cursor + C::columns)), col);
        index = ld_s32(rdram, ld_u32(rdram, cursor + C::heads) + 4 * static_cast<uint32_t>(cell));
    }
    const uint32_t node = ld_u32(rdram, cursor + C::nodes) + C::node_size * static_cast<uint32_t>(index);
    st_s32(rdram, cursor + C::index, ld_s32(rdram, node + 4));
    return node;
}

} // namespace ai_grid
