#include "framework/ui_typography.h"

#include <array>
#include <mutex>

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

struct PrimaryFont {
    std::mutex mutex;
    std::string file;
    std::string family;
};

PrimaryFont& primary_font() {
    static PrimaryFont* font = new PrimaryFont; // read by threads that may outlive static destruction
    return *font;
}

} // namespace

const TypographyPreset& get_typography(Typography preset) {
    uint32_t i = static_cast<uint32_t>(preset);
    return presets[i < typography_count ? i : typography_count - 1];
}

void register_primary_font(const std::string& file_name, const std::string& family) {
    std::lock_guard lock(primary_font().mutex);
    primary_font().file = file_name;
    primary_font().family = family;
}

std::string get_primary_font_file() {
    std::lock_guard lock(primary_font().mutex);
    return primary_font().file;
}

std::string get_primary_font_family() {
    std::lock_guard lock(primary_font().mutex);
    return primary_font().family;
}

} // namespace veskui
