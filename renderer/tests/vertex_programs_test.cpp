// The GPU vertex programs on lavapipe: lighting, fog, texture generation and
// screen positions, vertex modifications, the Z test, world positions and
// smooth normals.
#include "builtin_shaders_fixture.h"

#include <cmath>

namespace Ilvo {
namespace {

using namespace cresk;
using VertexProgramsTest = test::BuiltinShadersTest;

constexpr RenderBufferFlags FORMATTED = RenderBufferFlag::FORMATTED;
constexpr RenderBufferFlags STORAGE = RenderBufferFlag::STORAGE;

struct Light {
    float posDir[3], col[3], colc[3];
    uint32_t kc, kl, kq;
};
static_assert(sizeof(Light) == 48);

struct Matrix {
    float m[16];
};

Matrix identity() {
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

Matrix translation(float x, float y, float z) {
    Matrix t = identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}

TEST_F(VertexProgramsTest, ProcessLightsFogsAndPlacesVertices) {
    // v0: a directional light and the ambient record; v1: fog; v2: texture
    // generation and a translated world; v3: linear generation and w = 0;
    // v4: point lights, one with a reciprocal of exactly 1.
    const std::vector<float> pos = {0, 0, 0.5f, 0, 0, 0.5f, 1, 2, 3, 0, 0, 0, 0, 0, 0};
    const std::vector<float> zero3(15, 0.0f);
    const std::vector<float> tc = {1, 2, 3, 4, 65536, 131072, 65536, 65536, 0, 0};
    const std::vector<float> zero2(10, 0.0f);
    const std::vector<uint8_t> col = {10, 20, 30, 128, 51, 102, 153, 200, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const std::vector<int8_t> norm = {0, 0, 127, 0, 0, 0, 127, 0, 0, 0, 127, 0, 0, 0, 127, 0, 0, 0, 127, 0};
    const std::vector<uint16_t> viewProj = {0, 0, 0, 1, 0};
    const std::vector<uint16_t> world = {0, 0, 1, 0, 0};
    const std::vector<uint16_t> fog = {0, 1, 0, 0, 0};
    const std::vector<uint16_t> lightIndex = {0, 0, 0, 0, 2};
    const std::vector<uint8_t> lightCount = {2, 0, 0, 0, 3};
    const std::vector<uint16_t> lookAt = {0, 0, 1, 3, 0};
    const std::vector<float> viewports = {2, 2, 1, 5, 5, 0, 1, 1, 1, 0, 0, 0};
    const std::vector<float> fogs = {100, 20};
    const std::vector<Light> lights = {
        {{0, 0, 1}, {0.25f, 0.5f, 0.125f}, {}, 0, 0, 0},
        {{}, {0.1f, 0.2f, 0.3f}, {}, 0, 0, 0},
        {{0, 0, 10}, {1, 0.5f, 0}, {}, 2, 0, 0},
        {{0, 0, 10}, {1, 1, 1}, {}, 8, 0, 0},
        {{}, {0, 0, 0}, {}, 0, 0, 0},
    };
    const std::vector<float> lookAts = {1, 0, 0, 0, 1, 0};
    Matrix flat = identity();
    flat.m[15] = 0.0f; // clip.w = 0
    const std::vector<Matrix> viewProjMats = {identity(), flat};
    const std::vector<Matrix> worldMats = {identity(), translation(10, 20, 30)};

    std::vector<std::unique_ptr<RenderBuffer>> keep;
    std::vector<std::unique_ptr<RenderBufferFormattedView>> views;
    RSPProcessDescriptorSet set(device.get());
    auto formatted = [&](uint32_t index, const void *data, size_t bytes, RenderFormat format) {
        keep.push_back(input(data, bytes, FORMATTED));
        views.push_back(keep.back()->createFormattedView(format));
        set.descriptorSet->setBuffer(index, keep.back().get(), 0, nullptr, views.back().get());
    };
    auto structured = [&](uint32_t index, const void *data, size_t bytes) {
        keep.push_back(input(data, bytes, STORAGE));
        set.descriptorSet->setBuffer(index, keep.back().get());
    };
    formatted(set.srcPos, pos.data(), pos.size() * 4, RenderFormat::R32_FLOAT);
    formatted(set.srcVel, zero3.data(), zero3.size() * 4, RenderFormat::R32_FLOAT);
    formatted(set.srcTc, tc.data(), tc.size() * 4, RenderFormat::R32_FLOAT);
    formatted(set.srcTcVel, zero2.data(), zero2.size() * 4, RenderFormat::R32_FLOAT);
    formatted(set.srcCol, col.data(), col.size(), RenderFormat::R8_UINT);
    formatted(set.srcNorm, norm.data(), norm.size(), RenderFormat::R8_SINT);
    formatted(set.srcViewProjIndices, viewProj.data(), viewProj.size() * 2, RenderFormat::R16_UINT);
    formatted(set.srcWorldIndices, world.data(), world.size() * 2, RenderFormat::R16_UINT);
    formatted(set.srcFogIndices, fog.data(), fog.size() * 2, RenderFormat::R16_UINT);
    formatted(set.srcLightIndices, lightIndex.data(), lightIndex.size() * 2, RenderFormat::R16_UINT);
    formatted(set.srcLightCounts, lightCount.data(), lightCount.size(), RenderFormat::R8_UINT);
    formatted(set.srcLookAtIndices, lookAt.data(), lookAt.size() * 2, RenderFormat::R16_UINT);
    structured(set.rspViewportVector, viewports.data(), viewports.size() * 4);
    structured(set.rspFogVector, fogs.data(), fogs.size() * 4);
    structured(set.rspLightVector, lights.data(), lights.size() * sizeof(Light));
    structured(set.rspLookAtVector, lookAts.data(), lookAts.size() * 4);
    structured(set.viewProjTransforms, viewProjMats.data(), viewProjMats.size() * sizeof(Matrix));
    structured(set.worldTransforms, worldMats.data(), worldMats.size() * sizeof(Matrix));
    auto dstPos = output(5 * 16, STORAGE);
    auto dstTc = output(5 * 8, STORAGE);
    auto dstCol = output(5 * 16, STORAGE);
    set.descriptorSet->setBuffer(set.dstPos, dstPos.get());
    set.descriptorSet->setBuffer(set.dstTc, dstTc.get());
    set.descriptorSet->setBuffer(set.dstCol, dstCol.get());
    const struct {
        uint32_t start, count;
        float prev, cur;
    } push{0, 5, 1.0f, 1.0f};
    dispatch(shaders->rspProcess.get(), shaders->rspProcessLayout.get(), {set.descriptorSet.get()}, &push, 16, {}, 1);
    const auto p = readBuffer<float>(dstPos.get(), 20);
    const auto t = readBuffer<float>(dstTc.get(), 10);
    const auto c = readBuffer<float>(dstCol.get(), 20);

    // v0: one light and the ambient colour of the second record.
    EXPECT_FLOAT_EQ(c[0], 0.1f + 0.25f);
    EXPECT_FLOAT_EQ(c[1], 0.2f + 0.5f);
    EXPECT_FLOAT_EQ(c[2], 0.3f + 0.125f);
    EXPECT_FLOAT_EQ(c[3], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(p[0], 5.0f);
    EXPECT_FLOAT_EQ(p[1], 5.0f);
    EXPECT_FLOAT_EQ(p[2], 0.5f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
    EXPECT_FLOAT_EQ(t[0], 1.0f);
    EXPECT_FLOAT_EQ(t[1], 2.0f);
    // v1: fog alpha from the clip depth, unlit colour.
    EXPECT_FLOAT_EQ(c[4 + 3], (0.5f * 100.0f + 20.0f) / 255.0f);
    EXPECT_FLOAT_EQ(c[4 + 0], 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[4 + 2], 153.0f / 255.0f);
    // v2: rows of the world matrix apply to the row vector (translation in the fourth row).
    EXPECT_FLOAT_EQ(p[8 + 0], 11.0f * 2.0f + 5.0f);
    EXPECT_FLOAT_EQ(p[8 + 1], -22.0f * 2.0f + 5.0f);
    EXPECT_FLOAT_EQ(p[8 + 2], 33.0f);
    // Spherical generation at s = (0, 0): 512 x scale x 2^-16.
    EXPECT_FLOAT_EQ(t[4], 512.0f);
    EXPECT_FLOAT_EQ(t[5], 1024.0f);
    // v3: linear generation, acos(0) x 1024 / pi = 512; w 0 becomes 1e-6.
    EXPECT_NEAR(t[6], 512.0f, 0.01f);
    EXPECT_NEAR(t[7], 512.0f, 0.01f);
    EXPECT_EQ(p[12 + 3], 0.000001f);
    // v4: 1 / 0.625 keeps its fraction 0.6; a reciprocal of exactly 1 adds nothing.
    EXPECT_NEAR(c[16 + 0], 0.6f, 1e-6f);
    EXPECT_NEAR(c[16 + 1], 0.3f, 1e-6f);
    EXPECT_NEAR(c[16 + 2], 0.0f, 1e-6f);
}

TEST_F(VertexProgramsTest, ModifyMovesScreenPositions) {
    const std::vector<float> start = {0, 0, 0, 1, 0, 0, 0, 1};
    auto screen = input(start, STORAGE);
    const std::vector<uint32_t> mods = {0 * 2 + 0, (8u << 16) | 0xFFFCu, 1 * 2 + 1, 0x18000u};
    auto modsBuffer = input(mods, FORMATTED);
    auto view = modsBuffer->createFormattedView(RenderFormat::R32_UINT);
    RSPModifyDescriptorSet set(device.get());
    set.descriptorSet->setBuffer(set.srcModifyPos, modsBuffer.get(), 0, nullptr, view.get());
    set.descriptorSet->setBuffer(set.screenPos, screen.get());
    const uint32_t count = 2;
    dispatch(shaders->rspModify.get(), shaders->rspModifyLayout.get(), {set.descriptorSet.get()}, &count, 4, {}, 1);
    const auto p = readBuffer<float>(screen.get(), 8);
    // The depth is 1.5 of the console's 1024 units.
    EXPECT_EQ(p, (std::vector<float>{2.0f, -1.0f, 0, 1, 0, 0, 1.5f / 1024.0f, 1}));
}

TEST_F(VertexProgramsTest, DepthTestCollapsesHiddenTriangles) {
    struct Case {
        float background;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {{0.5f, {0, 0, 0}}, {0.25f, {0, 0, 0}}, {0.75f, {7, 8, 9}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.background);
        const std::vector<float> screen = {2.0f, 1.0f, 0.5f, 1.0f};
        auto screenBuffer = input(screen, STORAGE);
        const std::vector<uint32_t> src = {7, 8, 9};
        auto srcBuffer = input(src, STORAGE);
        auto dst = output(12, STORAGE);
        const std::vector<float> depth(16, c.background);
        auto depthTexture = texture2D(4, 4, RenderFormat::R32_FLOAT, depth.data(), 4);
        RSPVertexTestZDescriptorSet set(device.get());
        set.descriptorSet->setBuffer(set.screenPos, screenBuffer.get());
        set.descriptorSet->setBuffer(set.srcFaceIndices, srcBuffer.get());
        set.descriptorSet->setBuffer(set.dstFaceIndices, dst.get());
        FramebufferRendererDescriptorFramebufferSet framebuffer(device.get());
        framebuffer.descriptorSet->setTexture(framebuffer.gBackgroundDepth, depthTexture.get(),
                                              RenderTextureLayout::SHADER_READ);
        const struct {
            float scale[2];
            uint32_t vertexIndex, srcStart, dstStart, count;
        } push{{1.0f, 1.0f}, 0, 0, 0, 3};
        dispatch(shaders->rspVertexTestZ.get(), shaders->rspVertexTestZLayout.get(),
                 {set.descriptorSet.get(), framebuffer.descriptorSet.get()}, &push, 24, {}, 1);
        EXPECT_EQ(readBuffer<uint32_t>(dst.get(), 3), c.expected);
    }
}

TEST_F(VertexProgramsTest, WorldPositionsNormalsAndMotion) {
    const std::vector<float> pos = {1, 2, 3, 4, 5, 6};
    const std::vector<float> vel = {1, 1, 1, 0, 0, 0};
    const std::vector<int8_t> norm = {0, 127, 0, 0, 0, 0, 0, 0};
    const std::vector<uint16_t> indices = {0, 0};
    const std::vector<Matrix> worldMats = {translation(10, 0, 0)};
    const std::vector<Matrix> same = {identity()};
    std::vector<std::unique_ptr<RenderBuffer>> keep;
    std::vector<std::unique_ptr<RenderBufferFormattedView>> views;
    RSPWorldDescriptorSet set(device.get());
    auto formatted = [&](uint32_t index, const void *data, size_t bytes, RenderFormat format) {
        keep.push_back(input(data, bytes, FORMATTED));
        views.push_back(keep.back()->createFormattedView(format));
        set.descriptorSet->setBuffer(index, keep.back().get(), 0, nullptr, views.back().get());
    };
    formatted(set.srcPos, pos.data(), pos.size() * 4, RenderFormat::R32_FLOAT);
    formatted(set.srcVel, vel.data(), vel.size() * 4, RenderFormat::R32_FLOAT);
    formatted(set.srcNorm, norm.data(), norm.size(), RenderFormat::R8_SINT);
    formatted(set.srcIndices, indices.data(), indices.size() * 2, RenderFormat::R16_UINT);
    keep.push_back(input(worldMats, STORAGE));
    set.descriptorSet->setBuffer(set.worldMats, keep.back().get());
    keep.push_back(input(same, STORAGE));
    set.descriptorSet->setBuffer(set.invTWorldMats, keep.back().get());
    set.descriptorSet->setBuffer(set.prevWorldMats, keep.back().get());
    auto dstPos = output(32, STORAGE), dstNorm = output(32, STORAGE), dstVel = output(32, STORAGE);
    set.descriptorSet->setBuffer(set.dstPos, dstPos.get());
    set.descriptorSet->setBuffer(set.dstNorm, dstNorm.get());
    set.descriptorSet->setBuffer(set.dstVel, dstVel.get());
    const struct {
        uint32_t start, count;
        float prev, cur;
    } push{0, 2, 0.5f, 1.0f};
    dispatch(shaders->rspWorld.get(), shaders->rspWorldLayout.get(), {set.descriptorSet.get()}, &push, 16, {}, 1);
    EXPECT_EQ(readBuffer<float>(dstPos.get(), 8), (std::vector<float>{11, 2, 3, 1, 14, 5, 6, 1}));
    EXPECT_EQ(readBuffer<float>(dstNorm.get(), 8), (std::vector<float>{0, 1, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(readBuffer<float>(dstVel.get(), 8), (std::vector<float>{10.5f, 0.5f, 0.5f, 0, 10, 0, 0, 0}));
}

TEST_F(VertexProgramsTest, SmoothNormalsMergeMatchingVertices) {
    // Two triangles; A1 and B0 share a place and a colour, A2 and B1 share a
    // place but not the colour.
    const std::vector<float> positions = {0, 0, 0, 1, 10, 0, 0, 1, 0, 10, 0, 1,
                                          10, 0, 0, 1, 0, 10, 0, 1, 10, 10, 10, 1};
    const std::vector<uint32_t> colours = {1, 1, 1, 1, 2, 1};
    const std::vector<uint32_t> faces = {0, 1, 2, 3, 4, 5};
    auto posBuffer = input(positions, STORAGE);
    auto colBuffer = input(colours, STORAGE);
    auto faceBuffer = input(faces, STORAGE);
    auto normals = output(6 * 16, STORAGE);
    RSPSmoothNormalDescriptorSet set(device.get());
    set.descriptorSet->setBuffer(set.srcWorldPos, posBuffer.get());
    set.descriptorSet->setBuffer(set.srcCol, colBuffer.get());
    set.descriptorSet->setBuffer(set.srcFaceIndices, faceBuffer.get());
    set.descriptorSet->setBuffer(set.dstWorldNorm, normals.get());
    const uint32_t push[2] = {0, 6};
    dispatch(shaders->rspSmoothNormal.get(), shaders->rspSmoothNormalLayout.get(), {set.descriptorSet.get()}, push, 8,
             {}, 1);
    const auto n = readBuffer<float>(normals.get(), 24);
    const float r3 = 1.0f / std::sqrt(3.0f);
    const float faceA[3] = {0, 0, 1};
    const float faceB[3] = {r3, r3, -r3};
    float merged[3] = {faceA[0] + faceB[0], faceA[1] + faceB[1], faceA[2] + faceB[2]};
    const float len = std::sqrt(merged[0] * merged[0] + merged[1] * merged[1] + merged[2] * merged[2]);
    for (float &m : merged) m /= len;
    const float *expected[6] = {faceA, merged, faceA, merged, faceB, faceB};
    for (int v = 0; v < 6; v++) {
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(n[v * 4 + i], expected[v][i], 1e-5f) << v << " " << i;
        }
        EXPECT_EQ(n[v * 4 + 3], 1.0f);
    }
}

} // namespace
} // namespace Ilvo
