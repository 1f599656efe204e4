// The post filters: glow sizes and passes, the program choice, where the
// picture goes in the window, and the video-interface pass drawn offscreen on
// lavapipe and read back.
#include <cmath>
#include <cstring>

#include "builtin_shaders_fixture.h"
#include "fake_render_device.h"
#include "render/ilvo_post_filters.h"

namespace Ilvo {
namespace {

// A 320 x 240 16-bit field with the console's gamma on.
VI standardMode() {
    VI vi;
    vi.status = 0x0000320E;
    vi.origin = 0x100280;
    vi.width = 320;
    vi.hVideo = (108u << 16) | 748u;
    vi.vVideo = (37u << 16) | 511u;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

// Glow levels go back to 0 whatever a test set.
struct GlowLevel {
    explicit GlowLevel(int32_t level) { PostFilters::setGlowLevel(level); }
    ~GlowLevel() { PostFilters::setGlowLevel(0); }
};

TEST(PostFilters, GlowStrengthFollowsTheLevel) {
    EXPECT_EQ(PostFilters::glowStrengthFor(0), 0.0f);
    EXPECT_EQ(PostFilters::glowStrengthFor(1), 0.6f);
    EXPECT_EQ(PostFilters::glowStrengthFor(2), 1.2f);
    EXPECT_EQ(PostFilters::glowStrengthFor(3), 0.0f);
    EXPECT_EQ(PostFilters::glowStrengthFor(-1), 0.0f);
}

TEST(PostFilters, GlowSizesKeepTheAspectAndAtMost240Lines) {
    struct Case {
        uint32_t viewWidth, viewHeight;
        float strength;
        GlowSizes expected;
    };
    const Case cases[] = {
        {320, 180, 0.6f, {320, 180, 160, 90}},   // fewer than 240 lines stay
        {800, 600, 0.6f, {320, 240, 160, 120}},  // 600 lines become 240, width scaled
        {1, 1, 1.2f, {1, 1, 1, 1}},              // a single texel
        {1280, 960, 0.0f, {1, 1, 1, 1}},         // no glow: 1 x 1 textures
        {3, 2, 0.6f, {3, 2, 1, 1}},              // small width below 2 after halving
    };
    for (const Case& c : cases) {
        const GlowSizes s = PostFilters::glowSizes(c.viewWidth, c.viewHeight, c.strength);
        EXPECT_EQ(s.smallWidth, c.expected.smallWidth) << c.viewWidth << "x" << c.viewHeight;
        EXPECT_EQ(s.smallHeight, c.expected.smallHeight) << c.viewWidth << "x" << c.viewHeight;
        EXPECT_EQ(s.largeWidth, c.expected.largeWidth) << c.viewWidth << "x" << c.viewHeight;
        EXPECT_EQ(s.largeHeight, c.expected.largeHeight) << c.viewWidth << "x" << c.viewHeight;
    }
}

TEST(PostFilters, ViewSizeIsTheScaledPictureWithinTheSource) {
    const VIRect rect{320, 240, 0, 0};
    struct Case {
        float scale[2];
        uint32_t downsample;
        uint32_t source[2];
        uint32_t width, height;
    };
    const Case cases[] = {
        {{2.0f, 2.0f}, 1, {1024, 1024}, 640, 480},
        {{4.0f, 4.0f}, 2, {1024, 1024}, 640, 480},
        {{2.0f, 2.0f}, 1, {600, 400}, 600, 400}, // at most the source
        {{0.001f, 0.001f}, 1, {8, 8}, 1, 1},     // below 2 counts as 1
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        PostFilters::viewSize(rect, c.scale, c.downsample, c.source, w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(PostFilters, UnknownFilteringIsLinear) {
    EXPECT_EQ(PostFilters::programFor(0), VideoInterfaceProgram::Nearest);
    EXPECT_EQ(PostFilters::programFor(1), VideoInterfaceProgram::Linear);
    EXPECT_EQ(PostFilters::programFor(2), VideoInterfaceProgram::PixelScaling);
    EXPECT_EQ(PostFilters::programFor(7), VideoInterfaceProgram::Linear);
}

TEST(PostFilters, TallImagesShowOneFieldOfLines) {
    VideoOutputPass pass;
    pass.vi = standardMode();
    pass.sourceSize[0] = 640;
    pass.sourceSize[1] = 960;
    pass.resolutionScale[0] = 2.0f;
    pass.resolutionScale[1] = 2.0f;
    struct Case {
        uint32_t vVideo;
        float height;
        float sourceHeight;
    };
    // yScale 0x800 halves the line step: 478 lines give 480, 298 give 300.
    pass.vi.yScale = 0x800;
    const Case cases[] = {{(30u << 16) | 508u, 480.0f, 240.0f}, {(30u << 16) | 328u, 300.0f, 300.0f}};
    for (const Case& c : cases) {
        pass.vi.vVideo = c.vVideo;
        ASSERT_EQ(float(pass.vi.rect().height), c.height);
        const VideoInterfaceCB cb = PostFilters::videoInterfaceConstants(pass, 5, 0.6f);
        EXPECT_EQ(cb.sourceResolution[1], c.sourceHeight);
        EXPECT_EQ(cb.sourceResolution[0], 320.0f);
        EXPECT_EQ(cb.videoResolution[0], 640.0f);
        EXPECT_EQ(cb.videoResolution[1], c.height * 2.0f);
        EXPECT_EQ(cb.textureResolution[1], 960.0f);
        EXPECT_EQ(cb.screenFilter, 5u); // passed as it is: the shader treats 3 and above as LCD
        EXPECT_EQ(cb.bloomStrength, 0.6f);
        EXPECT_EQ(cb.gamma, pass.vi.gamma());
        // A 16-bit image (type 2): its words go out at their full range,
        // each texel widened before the sampler's weights where it filters.
        for (const auto& [filtering, words] : {std::pair{0u, 1u}, {1u, 2u}, {2u, 2u}, {7u, 2u}}) {
            pass.filtering = filtering;
            EXPECT_EQ(PostFilters::videoInterfaceConstants(pass, 5, 0.6f).imageWords, words) << filtering;
        }
    }
    pass.vi.status = (pass.vi.status & ~3u) | 3u; // 32-bit
    for (const uint32_t filtering : {0u, 1u, 2u}) {
        pass.filtering = filtering;
        EXPECT_EQ(PostFilters::videoInterfaceConstants(pass, 0, 0.0f).imageWords, 0u);
    }
}

TEST(PostFilters, OutputRectBoxesThePictureIntoTheWindow) {
    const VI vi = standardMode();
    const float one[2] = {1.0f, 1.0f};
    struct Case {
        uint32_t windowWidth, windowHeight;
        cresk::RenderRect scissor;
    };
    const Case cases[] = {
        {640, 240, {160, 0, 480, 240}},  // wider window: pillar-box, full height, centred
        {320, 480, {0, 120, 320, 360}},  // narrower window: letter-box
        {640, 480, {0, 0, 640, 480}},    // same aspect: fills the window
        {1920, 1080, {240, 0, 1680, 1080}},
    };
    for (const Case& c : cases) {
        cresk::RenderViewport viewport;
        cresk::RenderRect scissor;
        PostFilters::outputRect(c.windowWidth, c.windowHeight, vi, one, 1, true, viewport, scissor);
        EXPECT_EQ(scissor.left, c.scissor.left) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(scissor.top, c.scissor.top) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(scissor.right, c.scissor.right) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(scissor.bottom, c.scissor.bottom) << c.windowWidth << "x" << c.windowHeight;
        // The identity output rectangle is the whole picture.
        EXPECT_EQ(viewport.x, float(c.scissor.left));
        EXPECT_EQ(viewport.y, float(c.scissor.top));
        EXPECT_EQ(viewport.width, float(c.scissor.right - c.scissor.left));
        EXPECT_EQ(viewport.height, float(c.scissor.bottom - c.scissor.top));
        EXPECT_EQ(viewport.minDepth, 0.0f);
        EXPECT_EQ(viewport.maxDepth, 1.0f);
    }
}

TEST(PostFilters, WithoutCropThePictureIsPlacedAsA320x240Image) {
    VI vi = standardMode();
    vi.vVideo = (40u << 16) | 508u; // 236 lines
    ASSERT_EQ(vi.rect().height, 236);
    const float one[2] = {1.0f, 1.0f};
    cresk::RenderViewport viewport;
    cresk::RenderRect scissor;
    PostFilters::outputRect(320, 240, vi, one, 1, false, viewport, scissor);
    EXPECT_EQ(scissor.top, 0);
    EXPECT_EQ(scissor.bottom, 240);
    EXPECT_EQ(viewport.height, 240.0f);
    // Cropped, the 236 lines keep their aspect: a two-line band above and below.
    PostFilters::outputRect(320, 240, vi, one, 1, true, viewport, scissor);
    EXPECT_EQ(scissor.top, 2);
    EXPECT_EQ(scissor.bottom, 238);
    EXPECT_EQ(viewport.y, 2.0f);
    EXPECT_EQ(viewport.height, 236.0f);
}

TEST(PostFilters, TheWideModesCropTheirBorders) {
    // 640 x 240 shows its inner 608 x 224: the viewport overhangs the scissor.
    VI vi = standardMode();
    vi.width = 640;
    vi.xScale = 0x400;
    ASSERT_EQ(vi.rect(), (VIRect{640, 240, 0, 0}));
    const float one[2] = {1.0f, 1.0f};
    cresk::RenderViewport viewport;
    cresk::RenderRect scissor;
    PostFilters::outputRect(640, 480, vi, one, 1, false, viewport, scissor);
    EXPECT_EQ(scissor.left, 0);
    EXPECT_EQ(scissor.right, 640);
    EXPECT_LT(viewport.x, 0.0f);
    EXPECT_GT(viewport.x + viewport.width, 640.0f);
    EXPECT_LT(viewport.y, 0.0f);
}

struct FakeSampler : cresk::RenderSampler {};

class PostFiltersRecording : public ::testing::Test {
protected:
    void SetUp() override {
        shaders.nearestSamplers.borderBorder = std::make_unique<FakeSampler>();
        shaders.linearSamplers.borderBorder = std::make_unique<FakeSampler>();
        shaders.linearSamplers.clampClamp = std::make_unique<FakeSampler>();
    }

    test::FakeDevice device;
    test::FakeCommandList list;
    BuiltinShaders shaders{false, false};
    test::FakeTexture source{cresk::RenderTextureDesc::ColorTarget(640, 480, cresk::RenderFormat::R8G8B8A8_UNORM)};

    VideoOutputPass pass() {
        VideoOutputPass p;
        p.device = &device;
        p.commandList = &list;
        p.sourceTexture = &source;
        p.builtinShaders = &shaders;
        p.resolutionScale[0] = 2.0f;
        p.resolutionScale[1] = 2.0f;
        p.sourceSize[0] = 640;
        p.sourceSize[1] = 480;
        p.vi = standardMode();
        p.outputSize[0] = 1280;
        p.outputSize[1] = 720;
        return p;
    }
};

TEST_F(PostFiltersRecording, GlowOffDispatchesNothingAndStillBindsItsTextures) {
    GlowLevel level(0);
    PostFilters filters;
    filters.recordBloom(pass());
    EXPECT_TRUE(list.named("dispatch").empty());
    const GlowSizes sizes = filters.currentGlowSizes();
    EXPECT_EQ(sizes.smallWidth, 1u);
    EXPECT_EQ(sizes.smallHeight, 1u);
    EXPECT_EQ(sizes.largeWidth, 1u);
    EXPECT_EQ(sizes.largeHeight, 1u);
    ASSERT_NE(filters.smallGlow(), nullptr);
    ASSERT_NE(filters.largeGlow(), nullptr);
    const auto barriers = list.named("resourceBarriers");
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0]->stages, cresk::RenderBarrierStage::GRAPHICS);
    ASSERT_EQ(barriers[0]->textureBarriers.size(), 2u);
    EXPECT_EQ(barriers[0]->textureBarriers[0].texture, filters.smallGlow());
    EXPECT_EQ(barriers[0]->textureBarriers[1].texture, filters.largeGlow());
    EXPECT_EQ(filters.currentGlowStrength(), 0.0f);

    // The draw binds the 1 x 1 textures with strength 0.
    filters.recordVideoInterface(pass());
    const auto push = list.named("setGraphicsPushConstants");
    ASSERT_EQ(push.size(), 1u);
    VideoInterfaceCB cb;
    ASSERT_EQ(push[0]->push.size(), sizeof(cb));
    std::memcpy(&cb, push[0]->push.data(), sizeof(cb));
    EXPECT_EQ(cb.bloomStrength, 0.0f);
    ASSERT_EQ(list.named("draw").size(), 1u);
    EXPECT_EQ(list.named("draw")[0]->counts[0], 3u);
}

TEST_F(PostFiltersRecording, GlowRunsSixPassesAndKeepsItsTexturesWhileTheSizeHolds) {
    GlowLevel level(2);
    PostFilters filters;
    filters.recordBloom(pass());
    // A 640 x 480 view: small 320 x 240, large 160 x 120.
    const GlowSizes sizes = filters.currentGlowSizes();
    EXPECT_EQ(sizes.smallWidth, 320u);
    EXPECT_EQ(sizes.smallHeight, 240u);
    EXPECT_EQ(sizes.largeWidth, 160u);
    EXPECT_EQ(sizes.largeHeight, 120u);
    const auto dispatches = list.named("dispatch");
    ASSERT_EQ(dispatches.size(), 6u);
    const uint32_t groups[6][2] = {{40, 30}, {40, 30}, {40, 30}, {20, 15}, {20, 15}, {20, 15}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(dispatches[i]->counts[0], groups[i][0]) << i;
        EXPECT_EQ(dispatches[i]->counts[1], groups[i][1]) << i;
        EXPECT_EQ(dispatches[i]->counts[2], 1u) << i;
    }
    const auto push = list.named("setComputePushConstants");
    ASSERT_EQ(push.size(), 6u);
    const uint32_t modes[6] = {0, 2, 3, 1, 2, 3};
    for (int i = 0; i < 6; i++) {
        BloomCB cb;
        ASSERT_EQ(push[i]->push.size(), sizeof(cb));
        std::memcpy(&cb, push[i]->push.data(), sizeof(cb));
        EXPECT_EQ(cb.Mode, modes[i]) << i;
    }
    BloomCB first;
    std::memcpy(&first, push[0]->push.data(), sizeof(first));
    EXPECT_EQ(first.InputSize[0], 640);
    EXPECT_EQ(first.InputSize[1], 480);
    EXPECT_EQ(first.OutputSize[0], 320);
    EXPECT_EQ(first.OutputSize[1], 240);
    EXPECT_EQ(filters.currentGlowStrength(), 1.2f);

    // The same size next frame: no texture and no set is made again.
    const size_t textures = device.textures.size();
    const size_t sets = device.descriptorSets.size();
    list.begin();
    filters.recordBloom(pass());
    EXPECT_EQ(device.textures.size(), textures);
    EXPECT_EQ(device.descriptorSets.size(), sets);
    // A new resolution makes both pairs anew; the pass sets stay.
    VideoOutputPass smaller = pass();
    smaller.resolutionScale[0] = smaller.resolutionScale[1] = 0.5f;
    list.begin();
    filters.recordBloom(smaller);
    EXPECT_EQ(device.textures.size(), textures + 4);
    EXPECT_EQ(device.descriptorSets.size(), sets);
}

TEST_F(PostFiltersRecording, TheVideoInterfaceSetFollowsThePointOrLinearSampler) {
    PostFilters filters;
    filters.recordBloom(pass());
    VideoOutputPass p = pass();
    p.filtering = 1;
    filters.recordVideoInterface(p);
    const size_t sets = device.descriptorSets.size();
    p.filtering = 2; // linear sampling as well: the set stays
    filters.recordVideoInterface(p);
    EXPECT_EQ(device.descriptorSets.size(), sets);
    p.filtering = 0; // point sampling: a new set
    filters.recordVideoInterface(p);
    EXPECT_EQ(device.descriptorSets.size(), sets + 1);
    // The viewport and scissor come from the output rectangle.
    cresk::RenderViewport viewport;
    cresk::RenderRect scissor;
    PostFilters::outputRect(1280, 720, p.vi, p.resolutionScale, 1, false, viewport, scissor);
    const auto scissors = list.named("setScissors");
    ASSERT_FALSE(scissors.empty());
    EXPECT_EQ(scissors.back()->rect.left, scissor.left);
    EXPECT_EQ(scissors.back()->rect.right, scissor.right);
    EXPECT_EQ(scissor.left, 160);
    EXPECT_EQ(scissor.right, 1120);
}

// The video-interface pass into an offscreen target, read back.
class VideoInterfacePass : public test::BuiltinShadersTest {
protected:
    static constexpr uint32_t W = 320, H = 240;

    // A solid source texture of one grey level in the colour-target format,
    // drawn: its alpha the full coverage a drawn pixel holds.
    std::unique_ptr<cresk::RenderTexture> solid(uint8_t level, uint32_t w, uint32_t h) {
        std::vector<uint32_t> texels(size_t(w) * h, 0x07000000u | (uint32_t(level) * 0x010101u));
        return texture2D(w, h, cresk::RenderFormat::R8G8B8A8_UNORM, texels.data(), 4);
    }

    // Draws the pass into a black W x H target; returns its B8G8R8A8 texels.
    std::vector<uint32_t> present(VideoOutputPass p, uint32_t filtering = 0) {
        auto target = device->createTexture(cresk::RenderTextureDesc::ColorTarget(W, H, cresk::RenderFormat::B8G8R8A8_UNORM));
        const cresk::RenderTexture* colors[1] = {target.get()};
        cresk::RenderFramebufferDesc fbDesc;
        fbDesc.colorAttachments = colors;
        fbDesc.colorAttachmentsCount = 1;
        auto framebuffer = device->createFramebuffer(fbDesc);
        auto list = queue->createCommandList();
        p.device = device.get();
        p.commandList = list.get();
        p.builtinShaders = shaders.get();
        p.filtering = filtering;
        p.outputSize[0] = W;
        p.outputSize[1] = H;
        list->begin();
        filters.recordBloom(p);
        cresk::RenderTextureBarrier toTarget{target.get(), cresk::RenderTextureLayout::COLOR_WRITE};
        list->resourceBarriers(cresk::RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, cresk::RenderColor{0, 0, 0, 1});
        cresk::RenderTextureBarrier read{p.sourceTexture, cresk::RenderTextureLayout::SHADER_READ};
        list->resourceBarriers(cresk::RenderBarrierStage::GRAPHICS, nullptr, 0, &read, 1);
        filters.recordVideoInterface(p);
        cresk::RenderTextureBarrier toCopy{target.get(), cresk::RenderTextureLayout::COPY_SOURCE};
        list->resourceBarriers(cresk::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        list->end();
        execute(list.get());
        return readTexture<uint32_t>(target.get(), W, H, cresk::RenderFormat::B8G8R8A8_UNORM, 1);
    }

    VideoOutputPass pass(cresk::RenderTexture* source, const VI& vi, uint32_t w, uint32_t h) {
        VideoOutputPass p;
        p.sourceTexture = source;
        p.vi = vi;
        p.sourceSize[0] = w;
        p.sourceSize[1] = h;
        return p;
    }

    static uint32_t green(uint32_t bgra) { return (bgra >> 8) & 0xFF; }

    // Its textures go before the device does.
    void TearDown() override {
        filtersOwner.reset();
        test::BuiltinShadersTest::TearDown();
    }

    std::unique_ptr<PostFilters> filtersOwner = std::make_unique<PostFilters>();
    PostFilters& filters = *filtersOwner;
};

TEST_F(VideoInterfacePass, GammaRaisesTheImageToTheConsolePower) {
    auto source = solid(64, W, H);
    VI vi = standardMode();
    vi.status &= ~0x8u; // gamma off: the picture as it is
    const auto plain = present(pass(source.get(), vi, W, H));
    EXPECT_EQ(plain[size_t(H / 2) * W + W / 2], 0xFF404040u);
    vi.status |= 0x8u;
    const auto corrected = present(pass(source.get(), vi, W, H));
    const double expected = 255.0 * std::pow(64.0 / 255.0, double(vi.gamma()));
    const uint32_t centre = corrected[size_t(H / 2) * W + W / 2];
    EXPECT_NEAR(double(green(centre)), expected, 1.0);
    EXPECT_EQ(centre >> 24, 255u);
    EXPECT_EQ(centre & 0xFF, green(centre));
}

TEST_F(VideoInterfacePass, CropLeavesBandsWhereThePictureEnds) {
    VI vi = standardMode();
    vi.status &= ~0x8u;
    vi.vVideo = (40u << 16) | 508u; // 236 lines
    auto source = solid(200, W, 236);
    VideoOutputPass p = pass(source.get(), vi, W, 236);
    const auto uncropped = present(p);
    for (uint32_t y : {0u, 1u, 120u, 238u, 239u}) {
        EXPECT_EQ(uncropped[size_t(y) * W + 10], 0xFFC8C8C8u) << y;
    }
    p.cropBorders = 1;
    const auto cropped = present(p);
    for (uint32_t y : {0u, 1u, 238u, 239u}) {
        EXPECT_EQ(cropped[size_t(y) * W + 10], 0xFF000000u) << y;
    }
    for (uint32_t y : {2u, 120u, 237u}) {
        EXPECT_EQ(cropped[size_t(y) * W + 10], 0xFFC8C8C8u) << y;
    }
}

TEST_F(VideoInterfacePass, FilteringSevenDrawsAsLinear) {
    // A checkerboard at half the output size: point and linear sampling differ.
    std::vector<uint32_t> texels(size_t(W / 2) * (H / 2));
    for (uint32_t y = 0; y < H / 2; y++) {
        for (uint32_t x = 0; x < W / 2; x++) {
            texels[size_t(y) * (W / 2) + x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    auto source = texture2D(W / 2, H / 2, cresk::RenderFormat::R8G8B8A8_UNORM, texels.data(), 4);
    VI vi = standardMode();
    vi.status &= ~0x8u;
    VideoOutputPass p = pass(source.get(), vi, W / 2, H / 2);
    p.resolutionScale[0] = p.resolutionScale[1] = 0.5f;
    const auto linear = present(p, 1);
    const auto seven = present(p, 7);
    const auto nearest = present(p, 0);
    EXPECT_EQ(seven, linear);
    EXPECT_NE(nearest, linear);
}

TEST_F(VideoInterfacePass, GlowBrightensAroundSaturatedColours) {
    // A red square on black; with glow the black next to it lights up.
    std::vector<uint32_t> texels(size_t(W) * H, 0xFF000000u);
    for (uint32_t y = 100; y < 140; y++) {
        for (uint32_t x = 140; x < 180; x++) {
            texels[size_t(y) * W + x] = 0xFF0000FFu; // red in R8G8B8A8
        }
    }
    auto source = texture2D(W, H, cresk::RenderFormat::R8G8B8A8_UNORM, texels.data(), 4);
    VI vi = standardMode();
    vi.status &= ~0x8u;
    const auto without = present(pass(source.get(), vi, W, H));
    GlowLevel level(2);
    const auto with = present(pass(source.get(), vi, W, H));
    const size_t beside = size_t(120) * W + 184;
    EXPECT_EQ(without[beside], 0xFF000000u);
    EXPECT_GT((with[beside] >> 16) & 0xFF, 0u); // red channel of B8G8R8A8
    EXPECT_EQ(with[size_t(10) * W + 10], 0xFF000000u); // far away stays black
}

} // namespace
} // namespace Ilvo
