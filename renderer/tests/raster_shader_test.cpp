// The fixed parts of the raster pipelines: options from render states, the
// pipeline description, the uber shader's thread split, sample positions and
// the generated wrapper texts.
#include "render/ilvo_raster_shader.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cstring>

namespace Ilvo {
namespace {

using namespace cresk;

constexpr uint32_t CYCLE_ONE = 0u << 20;
constexpr uint32_t CYCLE_TWO = 1u << 20;
constexpr uint32_t CYCLE_COPY = 2u << 20;
constexpr uint32_t CYCLE_FILL = 3u << 20;
constexpr uint32_t Z_CMP = 0x10, Z_UPD = 0x20, CVG_WRAP = 0x100, ZMODE_DEC = 0xC00, FORCE_BL = 0x4000;

// Blender inputs of the first cycle (P, A, M, B) and of the second.
constexpr uint32_t blend1(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return p << 30 | a << 26 | m << 22 | b << 18;
}
constexpr uint32_t blend2(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return p << 28 | a << 24 | m << 20 | b << 16;
}

TEST(RasterShader, KeyHashIsXxh3OfTheTwentyBytes) {
    const ShaderKey key{1, 2, 3, 4, 5};
    const uint32_t words[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(key.hash(), XXH3_64bits(words, 20));
    EXPECT_TRUE(key == (ShaderKey{1, 2, 3, 4, 5}));
    EXPECT_FALSE(key == (ShaderKey{1, 2, 3, 4, 6}));
}

TEST(RasterShader, OptionsFollowTheKey) {
    struct Case {
        const char *name;
        ShaderKey key;
        RasterPipelineOptions expected; // blend, cull, noClip, test, write, add, hp
    };
    const Case cases[] = {
        {"plain one-cycle", {0, 0, 0, CYCLE_ONE, 0}, {false, false, false, false, false, false, false}},
        {"depth compare and update", {0, 0, Z_CMP | Z_UPD, CYCLE_ONE, 0}, {false, false, false, true, true, false, false}},
        {"decal compares in the shader", {0, 0, Z_CMP | ZMODE_DEC, CYCLE_ONE, 0}, {false, false, false, false, false, false, false}},
        {"flags: cull, no clip, high precision", {0, 0, 0, CYCLE_ONE, (1u << 2) | (1u << 1) | (1u << 29)},
         {false, true, true, false, false, false, true}},
        {"coverage wrap adds alpha", {0, 0, CVG_WRAP, CYCLE_ONE, 0}, {false, false, false, false, false, true, false}},
        {"copy mode: no blend, cull or depth",
         {0, 0, Z_CMP | Z_UPD | CVG_WRAP | FORCE_BL | blend1(1, 0, 1, 0), CYCLE_COPY, (1u << 2) | (1u << 1) | (1u << 29)},
         {false, false, true, false, false, true, true}},
        {"one-cycle memory first input blends even with alpha 3", {0, 0, blend1(1, 3, 0, 0), CYCLE_ONE, 0},
         {true, false, false, false, false, false, false}},
        {"force blend: memory first input with alpha 3 does not", {0, 0, FORCE_BL | blend1(1, 3, 0, 0), CYCLE_ONE, 0},
         {false, false, false, false, false, false, false}},
        {"force blend: memory second input", {0, 0, FORCE_BL | blend1(0, 0, 1, 0), CYCLE_ONE, 0},
         {true, false, false, false, false, false, false}},
        {"no force blend: memory second input does not", {0, 0, blend1(0, 0, 1, 0), CYCLE_ONE, 0},
         {false, false, false, false, false, false, false}},
        {"two-cycle: second cycle plain", {0, 0, blend2(1, 3, 0, 0), CYCLE_TWO, 0},
         {true, false, false, false, false, false, false}},
        {"two-cycle: first cycle full form decides", {0, 0, blend1(0, 0, 1, 0), CYCLE_TWO, 0},
         {true, false, false, false, false, false, false}},
        {"two-cycle force blend: second memory with B zero", {0, 0, FORCE_BL | blend2(0, 0, 1, 3), CYCLE_TWO, 0},
         {false, false, false, false, false, false, false}},
        {"fill: blending off", {0, 0, FORCE_BL | blend1(1, 0, 1, 0), CYCLE_FILL, 0},
         {false, false, false, false, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RasterPipelineOptions o = rasterPipelineOptions(c.key);
        EXPECT_EQ(o.alphaBlending, c.expected.alphaBlending);
        EXPECT_EQ(o.culling, c.expected.culling);
        EXPECT_EQ(o.noDepthClip, c.expected.noDepthClip);
        EXPECT_EQ(o.depthTest, c.expected.depthTest);
        EXPECT_EQ(o.depthWrite, c.expected.depthWrite);
        EXPECT_EQ(o.alphaAdd, c.expected.alphaAdd);
        EXPECT_EQ(o.highPrecisionColor, c.expected.highPrecisionColor);
    }
}

TEST(RasterShader, PipelineDescriptionUsesDualSourceBlending) {
    RasterPipelineCreation c;
    c.alphaBlending = true;
    c.depthTest = true;
    c.culling = true;
    RenderGraphicsPipelineDesc d = rasterPipelineDesc(c);
    EXPECT_TRUE(d.renderTargetBlend[0].blendEnabled);
    // The colour without memory as it is, memory at one minus the second output.
    EXPECT_EQ(d.renderTargetBlend[0].srcBlend, RenderBlend::ONE);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlend, RenderBlend::INV_SRC1_COLOR);
    EXPECT_EQ(d.renderTargetBlend[0].srcBlendAlpha, RenderBlend::ONE);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlendAlpha, RenderBlend::ZERO);
    EXPECT_TRUE(d.depthEnabled);
    EXPECT_EQ(d.depthFunction, RenderComparisonFunction::LESS);
    EXPECT_FALSE(d.depthWriteEnabled);
    EXPECT_TRUE(d.depthClipEnabled);
    EXPECT_EQ(d.cullMode, RenderCullMode::FRONT);
    EXPECT_EQ(d.frontFace, RenderFrontFace::CLOCKWISE);
    EXPECT_EQ(d.depthTargetFormat, RenderFormat::D32_FLOAT);
    EXPECT_EQ(d.renderTargetCount, 1u);
    ASSERT_EQ(d.inputSlotsCount, 3u);
    EXPECT_EQ(d.inputSlots[0].stride, 16u);
    EXPECT_EQ(d.inputSlots[1].stride, 8u);
    EXPECT_EQ(d.inputSlots[2].stride, 16u);
    ASSERT_EQ(d.inputElementsCount, 3u);
    EXPECT_STREQ(d.inputElements[1].semanticName, "TEXCOORD");
    EXPECT_EQ(d.inputElements[1].format, RenderFormat::R32G32_FLOAT);
    EXPECT_EQ(d.inputElements[2].slotIndex, 2u);

    RasterPipelineCreation add;
    add.alphaAdd = true;
    add.depthWrite = true;
    add.noDepthClip = true;
    d = rasterPipelineDesc(add);
    EXPECT_TRUE(d.renderTargetBlend[0].blendEnabled);
    EXPECT_EQ(d.renderTargetBlend[0].srcBlend, RenderBlend::ONE);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlend, RenderBlend::ZERO);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlendAlpha, RenderBlend::ONE);
    EXPECT_TRUE(d.depthEnabled);
    EXPECT_EQ(d.depthFunction, RenderComparisonFunction::ALWAYS);
    EXPECT_TRUE(d.depthWriteEnabled);
    EXPECT_FALSE(d.depthClipEnabled);
    EXPECT_EQ(d.cullMode, RenderCullMode::NONE);
}

TEST(RasterShader, VariantsSplitOverThePipelineThreads) {
    using Lists = std::vector<std::vector<uint32_t>>;
    EXPECT_EQ(uberVariantLists(1), (Lists{{0, 1, 2, 3, 4, 5, 6, 7}}));
    EXPECT_EQ(uberVariantLists(3), (Lists{{0, 3, 6}, {1, 4, 7}, {2, 5}}));
    EXPECT_EQ(uberVariantLists(12), (Lists{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}));
}

TEST(RasterShader, SamplePositions) {
    struct Case {
        uint32_t count;
        bool supported;
        uint32_t expectedCount;
        bool enabled;
        std::vector<std::pair<int, int>> locations;
    };
    const Case cases[] = {
        {8, false, 1, false, {}},
        {1, true, 1, false, {}},
        {0, true, 0, false, {}},
        {2, true, 2, true, {{2, 2}, {6, 6}}},
        {4, true, 4, true, {{3, 1}, {7, 3}, {1, 5}, {5, 7}}},
        {8, true, 8, true, {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}}},
        {16, true, 16, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.supported ? " supported" : " unsupported"));
        const MultisamplingConfig m(c.count, c.supported);
        EXPECT_EQ(m.sampleCount, c.expectedCount);
        EXPECT_EQ(m.sampleLocationsEnabled, c.enabled);
        for (uint32_t i = 0; i < 16; i++) {
            const std::pair<int, int> want = i < c.locations.size() ? c.locations[i] : std::pair<int, int>{0, 0};
            EXPECT_EQ(m.sampleLocations[i].x, want.first) << i;
            EXPECT_EQ(m.sampleLocations[i].y, want.second) << i;
        }
    }
}

const char kPrelude[] = "uint select_uint(bool cond, uint val1, uint val2) {\n    return select(cond, val1, val2);\n}\n"
                        "int select_int(bool cond, int val1, int val2) {\n    return select(cond, val1, val2);\n}\n"
                        " typedef uint RenderFlags;\n    struct RenderParams {\n        uint ccL;\n        uint ccH;\n"
                        "        uint omL;\n        uint omH;\n        RenderFlags flags;\n    };\n\n";

TEST(RasterShader, GeneratedTextsAreExact) {
    static_assert(sizeof(kPrelude) - 1 == 338);
    const ShaderKey key{1, 2, 0, 4294967295u, 8};
    const ShaderSource s = SpecializedShader::generateSource(key);
    const std::string head = std::string(kPrelude) +
                             "RenderParams getRenderParams() {RenderParams rp;rp.omL = 0U;rp.omH = 4294967295U;"
                             "rp.ccL = 1U;rp.ccH = 2U;rp.flags = 8;; return rp; }";
    EXPECT_EQ(s.vertexShader,
              head + "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out "
                     "float4, out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in "
                     "float2 iUV : TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out "
                     "float2 oUV : TEXCOORD,   out float4 oSmoothColor : COLOR0) { float4 oFlatColor;   "
                     "RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}");
    EXPECT_EQ(s.pixelShader,
              head + "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out "
                     "float4);[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 "
                     "vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0, out float4 pixelColor : SV_TARGET0, "
                     "out float4 pixelAlpha : SV_TARGET1) {float4 vertexFlatColor = vertexSmoothColor;   float4 "
                     "resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, "
                     "vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   pixelColor = "
                     "resultColor;   pixelAlpha = resultAlpha;}");

    // Bit 3 clear: the flat colour is a vertex output and a pixel input.
    const ShaderSource flat = SpecializedShader::generateSource(ShaderKey{0, 0, 0, 0, 0});
    EXPECT_NE(flat.vertexShader.find("oSmoothColor : COLOR0, out float4 oFlatColor : COLOR1) {   RasterVS("),
              std::string::npos);
    EXPECT_EQ(flat.vertexShader.find("{ float4 oFlatColor;"), std::string::npos);
    EXPECT_NE(flat.pixelShader.find("COLOR0, nointerpolation in float4 vertexFlatColor : COLOR1, out float4 pixelColor"),
              std::string::npos);
    EXPECT_EQ(flat.pixelShader.find("float4 vertexFlatColor = vertexSmoothColor;"), std::string::npos);
    EXPECT_NE(flat.pixelShader.find("rp.omL = 0U;rp.omH = 0U;rp.ccL = 0U;rp.ccH = 0U;rp.flags = 0;; return rp; }"),
              std::string::npos);
}

} // namespace
} // namespace Ilvo
