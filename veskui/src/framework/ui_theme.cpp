#include "framework/ui_theme.h"

#include <array>

namespace veskui {

namespace {

struct Entry {
    const char* name;
    Color color;
};

// The default theme: blue accents on near-black.
constexpr std::array<Entry, theme_color_count> default_theme = {{
    {"Background1", {2, 7, 18, 255}},        {"Background2", {7, 15, 34, 255}},
    {"Background3", {18, 24, 38, 255}},      {"BGOverlay", {182, 194, 221, 26}},
    {"ModalOverlay", {2, 7, 18, 229}},       {"BGShadow", {0, 0, 0, 89}},
    {"BGShadow2", {2, 7, 18, 184}},          {"Text", {242, 242, 242, 255}},
    {"TextActive", {245, 245, 245, 255}},    {"TextDim", {204, 204, 204, 255}},
    {"TextInactive", {255, 255, 255, 153}},  {"TextA5", {242, 242, 242, 13}},
    {"TextA20", {242, 242, 242, 51}},        {"TextA30", {242, 242, 242, 77}},
    {"TextA50", {242, 242, 242, 128}},       {"TextA80", {242, 242, 242, 204}},
    {"Primary", {29, 93, 226, 255}},         {"PrimaryL", {167, 191, 241, 255}},
    {"PrimaryD", {0, 38, 117, 255}},         {"PrimaryA5", {29, 93, 226, 13}},
    {"PrimaryA20", {29, 93, 226, 51}},       {"PrimaryA30", {29, 93, 226, 77}},
    {"PrimaryA50", {29, 93, 226, 128}},      {"PrimaryA80", {29, 93, 226, 204}},
    {"Secondary", {247, 158, 8, 255}},       {"SecondaryL", {255, 215, 148, 255}},
    {"SecondaryD", {224, 141, 0, 255}},      {"SecondaryA5", {247, 158, 8, 13}},
    {"SecondaryA20", {247, 158, 8, 51}},     {"SecondaryA30", {247, 158, 8, 77}},
    {"SecondaryA50", {247, 158, 8, 128}},    {"SecondaryA80", {247, 158, 8, 204}},
    {"Warning", {255, 254, 0, 255}},         {"WarningL", {255, 254, 143, 255}},
    {"WarningD", {197, 163, 2, 255}},        {"WarningA5", {255, 254, 0, 13}},
    {"WarningA20", {255, 254, 0, 51}},       {"WarningA30", {255, 254, 0, 77}},
    {"WarningA50", {255, 254, 0, 128}},      {"WarningA80", {255, 254, 0, 204}},
    {"Danger", {255, 53, 31, 255}},          {"DangerL", {255, 149, 138, 255}},
    {"DangerD", {163, 16, 0, 255}},          {"DangerA5", {255, 53, 31, 13}},
    {"DangerA20", {255, 53, 31, 51}},        {"DangerA30", {255, 53, 31, 77}},
    {"DangerA50", {255, 53, 31, 128}},       {"DangerA80", {255, 53, 31, 204}},
    {"Success", {40, 238, 32, 255}},         {"SuccessL", {155, 247, 151, 255}},
    {"SuccessD", {18, 157, 12, 255}},        {"SuccessA5", {40, 238, 32, 13}},
    {"SuccessA20", {40, 238, 32, 51}},       {"SuccessA30", {40, 238, 32, 77}},
    {"SuccessA50", {40, 238, 32, 128}},      {"SuccessA80", {40, 238, 32, 204}},
    {"Border", {255, 255, 255, 51}},         {"BorderSoft", {255, 255, 255, 26}},
    {"BorderHard", {255, 255, 255, 77}},     {"BorderSolid", {255, 255, 255, 153}},
    {"Elevated", {182, 194, 221, 26}},       {"ElevatedSoft", {182, 194, 221, 13}},
    {"ElevatedBorder", {182, 194, 221, 204}}, {"ElevatedBorderHard", {182, 194, 221, 255}},
    {"Transparent", {0, 0, 0, 0}},           {"A", {51, 51, 255, 255}},
    {"AL", {178, 178, 255, 255}},            {"AD", {32, 32, 172, 255}},
    {"AA5", {51, 51, 255, 13}},              {"AA20", {51, 51, 255, 51}},
    {"AA30", {51, 51, 255, 77}},             {"AA50", {51, 51, 255, 128}},
    {"AA80", {51, 51, 255, 204}},            {"White", {255, 255, 255, 255}},
    {"WhiteA5", {255, 255, 255, 13}},        {"WhiteA20", {255, 255, 255, 51}},
    {"WhiteA30", {255, 255, 255, 77}},       {"WhiteA50", {255, 255, 255, 128}},
    {"WhiteA80", {255, 255, 255, 204}},      {"BW05", {13, 13, 13, 255}},
    {"BW10", {26, 26, 26, 255}},             {"BW25", {64, 64, 64, 255}},
    {"BW50", {128, 128, 128, 255}},          {"BW75", {191, 191, 191, 255}},
    {"BW90", {229, 229, 229, 255}},          {"Player1", {0, 185, 253, 255}},
    {"Player2", {253, 76, 0, 255}},          {"Player3", {253, 194, 0, 255}},
    {"Player4", {147, 253, 0, 255}},         {"Player5", {0, 253, 164, 255}},
    {"Player6", {253, 0, 189, 255}},         {"Player7", {140, 74, 255, 255}},
    {"Player8", {255, 186, 118, 255}},
}};

// Plain values: the program entry writes them before any UI thread runs.
std::array<Color, theme_color_count>& table() {
    static std::array<Color, theme_color_count> t = [] {
        std::array<Color, theme_color_count> filled{};
        for (uint32_t i = 0; i < theme_color_count; ++i) {
            filled[i] = default_theme[i].color;
        }
        return filled;
    }();
    return t;
}

} // namespace

const Color& get_theme_color(ThemeColor color) {
    static const Color outside{};
    uint32_t i = static_cast<uint32_t>(color);
    return i < theme_color_count ? table()[i] : outside;
}

void set_theme_color(ThemeColor color, const Color& value) {
    uint32_t i = static_cast<uint32_t>(color);
    if (i < theme_color_count) {
        table()[i] = value;
    }
}

const char* get_theme_color_name(ThemeColor color) {
    uint32_t i = static_cast<uint32_t>(color);
    return i < theme_color_count ? default_theme[i].name : "";
}

} // namespace veskui
