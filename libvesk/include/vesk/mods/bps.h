#pragma once
// BPS patches, as ROM patch mods ship them in "patch.bps".

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vesk::mods {

// 0: out receives the patched image; 1: malformed patch or failed action;
// 2: the patch was written for a source of another size; 3: the patch's own
// checksum does not match (a damaged file); 4: the source's checksum is not
// the one the patch was made for; 5: the patch makes (or claims) a target of
// another size than it records; 6: the target's checksum does not match.
// reason says which check failed, for the user. out is untouched on failure.
int apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& out,
                    std::string& reason);
int apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& out);

} // namespace vesk::mods
