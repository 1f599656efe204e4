#pragma once
// The hand-shake between the workload thread, which renders a workload's
// interpolated frames, and the present thread, which shows them in turn.

#include <cstdint>

namespace Ilvo {

struct PresentBatch {
    // Written by the present thread.
    uint32_t presentedCount = 0;
    // Written by the workload thread.
    uint32_t readyCount = 0;
    uint32_t plannedCount = 0;
    // No more frames will come for this batch.
    uint8_t final = 0;
};
static_assert(sizeof(PresentBatch) == 16, "a batch is 16 bytes");

} // namespace Ilvo
