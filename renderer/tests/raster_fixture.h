// One raster draw on lavapipe: a rectangle over an 8 x 4 target with the
// draw's records, textures, memory colour and depth, read back as RGBA8.
#pragma once

#include "builtin_shaders_fixture.h"
#include "render/ilvo_raster_shader.h"

#include <array>
#include <cstring>
#include <vector>

namespace Ilvo::test {

// The per-call records as the shaders read them.
struct TestRDPParams {
    float primColor[4] = {};
    float primLOD[2] = {};
    float primDepth[2] = {};
    float envColor[4] = {};
    float fogColor[4] = {};
    float blendColor[4] = {};
    float keyCenter[3] = {};
    float keyScale[3] = {};
    int32_t convertK[6] = {};
    // A texture rectangle's first and last sampled points: no bound here.
    float rectTcBounds[4] = {-1e9f, -1e9f, 1e9f, 1e9f};
};
static_assert(sizeof(TestRDPParams) == 144);

// As the display-list state fills it: shift factors, wrap sizes in texels,
// corners in 10.2 fixed point.
struct TestRDPTile {
    int32_t fmt = 0, siz = 3, stride = 0, address = 0, palette = 0, masks = 0, maskt = 0;
    float shifts = 1, shiftt = 1;
    float uls = 0, ult = 0, lrs = 12, lrt = 12;
    int32_t cms = 0, cmt = 0;
    uint32_t nativeSampler = 0;
};
static_assert(sizeof(TestRDPTile) == 64);

struct TestGPUTile {
    float ulScale[2] = {1, 1};
    float tcScale[2] = {1, 1};
    uint32_t texelShift[2] = {};
    uint32_t texelMask[2] = {};
    uint32_t textureIndex = 0;
    float textureDimensions[3] = {4, 4, 1};
    uint32_t flags = 0;
};
static_assert(sizeof(TestGPUTile) == 52);

struct TestRenderIndices {
    uint32_t instanceIndex = 0, faceIndicesStart = 0, rdpTileIndex = 0, rdpTileCount = 0, highlightColor = 0;
};

inline float unit(int v) {
    return float(v) / 255.0f;
}

struct RasterDraw {
    ShaderKey key;
    TestRDPParams params;
    std::vector<TestRDPTile> tiles;
    std::vector<TestGPUTile> gpuTiles;
    // Shade colour of every vertex (0..255).
    std::array<int, 4> shade = {0, 0, 0, 255};
    // Colour and alpha already in the target (0..255).
    std::array<int, 4> memory = {0, 0, 0, 0};
    float z = 0.5f;
    float backgroundDepth = 0.5f;
    // Texture coordinate at pixel position (x, y): (x, y) * uvScale + uvOffset.
    float uvScale = 1.0f;
    float uvOffset = 1.0f / 64.0f;
    uint32_t frame = 0;
};

class RasterDrawTest : public BuiltinShadersTest {
public:
    static constexpr uint32_t W = 8, H = 4;

    // One device and library for the suite's cases.
    void SetUp() override {
        if (suiteDevice == nullptr) suiteDevice = std::make_unique<SharedBuiltinShaders>();
        setUpShared(*suiteDevice);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!device->getCapabilities().dualSourceBlending) {
            GTEST_SKIP() << "no dual-source blending here";
        }
        for (uint32_t t = 0; t < 2; t++) {
            std::vector<uint32_t> texels(16);
            for (uint32_t i = 0; i < 16; i++) {
                texels[i] = textureTexel(t, i % 4, i / 4);
            }
            textures[t] = texture2D(4, 4, RenderFormat::R8G8B8A8_UNORM, texels.data(), 4);
        }
        RenderTextureDesc tmemDesc;
        tmemDesc.dimension = RenderTextureDimension::TEXTURE_1D;
        tmemDesc.width = 4096;
        tmemDesc.height = 1;
        tmemDesc.format = RenderFormat::R8_UINT;
        tmemTexture = texture(tmemDesc, tmem().data(), 1);
    }

    static void TearDownTestSuite() {
        if (suiteDevice != nullptr) suiteDevice->release();
        suiteDevice.reset();
    }

protected:
    void TearDown() override {
        tmemTexture.reset();
        for (auto &t : textures) t.reset();
        BuiltinShadersTest::TearDown();
    }

    static inline std::unique_ptr<SharedBuiltinShaders> suiteDevice;

public:
    // Texel (x, y) of test texture t, as RGBA8 in memory order.
    static uint32_t textureTexel(uint32_t t, uint32_t x, uint32_t y) {
        const uint32_t r = 20 + 60 * x + t * 7, g = 30 + 50 * y + t * 11, b = 200 - 40 * x - 10 * y;
        const uint32_t a = t == 0 ? 40 + 70 * x : 255 - 60 * y;
        return r | g << 8 | b << 16 | a << 24;
    }

    // Texture memory: a 4-bit colour-indexed 4 x 4 texture at 0 (8 bytes a
    // row, odd rows with their words swapped) and palette 1 in the upper half.
    static std::vector<uint8_t> tmem() {
        std::vector<uint8_t> bytes(4096, 0);
        for (uint32_t y = 0; y < 4; y++) {
            for (uint32_t x = 0; x < 4; x += 2) {
                const uint8_t hi = uint8_t((x + y * 4) & 15), lo = uint8_t((x + 1 + y * 4) & 15);
                uint32_t at = y * 8 + x / 2;
                if (y & 1) at ^= 4;
                bytes[at] = uint8_t(hi << 4 | lo);
            }
        }
        for (uint32_t n = 0; n < 16; n++) {
            const uint16_t entry = uint16_t((n * 2) << 11 | (31 - n) << 6 | (n & 3) << 1 | (n & 1));
            const uint32_t e = 2048 + 1 * 128 + n * 8;
            bytes[e] = uint8_t(entry >> 8);
            bytes[e + 1] = uint8_t(entry & 0xFF);
        }
        return bytes;
    }

protected:
    std::unique_ptr<RenderBuffer> buffer(const void *data, size_t bytes, RenderBufferFlags flags) {
        return input(data, std::max<size_t>(bytes, 16), flags);
    }

    // Draws the rectangle with the pipeline and returns the target's RGBA8 words.
    std::vector<uint32_t> render(const RenderPipeline *pipeline, const RenderPipelineLayout *layout,
                                 const RasterDraw &d) {
        const bool raytracing = device->getCapabilities().raytracing;
        FramebufferRendererDescriptorCommonSet common(shaders.get(), raytracing, device.get());
        TextureArrayDescriptorSet textureSet(device.get(), 3);
        FramebufferRendererDescriptorFramebufferSet fbSet(device.get());

        const uint32_t frameParams[4] = {d.frame, 0, 0x3F800000u, 0};
        auto frameBuffer = buffer(frameParams, 16, RenderBufferFlag::CONSTANT);
        auto rdpBuffer = buffer(&d.params, sizeof(d.params), RenderBufferFlag::STORAGE);
        std::vector<TestRDPTile> tiles = d.tiles.empty() ? std::vector<TestRDPTile>(1) : d.tiles;
        std::vector<TestGPUTile> gpuTiles = d.gpuTiles;
        gpuTiles.resize(tiles.size());
        auto tileBuffer = buffer(tiles.data(), tiles.size() * sizeof(TestRDPTile), RenderBufferFlag::STORAGE);
        auto gpuTileBuffer = buffer(gpuTiles.data(), gpuTiles.size() * sizeof(TestGPUTile), RenderBufferFlag::STORAGE);
        TestRenderIndices indices;
        indices.rdpTileCount = uint32_t(d.tiles.size());
        auto indexBuffer = buffer(&indices, sizeof(indices), RenderBufferFlag::STORAGE);
        auto paramsBuffer = buffer(&d.key, sizeof(d.key), RenderBufferFlag::STORAGE);
        const RenderBufferStructuredView rdpView{128, 0}, tileView{64, 0}, gpuTileView{52, 0}, indexView{20, 0},
            paramsView{20, 0};
        common.descriptorSet->setBuffer(common.FrParams, frameBuffer.get(), 16);
        common.descriptorSet->setBuffer(common.instanceRDPParams, rdpBuffer.get(), 128, &rdpView);
        common.descriptorSet->setBuffer(common.RDPTiles, tileBuffer.get(), tiles.size() * 64, &tileView);
        common.descriptorSet->setBuffer(common.GPUTiles, gpuTileBuffer.get(), gpuTiles.size() * 52, &gpuTileView);
        common.descriptorSet->setBuffer(common.instanceRenderIndices, indexBuffer.get(), 20, &indexView);
        common.descriptorSet->setBuffer(common.DynamicRenderParams, paramsBuffer.get(), 20, &paramsView);
        textureSet.descriptorSet->setTexture(0, textures[0].get(), RenderTextureLayout::SHADER_READ);
        textureSet.descriptorSet->setTexture(1, textures[1].get(), RenderTextureLayout::SHADER_READ);
        textureSet.descriptorSet->setTexture(2, tmemTexture.get(), RenderTextureLayout::SHADER_READ);

        const float fbParams[8] = {float(W), float(H), 1, 1, 0, 0, 0, 0};
        auto fbBuffer = buffer(fbParams, 32, RenderBufferFlag::CONSTANT);
        auto color = device->createTexture(RenderTextureDesc::ColorTarget(W, H, RenderFormat::R8G8B8A8_UNORM));
        auto depth = device->createTexture(RenderTextureDesc::DepthTarget(W, H, RenderFormat::D32_FLOAT));
        auto colorRead = device->createTexture(RenderTextureDesc::ColorTarget(1, 1, RenderFormat::R8G8B8A8_UNORM));
        clearTarget(colorRead.get(), false, RenderColor{0, 0, 0, 0}, 0);
        clearTarget(depth.get(), true, {}, d.backgroundDepth);
        fbSet.descriptorSet->setBuffer(fbSet.FbParams, fbBuffer.get(), 32);
        fbSet.descriptorSet->setTexture(fbSet.gColor, colorRead.get(), RenderTextureLayout::SHADER_READ);
        fbSet.descriptorSet->setTexture(fbSet.gBackgroundDepth, depth.get(), RenderTextureLayout::DEPTH_READ);

        // Two triangles over the target; w = 1, so attributes interpolate linearly.
        const float x1 = float(W), y1 = float(H);
        const float corners[6][2] = {{0, 0}, {x1, 0}, {0, y1}, {x1, 0}, {x1, y1}, {0, y1}};
        std::vector<float> pos, uv, col;
        for (const auto &c : corners) {
            pos.insert(pos.end(), {c[0], c[1], d.z, 1.0f});
            uv.insert(uv.end(), {c[0] * d.uvScale + d.uvOffset, c[1] * d.uvScale + d.uvOffset});
            col.insert(col.end(), {unit(d.shade[0]), unit(d.shade[1]), unit(d.shade[2]), unit(d.shade[3])});
        }
        auto posBuffer = buffer(pos.data(), pos.size() * 4, RenderBufferFlag::VERTEX);
        auto uvBuffer = buffer(uv.data(), uv.size() * 4, RenderBufferFlag::VERTEX);
        auto colBuffer = buffer(col.data(), col.size() * 4, RenderBufferFlag::VERTEX);
        const RenderVertexBufferView views[3] = {{posBuffer.get(), uint32_t(pos.size() * 4)},
                                                 {uvBuffer.get(), uint32_t(uv.size() * 4)},
                                                 {colBuffer.get(), uint32_t(col.size() * 4)}};
        const RenderInputSlot slots[3] = {{0, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
                                          {1, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
                                          {2, 16, RenderInputSlotClassification::PER_VERTEX_DATA}};

        const RenderTexture *colors[1] = {color.get()};
        RenderFramebufferDesc fbDesc;
        fbDesc.colorAttachments = colors;
        fbDesc.colorAttachmentsCount = 1;
        fbDesc.depthAttachment = depth.get();
        fbDesc.depthAttachmentReadOnly = true;
        auto framebuffer = device->createFramebuffer(fbDesc);
        auto list = queue->createCommandList();
        list->begin();
        RenderTextureBarrier toTarget[2] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                            {depth.get(), RenderTextureLayout::DEPTH_READ}};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTarget, 2);
        list->setFramebuffer(framebuffer.get());
        const RenderViewport viewport{0, 0, float(W), float(H), 0, 1};
        const RenderRect scissor{0, 0, int32_t(W), int32_t(H)};
        list->setViewports(&viewport, 1);
        list->setScissors(&scissor, 1);
        list->clearColor(0, RenderColor{unit(d.memory[0]), unit(d.memory[1]), unit(d.memory[2]), unit(d.memory[3])});
        list->setPipeline(pipeline);
        list->setGraphicsPipelineLayout(layout);
        list->setGraphicsDescriptorSet(common.descriptorSet.get(), 0);
        list->setGraphicsDescriptorSet(textureSet.descriptorSet.get(), 1);
        list->setGraphicsDescriptorSet(textureSet.descriptorSet.get(), 2);
        list->setGraphicsDescriptorSet(fbSet.descriptorSet.get(), 3);
        RasterParams push{{1, 1}, {0, 0}, 0, {}};
        list->setGraphicsPushConstants(0, &push, 0, sizeof(push));
        list->setVertexBuffers(0, views, 3, slots);
        list->draw(6, 1, 0, 0);
        RenderTextureBarrier toCopy{color.get(), RenderTextureLayout::COPY_SOURCE};
        list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        list->end();
        execute(list.get());
        return readTexture<uint32_t>(color.get(), W, H, RenderFormat::R8G8B8A8_UNORM, 1);
    }

    std::unique_ptr<RenderTexture> textures[2];
    std::unique_ptr<RenderTexture> tmemTexture;
};

} // namespace Ilvo::test
