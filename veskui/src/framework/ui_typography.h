#pragma once
// The UI's eight text presets and the primary font the program registers.

#include <cstdint>
#include <string>

namespace veskui {

// An index 0 to 7 into the typography table.
enum class Typography : uint32_t {};

struct TypographyPreset {
    float font_size;      // dp
    float line_height;    // dp
    float letter_spacing; // dp
    uint32_t font_weight;
    uint32_t font_style;  // 0 normal, anything else italic
};

inline constexpr uint32_t typography_count = 8;

// An index past the table reads preset 7 (body text).
const TypographyPreset& get_typography(Typography preset);

// The font file (relative to the asset folder) and its family; both empty
// until the program entry registers them.
void register_primary_font(const std::string& file_name, const std::string& family);
std::string get_primary_font_file();
std::string get_primary_font_family();

} // namespace veskui
