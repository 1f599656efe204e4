#include "tools/ilvo_combiner_text.h"

namespace Ilvo {

namespace {

uint32_t bits(uint32_t word, uint32_t low, uint32_t width) { return (word >> low) & ((1u << width) - 1u); }

uint32_t mapA(uint32_t v) {
    if (v <= 5) return v;
    if (v == 6) return ColorCombinerInput::One;
    if (v == 7) return ColorCombinerInput::Noise;
    return ColorCombinerInput::Zero;
}

uint32_t mapB(uint32_t v) {
    if (v <= 5) return v;
    if (v == 6) return ColorCombinerInput::KeyCenter;
    if (v == 7) return ColorCombinerInput::K4;
    return ColorCombinerInput::Zero;
}

uint32_t mapC(uint32_t v) {
    static const uint32_t high[10] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 18};
    if (v <= 5) return v;
    if (v <= 15) return high[v - 6];
    return ColorCombinerInput::Zero;
}

uint32_t mapD(uint32_t v) {
    if (v <= 5) return v;
    return v == 6 ? ColorCombinerInput::One : ColorCombinerInput::Zero;
}

std::string formula(const std::string& na, uint32_t a, const std::string& nb, uint32_t b, const std::string& nc,
                    uint32_t c, const std::string& nd, uint32_t d) {
    return "(" + na + "(" + std::to_string(a) + ") - " + nb + "(" + std::to_string(b) + ")) * " + nc + "(" +
           std::to_string(c) + ") + " + nd + "(" + std::to_string(d) + ")";
}

} // namespace

std::string colorCombinerInputName(const uint32_t (&)[2], uint32_t input) {
    static const char* const names[21] = {
        "C_COMBINED",        "C_TEXEL0",          "C_TEXEL1",       "C_PRIMITIVE",      "C_SHADE",
        "C_ENVIRONMENT",     "C_KEY_CENTER",      "C_KEY_SCALE",    "C_COMBINED_ALPHA", "C_TEXEL0_ALPHA",
        "C_TEXEL1_ALPHA",    "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA",  "C_ENV_ALPHA",      "C_LOD_FRACTION",
        "C_PRIM_LOD_FRAC",   "C_NOISE",           "C_K4",           "C_K5",             "C_ONE",
        "C_ZERO"};
    return input <= 20 ? names[input] : "C_UNKNOWN";
}

std::string colorCombinerFormula(const uint32_t (&combine)[2], uint32_t cycle) {
    const uint32_t f = combine[0] & 0xFFFFFFu;
    const uint32_t s = combine[1];
    const bool second = (cycle & 0xFF) != 0;
    const uint32_t a = second ? bits(f, 5, 4) : bits(f, 20, 4);
    const uint32_t b = second ? bits(s, 24, 4) : bits(s, 28, 4);
    const uint32_t c = second ? bits(f, 0, 5) : bits(f, 15, 5);
    const uint32_t d = second ? bits(s, 6, 3) : bits(s, 15, 3);
    return formula(colorCombinerInputName(combine, mapA(a)), a, colorCombinerInputName(combine, mapB(b)), b,
                   colorCombinerInputName(combine, mapC(c)), c, colorCombinerInputName(combine, mapD(d)), d);
}

std::string alphaCombinerFormula(const uint32_t (&combine)[2], uint32_t cycle) {
    static const char* const abd[8] = {"A_COMBINED", "A_TEXEL0", "A_TEXEL1",      "A_PRIMITIVE",
                                       "A_SHADE",    "A_ENVIRONMENT", "A_ONE", "A_ZERO"};
    static const char* const cNames[8] = {"A_LOD_FRACTION", "A_TEXEL0",      "A_TEXEL1",        "A_PRIMITIVE",
                                          "A_SHADE",        "A_ENVIRONMENT", "A_PRIM_LOD_FRAC", "A_ZERO"};
    const uint32_t f = combine[0] & 0xFFFFFFu;
    const uint32_t s = combine[1];
    const bool second = (cycle & 0xFF) != 0;
    const uint32_t a = second ? bits(s, 21, 3) : bits(f, 12, 3);
    const uint32_t b = second ? bits(s, 3, 3) : bits(s, 12, 3);
    const uint32_t c = second ? bits(s, 18, 3) : bits(f, 9, 3);
    const uint32_t d = second ? bits(s, 0, 3) : bits(s, 9, 3);
    return formula(abd[a], a, abd[b], b, cNames[c], c, abd[d], d);
}

} // namespace Ilvo
