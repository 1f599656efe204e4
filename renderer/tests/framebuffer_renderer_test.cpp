// The framebuffer renderer on a fake device: what recording makes of fills,
// viewports, origins and texture tiles, and what replay binds and draws.
#include "render/ilvo_framebuffer_renderer.h"

#include "framebuffer_test_support.h"
#include "render/ilvo_framebuffer_manager.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "shaders/ilvo_descriptor_sets.h"
#include "textures/ilvo_texture_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace Ilvo {
namespace {

using namespace test;

class FramebufferRendererTest : public testing::Test {
protected:
    static constexpr uint32_t W = 320, H = 240;

    void SetUp() override {
        renderer = std::make_unique<FramebufferRenderer>(fake.worker.get(), false, false, &shaders);
        color.resize(fake.worker.get(), W, H);
        depth.resize(fake.worker.get(), W, H);
        storage = storages.get(FramebufferStorageKey{{1}}, &color, &depth);
        depthOnly = storages.get(FramebufferStorageKey{{2}}, nullptr, &depth);
        renderer->beginFrame(fake.worker.get(), false, 1.0f, MultisamplingConfig{});
    }

    PairRecordRequest request(FramebufferStorage *s, float scaleX = 1.0f, float scaleY = 1.0f) {
        PairRecordRequest r;
        r.worker = fake.worker.get();
        r.storage = s;
        r.workload = &workload;
        r.nativeWidth = W;
        r.nativeHeight = H;
        r.targetWidth = uint32_t(std::lround(W * scaleX));
        r.targetHeight = uint32_t(std::lround(H * scaleY));
        r.resolutionScale[0] = scaleX;
        r.resolutionScale[1] = scaleY;
        return r;
    }

    // One projection of the given kind holding the calls.
    FramebufferPair &pairWith(uint32_t kind, std::initializer_list<DrawCall> calls, uint32_t viewProj = 0) {
        FramebufferPair &pair = onePair(workload, W, pixels(0, 0, W, H));
        pair.addProjection(viewProj, kind);
        for (const DrawCall &c : calls) pair.addDrawCall(c);
        return pair;
    }

    void replay() {
        fake.list->commands.clear();
        renderer->prepareDrawData(fake.worker.get(), 0);
    }

    FakeWorkerSetup fake;
    BuiltinShaders shaders{false, false};
    std::unique_ptr<FramebufferRenderer> renderer;
    RenderTarget color{0x100000, RenderTargetKind::Color, MultisamplingConfig{}, false};
    RenderTarget depth{0x200000, RenderTargetKind::Depth, MultisamplingConfig{}, false};
    FramebufferStorageCache storages{&fake.device};
    FramebufferStorage *storage = nullptr;
    FramebufferStorage *depthOnly = nullptr;
    Workload workload;
};

TEST_F(FramebufferRendererTest, WholeTargetFillIsOneClearWithoutRectangles) {
    // 0xF801: red with alpha in RGBA5551; red's five bits shifted up three
    // as memory reads them, 248.
    pairWith(DrawCallKind::Rectangle, {fillCall(pixels(0, 0, W, H), 0xF801F801)});
    renderer->recordFramebufferPair(request(storage));
    ASSERT_EQ(renderer->commands.size(), 1u);
    const PairCommand &k = renderer->commands[0];
    EXPECT_EQ(k.type, uint32_t(PairCommandType::Clear));
    EXPECT_EQ(k.rect.left, 0);
    EXPECT_EQ(k.rect.top, 0);
    EXPECT_EQ(k.rect.right, int32_t(W));
    EXPECT_EQ(k.rect.bottom, int32_t(H));
    EXPECT_EQ(k.clearValue[0], 248.0f / 255.0f);
    EXPECT_EQ(k.clearValue[1], 0.0f);
    EXPECT_EQ(k.clearValue[2], 0.0f);
    EXPECT_EQ(k.clearValue[3], 1.0f);
    ASSERT_EQ(renderer->recordedPairs[0].instances.size(), 1u);
    replay();
    const auto clears = fake.list->named("clearColor");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]->counts[0], 0u);
    EXPECT_EQ(clears[0]->color.r, 248.0f / 255.0f);
    EXPECT_EQ(color.resolveRequired, 1);
}

TEST_F(FramebufferRendererTest, PartialFillClearsItsRectangle) {
    pairWith(DrawCallKind::Rectangle, {fillCall(pixels(10, 20, 30, 40), 0xFFFFFFFF)});
    workload.framebufferPairs[0].colorSiz = 3;
    renderer->recordFramebufferPair(request(storage));
    replay();
    const auto clears = fake.list->named("clearColor");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]->counts[0], 1u);
    EXPECT_EQ(clears[0]->rect.left, 10);
    EXPECT_EQ(clears[0]->rect.top, 20);
    EXPECT_EQ(clears[0]->rect.right, 30);
    EXPECT_EQ(clears[0]->rect.bottom, 40);
}

TEST_F(FramebufferRendererTest, AFillClearsOnlyInsideItsScissor) {
    // The left viewport of a split screen, cleared by a whole-image fill.
    DrawCall fill = fillCall(pixels(0, 0, W, H), 0xF801F801);
    fill.scissor = pixels(0, 10, 160, 200);
    pairWith(DrawCallKind::Rectangle, {fill});
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        renderer->beginFrame(fake.worker.get(), false, 1.0f, MultisamplingConfig{});
        renderer->recordFramebufferPair(request(storage, scale, scale));
        ASSERT_EQ(renderer->commands.size(), 1u);
        const PairCommand &k = renderer->commands[0];
        EXPECT_EQ(k.type, uint32_t(PairCommandType::Clear));
        EXPECT_EQ(k.rect.left, 0);
        EXPECT_EQ(k.rect.top, int32_t(10 * scale));
        EXPECT_EQ(k.rect.right, int32_t(160 * scale));
        EXPECT_EQ(k.rect.bottom, int32_t(200 * scale));
    }
}

TEST_F(FramebufferRendererTest, AFillWordOfTwoDifferentPixelsIsDrawnNotCleared) {
    // Red, then green: a 16-bit image alternates them, which no clear can.
    pairWith(DrawCallKind::Rectangle, {fillCall(pixels(10, 20, 30, 40), 0xF80107C1)});
    workload.framebufferPairs[0].projections[0].calls[0].triangleCount = 2;
    renderer->recordFramebufferPair(request(storage));
    ASSERT_EQ(renderer->commands.size(), 1u);
    const PairCommand &k = renderer->commands[0];
    EXPECT_EQ(k.type, uint32_t(PairCommandType::Rectangle));
    EXPECT_EQ(k.triangleCount, 2u);
    EXPECT_EQ(k.rect.left, 10);
    EXPECT_EQ(k.rect.right, 30);
    // Neither depth nor blending: the fill writes its colour as it stands.
    EXPECT_EQ(k.key.omL & 0xD30u, 0u);

    // The same halves, or a 32-bit image, stay one clear.
    for (const auto &[word, siz] : {std::pair<uint32_t, uint8_t>{0xF801F801u, 2}, {0xF80107C1u, 3}}) {
        pairWith(DrawCallKind::Rectangle, {fillCall(pixels(10, 20, 30, 40), word)});
        workload.framebufferPairs[0].colorSiz = siz;
        renderer->beginFrame(fake.worker.get(), false, 1.0f, MultisamplingConfig{});
        renderer->recordFramebufferPair(request(storage));
        ASSERT_EQ(renderer->commands.size(), 1u);
        EXPECT_EQ(renderer->commands[0].type, uint32_t(PairCommandType::Clear));
    }
}

TEST_F(FramebufferRendererTest, AnEightBitImageIsClearedToItsByteOnlyWhenTheFourBytesAreAlike) {
    // An 8-bit image takes the fill word's four bytes in turn: 0x55555555
    // is one clear to intensity 0x55 in every channel (as console memory
    // loads into the target), 0x11223344 and 0x55555556 are drawn.
    const struct {
        uint32_t word;
        bool drawn;
    } cases[] = {{0x55555555u, false}, {0x11223344u, true}, {0x55555556u, true}, {0x00000000u, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        pairWith(DrawCallKind::Rectangle, {fillCall(pixels(10, 20, 30, 40), c.word)});
        workload.framebufferPairs[0].colorSiz = 1;
        renderer->beginFrame(fake.worker.get(), false, 1.0f, MultisamplingConfig{});
        renderer->recordFramebufferPair(request(storage));
        ASSERT_EQ(renderer->commands.size(), 1u);
        const PairCommand &k = renderer->commands[0];
        EXPECT_EQ(k.type, uint32_t(c.drawn ? PairCommandType::Rectangle : PairCommandType::Clear));
        if (!c.drawn) {
            const float v = float(c.word & 0xFF) / 255.0f;
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(k.clearValue[i], v) << i;
            }
        }
    }
}

TEST_F(FramebufferRendererTest, DepthOnlyPairClearsDepthAndReadsTheDummyColour) {
    const uint16_t value = 0x1FFC; // exponent 0, mantissa 0x7FF
    pairWith(DrawCallKind::Rectangle, {fillCall(pixels(0, 0, W, H), value)});
    renderer->recordFramebufferPair(request(depthOnly));
    ASSERT_EQ(renderer->commands.size(), 1u);
    const float expected = float((0x7FF << 6) - 0x40000 + 0x40000) / 262143.0f;
    EXPECT_EQ(renderer->commands[0].clearValue[0], expected);
    auto *set = static_cast<FakeDescriptorSet *>(renderer->recordedPairs[0].depthWriteSet->descriptorSet.get());
    bool dummyBound = false;
    for (const auto &t : set->textures) {
        dummyBound |= t.texture == renderer->dummyColorTexture.get() &&
                      t.index == renderer->recordedPairs[0].depthWriteSet->gColor;
    }
    EXPECT_TRUE(dummyBound);
    replay();
    const auto clears = fake.list->named("clearDepth");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]->depth, expected);
    EXPECT_EQ(clears[0]->counts[0], 0u);
    EXPECT_TRUE(fake.list->named("clearColor").empty());
}

TEST_F(FramebufferRendererTest, AnchorsAtWeightZeroAreTheCentre) {
    for (uint16_t o : {0, 100, 512, 1024, 2047, 2048, 4000}) {
        EXPECT_EQ(originAnchor(o, W, 0.0f), 160.0f) << o;
    }
    EXPECT_EQ(originAnchor(0, W, 1.0f), 0.0f);
    EXPECT_EQ(originAnchor(1024, W, 1.0f), 320.0f);
    EXPECT_EQ(originAnchor(100, W, 1.0f), float((320 * 100) / 1024));
    EXPECT_EQ(originAnchor(2048, W, 1.0f), 160.0f);

    // Equal aspect ratios: the origins change nothing.
    DrawCall a = rectCall(pixels(0, 0, 100, 50), 0);
    DrawCall b = a;
    b.rectOrigins[0] = b.rectOrigins[1] = 0;
    pairWith(DrawCallKind::Rectangle, {a, b});
    renderer->recordFramebufferPair(request(storage));
    ASSERT_EQ(renderer->commands.size(), 2u);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(renderer->commands[0].screenScale[i], renderer->commands[1].screenScale[i]);
        EXPECT_EQ(renderer->commands[0].screenOffset[i], renderer->commands[1].screenOffset[i]);
    }
    EXPECT_FLOAT_EQ(renderer->commands[0].screenScale[0], 100.0f / 320.0f);
}

TEST_F(FramebufferRendererTest, OriginOf2048StretchesAFullWidthViewportAnd2049DoesNot) {
    // Viewport over the whole 320 x 240 image.
    for (uint16_t origin : {uint16_t(2048), uint16_t(2049)}) {
        SCOPED_TRACE(origin);
        FramebufferPair &pair = onePair(workload, W, pixels(0, 0, W, H));
        workload.drawData.viewports.push_back({{160, 120, 1}, {160, 120, 0}});
        workload.drawData.viewportClipRatios.push_back({1, 1, -1, -1});
        workload.drawData.viewportOrigins.push_back(origin);
        pair.addProjection(1, DrawCallKind::Perspective);
        DrawCall call = rectCall(pixels(0, 0, W, H), 0);
        pair.addDrawCall(call);
        renderer->beginFrame(fake.worker.get(), false, 1.0f, MultisamplingConfig{});
        // Twice as wide as the vertical scale: a widened image.
        renderer->recordFramebufferPair(request(storage, 2.0f, 1.0f));
        ASSERT_EQ(renderer->commands.size(), 1u);
        EXPECT_EQ(renderer->commands[0].type, uint32_t(PairCommandType::Indexed));
        EXPECT_EQ(renderer->commands[0].screenScale[0], origin == 2048 ? 1.0f : 0.5f);
        // 17/64 of a target pixel, 2 / 640 normalised units each.
        EXPECT_EQ(renderer->commands[0].screenOffset[0], 0.53125f / 640.0f);
    }
}

TEST_F(FramebufferRendererTest, WeightOneAnchorsAProportionalRectangleAtTheLeft) {
    struct Case {
        float weight;
        float left, right;
    };
    // Aspect factor (4/3) / (16/9) = 0.75; anchors 0 (weight 1) or 160 (weight 0).
    for (const Case &c : {Case{1.0f, 0.0f, 75.0f}, Case{0.0f, 40.0f, 115.0f}}) {
        SCOPED_TRACE(c.weight);
        DrawCall call = rectCall(pixels(0, 0, 100, 50), 0);
        call.rectOrigins[0] = call.rectOrigins[1] = 0;
        pairWith(DrawCallKind::Rectangle, {call});
        renderer->beginFrame(fake.worker.get(), false, 1.0f, MultisamplingConfig{});
        PairRecordRequest r = request(storage);
        r.sourceAspectRatio = 4.0f / 3.0f;
        r.targetAspectRatio = 16.0f / 9.0f;
        r.originWeight = c.weight;
        renderer->recordFramebufferPair(r);
        ASSERT_EQ(renderer->commands.size(), 1u);
        const PairCommand &k = renderer->commands[0];
        EXPECT_FLOAT_EQ(k.screenScale[0], (c.right - c.left) / 320.0f);
        EXPECT_FLOAT_EQ(k.screenOffset[0], (c.left + (c.right - c.left) / 2.0f - 160.0f) / 160.0f + 1.0f / 320.0f);
        EXPECT_FLOAT_EQ(k.screenScale[1], 50.0f / 240.0f);
    }
}

TEST_F(FramebufferRendererTest, MaxCallsZeroRecordsNothing) {
    pairWith(DrawCallKind::Rectangle, {fillCall(pixels(0, 0, W, H), 1), rectCall(pixels(0, 0, 8, 8), 0)});
    PairRecordRequest r = request(storage);
    r.maxCalls = 0;
    renderer->recordFramebufferPair(r);
    EXPECT_TRUE(renderer->commands.empty());
    EXPECT_TRUE(renderer->renderIndices.empty());
    EXPECT_TRUE(renderer->recordedPairs[0].instances.empty());
    r.maxCalls = 1;
    renderer->recordFramebufferPair(r);
    EXPECT_EQ(renderer->commands.size(), 1u);
    EXPECT_EQ(renderer->recordedPairCount, 2u);
}

TEST_F(FramebufferRendererTest, SmallVerticalScaleDoesNotDivideByZero) {
    DrawCall call = rectCall(pixels(3, 3, 100, 50), 0);
    call.rectOrigins[0] = call.rectOrigins[1] = 0;
    call.scissorOrigins[0] = call.scissorOrigins[1] = 10;
    pairWith(DrawCallKind::Rectangle, {call, fillCall(pixels(1, 1, 9, 9), 7)});
    workload.framebufferPairs[0].projections[0].calls[1].rectOrigins[0] = 5;
    renderer->recordFramebufferPair(request(storage, 0.25f, 0.25f));
    ASSERT_EQ(renderer->commands.size(), 2u);
    for (const PairCommand &k : renderer->commands) {
        EXPECT_TRUE(std::isfinite(k.screenScale[0]) && std::isfinite(k.screenOffset[0]));
        EXPECT_LE(k.rect.left, k.rect.right);
    }
    const float scale[2] = {0.25f, 0.25f};
    const RenderRect r = scaleScissor(pixels(4, 4, 40, 40), scale, W, 1.0f, 0.0f, 0, 0, 0);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 10);
}

TEST_F(FramebufferRendererTest, ResolvingATileCopyTwiceTakesTwoIndices) {
    FramebufferManager manager;
    TileCopy &copy = manager.tileCopies[7];
    copy.id = 7;
    copy.width = 32;
    copy.height = 16;
    copy.textureWidth = 32;
    copy.textureHeight = 32;
    copy.ulScaleS = 1;
    copy.ulScaleT = 0;
    copy.shiftS = 1;
    copy.maskT = 0xF;
    renderer->textureCount = 5;
    renderer->freeTextureIndices = {3};
    DrawCallTile tiles[2];
    for (DrawCallTile &t : tiles) {
        t.hash = 7;
        t.isTileCopy = 1;
        t.copyWidth = 16;
        t.copyHeight = 8;
        t.copyFlags = 2;
        t.resolveTexture = 1;
    }
    GPUTile out[2];
    std::memset(out, 0xFF, sizeof(out));
    renderer->resolveTextures(tiles, 2, out, &manager, nullptr, 1);
    EXPECT_EQ(out[0].textureIndex, 3u);
    EXPECT_EQ(out[1].textureIndex, 5u);
    EXPECT_EQ(renderer->textureCount, 6u);
    EXPECT_EQ(renderer->extraTextures.size(), 2u);
    EXPECT_EQ(renderer->textureBarriers.size(), 2u);
    EXPECT_EQ(out[0].tcScale[0], 2.0f);
    EXPECT_EQ(out[0].tcScale[1], 2.0f);
    EXPECT_EQ(out[0].ulScale[0], 2.0f);
    EXPECT_EQ(out[0].ulScale[1], 1.0f);
    EXPECT_EQ(out[0].texelShift[0], 1u);
    EXPECT_EQ(out[0].texelMask[1], 0xFu);
    EXPECT_EQ(out[0].textureDimensions[1], 32.0f);
    EXPECT_EQ(out[0].flags, (0xFFFFFFFFu & ~0x1Fu) | 5u);

    // An unknown copy leaves its tile alone; the index space is capped.
    DrawCallTile unknown = tiles[0];
    unknown.hash = 8;
    GPUTile untouched;
    std::memset(&untouched, 0xAB, sizeof(untouched));
    GPUTile before = untouched;
    renderer->resolveTextures(&unknown, 1, &untouched, &manager, nullptr, 1);
    EXPECT_EQ(std::memcmp(&before, &untouched, sizeof(before)), 0);
    renderer->textureCount = MaxTextureIndices;
    renderer->resolveTextures(tiles, 1, out, &manager, nullptr, 1);
    EXPECT_EQ(out[0].textureIndex, 0u);
    EXPECT_EQ(renderer->textureCount, MaxTextureIndices);
}

TEST_F(FramebufferRendererTest, TextureMissGivesASafeTile) {
    TextureCache cache(nullptr, nullptr, 0, nullptr);
    DrawCallTile tile;
    tile.hash = 0x1234;
    tile.resolveTexture = 1;
    GPUTile out;
    std::memset(&out, 0xFF, sizeof(out));
    renderer->resolveTextures(&tile, 1, &out, nullptr, &cache, 1);
    EXPECT_EQ(out.textureIndex, 0u);
    EXPECT_EQ(out.textureDimensions[0], 1.0f);
    EXPECT_EQ(out.textureDimensions[1], 1.0f);
    EXPECT_EQ(out.tcScale[0], 1.0f);
    EXPECT_EQ(out.ulScale[1], 1.0f);
    EXPECT_EQ(out.texelMask[0], 0xFFFFFFFFu);
    EXPECT_EQ(out.texelShift[0], 0u);
    EXPECT_EQ(out.flags & 0x3Fu, 0u);
    // A tile not marked for resolution is left as it is.
    tile.resolveTexture = 0;
    GPUTile kept;
    std::memset(&kept, 0x11, sizeof(kept));
    renderer->resolveTextures(&tile, 1, &kept, nullptr, &cache, 1);
    EXPECT_EQ(kept.textureIndex, 0x11111111u);
}

// Replay on the recording list.

class FramebufferReplayTest : public FramebufferRendererTest {
protected:
    uint32_t textureWrites() {
        auto *set = static_cast<FakeDescriptorSet *>(renderer->textureSet->descriptorSet.get());
        return uint32_t(set->textures.size());
    }
    const FakeDescriptorSet::TextureBinding *lastBinding(uint32_t index) {
        auto *set = static_cast<FakeDescriptorSet *>(renderer->textureSet->descriptorSet.get());
        const FakeDescriptorSet::TextureBinding *found = nullptr;
        for (const auto &t : set->textures) {
            if (t.index == index) found = &t;
        }
        return found;
    }
    void addTexture(TextureCache &cache, uint64_t hash) {
        auto texture = std::make_unique<Texture>();
        texture->texture = fake.device.createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
        cache.textureMap.add(hash, 0, std::move(texture));
    }
    void frame(TextureCache &cache) {
        renderer->copyTextureCacheState(&cache);
        renderer->submitUploads(fake.worker.get(), workload.drawBuffers, workload.outputBuffers);
        renderer->waitForUploads();
    }
    // A frame whose one tile is tile copy 4 (made in the manager): the
    // texture index the copy is given, its uploads submitted.
    uint32_t frameWithTileCopy(FramebufferManager &manager, TextureCache &cache) {
        TileCopy &copy = manager.tileCopies[4];
        copy.id = 4;
        copy.texture = fake.device.createTexture(RenderTextureDesc::Texture2D(32, 32, 1, RenderFormat::R8G8B8A8_UNORM));
        DrawCallTile tile;
        tile.hash = 4;
        tile.isTileCopy = 1;
        tile.copyWidth = 1;
        tile.copyHeight = 1;
        tile.resolveTexture = 1;
        GPUTile out{};
        renderer->resolveTextures(&tile, 1, &out, &manager, &cache, 1);
        renderer->submitUploads(fake.worker.get(), workload.drawBuffers, workload.outputBuffers);
        renderer->waitForUploads();
        return out.textureIndex;
    }
    // The fake device has no uber shader: every recorded draw gets one pipeline.
    void givePipelines() {
        for (PairCommand &k : renderer->commands) {
            if (k.pipeline == nullptr) k.pipeline = &pipeline;
        }
    }
    FakePipeline pipeline;
};

TEST_F(FramebufferReplayTest, UnchangedTexturesAreNotWrittenAgain) {
    TextureCache cache(nullptr, nullptr, 0, nullptr);
    addTexture(cache, 1);
    addTexture(cache, 2);
    workload.reset();
    frame(cache);
    const uint32_t first = textureWrites();
    EXPECT_EQ(first, 2u);
    frame(cache);
    EXPECT_EQ(textureWrites(), first);
    addTexture(cache, 3);
    frame(cache);
    ASSERT_NE(lastBinding(2), nullptr);
    EXPECT_EQ(textureWrites(), first + 1);
}

TEST_F(FramebufferReplayTest, BorrowedIndexGetsTheCachedTextureNextFrame) {
    TextureCache cache(nullptr, nullptr, 0, nullptr);
    addTexture(cache, 1);
    addTexture(cache, 2);
    workload.reset();
    frame(cache);
    // Frame with a tile copy at index 1's place: the index is borrowed.
    FramebufferManager manager;
    renderer->copyTextureCacheState(&cache);
    renderer->freeTextureIndices = {1};
    ASSERT_EQ(frameWithTileCopy(manager, cache), 1u);
    EXPECT_EQ(lastBinding(1)->texture, manager.tileCopies[4].texture.get());
    frame(cache);
    EXPECT_EQ(lastBinding(1)->texture, cache.textureMap.textures[1]->texture.get());
    EXPECT_EQ(lastBinding(1)->layout, RenderTextureLayout::SHADER_READ);
}

TEST_F(FramebufferReplayTest, BorrowedIndexGetsTheTextureTheCacheAddsThereNextFrame) {
    // The first texture the cache ever holds arrives in the frame after a
    // tile copy took its index: the list changed once, the slot must too.
    TextureCache cache(nullptr, nullptr, 0, nullptr);
    FramebufferManager manager;
    workload.reset();
    renderer->copyTextureCacheState(&cache);
    ASSERT_EQ(frameWithTileCopy(manager, cache), 0u);
    ASSERT_EQ(lastBinding(0)->texture, manager.tileCopies[4].texture.get());
    addTexture(cache, 1);
    frame(cache);
    EXPECT_EQ(lastBinding(0)->texture, cache.textureMap.textures[0]->texture.get());
}

TEST_F(FramebufferReplayTest, DecalDrawsSwitchToReadOnlyDepthOnce) {
    const RenderParams writeDepth{0, 0, 0x20, 0, 0}, decal{0, 0, 0xC00, 0, 0};
    pairWith(DrawCallKind::Rectangle, {rectCall(pixels(0, 0, 8, 8), 0), rectCall(pixels(0, 0, 8, 8), 1),
                                       rectCall(pixels(0, 0, 8, 8), 2), rectCall(pixels(0, 0, 8, 8), 3)});
    workload.drawData.renderParams = {writeDepth, decal, decal, writeDepth};
    renderer->recordFramebufferPair(request(storage));
    ASSERT_EQ(renderer->commands.size(), 4u);
    givePipelines();
    replay();
    std::vector<const void *> framebuffers;
    for (const auto *c : fake.list->named("setFramebuffer")) framebuffers.push_back(c->object);
    ASSERT_EQ(framebuffers.size(), 3u);
    EXPECT_EQ(framebuffers[0], storage->framebuffer.get());
    EXPECT_EQ(framebuffers[1], storage->readOnlyDepthFramebuffer.get());
    EXPECT_EQ(framebuffers[2], storage->framebuffer.get());
    EXPECT_EQ(fake.list->count("draw"), 4u);
}

TEST_F(FramebufferReplayTest, EqualScissorsAndPipelinesAreSetOnce) {
    workload.reset();
    pairWith(DrawCallKind::Rectangle, {rectCall(pixels(0, 0, 8, 8), 0), rectCall(pixels(0, 0, 8, 8), 0),
                                       rectCall(pixels(0, 0, 16, 8), 0), rectCall(pixels(0, 0, 0, 8), 0)});
    renderer->recordFramebufferPair(request(storage));
    ASSERT_EQ(renderer->commands.size(), 4u);
    FakePipeline a, b;
    renderer->commands[0].pipeline = &a;
    renderer->commands[1].pipeline = &a;
    renderer->commands[2].pipeline = &b;
    renderer->commands[3].pipeline = &b;
    replay();
    EXPECT_EQ(fake.list->count("setScissors"), 2u);
    EXPECT_EQ(fake.list->count("setPipeline"), 2u);
    // The last call's scissor is empty: it is skipped whole.
    EXPECT_EQ(fake.list->count("draw"), 3u);
    EXPECT_EQ(fake.list->count("setVertexBuffers"), 1u);
    EXPECT_EQ(fake.list->count("setGraphicsPushConstants"), 3u);
}

TEST_F(FramebufferReplayTest, NoDrawIsRecordedWithoutItsPipeline) {
    // The first call has no pipeline (none was ready), the second has one
    // and adds dither noise, whose pipelines are missing too.
    workload.reset();
    pairWith(DrawCallKind::Rectangle, {rectCall(pixels(0, 0, 8, 8), 0), rectCall(pixels(0, 0, 8, 8), 0)});
    renderer->recordFramebufferPair(request(storage));
    ASSERT_EQ(renderer->commands.size(), 2u);
    FakePipeline a;
    renderer->commands[1].pipeline = &a;
    renderer->commands[1].drawFlags |= DrawFlag::PostBlendNoise;
    replay();
    EXPECT_EQ(fake.list->count("draw"), 1u);
    const auto pipelines = fake.list->named("setPipeline");
    ASSERT_EQ(pipelines.size(), 1u);
    EXPECT_EQ(pipelines[0]->object, &a);
}

TEST_F(FramebufferReplayTest, NoProcessPassWithoutNewVertices) {
    workload.reset();
    workload.drawData.worldIndices = {0, 0, 0};
    workload.ensureTriangleBuffers(fake.worker.get());
    CommonDescriptorSets sets(&fake.device);
    CommonDescriptorSets::Context context;
    context.drawData = &workload.drawData;
    context.drawBuffers = &workload.drawBuffers;
    context.outputBuffers = &workload.outputBuffers;
    sets.advance(context);
    EXPECT_EQ(sets.processConstants.vertexStart, 0u);
    EXPECT_EQ(sets.processConstants.vertexCount, 3u);
    EXPECT_EQ(workload.outputBuffers[0].cursor, 48u);
    EXPECT_EQ(workload.outputBuffers[1].cursor, 24u);
    fake.list->commands.clear();
    sets.dispatchVertexProcessing(fake.worker.get(), &shaders, workload.outputBuffers);
    const auto dispatches = fake.list->named("dispatch");
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0]->counts[0], 1u);
    sets.advance(context);
    EXPECT_EQ(sets.processConstants.vertexStart, 3u);
    EXPECT_EQ(sets.processConstants.vertexCount, 0u);
    fake.list->commands.clear();
    sets.dispatchVertexProcessing(fake.worker.get(), &shaders, workload.outputBuffers);
    EXPECT_TRUE(fake.list->named("dispatch").empty());
}


TEST_F(FramebufferReplayTest, VertexTestBlocksDrawTestedIndicesWithTheSingleSamplePass) {
    FramebufferPair &pair = onePair(workload, W, pixels(0, 0, W, H));
    workload.drawData.viewports.push_back({{160, 120, 1}, {160, 120, 0}});
    workload.drawData.viewportClipRatios.push_back({1, 1, -1, -1});
    workload.drawData.viewportOrigins.push_back(2048);
    pair.addProjection(1, DrawCallKind::Perspective);
    DrawCall test = rectCall(pixels(0, 0, W, H), 0);
    test.vertexTestMode = 1;
    test.testVertexIndex = 11;
    test.faceIndicesStart = 30;
    DrawCall inside = rectCall(pixels(0, 0, W, H), 0);
    inside.triangleCount = 4;
    inside.faceIndicesStart = 33;
    DrawCall end = inside;
    end.vertexTestMode = 2;
    DrawCall after = inside;
    after.faceIndicesStart = 90;
    for (const DrawCall &c : {test, inside, inside, end, after}) pair.addDrawCall(c);
    renderer->recordFramebufferPair(request(storage));
    ASSERT_EQ(renderer->commands.size(), 5u);
    const PairCommand &block = renderer->commands[0];
    EXPECT_EQ(block.type, uint32_t(PairCommandType::VertexTest));
    EXPECT_EQ(block.vertexTest.vertexIndex, 11u);
    EXPECT_EQ(block.vertexTest.srcIndexStart, 33u);
    EXPECT_EQ(block.vertexTest.dstIndexStart, 0u);
    EXPECT_EQ(block.vertexTest.indexCount, 24u);
    EXPECT_EQ(renderer->commands[1].start, 0u);
    EXPECT_EQ(renderer->commands[2].start, 12u);
    EXPECT_EQ(renderer->commands[1].drawFlags & DrawFlag::TestedIndices, DrawFlag::TestedIndices);
    EXPECT_EQ(renderer->commands[3].type, uint32_t(PairCommandType::Nothing));
    EXPECT_EQ(renderer->commands[4].start, 90u);
    EXPECT_EQ(renderer->commands[4].drawFlags & DrawFlag::TestedIndices, 0);

    shaders.rspVertexTestZ = std::make_unique<FakePipeline>();
    shaders.rspVertexTestZMS = std::make_unique<FakePipeline>();
    workload.outputBuffers[6].buffer = fake.device.createBuffer(RenderBufferDesc::DefaultBuffer(256));
    workload.outputBuffers[6].capacity = 256;
    renderer->recordFramebufferPair(request(storage));
    givePipelines();
    fake.list->commands.clear();
    renderer->prepareDrawData(fake.worker.get(), 1);
    const auto pipelines = fake.list->named("setPipeline");
    ASSERT_FALSE(pipelines.empty());
    EXPECT_EQ(pipelines[0]->object, shaders.rspVertexTestZ.get());
    EXPECT_EQ(fake.list->count("dispatch"), 1u);
    // Tested indices, then the frame's own face indices.
    const auto indexBuffers = fake.list->named("setIndexBuffer");
    ASSERT_EQ(indexBuffers.size(), 2u);
    EXPECT_EQ(indexBuffers[0]->object, workload.outputBuffers[6].buffer.get());
    const auto draws = fake.list->named("drawIndexed");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0]->counts[0], 12u);
    EXPECT_EQ(draws[1]->counts[2], 12u);
    EXPECT_EQ(draws[2]->counts[2], 90u);
}

} // namespace
} // namespace Ilvo
