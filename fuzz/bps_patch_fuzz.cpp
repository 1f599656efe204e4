// A ROM patch mod's "patch.bps" against a small ROM. Each input runs twice:
// as it is, and with its footer's source and patch checksums made right, so
// that the actions behind the checks are reached too.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "vesk/mods/bps.h"

namespace {

// Seeds are made for this ROM (fuzz/make_seeds.py): byte i is i * 7 + 3.
const std::vector<uint8_t>& rom() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(4096);
        for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7 + 3);
        return b;
    }();
    return bytes;
}

void put_le32(std::vector<uint8_t>& bytes, size_t at, uLong v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> patch(data, data + size);
    std::vector<uint8_t> out;
    std::string reason;
    (void)vesk::mods::apply_bps_patch(rom(), patch, out, reason);
    if (patch.size() >= 12) {
        put_le32(patch, patch.size() - 12, crc32_z(0, rom().data(), rom().size()));
        put_le32(patch, patch.size() - 4, crc32_z(0, patch.data(), patch.size() - 4));
        (void)vesk::mods::apply_bps_patch(rom(), patch, out, reason);
    }
    return 0;
}
