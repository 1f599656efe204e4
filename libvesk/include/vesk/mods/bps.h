#pragma once
// BPS patches, as ROM patch mods ship them in "patch.bps".

#include <cstdint>
#include <span>
#include <vector>

namespace vesk::mods {

// 0: out receives the patched image; 1: malformed patch or failed action;
// 2: the patch was written for a source of another size. The footer's CRCs
// and the target size are not checked; out is untouched on failure.
int apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& out);

} // namespace vesk::mods
