#pragma once
// A texture load of the frame (load tile, load block, load TLUT). Least form
// until the texture-memory loads land.

#include <cstdint>

namespace Ilvo {

struct LoadOperation {
    uint32_t type = 0;
    uint32_t tile = 0;
    int32_t coordinates[4] = {};
};

} // namespace Ilvo
