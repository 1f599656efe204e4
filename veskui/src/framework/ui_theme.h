#pragma once
// The UI's colour theme: 93 named RGBA colours that the program entry may
// change before the UI starts, and the shared border and corner sizes.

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
    Background1, Background2, Background3, BGOverlay, ModalOverlay, BGShadow, BGShadow2,
    Text, TextActive, TextDim, TextInactive, TextA5, TextA20, TextA30, TextA50, TextA80,
    Primary, PrimaryL, PrimaryD, PrimaryA5, PrimaryA20, PrimaryA30, PrimaryA50, PrimaryA80,
    Secondary, SecondaryL, SecondaryD, SecondaryA5, SecondaryA20, SecondaryA30, SecondaryA50, SecondaryA80,
    Warning, WarningL, WarningD, WarningA5, WarningA20, WarningA30, WarningA50, WarningA80,
    Danger, DangerL, DangerD, DangerA5, DangerA20, DangerA30, DangerA50, DangerA80,
    Success, SuccessL, SuccessD, SuccessA5, SuccessA20, SuccessA30, SuccessA50, SuccessA80,
    Border, BorderSoft, BorderHard, BorderSolid,
    Elevated, ElevatedSoft, ElevatedBorder, ElevatedBorderHard,
    Transparent,
    A, AL, AD, AA5, AA20, AA30, AA50, AA80,
    White, WhiteA5, WhiteA20, WhiteA30, WhiteA50, WhiteA80,
    BW05, BW10, BW25, BW50, BW75, BW90,
    Player1, Player2, Player3, Player4, Player5, Player6, Player7, Player8,
};

inline constexpr uint32_t theme_color_count = 93;
static_assert(static_cast<uint32_t>(ThemeColor::Player8) + 1 == theme_color_count);

// Written by the program entry before other threads run, read afterwards.
// An index outside the table reads as transparent black and writes nothing.
void set_theme_color(ThemeColor color, const Color& value);
const Color& get_theme_color(ThemeColor color);
// "Background1" ... "Player8"; "" outside the table.
const char* get_theme_color_name(ThemeColor color);

// Shared sizes in dp, never changed at run time.
inline constexpr float theme_border_width = 1.1f;
inline constexpr float theme_border_radius_large = 16.0f;  // modals, prompts, config pages
inline constexpr float theme_border_radius_medium = 12.0f; // buttons, the select
inline constexpr float theme_border_radius_small = 8.0f;   // rows, sliders, text inputs

} // namespace veskui
