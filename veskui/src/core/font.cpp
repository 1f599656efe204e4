// Font faces and text measurement.
#include "internal.h"

namespace Rml::internal {

FontMetrics GetFontMetrics(const ComputedValues& values) {
    FontMetrics m;
    m.ascent = values.font_size * 0.8f;
    m.descent = values.font_size * 0.2f;
    return m;
}

float MeasureText(const ComputedValues& values, std::string_view text) {
    float w = 0;
    for (size_t i = 0; i < text.size();) {
        NextCodepoint(text, i);
        w += values.font_size * 0.5f + values.letter_spacing;
    }
    return w;
}

void ResetFonts() {}

}  // namespace Rml::internal

namespace Rml {
bool LoadFontFace(const String&, bool, Style::FontWeight) { return false; }
bool LoadFontFace(const byte*, int, const String&, Style::FontStyle, Style::FontWeight, bool) { return false; }
}  // namespace Rml
