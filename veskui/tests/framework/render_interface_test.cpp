// The UI render interface on lavapipe: frames are drawn into a target of our
// own and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "blank_png.h"
#include "refused_images.h"
#include "framework/ui_render_interface.h"
#include "framework/ui_render_interface_impl.h"
#include "vulkan_fixture.h"

namespace {

using namespace cresk;
using veskui::RmlRenderInterface_Ilvo_impl;

constexpr uint32_t W = 96;
constexpr uint32_t H = 64;

// Read-back pixels are B, G, R, A in memory; kept as that 32-bit word.
constexpr uint32_t bgra(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

// A small PNG writer (stored deflate blocks) so the decoder gets real files.
uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
void put_be32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
}
void chunk(std::string& png, const char* type, const std::string& data) {
    put_be32(png, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    put_be32(png, crc32(body));
}
std::vector<char> make_png(uint32_t w, uint32_t h, std::array<uint8_t, 4> rgba) {
    std::string raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw += '\0';
        for (uint32_t x = 0; x < w; ++x) raw.append(reinterpret_cast<const char*>(rgba.data()), 4);
    }
    std::string z = "\x78\x01";
    const uint16_t len = uint16_t(raw.size());
    z += char(1);
    z += char(len & 0xFF);
    z += char(len >> 8);
    z += char(~len & 0xFF);
    z += char((~len >> 8) & 0xFF);
    z += raw;
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(z, b << 16 | a);
    std::string ihdr;
    put_be32(ihdr, w);
    put_be32(ihdr, h);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return {png.begin(), png.end()};
}

class UiRenderInterface : public test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (IsSkipped()) return;
        ui = std::make_unique<RmlRenderInterface_Ilvo_impl>(renderInterface.get(), device.get());
        target = device->createTexture(RenderTextureDesc::ColorTarget(W, H, RenderFormat::B8G8R8A8_UNORM));
        const RenderTexture* attachments[] = {target.get()};
        RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(desc);
        list = queue->createCommandList();
    }
    void TearDown() override {
        list.reset();
        framebuffer.reset();
        target.reset();
        ui.reset();
        VulkanTest::TearDown();
    }

    // Opens a frame cleared to the colour, as the present step leaves it.
    void begin_frame(RenderColor clear = {0.0f, 0.0f, 1.0f, 1.0f}) {
        list->begin();
        RenderTextureBarrier barrier{target.get(), RenderTextureLayout::COLOR_WRITE};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, clear);
        ui->start(list.get(), W, H);
    }
    std::vector<uint32_t> end_frame() {
        ui->end(list.get(), framebuffer.get());
        RenderTextureBarrier barrier{target.get(), RenderTextureLayout::COPY_SOURCE};
        list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
        auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(W * H * 4));
        list->copyTextureRegion(
            RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::B8G8R8A8_UNORM, W, H, 1, W),
            RenderTextureCopyLocation::Subresource(target.get()));
        list->end();
        execute(list.get());
        std::vector<uint32_t> pixels(W * H);
        std::memcpy(pixels.data(), readback->map(), pixels.size() * 4);
        readback->unmap();
        return pixels;
    }
    void quad(float x0, float y0, float x1, float y1, Rml::Colourb colour, Rml::TextureHandle texture,
              Rml::Vector2f translation = {}) {
        Rml::Vertex v[4] = {{{x0, y0}, colour, {0, 0}}, {{x1, y0}, colour, {1, 0}},
                            {{x1, y1}, colour, {1, 1}}, {{x0, y1}, colour, {0, 1}}};
        int i[6] = {0, 1, 2, 0, 2, 3};
        ui->RenderGeometry(v, 4, i, 6, texture, translation);
    }
    static uint32_t at(const std::vector<uint32_t>& p, uint32_t x, uint32_t y) { return p[y * W + x]; }

    std::unique_ptr<RmlRenderInterface_Ilvo_impl> ui;
    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<RenderCommandList> list;
};

const uint32_t blue = bgra(0, 0, 255);

TEST_F(UiRenderInterface, HandleZeroIsOpaqueWhiteAndShowsVertexColours) {
    Rml::TextureHandle empty = 77;
    ASSERT_TRUE(ui->GenerateTexture(empty, nullptr, {0, 5}));
    EXPECT_EQ(empty, 0u);
    begin_frame();
    quad(0, 0, 32, 32, {255, 255, 255, 255}, 0);
    quad(32, 0, 64, 32, {255, 0, 0, 255}, 0);
    const auto p = end_frame();
    EXPECT_EQ(at(p, 10, 10), bgra(255, 255, 255));
    EXPECT_EQ(at(p, 40, 10), bgra(255, 0, 0));
    EXPECT_EQ(at(p, 80, 50), blue);
}

TEST(UiSampleCount, HighestOfferedUpToEight) {
    struct Case {
        uint32_t supported, chosen;
    };
    for (const Case& c : {Case{0x1, 1}, Case{0x1 | 0x4, 4}, Case{0x1 | 0x2, 2}, Case{0x1 | 0x4 | 0x8, 8},
                          Case{0x1 | 0x8 | 0x10, 8}, Case{0x1 | 0x10, 1}, Case{0, 1}}) {
        EXPECT_EQ(veskui::choose_ui_sample_count(c.supported), c.chosen) << c.supported;
    }
}

TEST_F(UiRenderInterface, ThinLinesGetPartialCoverageWhereTheDeviceHasSamples) {
    // The device's own answer decides the expected count: the most it offers up to 8.
    const uint32_t offered = device->supportedSampleCounts(RenderFormat::B8G8R8A8_UNORM);
    uint32_t expected = 1;
    for (uint32_t n = 8; n > 1; n /= 2) {
        if (offered & n) {
            expected = n;
            break;
        }
    }
    EXPECT_EQ(ui->get_sample_count(), expected);
    if (expected == 1) {
        GTEST_SKIP() << "the device offers no multisampling";
    }
    // A line half a pixel wide, left of the pixel centre: one sample per pixel
    // never covers it, several give it part of the pixel.
    begin_frame({0.0f, 0.0f, 0.0f, 1.0f});
    quad(10.0f, 0, 10.5f, float(H), {255, 255, 255, 255}, 0);
    const auto p = end_frame();
    const uint32_t red = (at(p, 10, 20) >> 16) & 0xFF;
    EXPECT_GT(red, 0u);
    EXPECT_LT(red, 255u);
    EXPECT_EQ(at(p, 12, 20), bgra(0, 0, 0));
}

TEST_F(UiRenderInterface, UnregisteredNameIsOneTransparentPixel) {
    Rml::TextureHandle handle = 0;
    Rml::Vector2i dims;
    ASSERT_TRUE(ui->LoadTexture(handle, dims, "never-registered.png"));
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(dims, Rml::Vector2i(1, 1));
    begin_frame();
    quad(0, 0, float(W), float(H), {255, 255, 255, 255}, handle);
    const auto p = end_frame();
    EXPECT_EQ(at(p, 5, 5), blue);
    EXPECT_EQ(at(p, 90, 60), blue);
}

TEST_F(UiRenderInterface, FirstRegistrationOfANameWins) {
    ui->queue_image_from_bytes("thumb", make_png(4, 2, {0, 255, 0, 255}));
    ui->queue_image_from_bytes("thumb", make_png(8, 8, {255, 0, 0, 255}));
    ui->queue_image_from_bytes("bad", {'n', 'o', 't', ' ', 'p', 'n', 'g'});
    Rml::TextureHandle first = 0, again = 0, bad = 55;
    Rml::Vector2i dims, dims_again, dims_bad;
    ASSERT_TRUE(ui->LoadTexture(first, dims, "thumb"));
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(dims, Rml::Vector2i(4, 2));
    ui->queue_image_from_bytes("thumb", make_png(16, 16, {255, 0, 0, 255}));
    ASSERT_TRUE(ui->LoadTexture(again, dims_again, "thumb"));
    EXPECT_EQ(again, 3u) << "each load uploads again under a new handle";
    EXPECT_EQ(dims_again, Rml::Vector2i(4, 2));
    EXPECT_FALSE(ui->LoadTexture(bad, dims_bad, "bad"));
    EXPECT_EQ(bad, 55u);
    begin_frame();
    quad(0, 0, 48, 32, {255, 255, 255, 255}, first);
    quad(48, 0, 96, 32, {255, 255, 255, 255}, again);
    const auto p = end_frame();
    EXPECT_EQ(at(p, 20, 16), bgra(0, 255, 0));
    EXPECT_EQ(at(p, 70, 16), bgra(0, 255, 0));
}

// Rows of 40 bytes are staged at a 256-byte pitch one by one; rows of 256
// bytes in one copy. Both read back texel for texel.
TEST_F(UiRenderInterface, GeneratedTexturesArePitchedAndReadBackExactly) {
    struct Case {
        int size;
        uint64_t staging;
    } cases[] = {{10, 256 * 10 * 3 / 2}, {64, 256 * 64 * 3 / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<Rml::byte> pixels;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                pixels.push_back(Rml::byte(x * 3));
                pixels.push_back(Rml::byte(y * 3));
                pixels.push_back(Rml::byte((x + y) & 0xFF));
                pixels.push_back(255);
            }
        Rml::TextureHandle handle = 0;
        ASSERT_TRUE(ui->GenerateTexture(handle, pixels.data(), {c.size, c.size}));
        EXPECT_EQ(ui->get_staging_capacity(), c.staging);
        begin_frame();
        quad(0, 0, float(c.size), float(c.size), {255, 255, 255, 255}, handle);
        const auto p = end_frame();
        int wrong = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x)
                wrong += at(p, x, y) != bgra(uint8_t(x * 3), uint8_t(y * 3), uint8_t((x + y) & 0xFF));
        EXPECT_EQ(wrong, 0);
    }
}

// 300 quads need 24,000 vertex bytes and 7,200 index bytes: both buffers grow
// during the frame, and the quads drawn before the growth still show.
TEST_F(UiRenderInterface, BuffersGrowDuringAFrame) {
    const uint32_t vertex_before = ui->get_vertex_capacity();
    const uint32_t index_before = ui->get_index_capacity();
    begin_frame();
    for (int n = 0; n < 300; ++n) {
        const float x = float(n % 30) * 3, y = float(n / 30) * 3;
        quad(x, y, x + 2, y + 2, {255, 255, 0, 255}, 0);
    }
    const auto p = end_frame();
    EXPECT_GT(ui->get_vertex_capacity(), vertex_before);
    EXPECT_GT(ui->get_index_capacity(), index_before);
    int missing = 0;
    for (int n = 0; n < 300; ++n) missing += at(p, (n % 30) * 3, (n / 30) * 3) != bgra(255, 255, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(at(p, 2, 2), blue) << "gaps between the quads";
}

TEST_F(UiRenderInterface, ScissorClipsOnlyWhileEnabled) {
    begin_frame();
    ui->SetScissorRegion(10, 20, 30, 15);
    ui->EnableScissorRegion(true);
    quad(0, 0, float(W), float(H), {0, 255, 0, 255}, 0);
    ui->EnableScissorRegion(false);
    quad(0, 50, float(W), float(H), {255, 0, 0, 255}, 0);
    const auto p = end_frame();
    const uint32_t green = bgra(0, 255, 0), red = bgra(255, 0, 0);
    EXPECT_EQ(at(p, 10, 20), green);
    EXPECT_EQ(at(p, 39, 34), green);
    if (ui->get_sample_count() == 1) {
        EXPECT_EQ(at(p, 9, 20), blue);
    } else {
        // The software driver lets a multisampled draw bleed a little into
        // the pixel left of the scissor: mostly blue, never the green.
        EXPECT_GE(at(p, 9, 20) & 0xFF, 0x70u);
        EXPECT_EQ(at(p, 8, 20), blue);
    }
    EXPECT_EQ(at(p, 40, 20), blue);
    EXPECT_EQ(at(p, 10, 35), blue);
    EXPECT_EQ(at(p, 0, 50), red);
    EXPECT_EQ(at(p, 95, 63), red);
}

// A clipped element partly off the frame clips outside it: the frame part
// of the rectangle clips, the GPU is handed none outside the frame.
TEST_F(UiRenderInterface, ScissorPartlyOffTheFrameClipsToItsPartInside) {
    struct Case {
        int x, y, w, h;
        uint32_t inside_x, inside_y;  // the last pixel inside the clip
    };
    const Case cases[] = {{-464, 10, 480, 20, 15, 29}, {-5, -7, 20, 17, 14, 9}, {int(W) - 8, int(H) - 4, 40, 40, W - 1, H - 1}};
    const uint32_t green = bgra(0, 255, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        begin_frame();
        ui->SetScissorRegion(c.x, c.y, c.w, c.h);
        ui->EnableScissorRegion(true);
        quad(0, 0, float(W), float(H), {0, 255, 0, 255}, 0);
        ui->SetScissorRegion(-100, -100, 50, 50);  // wholly outside: draws nothing
        quad(0, 0, float(W), float(H), {255, 0, 0, 255}, 0);
        ui->EnableScissorRegion(false);
        const auto p = end_frame();
        EXPECT_EQ(at(p, uint32_t(std::max(c.x, 0)), uint32_t(std::max(c.y, 0))), green);
        EXPECT_EQ(at(p, c.inside_x, c.inside_y), green);
        if (c.inside_y + 2 < H) { EXPECT_EQ(at(p, c.inside_x, c.inside_y + 2), blue); }
        if (c.inside_x + 2 < W) { EXPECT_EQ(at(p, c.inside_x + 2, c.inside_y), blue); }
    }
}

TEST_F(UiRenderInterface, NullTransformRestoresThePlainProjection) {
    Rml::Matrix4f shift;
    shift.m[12] = 40;  // 40 px to the right
    begin_frame();
    ui->SetTransform(&shift);
    quad(0, 0, 8, 8, {255, 0, 0, 255}, 0, {2, 0});
    ui->SetTransform(nullptr);
    EXPECT_EQ(ui->get_product(), ui->get_projection());
    quad(0, 16, 8, 24, {0, 255, 0, 255}, 0, {2, 0});
    const auto p = end_frame();
    EXPECT_EQ(at(p, 42, 4), bgra(255, 0, 0));
    EXPECT_EQ(at(p, 4, 4), blue);
    EXPECT_EQ(at(p, 2, 20), bgra(0, 255, 0));
    EXPECT_EQ(at(p, 42, 20), blue);
    // The projection maps pixel (0, 0) to (-1, 1) and (W, H) to (1, -1).
    const Rml::Matrix4f& m = ui->get_projection();
    EXPECT_EQ(m.m[0], 2.0f / W);
    EXPECT_EQ(m.m[5], -2.0f / H);
    EXPECT_EQ(m.m[10], 0.0001f);
    EXPECT_EQ(m.m[12], -1.0f);
    EXPECT_EQ(m.m[13], 1.0f);
}

TEST_F(UiRenderInterface, ReleasingTheFixedOrUnknownHandlesChangesNothing) {
    std::vector<Rml::byte> red = {255, 0, 0, 255};
    Rml::TextureHandle made = 0;
    ASSERT_TRUE(ui->GenerateTexture(made, red.data(), {1, 1}));
    EXPECT_EQ(made, 2u);
    begin_frame();
    quad(0, 0, 4, 4, {255, 255, 255, 255}, 0);
    quad(4, 0, 8, 4, {255, 255, 255, 255}, 1);
    end_frame();
    ASSERT_EQ(ui->get_texture_count(), 3u);
    for (Rml::TextureHandle h : {Rml::TextureHandle(0), Rml::TextureHandle(1), Rml::TextureHandle(999)}) ui->ReleaseTexture(h);
    EXPECT_EQ(ui->get_texture_count(), 3u);
    EXPECT_TRUE(ui->has_texture(0) && ui->has_texture(1) && ui->has_texture(2));
    ui->ReleaseTexture(made);
    EXPECT_FALSE(ui->has_texture(2));
    begin_frame();
    quad(0, 0, 4, 4, {0, 0, 0, 255}, 0);
    const auto p = end_frame();
    EXPECT_EQ(at(p, 1, 1), bgra(0, 0, 0));
    Rml::TextureHandle next = 0;
    ASSERT_TRUE(ui->GenerateTexture(next, red.data(), {1, 1}));
    EXPECT_EQ(next, 3u) << "handles are never reused";
}


// A thumbnail is refused from its header when its decoded size passes the
// budget (16 MiB: 2048 x 2048 texels of four bytes, rows padded to 256 bytes),
// and the refusal names the file it came from.
TEST_F(UiRenderInterface, AThumbnailPastItsBudgetIsRefusedBeforeItIsDecoded) {
    struct Case {
        const char* source;
        uint32_t w, h;
        bool loads;
        std::string said;
    } cases[] = {
        {"?/mods/huge/thumb", 16384, 16384, false,
         "Mod \"huge\": thumb.png refused: a 16384 x 16384 image takes 1073741824 bytes, more than the thumbnail "
         "budget of 16777216.\n"},
        {"?/mods/wide/thumb", 2049, 2048, false,
         "Mod \"wide\": thumb.png refused: a 2049 x 2048 image takes 17301504 bytes, more than the thumbnail budget "
         "of 16777216.\n"},
        {"?/game/vd/thumb", 20000, 1, false,
         "Game \"vd\": thumb.png refused: a 20000 x 1 image is larger than 16384.\n"},
        {"?/mods/fits/thumb", 2048, 2048, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ui->queue_image_from_bytes(c.source, fwtest::blank_png(c.w, c.h));
        Rml::TextureHandle handle = 55;
        Rml::Vector2i dims;
        testing::internal::CaptureStderr();
        const bool loaded = ui->LoadTexture(handle, dims, c.source);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(said, c.said);
        if (c.loads) {
            EXPECT_EQ(dims, Rml::Vector2i(int(c.w), int(c.h)));
        } else {
            EXPECT_EQ(handle, 55u);
        }
    }
}

// A thumbnail the decoder cannot read is named with why, once however often
// it is asked for.
TEST_F(UiRenderInterface, AThumbnailTheDecoderCannotReadIsNamedOnceWithWhy) {
    const std::string jpeg = Ilvo::test::jpegFile();
    const std::string cut = Ilvo::test::pngWithoutChecksum(2);
    struct Case {
        const char* source;
        std::string file;
        std::string said; // ends with "(" where the decoder's word follows
    } cases[] = {
        {"?/mods/jpeg/thumb", jpeg,
         "Mod \"jpeg\": thumb.png refused: it is a JPEG image, and only PNG and DDS images are read.\n"},
        {"?/game/vd/thumb", "GIF89a", "Game \"vd\": thumb.png refused: it is neither a PNG nor a DDS image.\n"},
        {"?/mods/cut/thumb", cut,
         "Mod \"cut\": thumb.png refused: its image data ends before its compressed stream does ("},
        {"?/mods/short/thumb", "DDS " + std::string(60, '\0'),
         "Mod \"short\": thumb.dds refused: its DDS header is cut short: the file has 64 of its 128 bytes.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ui->queue_image_from_bytes(c.source, {c.file.begin(), c.file.end()});
        std::string said;
        for (int load = 0; load < 2; ++load) {
            Rml::TextureHandle handle = 55;
            Rml::Vector2i dims;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(ui->LoadTexture(handle, dims, c.source));
            said += testing::internal::GetCapturedStderr();
            EXPECT_EQ(handle, 55u);
        }
        if (c.said.back() == '(') {
            EXPECT_EQ(said.substr(0, c.said.size()), c.said);
            EXPECT_EQ(said.substr(said.size() - 3), ").\n") << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        } else {
            EXPECT_EQ(said, c.said);
        }
    }
}

} // namespace

namespace {

// The holder forwards the image queue only while it has an implementation.
TEST_F(UiRenderInterface, HolderForwardsImagesWhileItHasAnImplementation) {
    veskui::queue_image_from_bytes("early", make_png(2, 2, {0, 0, 0, 255}));  // no holder yet: dropped
    veskui::RmlRenderInterface_Ilvo holder;
    EXPECT_EQ(holder.get_rml_interface(), nullptr);
    holder.start(nullptr, 10, 10);  // empty: nothing happens
    holder.init(renderInterface.get(), device.get());
    ASSERT_NE(holder.get_impl(), nullptr);
    EXPECT_EQ(holder.get_rml_interface(), holder.get_impl());
    veskui::queue_image_from_bytes("late", make_png(3, 5, {0, 0, 0, 255}));
    Rml::TextureHandle handle = 0;
    Rml::Vector2i dims;
    ASSERT_TRUE(holder.get_impl()->LoadTexture(handle, dims, "late"));
    EXPECT_EQ(dims, Rml::Vector2i(3, 5));
    ASSERT_TRUE(holder.get_impl()->LoadTexture(handle, dims, "early"));
    EXPECT_EQ(handle, 1u) << "queued before the holder existed";
    holder.reset();
    EXPECT_EQ(holder.get_rml_interface(), nullptr);
    veskui::queue_image_from_bytes("after", make_png(1, 1, {0, 0, 0, 255}));
}

} // namespace
