#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ilvo_render_worker.h"
#include "texture_pack_support.h"
#include "textures/ilvo_texture.h"

namespace Ilvo {
namespace {

using test::buildDDS;
using test::DDSOptions;
using F = cresk::RenderFormat;

DDSDescriptor header(const std::string &bytes, bool expectOk = true) {
    DDSDescriptor d;
    EXPECT_EQ(readDDSHeader(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), d), expectOk);
    return d;
}

TEST(DDSHeader, FormatsFromCodesMasksAndTheExtension) {
    struct Case {
        DDSOptions options;
        uint32_t dxgi;
        F render;
    };
    DDSOptions dxt5;
    dxt5.fourCC = "DXT5";
    DDSOptions bc7;
    bc7.fourCC = "DX10";
    bc7.dx10Format = 98;
    DDSOptions bc7typeless = bc7;
    bc7typeless.dx10Format = 97;
    DDSOptions srgb = bc7;
    srgb.dx10Format = 29;
    DDSOptions rgba;
    rgba.fourCC = "";
    rgba.pixelFlags = 0x40;
    rgba.bits = 32;
    rgba.masks[0] = 0xFF;
    rgba.masks[1] = 0xFF00;
    rgba.masks[2] = 0xFF0000;
    rgba.masks[3] = 0xFF000000;
    DDSOptions b565 = rgba;
    b565.bits = 16;
    b565.masks[0] = 0xF800;
    b565.masks[1] = 0x7E0;
    b565.masks[2] = 0x1F;
    b565.masks[3] = 0;
    DDSOptions lum;
    lum.fourCC = "";
    lum.pixelFlags = 0x20000;
    lum.bits = 8;
    lum.masks[0] = 0xFF;
    DDSOptions numeric;
    numeric.fourCC = std::string("\x71\0\0\0", 4); // 113
    DDSOptions unknown;
    unknown.fourCC = "ABCD";
    const Case cases[] = {
        {dxt5, 77, F::BC3_UNORM},          {bc7, 98, F::BC7_UNORM},      {bc7typeless, 98, F::BC7_UNORM},
        {srgb, 29, F::UNKNOWN},            {rgba, 28, F::R8G8B8A8_UNORM}, {b565, 85, F::UNKNOWN},
        {lum, 61, F::R8_UNORM},            {numeric, 10, F::R16G16B16A16_FLOAT}, {unknown, 0, F::UNKNOWN},
    };
    for (const Case &c : cases) {
        const DDSDescriptor d = header(buildDDS(c.options));
        EXPECT_EQ(d.format, c.dxgi) << c.options.fourCC;
        EXPECT_EQ(dxgiToRenderFormat(d.format), c.render) << c.options.fourCC;
    }
    EXPECT_EQ(static_cast<uint32_t>(F::BC3_UNORM), 61u);
    EXPECT_EQ(static_cast<uint32_t>(F::BC7_UNORM), 73u);
}

TEST(DDSHeader, ZeroSizesAndLevelsReadAsOne) {
    DDSOptions o;
    o.width = 0;
    o.height = 0;
    o.mips = 0;
    const DDSDescriptor d = header(buildDDS(o));
    EXPECT_EQ(d.width, 1u);
    EXPECT_EQ(d.height, 1u);
    EXPECT_EQ(d.mipCount, 1u);
    EXPECT_EQ(d.dataOffset, 128u);
}

TEST(DDSHeader, RefusedHeaders) {
    DDSOptions cube;
    cube.caps2 = 0x200 | 0x400; // a cube with one face
    header(buildDDS(cube), false);
    header(buildDDS(DDSOptions{}).substr(0, 100), false);
    std::string wrong = buildDDS(DDSOptions{});
    wrong[0] = 'X';
    header(wrong, false);
    DDSOptions ext;
    ext.fourCC = "DX10";
    ext.dx10Format = 71;
    header(buildDDS(ext).substr(0, 140), false); // extension header cut off
}

TEST(DDSPlan, BC1SixBySixIsEightByEight) {
    DDSOptions o;
    o.width = 6;
    o.height = 6;
    o.dataBytes = 2 * 2 * 8;
    const std::string bytes = buildDDS(o);
    DDSUploadPlan plan;
    ASSERT_TRUE(planDDSUpload(header(bytes), bytes.size(), plan));
    EXPECT_EQ(plan.width, 8u);
    EXPECT_EQ(plan.height, 8u);
    EXPECT_EQ(plan.levels[0].rowCount, 2u);
    EXPECT_EQ(plan.levels[0].rowSize, 16u);
    EXPECT_EQ(plan.levels[0].rowPitch, 256u);
}

TEST(DDSPlan, ThreeLevelOffsets) {
    DDSOptions o;
    o.width = 16;
    o.height = 16;
    o.mips = 3;
    o.dataBytes = 128 + 32 + 8;
    const std::string bytes = buildDDS(o);
    DDSUploadPlan plan;
    ASSERT_TRUE(planDDSUpload(header(bytes), bytes.size(), plan));
    ASSERT_EQ(plan.levelCount, 3u);
    EXPECT_EQ(plan.levels[0].uploadOffset, 0u);
    EXPECT_EQ(plan.levels[1].uploadOffset, 1024u);
    EXPECT_EQ(plan.levels[2].uploadOffset, 1536u);
    EXPECT_EQ(plan.levels[0].sourceOffset, 128u);
    EXPECT_EQ(plan.levels[1].sourceOffset, 256u);
    EXPECT_EQ(plan.levels[2].sourceOffset, 288u);
    EXPECT_EQ(plan.uploadSize, 1536u + 256u);
}

TEST(DDSPlan, TruncatedTypelessAndHugeFilesAreRefused) {
    DDSOptions o;
    o.width = 16;
    o.height = 16;
    o.mips = 3;
    o.dataBytes = 128 + 32 + 7; // one byte short
    std::string bytes = buildDDS(o);
    DDSUploadPlan plan;
    EXPECT_FALSE(planDDSUpload(header(bytes), bytes.size(), plan));

    // Typeless BC7 counts 16-byte blocks, so 8 bytes per block are too few.
    DDSOptions typeless;
    typeless.fourCC = "DX10";
    typeless.dx10Format = 97;
    typeless.width = 8;
    typeless.height = 8;
    typeless.dataBytes = 4 * 8;
    bytes = buildDDS(typeless);
    EXPECT_FALSE(planDDSUpload(header(bytes), bytes.size(), plan));
    typeless.dataBytes = 4 * 16;
    bytes = buildDDS(typeless);
    EXPECT_TRUE(planDDSUpload(header(bytes), bytes.size(), plan));

    DDSOptions huge;
    huge.width = 0x7FFFFFFF;
    huge.height = 0x7FFFFFFF;
    bytes = buildDDS(huge);
    EXPECT_FALSE(planDDSUpload(header(bytes), bytes.size(), plan));
    DDSOptions levels;
    levels.mips = 200;
    bytes = buildDDS(levels);
    EXPECT_FALSE(planDDSUpload(header(bytes), bytes.size(), plan));
}

TEST(DDSPlan, AVolumeUploadsItsFirstSlicePerLevel) {
    DDSOptions o;
    o.fourCC = "";
    o.pixelFlags = 0x20000;
    o.bits = 8;
    o.masks[0] = 0xFF;
    o.width = 4;
    o.height = 4;
    o.depth = 4;
    o.mips = 2;
    o.caps2 = 0x200000;
    o.dataBytes = 16 * 4 + 4 * 2;
    const std::string bytes = buildDDS(o);
    DDSUploadPlan plan;
    ASSERT_TRUE(planDDSUpload(header(bytes), bytes.size(), plan));
    EXPECT_EQ(plan.levels[1].sourceOffset, 128u + 64u); // after all four slices of level 0
}

TEST(FormatTables, BlockSizesAndBits) {
    uint32_t w = 0, h = 0;
    dxgiBlockSize(71, w, h);
    EXPECT_EQ(w, 4u);
    dxgiBlockSize(82, w, h);
    EXPECT_EQ(w, 1u);
    dxgiBlockSize(28, w, h);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(dxgiBitsPerPixel(71), 64u);
    EXPECT_EQ(dxgiBitsPerPixel(98), 128u);
    EXPECT_EQ(dxgiBitsPerPixel(28), 32u);
    EXPECT_EQ(dxgiBitsPerPixel(2), 128u);
    EXPECT_EQ(dxgiToRenderFormat(87), F::B8G8R8A8_UNORM);
    EXPECT_EQ(dxgiToRenderFormat(100), F::UNKNOWN);
    EXPECT_EQ(dxgiToRenderFormat(44), F::UNKNOWN);
}

// A PNG whose header claims a huge image: refused before decoding or any GPU work.
TEST(PngDecode, OversizedImagesAreRefusedFirst) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    test::put32(png, 0x0D000000); // IHDR length 13, big-endian
    png += "IHDR";
    png += std::string("\x00\x00\x4E\x20", 4); // width 20000
    png += std::string("\x00\x00\x00\x0A", 4); // height 10
    png += std::string("\x08\x06\x00\x00\x00", 5);
    png += std::string(4, '\0');
    std::unique_ptr<cresk::RenderBuffer> upload;
    EXPECT_EQ(Texture::fromFileBytes(nullptr, nullptr, reinterpret_cast<const uint8_t *>(png.data()), png.size(), upload),
              nullptr);
    const std::string garbage = "not an image";
    EXPECT_EQ(Texture::fromFileBytes(nullptr, nullptr, reinterpret_cast<const uint8_t *>(garbage.data()),
                                     garbage.size(), upload),
              nullptr);
}

class TextureUpload : public ::testing::Test {
protected:
    void SetUp() override {
        renderInterface = cresk::createVulkanInterface();
        if (!renderInterface || !(device = renderInterface->createDevice())) {
            GTEST_SKIP() << "no Vulkan device";
        }
        worker = std::make_unique<RenderWorker>(device.get(), "Texture Test", cresk::RenderCommandListType::DIRECT);
        ASSERT_TRUE(worker->isUsable());
        worker->commandList->begin();
    }
    void run() {
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }
    std::unique_ptr<cresk::RenderInterface> renderInterface;
    std::unique_ptr<cresk::RenderDevice> device;
    std::unique_ptr<RenderWorker> worker;
};

TEST_F(TextureUpload, RowsArePitchedTo256) {
    std::vector<uint8_t> big(64 * 64 * 4, 1), small(10 * 10 * 4, 2);
    Texture a, b;
    std::unique_ptr<cresk::RenderBuffer> ua, ub;
    ASSERT_TRUE(a.setFromBytes(device.get(), worker->commandList.get(), big.data(), big.size(), 64, 64, 256, ua));
    ASSERT_TRUE(b.setFromBytes(device.get(), worker->commandList.get(), small.data(), small.size(), 10, 10, 40, ub));
    run();
    EXPECT_EQ(a.memorySize, 64u * 256u);
    EXPECT_EQ(b.memorySize, 2560u);
    EXPECT_EQ(b.format, F::R8G8B8A8_UNORM);
    EXPECT_EQ(b.mipmaps, 1u);
}

TEST_F(TextureUpload, BlockCompressedLevels) {
    DDSOptions o;
    o.width = 6;
    o.height = 6;
    o.mips = 2;
    o.dataBytes = 4 * 8 + 8;
    const std::string bytes = buildDDS(o);
    std::unique_ptr<cresk::RenderBuffer> upload;
    auto texture = Texture::fromFileBytes(device.get(), worker->commandList.get(),
                                          reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), upload);
    ASSERT_NE(texture, nullptr);
    run();
    EXPECT_EQ(texture->width, 8u);
    EXPECT_EQ(texture->height, 8u);
    EXPECT_EQ(texture->mipmaps, 2u);
    EXPECT_EQ(texture->format, F::BC1_UNORM);
}

TEST_F(TextureUpload, UnsupportedFormatsLeaveNoTexture) {
    DDSOptions srgb;
    srgb.fourCC = "DX10";
    srgb.dx10Format = 29;
    srgb.dataBytes = 64;
    const std::string bytes = buildDDS(srgb);
    Texture t;
    std::unique_ptr<cresk::RenderBuffer> upload;
    EXPECT_FALSE(t.setFromDDS(device.get(), worker->commandList.get(), reinterpret_cast<const uint8_t *>(bytes.data()),
                              bytes.size(), upload));
    EXPECT_EQ(t.texture, nullptr);
    run();
}

} // namespace
} // namespace Ilvo
