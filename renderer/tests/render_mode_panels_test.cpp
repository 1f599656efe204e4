#include "tools/ilvo_render_mode_panels.h"

#include <gtest/gtest.h>

namespace Ilvo {
namespace {

// Other mode low with the blender selectors of both cycles at their bits.
uint32_t blender(BlenderSelectors c0, BlenderSelectors c1, bool force) {
    return (c0.p << 30) | (c1.p << 28) | (c0.a << 26) | (c1.a << 24) | (c0.m << 22) | (c1.m << 20) | (c0.b << 18) |
           (c1.b << 16) | (force ? 1u << 14 : 0u);
}

constexpr uint32_t OneCycle = 0u << 20, TwoCycle = 1u << 20, Copy = 2u << 20, Fill = 3u << 20;
// The usual alpha blend: colour by its alpha over the framebuffer.
constexpr BlenderSelectors Standard{BlenderInput::CCOrBlender, BlenderAlpha::CCAlpha, BlenderInput::FramebufferColor,
                                    BlenderFactor::OneMinusA};

bool hasLine(const std::vector<IndentedLine>& lines, const std::string& text) {
    for (const IndentedLine& l : lines) {
        if (l.text == text) return true;
    }
    return false;
}

TEST(BlenderAnalysis, TheSevenCases) {
    struct Case {
        const char* name;
        uint32_t l, h;
        int used, computed;
        bool simple;
        int approximation;
        bool overflow0, framebuffer0, passthrough0;
    } cases[] = {
        {"one cycle", blender(Standard, Standard, false), OneCycle, 1, 0, true, 0, false, false, false},
        {"one cycle forced, alpha blend", blender(Standard, {}, true), OneCycle, 1, 1, true, 0, false, true, false},
        {"one cycle forced, additive",
         blender({BlenderInput::CCOrBlender, BlenderAlpha::ShadeAlpha, BlenderInput::FramebufferColor,
                  BlenderFactor::One},
                 {}, true),
         OneCycle, 1, 1, false, 0, true, true, false},
        {"two cycle", blender(Standard, Standard, false), TwoCycle, 2, 1, true, 0, false, true, false},
        {"two cycle forced", blender(Standard, Standard, true), TwoCycle, 2, 2, false, 1, false, true, false},
        {"two cycle forced, second approximation",
         blender({BlenderInput::BlendColor, BlenderAlpha::FogAlpha, BlenderInput::FramebufferColor,
                  BlenderFactor::OneMinusA},
                 {BlenderInput::CCOrBlender, BlenderAlpha::ShadeAlpha, BlenderInput::FramebufferColor,
                  BlenderFactor::OneMinusA},
                 true),
         TwoCycle, 2, 2, false, 2, false, true, false},
        {"copy", blender(Standard, Standard, true), Copy, 0, 0, true, 0, false, false, false},
        {"fill", blender(Standard, Standard, false), Fill, 0, 0, true, 0, false, false, false},
        {"two cycle forced, passing through first",
         blender({BlenderInput::FramebufferColor, BlenderAlpha::Zero, BlenderInput::FramebufferColor,
                  BlenderFactor::One},
                 Standard, true),
         TwoCycle, 2, 2, true, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlenderAnalysis a = analyzeBlender(c.l, c.h);
        EXPECT_EQ(a.cyclesUsed, c.used);
        EXPECT_EQ(a.cyclesComputed, c.computed);
        EXPECT_EQ(a.simpleEmulation, c.simple);
        EXPECT_EQ(a.approximation, c.approximation);
        EXPECT_EQ(a.numeratorCanOverflow[0], c.overflow0);
        EXPECT_EQ(a.usesFramebufferColor[0], c.framebuffer0);
        EXPECT_EQ(a.passthrough[0], c.passthrough0);
        if (c.computed < 2) {
            EXPECT_FALSE(a.usesFramebufferColor[1]);
        }
    }
}

TEST(BlenderAnalysis, TheDivisorFollowsTheLastComputedCycle) {
    const std::vector<IndentedLine> one = otherModeLowLines(blender(Standard, {}, true), OneCycle);
    EXPECT_TRUE(hasLine(one, "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A) / (CC_ALPHA + "
                             "ONE_MINUS_A)"));
    EXPECT_FALSE(hasLine(one, "Blender approximation: 0"));
    EXPECT_FALSE(hasLine(one, "Passthrough: 0"));
    const std::vector<IndentedLine> none = otherModeLowLines(blender(Standard, Standard, false), OneCycle);
    EXPECT_TRUE(hasLine(none, "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)"));
    EXPECT_TRUE(hasLine(none, "Cycle #1:"));
    const std::vector<IndentedLine> additive = otherModeLowLines(
        blender({0, BlenderAlpha::ShadeAlpha, BlenderInput::FramebufferColor, BlenderFactor::One}, {}, true),
        OneCycle);
    EXPECT_TRUE(hasLine(additive, "Blender approximation: 0"));
    EXPECT_TRUE(hasLine(additive, "Numerator can overflow: 1"));
}

TEST(RenderModeText, FieldNames) {
    EXPECT_TRUE(hasLine(otherModeLowLines(2, 0), "Alpha compare: UNKNOWN"));
    EXPECT_TRUE(hasLine(otherModeLowLines(3 << 10, 0), "Z mode: ZMODE_DEC"));
    EXPECT_TRUE(hasLine(otherModeLowLines(4, 0), "Z source: G_ZS_PRIM"));
    EXPECT_TRUE(hasLine(otherModeHighLines(1u << 12), "Texture filtering: Unknown"));
    EXPECT_TRUE(hasLine(otherModeHighLines(3u << 17), "Texture detail: G_TD_SHARPEN | G_TD_DETAIL"));
    EXPECT_TRUE(hasLine(otherModeHighLines((1u << 8) | (1u << 19)), "Combiner key: G_CK_KEY"));
    EXPECT_TRUE(hasLine(otherModeHighLines(1u << 19), "Texture perspective: G_TP_PERSP"));
    const std::vector<IndentedLine> g = geometryModeLines((1u << 17) | 0x3000 | 4, 0x3000, 0x200);
    EXPECT_TRUE(hasLine(g, "Lighting: 1"));
    EXPECT_TRUE(hasLine(g, "Cull flags: 12288"));
    EXPECT_TRUE(hasLine(g, "Shading: 1"));
    EXPECT_TRUE(hasLine(g, "Shading smooth: 0"));
    EXPECT_TRUE(hasLine(geometryModeLines(0x200, 0, 0x200), "Shading smooth: 1"));
}

} // namespace
} // namespace Ilvo
