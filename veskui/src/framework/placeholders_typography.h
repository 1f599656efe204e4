#pragma once
// The UI's eight text presets. Least form until the theme lands with its base
// styles: the table is complete, nothing else of the theme is here.

#include <cstdint>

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

} // namespace veskui
