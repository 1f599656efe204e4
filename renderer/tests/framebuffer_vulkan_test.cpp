// Framebuffers on lavapipe: a pair with a clear and a triangle drawn by the
// framebuffer renderer and read back, and console memory uploaded into a
// render target and written back.
#include "render/ilvo_framebuffer_renderer.h"

#include "builtin_shaders_fixture.h"
#include "core/ilvo_render_worker.h"
#include "render/ilvo_framebuffer_manager.h"
#include "render/ilvo_render_target.h"
#include "render/ilvo_shader_cache.h"
#include "render/ilvo_tile_copy_pool.h"

#include <cstring>

namespace Ilvo::test {
namespace {

using FramebufferVulkanTest = BuiltinShadersWorkerTest;

// Console memory of an image: each console halfword or word at its host place.
void writeConsolePixel(std::vector<uint8_t> &rdram, uint32_t address, uint8_t siz, uint32_t value) {
    const uint32_t bytes = siz == 3 ? 4 : 2;
    for (uint32_t i = 0; i < bytes; i++) {
        rdram[(address + i) ^ 3u] = uint8_t(value >> (8 * (bytes - 1 - i)));
    }
}

TEST_F(FramebufferVulkanTest, ConsoleMemoryRoundTripsThroughARenderTarget) {
    struct Case {
        uint8_t siz;
        uint32_t (*pixel)(uint32_t x, uint32_t y);
    };
    const Case cases[] = {
        // RGBA5551 with every alpha; 5-bit channels survive 8-bit targets.
        {2, [](uint32_t x, uint32_t y) { return (x * 4 + y) << 11 | (31 - x) << 6 | (y * 7) << 1 | ((x + y) & 1); }},
        // RGBA8888.
        {3, [](uint32_t x, uint32_t y) { return (x * 30) << 24 | (y * 60) << 16 | (255 - x) << 8 | (x * 9 + y); }},
    };
    constexpr uint32_t address = 0x1000, width = 8, height = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.siz));
        std::vector<uint8_t> rdram(0x4000, 0);
        const uint32_t rowBytes = (width << c.siz) / 2;
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                writeConsolePixel(rdram, address + y * rowBytes + x * (rowBytes / width), c.siz, c.pixel(x, y));
            }
        }
        const std::vector<uint8_t> original = rdram;

        FramebufferManager manager;
        Framebuffer &fb = manager.get(address, c.siz, width, height);
        // No dither pattern, so 16-bit pixels come back as they went.
        fb.drawCounters[3] = 1;
        TileCopyPool pool;
        TileCopyTexture *texture = pool.use(device.get(), 0, width, height, false);
        RenderTarget target(address, RenderTargetKind::Color, MultisamplingConfig{}, false);
        // A second record of the image downloads into buffers of its own.
        Framebuffer readback;
        readback.address = address;
        readback.siz = c.siz;
        readback.width = width;
        readback.height = height;
        readback.drawCounters[3] = 1;
        record([&] {
            ASSERT_EQ(fb.uploadRDRAMChanges(worker.get(), texture, rdram.data(), rdram.size(), height, 0,
                                            shaders.get()),
                      width * height);
            target.resize(worker.get(), width, height);
            target.clearColor(worker.get());
            RenderTargetDrawSource source;
            source.textures[0] = texture->texture.get();
            source.textures[1] = texture->companionTexture.get();
            source.descriptorSet = texture->readSet.get();
            target.copyFromTexture(worker.get(), source, width, height, 0, shaders.get());
            readback.downloadTarget(worker.get(), &target, width, 0, height, 0, 1, shaders.get());
        });
        std::fill(rdram.begin() + address, rdram.begin() + address + rowBytes * height, 0);
        ASSERT_TRUE(readback.storeToRDRAM(rdram.data(), rdram.size(), width, 0, height));
        for (uint32_t i = 0; i < rowBytes * height; i++) {
            ASSERT_EQ(rdram[address + i], original[address + i]) << "byte " << i;
        }
        EXPECT_EQ(rdram, original);
    }
}

TEST_F(FramebufferVulkanTest, ClearAndTriangleAreReadBack) {
    if (!device->getCapabilities().dualSourceBlending) {
        GTEST_SKIP() << "no dual-source blending here";
    }
    constexpr uint32_t W = 8, H = 4;
    SpecializedShaderCache cache(1, 1);
    cache.setup(device.get(), RenderShaderFormat::SPIRV, shaders.get(), MultisamplingConfig(1, false));
    ASSERT_NE(cache.getUberShader(), nullptr);
    cache.getUberShader()->waitForPipelines();

    Workload workload;
    workload.reset();
    workload.addFramebufferPair(0x1000, 0, 2, W, 0x2000);
    FramebufferPair &pair = workload.framebufferPairs[0];
    const SubpixelRect whole(0, 0, W * 4, H * 4);
    pair.scissorRect = whole;
    // A blue fill over everything (RGBA5551 0x003F), then a shaded triangle.
    pair.addProjection(0, DrawCallKind::Rectangle);
    DrawCall fill;
    fill.rect = whole;
    fill.scissor = whole;
    fill.otherModeH = 0x300000;
    fill.fillColor = 0x003F003F;
    pair.addDrawCall(fill);
    pair.addProjection(0, DrawCallKind::Triangle);
    DrawCall tri;
    tri.scissor = whole;
    tri.triangleCount = 1;
    tri.instanceIndex = 0;
    tri.rectVertexStart = 0;
    pair.addDrawCall(tri);

    // Shade colour in both cycles (combine words of "shade").
    DrawData &d = workload.drawData;
    d.renderParams.push_back({0, 0, 0, 0, 8});
    {
        // Colour a = b = 8 (zero), c = 16 (zero), d = 4 (shade); alpha 7, 7, 7, 4.
        const uint32_t a = 8, b = 8, cc = 16, dd = 4, aa = 7, ab = 7, ac = 7, ad = 4;
        RenderParams &p = d.renderParams.back();
        p.ccH = a << 20 | cc << 15 | aa << 12 | ac << 9 | a << 5 | cc;
        p.ccL = b << 28 | b << 24 | aa << 21 | ac << 18 | dd << 15 | ab << 12 | ad << 9 | dd << 6 | ab << 3 | ad;
    }
    d.rdpParams.push_back(RDPParams{});
    d.rdpTiles.push_back(RDPTile{});
    const float corners[3][2] = {{0, 0}, {float(W), 0}, {0, float(H)}};
    for (const auto &corner : corners) {
        d.rectPos.insert(d.rectPos.end(), {corner[0], corner[1], 0.5f, 1.0f});
        d.rectTc.insert(d.rectTc.end(), {0.0f, 0.0f});
        d.rectColor.insert(d.rectColor.end(), {1.0f, 0.0f, 0.0f, 1.0f});
    }
    std::vector<GPUTile> gpuTiles(1, GPUTile{});

    StagingUploader drawUploader(device.get());
    StagingUploader tileUploader(device.get());
    workload.updateDrawBufferCounts();
    workload.uploadDrawData(worker.get(), &drawUploader);
    UploadRequest tiles;
    tiles.data = gpuTiles.data();
    tiles.end = 1;
    tiles.stride = sizeof(GPUTile);
    tiles.bufferFlags = RenderBufferFlag::STORAGE;
    tiles.pair = &workload.drawBuffers[DrawBuffer::GpuTiles];
    tileUploader.submit(worker.get(), {tiles});

    RenderTarget color(0x1000, RenderTargetKind::Color, MultisamplingConfig{}, false);
    RenderTarget depthTarget(0x2000, RenderTargetKind::Depth, MultisamplingConfig{}, false);
    FramebufferStorageCache storages(device.get());
    FramebufferRenderer renderer(worker.get(), false, false, shaders.get());
    record([&] {
        color.resize(worker.get(), W, H);
        depthTarget.resize(worker.get(), W, H);
    });
    FramebufferStorage *storage = storages.get(FramebufferStorageKey{{7}}, &color, &depthTarget);
    renderer.beginFrame(worker.get(), false, 1.0f, MultisamplingConfig(1, false));
    PairRecordRequest request;
    request.worker = worker.get();
    request.storage = storage;
    request.workload = &workload;
    request.nativeWidth = W;
    request.nativeHeight = H;
    request.targetWidth = W;
    request.targetHeight = H;
    request.shaderCache = &cache;
    request.uberShadersOnly = 1;
    renderer.recordFramebufferPair(request);
    ASSERT_EQ(renderer.commands.size(), 2u);
    ASSERT_NE(renderer.commands[1].pipeline, nullptr);
    renderer.copyTextureCacheState(nullptr);

    worker->commandList->begin();
    renderer.submitUploads(worker.get(), workload.drawBuffers, workload.outputBuffers);
    renderer.uploadDrawBuffers(worker.get(), {&drawUploader, &tileUploader}, nullptr, nullptr,
                               workload.outputBuffers);
    renderer.prepareDrawData(worker.get(), 0);
    worker->commandList->end();
    renderer.waitForUploads();
    worker->execute();
    worker->wait();
    renderer.nextPass();
    EXPECT_EQ(renderer.frameCount, 1u);

    const std::vector<uint32_t> texels = readTexture<uint32_t>(color.texture.get(), W, H, RenderFormat::R8G8B8A8_UNORM, 1);
    // Inside the triangle: the shade colour; the far corner keeps the fill,
    // blue's five bits shifted up three as memory reads them (248). (Alpha
    // holds coverage, so only the colour is compared.)
    EXPECT_EQ(texels[0] & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(texels[W * H - 1] & 0xFFFFFFu, 0xF80000u);
    uint32_t red = 0, blue = 0;
    for (uint32_t t : texels) {
        red += (t & 0xFFFFFFu) == 0x0000FFu;
        blue += (t & 0xFFFFFFu) == 0xF80000u;
    }
    EXPECT_EQ(red + blue, W * H);
    EXPECT_GT(red, 8u);
    EXPECT_GT(blue, 8u);

    // The rendered frame written back to console memory as RGBA5551.
    std::vector<uint8_t> rdram(0x2000, 0);
    FramebufferManager manager;
    Framebuffer &fb = manager.get(0x1000, 2, W, H);
    fb.drawCounters[3] = 1;
    record([&] { fb.downloadTarget(worker.get(), &color, W, 0, H, 0, 0, shaders.get()); });
    ASSERT_TRUE(fb.storeToRDRAM(rdram.data(), rdram.size(), W, 0, H));
    auto consoleHalf = [&](uint32_t a) { return uint32_t(rdram[a ^ 3u]) << 8 | rdram[(a + 1) ^ 3u]; };
    for (uint32_t i = 0; i < W * H; i++) {
        const uint32_t rgb = texels[i] & 0xFFFFFFu;
        const uint32_t expected = rgb == 0x0000FFu ? 0xF801u : 0x003Fu;
        ASSERT_EQ(consoleHalf(0x1000 + 2 * i), expected) << "pixel " << i;
    }
    EXPECT_EQ(consoleHalf(0x1000 + 2 * W * H), 0u);
}

} // namespace
} // namespace Ilvo::test
