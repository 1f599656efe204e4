#include "framework/placeholders_typography.h"

#include <array>

namespace veskui {

namespace {

constexpr std::array<TypographyPreset, typography_count> presets = {{
    {68.0f, 68.0f, 4.76f, 700, 0},
    {52.0f, 52.0f, 3.64f, 700, 0},
    {36.0f, 36.0f, 2.52f, 700, 0},
    {36.0f, 36.0f, 3.96f, 700, 0},
    {28.0f, 28.0f, 3.08f, 700, 0},
    {20.0f, 20.0f, 2.8f, 700, 0},
    {18.0f, 18.0f, 2.52f, 400, 0},
    {20.0f, 20.0f, 0.0f, 400, 0},
}};

} // namespace

const TypographyPreset& get_typography(Typography preset) {
    uint32_t i = static_cast<uint32_t>(preset);
    return presets[i < typography_count ? i : typography_count - 1];
}

} // namespace veskui
