#pragma once
// The UI's colour theme: 93 named RGBA colours, writable before the UI builds
// its documents. Least form until the UI framework proper lands.

#include <cstdint>

namespace veskui {

struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

enum class ThemeColor : uint32_t {
    Background1 = 0,
    Background2 = 1,
    Background3 = 2,
    BGOverlay = 3,
    ModalOverlay = 4,
    BGShadow = 5,
    BGShadow2 = 6,
    Text = 7,
    Primary = 16,
    PrimaryL = 17,
    PrimaryD = 18,
    PrimaryA5 = 19,
    PrimaryA20 = 20,
    PrimaryA30 = 21,
    PrimaryA50 = 22,
    PrimaryA80 = 23,
    Secondary = 24,
    Warning = 32,
    Danger = 40,
    Success = 48,
    Border = 56,
    Elevated = 60,
    ElevatedSoft = 61,
    ElevatedBorder = 62,
    ElevatedBorderHard = 63,
    Transparent = 64,
    A = 65,
    AL = 66,
    AD = 67,
    AA5 = 68,
    AA20 = 69,
    AA30 = 70,
    AA50 = 71,
    AA80 = 72,
    White = 73,
    Player1 = 85,
    Player8 = 92,
};

inline constexpr uint32_t theme_color_count = 93;

// An index outside the table reads as transparent black and writes nothing.
Color theme_color(ThemeColor index);
inline Color get_theme_color(ThemeColor index) { return theme_color(index); }
void set_theme_color(ThemeColor index, const Color& color);
const char* get_theme_color_name(ThemeColor index);

} // namespace veskui
