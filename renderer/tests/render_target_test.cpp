#include "render/ilvo_render_target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "shaders/ilvo_builtin_shaders.h"

namespace Ilvo {
namespace {

using test::FakeCommandList;
using test::FakeDevice;
using test::FakeFramebuffer;
using test::FakeTexture;
using cresk::RenderFormat;
using cresk::RenderTextureLayout;

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

RenderTargetScale scale(float x, float y) {
    RenderTargetScale s;
    s.x = x;
    s.y = y;
    return s;
}

TEST(RenderTargetSize, ScaledSizesOfTheWorkedExamples) {
    struct Case {
        uint32_t width, height;
        float sx, sy;
        uint32_t outWidth, outHeight, misalignX;
    };
    const Case cases[] = {
        {320, 240, 3.0f, 2.0f, 960, 480, 0},   // c 640, d 160, g 2
        {318, 240, 3.0f, 2.0f, 954, 480, 1},   // c 636, d 159
        {321, 240, 2.5f, 2.0f, 803, 480, 0},   // 802.5 rounds away from zero; c 642, d 80
        {320, 240, 1.0f, 1.0f, 320, 240, 0},   // g 1: never misaligned
        {320, 240, 4.0f, 3.0f, 1280, 720, 2},  // c 960, d 160, 160 mod 3 = 1
        {0, 0, 2.0f, 2.0f, 1, 1, 0},           // below 2 becomes 1
        {1, 1, 1.0f, 1.0f, 1, 1, 0},
        {10000, 9000, 2.0f, 2.0f, 16384, 16384, 0},
        {8192, 100, 2.0f, 1.0f, 16384, 100, 0}, // exactly 16384 stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.sx << "," << c.sy);
        uint32_t w = 0, h = 0, m = 99;
        computeScaledSize(c.width, c.height, scale(c.sx, c.sy), w, h, m);
        EXPECT_EQ(w, c.outWidth);
        EXPECT_EQ(h, c.outHeight);
        EXPECT_EQ(m, c.misalignX);
    }
}

TEST(RenderTargetSize, EvenScaledWidths) {
    RenderTargetScale s = scale(2.0f, 2.0f);
    EXPECT_EQ(evenScaledWidth(320, s).x, 2.0f);
    EXPECT_EQ(s.x, 2.0f);

    // lround(481.5) = 482 is already even.
    s = scale(1.5f, 1.5f);
    const RenderTargetScale r = evenScaledWidth(321, s);
    EXPECT_EQ(bits(r.x), bits(482.0f / 321.0f));
    EXPECT_EQ(bits(s.x), bits(482.0f / 321.0f));
    EXPECT_EQ(r.y, 1.5f);

    // 321 is odd: one more.
    s = scale(1.0f, 1.0f);
    EXPECT_EQ(bits(evenScaledWidth(321, s).x), bits(322.0f / 321.0f));
    // A zero width is left alone.
    s = scale(1.25f, 1.0f);
    EXPECT_EQ(evenScaledWidth(0, s).x, 1.25f);
}

TEST(RenderTargetSize, Formats) {
    EXPECT_EQ(colorTargetFormat(true), RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(colorTargetFormat(false), RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(uint32_t(colorTargetFormat(true)), 11u);
    EXPECT_EQ(uint32_t(colorTargetFormat(false)), 20u);
    EXPECT_EQ(uint32_t(depthTargetFormat()), 32u);
    // The shader library's targets take the same formats.
    EXPECT_EQ(builtinColorTargetFormat(true), colorTargetFormat(true));
    EXPECT_EQ(builtinColorTargetFormat(false), colorTargetFormat(false));
}

struct FakePipeline : cresk::RenderPipeline {
    void setName(const std::string &) const override {}
    cresk::RenderPipelineProgram programByName(const std::string &) const override { return {}; }
};
struct FakeLayout : cresk::RenderPipelineLayout {};

class RenderTargetTest : public ::testing::Test {
protected:
    FakeDevice device;
    RenderWorker worker{&device, "Test Worker", cresk::RenderCommandListType::DIRECT};
    BuiltinShaders shaders{false, false};

    void SetUp() override {
        shaders.fbChangesDrawColor = std::make_unique<FakePipeline>();
        shaders.fbChangesDrawColorLayout = std::make_unique<FakeLayout>();
        shaders.fbChangesDrawDepth = std::make_unique<FakePipeline>();
        shaders.fbChangesDrawDepthLayout = std::make_unique<FakeLayout>();
        shaders.copyDepthToColor = std::make_unique<FakePipeline>();
        shaders.copyDepthToColorLayout = std::make_unique<FakeLayout>();
        shaders.copyColorToDepth = std::make_unique<FakePipeline>();
        shaders.copyColorToDepthLayout = std::make_unique<FakeLayout>();
        shaders.copyDepthToColorMS = std::make_unique<FakePipeline>();
        shaders.copyColorToDepthMS = std::make_unique<FakePipeline>();
        shaders.textureResolve = std::make_unique<FakePipeline>();
        shaders.textureResolveLayout = std::make_unique<FakeLayout>();
        shaders.boxFilter = std::make_unique<FakePipeline>();
        shaders.boxFilterLayout = std::make_unique<FakeLayout>();
    }

    FakeCommandList &list() { return *static_cast<FakeCommandList *>(worker.commandList.get()); }
    static const FakeTexture *fake(const std::unique_ptr<cresk::RenderTexture> &t) {
        return static_cast<const FakeTexture *>(t.get());
    }
    static MultisamplingConfig samples(uint32_t count) {
        MultisamplingConfig m;
        m.sampleCount = count;
        return m;
    }
};

TEST_F(RenderTargetTest, SizesAreClampedAndOnlyGrow) {
    RenderTarget target(0x123456, RenderTargetKind::Color, samples(1), false);
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(target.width, 0u);
    EXPECT_TRUE(target.resize(&worker, 0, 0));
    EXPECT_EQ(target.width, 1u);
    EXPECT_EQ(target.height, 1u);
    EXPECT_EQ(fake(target.texture)->desc.width, 1u);
    EXPECT_EQ(target.generation, 1u);

    EXPECT_TRUE(target.resize(&worker, 20000, 5));
    EXPECT_EQ(target.width, 16384u);
    EXPECT_EQ(target.height, 5u);
    EXPECT_EQ(fake(target.texture)->desc.width, 16384u);
    EXPECT_EQ(fake(target.texture)->desc.height, 5u);

    const cresk::RenderTexture *texture = target.texture.get();
    EXPECT_FALSE(target.resize(&worker, 640, 4));
    EXPECT_EQ(target.texture.get(), texture);
    EXPECT_EQ(target.width, 16384u);
    EXPECT_EQ(target.generation, 2u);

    // Growing one side keeps the other.
    EXPECT_TRUE(target.resize(&worker, 10, 480));
    EXPECT_EQ(target.width, 16384u);
    EXPECT_EQ(target.height, 480u);
    EXPECT_EQ(target.generation, 3u);
}

TEST_F(RenderTargetTest, ColourTexturesOfTheTable) {
    for (bool hdr : {false, true}) {
        SCOPED_TRACE(hdr);
        RenderTarget target(0x00100000, RenderTargetKind::Color, samples(1), hdr);
        target.resize(&worker, 640, 480);
        const FakeTexture *t = fake(target.texture);
        EXPECT_EQ(t->desc.format, colorTargetFormat(hdr));
        EXPECT_EQ(target.format, colorTargetFormat(hdr));
        EXPECT_EQ(t->desc.flags, cresk::RenderTextureFlag::RENDER_TARGET);
        EXPECT_EQ(t->desc.multisampling.sampleCount, 1u);
        EXPECT_EQ(t->desc.dimension, cresk::RenderTextureDimension::TEXTURE_2D);
        EXPECT_EQ(t->desc.mipLevels, 1u);
        EXPECT_EQ(t->desc.arraySize, 1u);
        EXPECT_TRUE(t->desc.committed);
        ASSERT_TRUE(t->hadClearValue);
        EXPECT_EQ(t->clearValue.color.a, 0.0f);
        EXPECT_EQ(t->name, "Render Target Color #1048576");
        EXPECT_EQ(t->viewCount, 1);
        EXPECT_NE(target.textureView, nullptr);
    }
}

TEST_F(RenderTargetTest, DepthTexturesOfTheTable) {
    RenderTarget target(64, RenderTargetKind::Depth, samples(4), false);
    target.resize(&worker, 320, 240);
    const FakeTexture *t = fake(target.texture);
    EXPECT_EQ(t->desc.format, RenderFormat::D32_FLOAT);
    EXPECT_EQ(t->desc.flags, cresk::RenderTextureFlag::DEPTH_TARGET);
    EXPECT_EQ(t->desc.multisampling.sampleCount, 4u);
    ASSERT_TRUE(t->hadClearValue);
    EXPECT_EQ(t->clearValue.depth, 1.0f);
    EXPECT_EQ(t->name, "Render Target Depth #64");
    // Depth targets are never resolved.
    EXPECT_EQ(target.resolvedTexture, nullptr);
}

TEST_F(RenderTargetTest, OneSampleHasNoResolvedTextureAndNothingToResolve) {
    RenderTarget target(1, RenderTargetKind::Color, samples(1), false);
    target.resize(&worker, 64, 64);
    EXPECT_EQ(target.resolvedTexture, nullptr);
    EXPECT_EQ(target.getReadTexture(), target.texture.get());
    EXPECT_EQ(target.getReadTextureView(), target.textureView.get());
    target.markResolveRequired();
    list().begin();
    shaders.hardwareResolve = 1;
    target.resolve(&worker, &shaders);
    EXPECT_TRUE(list().commands.empty());
}

TEST_F(RenderTargetTest, MultisampledTargetsResolve) {
    RenderTarget target(7, RenderTargetKind::Color, samples(4), false);
    target.resize(&worker, 64, 32);
    ASSERT_NE(target.resolvedTexture, nullptr);
    EXPECT_EQ(fake(target.resolvedTexture)->desc.multisampling.sampleCount, 1u);
    EXPECT_EQ(fake(target.resolvedTexture)->name, "Render Target Color Resolved #7");
    EXPECT_EQ(target.getReadTexture(), target.resolvedTexture.get());

    // Nothing drawn since: nothing to do.
    list().begin();
    target.resolve(&worker, &shaders);
    EXPECT_TRUE(list().commands.empty());

    shaders.hardwareResolve = 1;
    target.markResolveRequired();
    target.resolve(&worker, &shaders);
    ASSERT_EQ(list().named("resolveTexture").size(), 1u);
    auto barriers = list().named("resourceBarriers");
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0]->textureBarriers[0].layout, RenderTextureLayout::RESOLVE_SOURCE);
    EXPECT_EQ(barriers[0]->textureBarriers[1].layout, RenderTextureLayout::RESOLVE_DEST);
    EXPECT_EQ(target.resolveRequired, 0);

    // Without hardware resolve: a resolve draw over the whole target.
    shaders.hardwareResolve = 0;
    target.clearColor(&worker);
    list().begin();
    target.resolve(&worker, &shaders);
    auto draws = list().named("draw");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->counts[0], 3u);
    auto pushes = list().named("setGraphicsPushConstants");
    ASSERT_EQ(pushes.size(), 1u);
    float push[4];
    std::memcpy(push, pushes[0]->push.data(), sizeof(push));
    EXPECT_EQ(push[2], 64.0f);
    EXPECT_EQ(push[3], 32.0f);
    auto framebuffers = list().named("setFramebuffer");
    ASSERT_EQ(framebuffers.size(), 1u);
    EXPECT_EQ(framebuffers[0]->object, target.resolvedFramebuffer.get());
    ASSERT_NE(target.resolveSet, nullptr);
}

TEST_F(RenderTargetTest, ColourAndDepthKeysAddressTwoTargets) {
    RenderTargetMap map;
    const RenderTargetKey color{0x100000, 320, 2, RenderTargetKind::Color};
    const RenderTargetKey depth{0x100000, 320, 2, RenderTargetKind::Depth};
    EXPECT_NE(color.hash(), depth.hash());
    RenderTarget *c = map.get(color);
    RenderTarget *d = map.get(depth);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(c, d);
    EXPECT_EQ(c->kind, uint32_t(RenderTargetKind::Color));
    EXPECT_EQ(d->kind, uint32_t(RenderTargetKind::Depth));
    EXPECT_EQ(c->addressForName, 0x100000u);
    EXPECT_EQ(map.get(color), c);
    EXPECT_EQ(map.get(color, false), c);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_TRUE(c->isEmpty());

    EXPECT_TRUE((RenderTargetKey{1, 0, 2, 1}).isEmpty());
    EXPECT_TRUE((RenderTargetKey{1, 320, 2, 0}).isEmpty());
    EXPECT_FALSE(color.isEmpty());

    // New settings apply to targets made afterwards.
    map.setMultisampling(samples(4));
    map.setColorFormat(true);
    RenderTarget *later = map.get(RenderTargetKey{0x200000, 320, 2, RenderTargetKind::Color});
    EXPECT_EQ(later->multisampling.sampleCount, 4u);
    EXPECT_EQ(later->highPrecisionColor, 1);
    EXPECT_EQ(c->multisampling.sampleCount, 1u);

    std::unique_ptr<RenderTarget> taken = map.erase(color);
    EXPECT_EQ(taken.get(), c);
    EXPECT_EQ(map.erase(color), nullptr);
    map.insert(color, std::move(taken));
    EXPECT_EQ(map.get(color), c);
    map.destroyAll();
    EXPECT_EQ(map.size(), 0u);
}

TEST_F(RenderTargetTest, StorageCacheBindsColourAndDepth) {
    RenderTarget color(1, RenderTargetKind::Color, samples(1), false);
    RenderTarget depth(2, RenderTargetKind::Depth, samples(1), false);
    color.resize(&worker, 32, 32);
    depth.resize(&worker, 32, 32);
    FramebufferStorageCache cache(&device);
    FramebufferStorageKey key;
    key.words[0] = 1;
    FramebufferStorage *s = cache.get(key, &color, &depth);
    ASSERT_NE(s, nullptr);
    const FakeFramebuffer *fb = static_cast<const FakeFramebuffer *>(s->framebuffer.get());
    ASSERT_EQ(fb->colors.size(), 1u);
    EXPECT_EQ(fb->colors[0], color.texture.get());
    EXPECT_EQ(fb->depth, depth.texture.get());
    EXPECT_FALSE(fb->readOnlyDepth);
    ASSERT_NE(s->readOnlyDepthFramebuffer, nullptr);
    EXPECT_TRUE(static_cast<const FakeFramebuffer *>(s->readOnlyDepthFramebuffer.get())->readOnlyDepth);
    EXPECT_EQ(s->colorGeneration, 1u);
    EXPECT_EQ(s->depthGeneration, 1u);
    EXPECT_EQ(cache.get(key, &color, &depth), s);

    FramebufferStorageKey colorOnly;
    colorOnly.words[8] = 5;
    FramebufferStorage *c = cache.get(colorOnly, &color, nullptr);
    EXPECT_EQ(c->readOnlyDepthFramebuffer, nullptr);
    EXPECT_EQ(c->depthGeneration, 0u);
    EXPECT_EQ(cache.size(), 2u);

    cache.removeTexture(&depth);
    EXPECT_EQ(cache.size(), 1u);
    cache.removeTexture(&color);
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(RenderTargetTest, ClearsRecordTheirFramebufferAndValue) {
    RenderTarget color(1, RenderTargetKind::Color, samples(1), false);
    color.resize(&worker, 16, 16);
    list().begin();
    color.clearColor(&worker);
    ASSERT_NE(color.textureFramebuffer, nullptr);
    auto barriers = list().named("resourceBarriers");
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0]->textureBarriers[0].texture, color.texture.get());
    EXPECT_EQ(barriers[0]->textureBarriers[0].layout, RenderTextureLayout::COLOR_WRITE);
    auto clears = list().named("clearColor");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]->color.r, 0.0f);
    EXPECT_EQ(clears[0]->color.a, 1.0f);
    EXPECT_EQ(color.resolveRequired, 1);

    RenderTarget depth(2, RenderTargetKind::Depth, samples(1), false);
    depth.resize(&worker, 16, 8);
    list().begin();
    depth.clearDepth(&worker);
    ASSERT_NE(depth.dummyTexture, nullptr);
    EXPECT_EQ(fake(depth.dummyTexture)->name, "Render Target Dummy");
    EXPECT_EQ(fake(depth.dummyTexture)->desc.width, 16u);
    EXPECT_FALSE(fake(depth.dummyTexture)->hadClearValue);
    const FakeFramebuffer *fb = static_cast<const FakeFramebuffer *>(depth.textureFramebuffer.get());
    ASSERT_EQ(fb->colors.size(), 1u);
    EXPECT_EQ(fb->colors[0], depth.dummyTexture.get());
    EXPECT_EQ(fb->depth, depth.texture.get());
    auto depthClears = list().named("clearDepth");
    ASSERT_EQ(depthClears.size(), 1u);
    EXPECT_EQ(depthClears[0]->depth, 1.0f);

    // Setting up again drops every texture and framebuffer.
    depth.setupDepth(&worker, 32, 32);
    EXPECT_EQ(depth.dummyTexture, nullptr);
    EXPECT_EQ(depth.textureFramebuffer, nullptr);
}

TEST_F(RenderTargetTest, TextureCopiesKeepTheImageProportions) {
    struct Case {
        float sx, sy;
        uint32_t top;
        cresk::RenderViewport viewport;
        cresk::RenderRect scissor;
    };
    const Case cases[] = {
        {2.0f, 2.0f, 0, {0, 0, 640, 480, 0, 1}, {0, 0, 640, 480}},
        {3.0f, 2.0f, 10, {160, 20, 640, 480, 0, 1}, {160, 20, 800, 500}},
        {2.0f, 3.0f, 10, {0, 150, 640, 480, 0, 1}, {0, 150, 640, 630}},
        {1.5f, 1.5f, 1, {0, 1.5f, 480, 360, 0, 1}, {0, 1, 480, 362}},
    };
    RenderTarget target(1, RenderTargetKind::Color, samples(1), false);
    target.resize(&worker, 1000, 1000);
    cresk::RenderTexture *source = device.createTexture(cresk::RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM)).release();
    std::unique_ptr<cresk::RenderTexture> owned(source);
    RenderTargetDrawSource from;
    from.textures[0] = source;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sx << "," << c.sy);
        target.resolutionScale = scale(c.sx, c.sy);
        list().begin();
        target.copyFromTexture(&worker, from, 320, 240, c.top, &shaders);
        auto viewports = list().named("setViewports");
        ASSERT_EQ(viewports.size(), 1u);
        const cresk::RenderViewport &v = viewports[0]->viewport;
        EXPECT_EQ(v.x, c.viewport.x);
        EXPECT_EQ(v.y, c.viewport.y);
        EXPECT_EQ(v.width, c.viewport.width);
        EXPECT_EQ(v.height, c.viewport.height);
        const cresk::RenderRect &r = list().named("setScissors")[0]->rect;
        EXPECT_EQ(r.left, c.scissor.left);
        EXPECT_EQ(r.top, c.scissor.top);
        EXPECT_EQ(r.right, c.scissor.right);
        EXPECT_EQ(r.bottom, c.scissor.bottom);
        auto push = list().named("setGraphicsPushConstants");
        ASSERT_EQ(push.size(), 1u);
        uint32_t size[2];
        std::memcpy(size, push[0]->push.data(), 8);
        EXPECT_EQ(size[0], 320u);
        EXPECT_EQ(size[1], 240u);
        EXPECT_EQ(list().named("setPipeline")[0]->object, shaders.fbChangesDrawColor.get());
        auto barriers = list().named("resourceBarriers");
        ASSERT_EQ(barriers[0]->textureBarriers.size(), 2u);
        EXPECT_EQ(barriers[0]->textureBarriers[1].texture, source);
        EXPECT_EQ(barriers[0]->textureBarriers[1].layout, RenderTextureLayout::SHADER_READ);
        EXPECT_EQ(list().named("draw").size(), 1u);
    }
}

TEST_F(RenderTargetTest, DepthReinterpretedAsColour) {
    RenderTarget color(1, RenderTargetKind::Color, samples(1), true);
    RenderTarget depth(1, RenderTargetKind::Depth, samples(1), false);
    color.resize(&worker, 64, 64);
    depth.resize(&worker, 64, 64);
    list().begin();
    color.copyFromTarget(&worker, &depth, 4, 8, 16, 20, &shaders);
    EXPECT_EQ(list().named("setPipeline")[0]->object, shaders.copyDepthToColor.get());
    const cresk::RenderViewport &v = list().named("setViewports")[0]->viewport;
    EXPECT_EQ(v.x, 4.0f);
    EXPECT_EQ(v.y, 8.0f);
    EXPECT_EQ(v.width, 16.0f);
    EXPECT_EQ(v.height, 20.0f);
    const cresk::RenderRect &r = list().named("setScissors")[0]->rect;
    EXPECT_EQ(r.right, 20);
    EXPECT_EQ(r.bottom, 28);
    uint32_t push;
    std::memcpy(&push, list().named("setGraphicsPushConstants")[0]->push.data(), 4);
    EXPECT_EQ(push, 1u);
    ASSERT_NE(depth.sourceCopySet, nullptr);
    EXPECT_EQ(color.resolveRequired, 1);

    // And back, through the dummy colour attachment.
    list().begin();
    depth.copyFromTarget(&worker, &color, 0, 0, 64, 64, &shaders);
    EXPECT_EQ(list().named("setPipeline")[0]->object, shaders.copyColorToDepth.get());
    EXPECT_NE(depth.dummyTexture, nullptr);

    // The same kind is never reinterpreted.
    RenderTarget other(2, RenderTargetKind::Color, samples(1), false);
    other.resize(&worker, 64, 64);
    list().begin();
    other.copyFromTarget(&worker, &color, 0, 0, 8, 8, &shaders);
    EXPECT_TRUE(list().commands.empty());
}

TEST_F(RenderTargetTest, DownsamplesByTheMultiplier) {
    RenderTarget target(1, RenderTargetKind::Color, samples(1), false);
    target.resize(&worker, 100, 50);
    target.downsampleMultiplier = 2;
    target.invMisalignX = 1;
    list().begin();
    target.downsample(&worker, &shaders);
    ASSERT_NE(target.downsampledTexture, nullptr);
    const FakeTexture *d = fake(target.downsampledTexture);
    EXPECT_EQ(d->desc.width, 50u);
    EXPECT_EQ(d->desc.height, 25u);
    EXPECT_EQ(d->desc.flags, cresk::RenderTextureFlag::STORAGE | cresk::RenderTextureFlag::UNORDERED_ACCESS);
    EXPECT_EQ(d->name, "Render Target Downsampled");
    EXPECT_EQ(target.downsampledFactor, 2u);
    auto dispatches = list().named("dispatch");
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(dispatches[0]->counts[0], 7u);
    EXPECT_EQ(dispatches[0]->counts[1], 4u);
    uint32_t push[6];
    std::memcpy(push, list().named("setComputePushConstants")[0]->push.data(), sizeof(push));
    const uint32_t expected[6] = {100, 50, 2, 2, 1, 0};
    EXPECT_EQ(std::memcmp(push, expected, sizeof(push)), 0);

    // The same factor keeps the texture; another remakes it.
    const cresk::RenderTexture *first = target.downsampledTexture.get();
    target.downsample(&worker, &shaders);
    EXPECT_EQ(target.downsampledTexture.get(), first);
    target.downsampleMultiplier = 200;
    list().begin();
    target.downsample(&worker, &shaders);
    EXPECT_EQ(fake(target.downsampledTexture)->desc.width, 1u);
    EXPECT_EQ(fake(target.downsampledTexture)->desc.height, 1u);
    EXPECT_EQ(list().named("dispatch")[0]->counts[0], 1u);
}

TEST_F(RenderTargetTest, ResolveFromAMultisampledTargetCopiesItsScale) {
    RenderTarget source(1, RenderTargetKind::Color, samples(4), false);
    RenderTarget single(1, RenderTargetKind::Color, samples(1), false);
    source.resize(&worker, 64, 48);
    single.resize(&worker, 32, 100);
    source.resolutionScale = scale(2.0f, 3.0f);
    source.downsampleMultiplier = 3;
    source.misalignX = 1;
    source.invMisalignX = 2;
    shaders.hardwareResolve = 1;
    device.capabilities.regionResolve = true;
    list().begin();
    single.resolveFromTarget(&worker, &source, &shaders);
    auto resolves = list().named("resolveTextureRegion");
    ASSERT_EQ(resolves.size(), 1u);
    EXPECT_EQ(resolves[0]->rect.right, 32);
    EXPECT_EQ(resolves[0]->rect.bottom, 48);
    EXPECT_EQ(single.resolutionScale.y, 3.0f);
    EXPECT_EQ(single.downsampleMultiplier, 3u);
    EXPECT_EQ(single.misalignX, 1u);
    EXPECT_EQ(single.invMisalignX, 2u);

    // Without region resolves: a draw into this target.
    device.capabilities.regionResolve = false;
    list().begin();
    single.resolveFromTarget(&worker, &source, &shaders);
    EXPECT_TRUE(list().named("resolveTextureRegion").empty());
    EXPECT_EQ(list().named("draw").size(), 1u);
    EXPECT_EQ(list().named("setFramebuffer")[0]->object, single.textureFramebuffer.get());
}

} // namespace
} // namespace Ilvo
