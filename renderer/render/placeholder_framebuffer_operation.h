#pragma once
// A framebuffer operation of a pair and the frame's RDRAM byte log. Least
// form until the framebuffer manager and the emulated framebuffers land.

#include <cstdint>
#include <vector>

namespace Ilvo {

struct FramebufferOperation {
    // 1 write changes, 2 create tile copy, 3 reinterpret tile.
    uint32_t type = 0;
    uint64_t tileCopyId = 0;
};

struct ByteRangeLog {
    struct Entry {
        uint32_t index = 0;
        uint32_t address = 0;
        uint32_t size = 0;
    };
    std::vector<Entry> entries;
    std::vector<uint8_t> bytes;

    void reset() {
        entries.clear();
        bytes.clear();
    }
};

} // namespace Ilvo
