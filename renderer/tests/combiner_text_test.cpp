#include "tools/ilvo_combiner_text.h"

#include <gtest/gtest.h>

namespace Ilvo {
namespace {

// Packs operand fields at the positions the set-combine command gives them.
struct Fields {
    uint32_t a = 0, b = 0, c = 0, d = 0; // colour
    uint32_t aa = 0, ab = 0, ac = 0, ad = 0; // alpha
};

void pack(const Fields& f, bool second, uint32_t (&combine)[2]) {
    if (!second) {
        combine[0] |= (f.a << 20) | (f.c << 15) | (f.aa << 12) | (f.ac << 9);
        combine[1] |= (f.b << 28) | (f.d << 15) | (f.ab << 12) | (f.ad << 9);
    } else {
        combine[0] |= (f.a << 5) | f.c;
        combine[1] |= (f.b << 24) | (f.d << 6) | (f.aa << 21) | (f.ab << 3) | (f.ac << 18) | f.ad;
    }
}

TEST(CombinerText, TheWorkedExampleInBothCycles) {
    Fields f{1, 15, 4, 7, 1, 7, 4, 7};
    for (bool second : {false, true}) {
        uint32_t combine[2] = {};
        pack(f, second, combine);
        EXPECT_EQ(colorCombinerFormula(combine, second ? 1 : 0),
                  "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)");
        EXPECT_EQ(alphaCombinerFormula(combine, second ? 1 : 0),
                  "(A_TEXEL0(1) - A_ZERO(7)) * A_SHADE(4) + A_ZERO(7)");
    }
}

TEST(CombinerText, MultiplierValuesNameTheirInputs) {
    const char* expected[32] = {"C_COMBINED",    "C_TEXEL0",         "C_TEXEL1",          "C_PRIMITIVE",
                                "C_SHADE",       "C_ENVIRONMENT",    "C_KEY_SCALE",       "C_COMBINED_ALPHA",
                                "C_TEXEL0_ALPHA", "C_TEXEL1_ALPHA",  "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA",
                                "C_ENV_ALPHA",   "C_LOD_FRACTION",   "C_PRIM_LOD_FRAC",   "C_K5"};
    for (uint32_t c = 0; c < 32; ++c) {
        uint32_t combine[2] = {};
        Fields f;
        f.c = c;
        pack(f, false, combine);
        const std::string name = c < 16 ? expected[c] : "C_ZERO";
        EXPECT_EQ(colorCombinerFormula(combine, 0),
                  "(C_COMBINED(0) - C_COMBINED(0)) * " + name + "(" + std::to_string(c) + ") + C_COMBINED(0)")
            << c;
    }
}

TEST(CombinerText, SubtrahendAndAddendTables) {
    struct Case {
        uint32_t a, b, d;
        const char* text;
    } cases[] = {
        {6, 6, 6, "(C_ONE(6) - C_KEY_CENTER(6)) * C_COMBINED(0) + C_ONE(6)"},
        {7, 7, 7, "(C_NOISE(7) - C_K4(7)) * C_COMBINED(0) + C_ZERO(7)"},
        {8, 8, 5, "(C_ZERO(8) - C_ZERO(8)) * C_COMBINED(0) + C_ENVIRONMENT(5)"},
        {15, 15, 3, "(C_ZERO(15) - C_ZERO(15)) * C_COMBINED(0) + C_PRIMITIVE(3)"},
    };
    for (const Case& c : cases) {
        uint32_t combine[2] = {};
        Fields f;
        f.a = c.a;
        f.b = c.b;
        f.d = c.d;
        pack(f, true, combine);
        EXPECT_EQ(colorCombinerFormula(combine, 2), c.text);
    }
}

TEST(CombinerText, AlphaMultiplierHasItsOwnNames) {
    uint32_t combine[2] = {};
    pack(Fields{0, 0, 0, 0, 0, 6, 0, 6}, false, combine);
    EXPECT_EQ(alphaCombinerFormula(combine, 0), "(A_COMBINED(0) - A_ONE(6)) * A_LOD_FRACTION(0) + A_ONE(6)");
    uint32_t second[2] = {};
    pack(Fields{0, 0, 0, 0, 6, 0, 6, 0}, true, second);
    EXPECT_EQ(alphaCombinerFormula(second, 1), "(A_ONE(6) - A_COMBINED(0)) * A_PRIM_LOD_FRAC(6) + A_COMBINED(0)");
}

TEST(CombinerText, OnlyTheLowByteOfTheCycleCounts) {
    uint32_t combine[2] = {};
    pack(Fields{1, 0, 0, 0}, false, combine);
    pack(Fields{2, 0, 0, 0}, true, combine);
    EXPECT_EQ(colorCombinerFormula(combine, 256), colorCombinerFormula(combine, 0));
    EXPECT_EQ(colorCombinerFormula(combine, 2), colorCombinerFormula(combine, 1));
    EXPECT_NE(colorCombinerFormula(combine, 0), colorCombinerFormula(combine, 1));
    // The first word's top byte is not read.
    uint32_t high[2] = {combine[0] | 0xFF000000u, combine[1]};
    EXPECT_EQ(colorCombinerFormula(high, 1), colorCombinerFormula(combine, 1));
}

TEST(CombinerText, UnknownInputs) {
    const uint32_t combine[2] = {};
    EXPECT_EQ(colorCombinerInputName(combine, 20), "C_ZERO");
    EXPECT_EQ(colorCombinerInputName(combine, 21), "C_UNKNOWN");
    EXPECT_EQ(colorCombinerInputName(combine, 0xFFFFFFFFu), "C_UNKNOWN");
}

} // namespace
} // namespace Ilvo
