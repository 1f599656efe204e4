#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include <cstring>

#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "refused_images.h"
#include "texture_pack_support.h"
#include "textures/ilvo_texture.h"
#include "vulkan/vulkan_backend.h"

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

// Headers no device takes are refused by the plan, with the reason: more
// levels than halving the largest side gives, a 1-D image taller than one
// texel, blocks in anything but a 2-D image (a cube's faces are 2-D).
TEST(DDSPlan, LevelsAndDimensionsADeviceRefusesAreRefused) {
    auto rgba = [](uint32_t width, uint32_t height, uint32_t mips) {
        DDSOptions o;
        o.fourCC = "DX10";
        o.dx10Format = 28;
        o.width = width;
        o.height = height;
        o.mips = mips;
        o.dataBytes = 4096;
        return o;
    };
    auto dimension = [](DDSOptions o, uint32_t dx10Dimension) {
        o.dx10Dimension = dx10Dimension;
        return o;
    };
    auto format = [](DDSOptions o, uint32_t dxgi) {
        o.dx10Format = dxgi;
        return o;
    };
    struct Case {
        const char *what;
        DDSOptions options;
        const char *refusal; // null: planned
    };
    const Case cases[] = {
        {"2 x 2 with 2 levels", rgba(2, 2, 2), nullptr},
        {"2 x 2 with 3 levels", rgba(2, 2, 3), "texture has 3 mip levels, at most 2 fit"},
        {"2 x 2 with 15 levels", rgba(2, 2, 15), "texture has 15 mip levels, at most 2 fit"},
        {"16 x 2 with 5 levels", rgba(16, 2, 5), nullptr},
        {"16 x 2 with 6 levels", rgba(16, 2, 6), "texture has 6 mip levels, at most 5 fit"},
        {"1 x 1 with 2 levels", rgba(1, 1, 2), "texture has 2 mip levels, at most 1 fit"},
        // BC1 rounds 6 x 6 up to 8 x 8, which holds 4 levels.
        {"BC1 6 x 6 with 4 levels", format(rgba(6, 6, 4), 71), nullptr},
        {"BC1 6 x 6 with 5 levels", format(rgba(6, 6, 5), 71), "texture has 5 mip levels, at most 4 fit"},
        {"1-D 64 x 1", dimension(rgba(64, 1, 1), 2), nullptr},
        {"1-D 8 x 64", dimension(rgba(8, 64, 1), 2), "a 1-D texture is 1 texel high, not 64"},
        {"1-D BC1 8 x 1", dimension(format(rgba(8, 1, 1), 71), 2), "block-compressed formats need a 2-D texture"},
        {"3-D BC1 8 x 8", dimension(format(rgba(8, 8, 1), 71), 4), "block-compressed formats need a 2-D texture"},
        {"3-D RGBA8 8 x 8", dimension(rgba(8, 8, 1), 4), nullptr},
        {"cube BC1 8 x 8", [&] {
             DDSOptions o = format(rgba(8, 8, 1), 71);
             o.dx10Misc = 0x4;
             return o;
         }(), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = buildDDS(c.options);
        const DDSDescriptor d = header(bytes);
        DDSUploadPlan plan;
        EXPECT_EQ(planDDSUpload(d, bytes.size(), plan), c.refusal == nullptr);
        std::string problem;
        EXPECT_EQ(planDDSUpload(d, bytes.size(), plan, &problem), c.refusal == nullptr);
        EXPECT_EQ(problem, c.refusal == nullptr ? "" : c.refusal);
    }
}

// The bounds of a replacement: its memory within the budget, its texels at
// most 1024 times those of the texture it replaces; a bound of 0 is none.
TEST(ReplacementLimits, BudgetAndTexelFactor) {
    ReplacementLimits none;
    EXPECT_EQ(checkReplacementLimits(16384, 16384, uint64_t(1) << 30, none), "");
    ReplacementLimits budget;
    budget.memoryBudget = 4096;
    EXPECT_EQ(checkReplacementLimits(4, 16, 4096, budget), "");
    EXPECT_EQ(checkReplacementLimits(4, 17, 4352, budget),
              "a 4 x 17 image takes 4352 bytes, more than the replacement budget of 4096");
    ReplacementLimits factor;
    factor.replacedWidth = 8;
    factor.replacedHeight = 8;
    EXPECT_EQ(checkReplacementLimits(256, 256, 0, factor), "");  // 32 times as wide and as high
    EXPECT_EQ(checkReplacementLimits(1024, 64, 0, factor), ""); // as many texels, another shape
    EXPECT_EQ(checkReplacementLimits(257, 256, 0, factor),
              "a 257 x 256 image has more than 1024 times the texels of the 8 x 8 texture it replaces");
    EXPECT_EQ(checkReplacementLimits(16384, 16384, 0, factor),
              "a 16384 x 16384 image has more than 1024 times the texels of the 8 x 8 texture it replaces");
}

// A file past the limits is refused from its header, before any pixel is
// decoded or any GPU object made (there is no device here to make one).
TEST(ReplacementLimits, FilesPastThemAreRefusedBeforeDecoding) {
    ReplacementLimits limits;
    limits.replacedWidth = 2;
    limits.replacedHeight = 2;
    DDSOptions dds;
    dds.fourCC = "DX10";
    dds.dx10Format = 28;
    dds.width = 128;
    dds.height = 64;
    dds.dataBytes = 128 * 64 * 4;
    const std::string ddsBytes = buildDDS(dds);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    test::put32(png, 0x0D000000); // IHDR length 13, big-endian
    png += "IHDR";
    png += std::string("\x00\x00\x00\x80", 4); // width 128
    png += std::string("\x00\x00\x00\x40", 4); // height 64
    png += std::string("\x08\x06\x00\x00\x00", 5);
    png += std::string(4, '\0');
    for (const std::string *file : {&ddsBytes, static_cast<const std::string *>(&png)}) {
        std::unique_ptr<cresk::RenderBuffer> upload;
        std::string refusal;
        EXPECT_EQ(Texture::fromFileBytes(nullptr, nullptr, reinterpret_cast<const uint8_t *>(file->data()),
                                         file->size(), upload, nullptr, nullptr, &limits, &refusal),
                  nullptr);
        EXPECT_EQ(refusal, "a 128 x 64 image has more than 1024 times the texels of the 2 x 2 texture it replaces");
        EXPECT_EQ(upload, nullptr);
    }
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

// A 2 x 2 RGBA image, written by stb.
std::string writtenPng() {
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    std::string out;
    stbi_write_png_to_func(
        [](void *context, void *data, int size) {
            static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<size_t>(size));
        },
        &out, 2, 2, 4, pixels, 8);
    return out;
}

void putBE32(std::string &bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        bytes[at + i] = char(value >> (24 - 8 * i));
    }
}

// A chunk claiming more than the file holds is refused before stb_image makes
// room for the claim (a gigabyte for a few bytes); whole files, one with an
// empty data chunk first among them, decode.
TEST(PngDecode, ChunksMustLieInsideTheFile) {
    const std::string png = writtenPng();
    const size_t data = png.find("IDAT") - 4; // the data chunk's length field
    ASSERT_EQ(data, 33u) << "signature and header first";
    std::string claimsAGigabyte = png;
    putBE32(claimsAGigabyte, data, 1u << 30);
    std::string emptyDataFirst = png;
    // Length 0, "IDAT", the checksum of "IDAT" alone.
    emptyDataFirst.insert(data, std::string("\0\0\0\0IDAT\x35\xAF\x06\x1E", 12));
    struct Case {
        const char *what;
        std::string file;
        std::string refusal; // empty: decodes
    };
    const Case cases[] = {
        {"as written", png, ""},
        {"an empty data chunk first", emptyDataFirst, ""},
        {"a data chunk claiming 1 GiB", claimsAGigabyte,
         "a chunk at byte 33 claims 1073741824 bytes, the file has " + std::to_string(png.size())},
        {"cut inside the data", png.substr(0, data + 12),
         "a chunk at byte 33 claims " + std::to_string(png.size() - data - 24) + " bytes, the file has " +
             std::to_string(data + 12)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeDevice device;
        test::FakeCommandList list;
        std::unique_ptr<cresk::RenderBuffer> upload;
        std::string refusal;
        const ReplacementLimits limits;
        std::unique_ptr<Texture> texture =
            Texture::fromFileBytes(&device, &list, reinterpret_cast<const uint8_t *>(c.file.data()), c.file.size(),
                                   upload, nullptr, nullptr, &limits, &refusal);
        EXPECT_EQ(refusal, c.refusal);
        if (c.refusal.empty()) {
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->width, 2u);
            EXPECT_EQ(texture->height, 2u);
            ASSERT_NE(upload, nullptr);
            const uint8_t *mapped = static_cast<test::FakeBuffer *>(upload.get())->bytes.data();
            const uint8_t secondRow[8] = {0, 0, 255, 255, 255, 255, 255, 128};
            EXPECT_EQ(std::memcmp(mapped + 256, secondRow, 8), 0) << "rows are 256 bytes apart in the upload";
        } else {
            EXPECT_EQ(texture, nullptr);
            EXPECT_TRUE(device.textures.empty());
        }
    }
}

// Every file the decoder cannot use says why, the ones it half reads among
// them: a JPEG under a PNG name, a PNG whose data stops before its zlib
// checksum, DDS headers cut short or missing cube faces, and a device that
// will not make the upload buffer or map it.
TEST(RefusedFiles, EachSaysWhy) {
    const std::string png = writtenPng();
    DDSOptions rgba;
    rgba.fourCC = "DX10";
    rgba.dx10Format = 28;
    rgba.dataBytes = 4 * 4 * 4;
    DDSOptions cube;
    cube.caps2 = 0x200 | 0x400; // one face of six
    cube.dataBytes = 8;
    struct Case {
        const char *what;
        std::string file;
        std::string refusal; // ends with "(" when the decoder's own word follows
        int nullBuffersFrom = -1, uploadMapsAllowed = -1;
    };
    const Case cases[] = {
        {"a JPEG", test::jpegFile(), "it is a JPEG image, and only PNG and DDS images are read"},
        {"text", "not an image at all", "it is neither a PNG nor a DDS image"},
        {"a PNG signature and no header", png.substr(0, 12), "its PNG header cannot be read ("},
        {"a PNG without its zlib checksum", test::pngWithoutChecksum(16),
         "its image data ends before its compressed stream does ("},
        {"a DDS header cut at 100 bytes", buildDDS(rgba).substr(0, 100),
         "its DDS header is cut short: the file has 100 of its 128 bytes"},
        {"a DX10 header cut at 140 bytes", buildDDS(rgba).substr(0, 140),
         "its DDS header is cut short: the file has 140 of its 148 bytes"},
        {"a cube with one face", buildDDS(cube), "its cube map lacks some of its six faces"},
        {"a PNG without an upload buffer", png, "the device could not make its upload buffer", 0},
        {"a DDS without an upload buffer", buildDDS(rgba), "the device could not make its upload buffer", 0},
        {"a PNG whose upload buffer does not map", png, "its upload buffer could not be mapped", -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeDevice device;
        device.nullBuffersFrom = c.nullBuffersFrom;
        device.uploadMapsAllowed = c.uploadMapsAllowed;
        test::FakeCommandList list;
        std::unique_ptr<cresk::RenderBuffer> upload;
        std::string refusal;
        const ReplacementLimits limits;
        EXPECT_EQ(Texture::fromFileBytes(&device, &list, reinterpret_cast<const uint8_t *>(c.file.data()),
                                         c.file.size(), upload, nullptr, nullptr, &limits, &refusal),
                  nullptr);
        if (c.refusal.back() == '(') {
            EXPECT_EQ(refusal.substr(0, c.refusal.size()), c.refusal);
            EXPECT_GT(refusal.size(), c.refusal.size() + 1) << "the decoder's word: " << refusal;
            EXPECT_EQ(refusal.back(), ')');
        } else {
            EXPECT_EQ(refusal, c.refusal);
        }
    }
}

// Test images as PNG stores them, built here texel by texel: RGBA8, or 1-bit
// grey (set texels white), in rows or in the seven interlaced passes.
struct PngImage {
    uint32_t width, height;
    bool grey; // 1-bit grey, else RGBA8
    bool interlaced;

    uint8_t sample(uint32_t x, uint32_t y, uint32_t channel) const {
        if (grey) {
            return (x + 2 * y) % 3 == 0 ? 255 : channel == 3 ? 255 : 0;
        }
        const uint8_t rgba[4] = {uint8_t(x * 17 + y), uint8_t(y * 29 + x), uint8_t((x ^ y) * 7), uint8_t(255 - x - y)};
        return rgba[channel];
    }
    // Per row a filter byte (none) and the row's texels.
    std::string rows() const {
        struct Pass {
            uint32_t x0, y0, dx, dy;
        };
        const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                                                        {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                                                        {0, 1, 1, 2}}
                                                    : std::vector<Pass>{{0, 0, 1, 1}};
        std::string out;
        for (const Pass &pass : passes) {
            if (pass.x0 >= width) {
                continue; // a pass with no columns has no rows either
            }
            for (uint32_t y = pass.y0; y < height; y += pass.dy) {
                out += '\0';
                uint32_t bits = 0, count = 0;
                for (uint32_t x = pass.x0; x < width; x += pass.dx) {
                    if (grey) {
                        bits = bits << 1 | (sample(x, y, 0) != 0 ? 1 : 0);
                        if (++count == 8) {
                            out += char(bits);
                            bits = count = 0;
                        }
                    } else {
                        for (uint32_t c = 0; c < 4; c++) out += char(sample(x, y, c));
                    }
                }
                if (count != 0) {
                    out += char(bits << (8 - count));
                }
            }
        }
        return out;
    }
    std::string file(const std::string &rows) const {
        return test::pngFile(width, height, grey ? 1 : 8, grey ? 0 : 6, interlaced, rows);
    }
};

std::unique_ptr<Texture> decodePng(test::FakeDevice &device, const std::string &file,
                                   std::unique_ptr<cresk::RenderBuffer> &upload, std::string &refusal) {
    test::FakeCommandList list;
    const ReplacementLimits limits;
    return Texture::fromFileBytes(&device, &list, reinterpret_cast<const uint8_t *>(file.data()), file.size(), upload,
                                  nullptr, nullptr, &limits, &refusal);
}

const PngImage pngImages[] = {
    {16, 16, false, false}, {13, 7, false, false}, {16, 16, false, true}, {5, 3, false, true},
    {1, 1, false, true},    {13, 7, true, false},  {13, 7, true, true},   {9, 10, true, true},
};

std::string describe(const PngImage &image) {
    return std::to_string(image.width) + " x " + std::to_string(image.height) + (image.grey ? " grey" : " RGBA") +
           (image.interlaced ? ", interlaced" : "");
}

// Image data that inflates to exactly its rows decodes, texel for texel.
TEST(PngDecode, ImagesDecodeExactly) {
    for (const PngImage &image : pngImages) {
        SCOPED_TRACE(describe(image));
        test::FakeDevice device;
        std::unique_ptr<cresk::RenderBuffer> upload;
        std::string refusal;
        const std::unique_ptr<Texture> texture = decodePng(device, image.file(image.rows()), upload, refusal);
        ASSERT_NE(texture, nullptr) << refusal;
        EXPECT_EQ(texture->width, image.width);
        EXPECT_EQ(texture->height, image.height);
        const uint8_t *mapped = static_cast<test::FakeBuffer *>(upload.get())->bytes.data();
        for (uint32_t y = 0; y < image.height; y++) {
            for (uint32_t x = 0; x < image.width; x++) {
                for (uint32_t c = 0; c < 4; c++) {
                    ASSERT_EQ(int(mapped[y * 256 + x * 4 + c]), int(image.sample(x, y, c)))
                        << "texel " << x << ", " << y << " channel " << c;
                }
            }
        }
    }
}

// Image data that goes on past the image's rows (a few kilobytes of deflated
// zeros expand to megabytes) is refused while it is inflated, before the
// decoder takes any memory for it.
TEST(PngDecode, ImageDataPastTheImageIsRefusedBeforeItIsDecoded) {
    for (const PngImage &image : pngImages) {
        for (const size_t extra : {size_t(1), size_t(4) << 20}) {
            SCOPED_TRACE(describe(image) + ", " + std::to_string(extra) + " bytes past");
            const std::string rows = image.rows();
            const std::string file = image.file(rows + std::string(extra, '\0'));
            if (extra > 1) {
                ASSERT_LT(file.size(), 8192u) << "a small file";
            }
            test::FakeDevice device;
            std::unique_ptr<cresk::RenderBuffer> upload;
            std::string refusal;
            (void)takeLargestDecodeRequest();
            EXPECT_EQ(decodePng(device, file, upload, refusal), nullptr);
            EXPECT_EQ(refusal, "its image data inflates past the " + std::to_string(rows.size()) + " bytes of a " +
                                   std::to_string(image.width) + " x " + std::to_string(image.height) + " image");
            EXPECT_EQ(takeLargestDecodeRequest(), 0u) << "the decoder was not asked for memory";
            EXPECT_TRUE(device.textures.empty());
        }
    }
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

// A texture the device refuses (a volume wider than its 3-D limit, which the
// plan cannot know) is no texture: nothing is recorded on it.
TEST_F(TextureUpload, ADeviceRefusalLeavesNoTexture) {
    const auto *vulkan = dynamic_cast<const cresk::VulkanDevice *>(device.get());
    ASSERT_NE(vulkan, nullptr);
    const uint32_t width = vulkan->physicalDeviceProperties.limits.maxImageDimension3D * 2;
    if (width > maxReplacementDimension) {
        GTEST_SKIP() << "the device takes every volume the plan does";
    }
    DDSOptions volume;
    volume.fourCC = "DX10";
    volume.dx10Format = 28;
    volume.dx10Dimension = 4;
    volume.width = width;
    volume.height = 1;
    volume.dataBytes = uint64_t(width) * 4;
    const std::string bytes = buildDDS(volume);
    Texture t;
    std::unique_ptr<cresk::RenderBuffer> upload;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(t.setFromDDS(device.get(), worker->commandList.get(), reinterpret_cast<const uint8_t *>(bytes.data()),
                              bytes.size(), upload));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.texture, nullptr);
    EXPECT_NE(printed.find("Texture refused: texture larger than the device allows."), std::string::npos) << printed;
    run();
}

TEST_F(TextureUpload, UnsupportedFormatsLeaveNoTexture) {
    DDSOptions srgb;
    srgb.fourCC = "DX10";
    srgb.dx10Format = 29;
    srgb.dataBytes = 64;
    const std::string bytes = buildDDS(srgb);
    Texture t;
    std::unique_ptr<cresk::RenderBuffer> upload;
    std::string refusal;
    EXPECT_FALSE(t.setFromDDS(device.get(), worker->commandList.get(), reinterpret_cast<const uint8_t *>(bytes.data()),
                              bytes.size(), upload, nullptr, nullptr, nullptr, &refusal));
    EXPECT_EQ(t.texture, nullptr);
    EXPECT_EQ(refusal, "DXGI format 29 is not supported");
    run();
}

} // namespace
} // namespace Ilvo
