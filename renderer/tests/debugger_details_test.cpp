// The debugger's frame-tree text and its dumps: names and formatted values
// from hand-worked cases, dump files read back, and records whose indices
// point past their lists.
#include "tools/ilvo_debugger_details.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "render/ilvo_framebuffer_manager.h"
#include "render/ilvo_raster_shader.h"
#include "render/ilvo_workload.h"
#include "temp_dir.h"
#include "textures/ilvo_texture.h"
#include "tools/ilvo_presets.h"

namespace Ilvo {
namespace {

bool hasLine(const std::vector<IndentedLine>& lines, const std::string& text) {
    for (const IndentedLine& l : lines) {
        if (l.text == text) return true;
    }
    return false;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines) {
        if (l == text) return true;
    }
    return false;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t fileCount(const std::filesystem::path& folder) {
    size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::recursive_directory_iterator(); ++it) ++n;
    return n;
}

TEST(DebuggerNames, FormatsSizesModesAndFlushReasons) {
    struct Case {
        uint32_t value;
        const char *format, *size, *mode;
    };
    const Case cases[] = {
        {0, "G_IM_FMT_RGBA", "G_IM_SIZ_4b", "G_TX_WRAP"},
        {1, "Unknown (1)", "G_IM_SIZ_8b", "G_TX_MIRROR"},
        {2, "G_IM_FMT_CI", "G_IM_SIZ_16b", "G_TX_CLAMP"},
        {3, "G_IM_FMT_IA", "G_IM_SIZ_32b", "G_TX_MIRROR | G_TX_CLAMP"},
        {4, "G_IM_FMT_I", "Unknown (4)", "Unknown (4)"},
        {200, "Unknown (200)", "Unknown (200)", "Unknown (200)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imageFormatName(c.value), c.format) << c.value;
        EXPECT_EQ(pixelSizeName(c.value), c.size) << c.value;
        EXPECT_EQ(addressingModeName(c.value), c.mode) << c.value;
    }
    const std::pair<uint32_t, const char*> reasons[] = {
        {0, "No valid reason provided."},
        {1, "The next framebuffer pair samples from this color image."},
        {2, "The next framebuffer pair samples from this depth image."},
        {3, "The color image was changed."},
        {4, "The depth image was changed."},
        {5, "All display lists were processed."},
        {6, "No valid reason provided."},
    };
    for (const auto& [reason, text] : reasons) EXPECT_STREQ(flushReasonText(reason), text) << reason;
}

TEST(DebuggerPairs, PairLinesAndOperations) {
    FramebufferPair pair;
    pair.colorAddress = 255;
    pair.colorFmt = 1;
    pair.colorSiz = 2;
    pair.colorWidth = 320;
    pair.depthAddress = 0x100;
    pair.displayListAddress = 0x80123450;
    pair.displayListCounter = 12345678901ull;
    pair.depthRead = 1;
    pair.flushReason = 5;
    pair.drawColorRect = SubpixelRect(0, 4, 1280, -8);
    const std::vector<IndentedLine> lines = framebufferPairLines(pair);
    EXPECT_TRUE(hasLine(lines, "Display List Address: 0x80123450"));
    EXPECT_TRUE(hasLine(lines, "Display List Counter: 12345678901"));
    EXPECT_TRUE(hasLine(lines, "Flush Reason: All display lists were processed."));
    EXPECT_TRUE(hasLine(lines, "Address: 255 / 0xFF"));
    EXPECT_TRUE(hasLine(lines, "Address: 256 / 0x100"));
    EXPECT_TRUE(hasLine(lines, "Color format: Unknown (1)"));
    EXPECT_TRUE(hasLine(lines, "Pixel size: G_IM_SIZ_16b"));
    EXPECT_TRUE(hasLine(lines, "Width: 320"));
    EXPECT_TRUE(hasLine(lines, "Read: 1"));
    EXPECT_TRUE(hasLine(lines, "Write: 0"));
    EXPECT_TRUE(hasLine(lines, "Draw Color Area: 0 4 1280 -8"));

    FramebufferOperation change = FramebufferOperation::makeFramebufferChange(0x00100000, 42);
    EXPECT_EQ(framebufferOperationLines(change),
              (std::vector<std::string>{"WriteChanges", "Address: 0x00100000", "Tile ID: 42"}));
    FramebufferOperation copy;
    copy.kind = FramebufferOperationKind::CreateTileCopy;
    copy.address = 0x200;
    copy.id = 7;
    copy.tile.address = 0x300;
    copy.tile.siz = 3;
    copy.tile.fmt = 4;
    copy.tile.left = 1;
    copy.tile.top = 2;
    copy.tile.right = 3;
    copy.tile.bottom = 4;
    EXPECT_EQ(framebufferOperationLines(copy),
              (std::vector<std::string>{"CreateTileCopy", "Address (Operation): 0x00000200", "Tile ID: 7",
                                        "Address (Tile): 0x00000300", "Left: 1", "Top: 2", "Right: 3", "Bottom: 4",
                                        "Pixel Size: G_IM_SIZ_32b", "Pixel Format: G_IM_FMT_I"}));
    FramebufferOperation re;
    re.kind = FramebufferOperationKind::ReinterpretTile;
    re.srcId = 1;
    re.srcSiz = 2;
    re.srcFmt = 0;
    re.dstId = 2;
    re.dstSiz = 1;
    re.dstFmt = 2;
    re.ulScaleS = 1;
    re.ulScaleT = 2;
    re.shiftS = 3;
    re.shiftT = 4;
    re.maskS = 0xFF;
    re.maskT = 0x1F;
    re.tlutHash = 0xAB;
    const std::vector<std::string> reLines = framebufferOperationLines(re);
    EXPECT_EQ(reLines.front(), "ReinterpretTile");
    EXPECT_TRUE(hasLine(reLines, "Source Pixel Size: G_IM_SIZ_16b"));
    EXPECT_TRUE(hasLine(reLines, "Destination Pixel Format: G_IM_FMT_CI"));
    EXPECT_TRUE(hasLine(reLines, "UL Scale T: 2"));
    EXPECT_TRUE(hasLine(reLines, "Texel Shift: 3 4"));
    EXPECT_TRUE(hasLine(reLines, "Texel Mask: 0xFF 0x1F"));
    EXPECT_TRUE(hasLine(reLines, "TLUT Hash: 0x00000000000000ab"));
    FramebufferOperation odd;
    odd.kind = 9;
    EXPECT_EQ(framebufferOperationLines(odd), std::vector<std::string>{"Unknown"});
}

TEST(DebuggerProjections, ViewportRectanglesAreOrderedAndRounded) {
    struct Case {
        RSPViewport viewport;
        ViewportClipRatios clip;
        SubpixelRect expected;
    };
    const Case cases[] = {
        // (160 - 1 * 160) * 4 = 0 and (160 + 160) * 4 = 1280.
        {{{160, 120, 511}, {160, 120, 511}}, {1, 1, -1, -1}, SubpixelRect(0, 0, 1280, 960)},
        // x1 left of x0: still left <= right.
        {{{160, 120, 511}, {160, 120, 511}}, {-1, -1, 1, 1}, SubpixelRect(0, 0, 1280, 960)},
        // 0.125 * 4 = 0.5 rounds away from zero; -0.375 * 4 = -1.5 too.
        {{{0.5f, 0.25f, 0}, {0.125f, 0.125f, 0}}, {1, 2, 0, 0}, SubpixelRect(-2, -2, 1, 1)},
    };
    for (const Case& c : cases) {
        const SubpixelRect r = viewportRect(c.viewport, c.clip);
        EXPECT_EQ(r.ulx, c.expected.ulx);
        EXPECT_EQ(r.uly, c.expected.uly);
        EXPECT_EQ(r.lrx, c.expected.lrx);
        EXPECT_EQ(r.lry, c.expected.lry);
    }
}

TEST(DebuggerProjections, RectanglesShowOnlyTheirScissorAndMissingTransformsAreSaid) {
    DrawData data;
    Projection rect;
    rect.type = DrawCallKind::Rectangle;
    rect.scissorBounds = SubpixelRect(0, 0, 1280, 960);
    const std::vector<IndentedLine> lines = projectionLines(data, rect);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Scissor: 0 0 1280 960");
    EXPECT_EQ(lines[1].text, "");

    Projection persp;
    persp.type = DrawCallKind::Perspective;
    persp.viewProjIndex = 3;
    const std::vector<IndentedLine> missing = projectionLines(data, persp);
    EXPECT_TRUE(hasLine(missing, "Viewport: transform 3 is not recorded"));
    EXPECT_TRUE(hasLine(missing, "No group (transform 3 is not recorded)"));

    data.viewports.push_back({{160, 120, 511}, {160, 120, 511}});
    data.viewportClipRatios.push_back({1, 1, -1, -1});
    data.viewProjTransformGroups.push_back(1);
    data.transformGroups.resize(2);
    TransformGroup& g = data.transformGroups[1];
    g.groupId = 0xABC;
    g.pos = 1;
    g.tile = 2;
    g.editable = 1;
    data.viewTransforms.push_back(Matrix4x4::identity());
    data.projTransforms.push_back(Matrix4x4::identity());
    Matrix4x4 merged;
    merged[3][0] = 0.5f;
    data.viewProjTransforms.push_back(merged);
    persp.viewProjIndex = 0;
    const std::vector<IndentedLine> full = projectionLines(data, persp);
    EXPECT_TRUE(hasLine(full, "Viewport Scale: 160.000000 120.000000 511.000000"));
    EXPECT_TRUE(hasLine(full, "Viewport Clip Ratios: 1 1 -1 -1"));
    EXPECT_TRUE(hasLine(full, "Viewport Rect: 0 0 1280 960"));
    EXPECT_TRUE(hasLine(full, "0x00000ABC (POS 1 ROT 0 SCA 0 SKEW 0 PERSP 0 VERT 0 TC 0 TILE 2 LOOKAT 0 ORDER 0 "
                              "ASPECT 0 EDIT 1)"));
    EXPECT_TRUE(hasLine(full, "1.000000 0.000000 0.000000 0.000000"));
    EXPECT_TRUE(hasLine(full, "0.500000 0.000000 0.000000 0.000000"));
    EXPECT_TRUE(hasLine(full, "Merged projection (RSP):"));
}

TEST(DebuggerCallDetails, RectangleAndTexelSteps) {
    DrawCall c;
    c.rect = SubpixelRect(5, 8, 1283, 962);
    c.dsdx = 0xFC00; // -1.0 in 5.10
    c.dtdy = 0x0200; // 0.5
    EXPECT_EQ(rectangleLines(c),
              (std::vector<std::string>{"Rect: 5 8 1283 962 (1.25 2.00 320.75 240.50)",
                                        "Dsdx: 4294966272 (-1.000000)", "Dtdy: 512 (0.500000)"}));
}

TEST(DebuggerCallDetails, ChangedAttributesAndSuggestedShift) {
    EXPECT_EQ(changedAttributeNames((1u << 2) | (1u << 7) | (1u << 28)),
              (std::vector<std::string>{"Tris", "Combine"}));
    EXPECT_TRUE(changedAttributeNames(0).empty());
    struct Case {
        uint32_t otherModeH;
        ReplacementShift shift;
    };
    const Case cases[] = {
        {(2u << 20) | (2u << 12), ReplacementShift::None}, // copy cycle
        {(1u << 20) | (0u << 12), ReplacementShift::None}, // point sampling
        {(1u << 20) | (2u << 12), ReplacementShift::Auto}, // bilinear, two cycles
        {(0u << 20) | (3u << 12), ReplacementShift::Auto},
    };
    for (const Case& c : cases) EXPECT_EQ(suggestedReplacementShift(c.otherModeH), c.shift) << c.otherModeH;
}

TEST(DebuggerCallDetails, VertexLinesStayInsideTheirLists) {
    DrawData d;
    d.pos = {1, 2, 3, 4.5f, 5.25f, 6};
    d.tc = {0, 0, 0.5f, 0.25f};
    d.normColor = {0, 0, 0, 0, 10, 20, 30, 40};
    d.viewProjIndices = {0, 1};
    d.worldIndices = {0, 2};
    d.fogIndices = {0, 3};
    d.lightIndices = {0, 4};
    d.lightCounts = {0, 5};
    d.lookAtIndices = {0, 6};
    d.posTransformed = {Float4{}, Float4{{1, 2, 3, 4}}};
    d.posScreen = {Float4{}, Float4{{10, 20, 0.12345f, 1}}};
    d.faceIndices = {1, 1, 9};
    DrawCall c;
    c.faceIndicesStart = 0;
    c.triangleCount = 2; // asks for six face indices of three
    const std::vector<std::string> lines = vertexLines(d, c);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "#0: INDEX 1 POS 4.50 5.25 6.00 TC 0.50 0.25 NORM/COL 10 20 30 40 VIEWPROJ 1 WORLD 2 FOG 3 "
                        "LIGHT 4/5 LOOKAT 6 POS_TF 1.00 2.00 3.00 4.00 POS_SCR 10.00 20.00 0.1235");
    EXPECT_EQ(lines[2], "#2: INDEX 9 is not recorded");
    c.faceIndicesStart = 1000;
    EXPECT_TRUE(vertexLines(d, c).empty());

    d.rawTrianglePos = {1, 2, 3, 1, 4, 5, 6, 1, 7, 8, 9, 1};
    d.rawTriangleTc = {0.5f, 1, 0, 0, 0, 0};
    d.rawTriangleColor = std::vector<float>(12, 0.25f);
    c.rectVertexStart = 0;
    c.triangleCount = 2;
    const std::vector<std::string> raw = rawVertexLines(d, c, false);
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(raw[0], "#0: POS 1.000 2.000 3.000 1.000 TC 0.500 1.000 COL 0.250 0.250 0.250 0.250");
    EXPECT_TRUE(rawVertexLines(d, c, true).empty());
}

TEST(DebuggerCallDetails, ModelMatricesAndUnrecordedIndices) {
    DrawData d;
    DrawCall c; // min 0xFFFF, max 0: nothing recorded
    EXPECT_EQ(modelMatrixLabel(c), "Min/Max model matrix: 65535/0");
    std::vector<IndentedLine> lines = modelMatrixLines(d, c);
    EXPECT_TRUE(hasLine(lines, "Min matrix: index 65535 is not recorded"));
    EXPECT_TRUE(hasLine(lines, "Max matrix: index 0 is not recorded"));

    d.worldTransforms = {Matrix4x4::identity(), Matrix4x4::identity()};
    d.worldSegmentedAddresses = {0x06000010, 0x06000050};
    d.worldPhysicalAddresses = {0x00200010, 0x00200050};
    d.worldTransformGroups = {0, 5};
    d.transformGroups.resize(1);
    d.transformGroups[0].groupId = 9;
    c.minWorldIndex = 0;
    c.maxWorldIndex = 1;
    lines = modelMatrixLines(d, c);
    EXPECT_TRUE(hasLine(lines, "Min matrix segmented address: 0x06000010"));
    EXPECT_TRUE(hasLine(lines, "Max matrix physical address: 0x00200050"));
    EXPECT_TRUE(hasLine(lines, "0x00000009 (POS 0 ROT 0 SCA 0 SKEW 0 PERSP 0 VERT 0 TC 0 TILE 0 LOOKAT 0 ORDER 0 "
                               "ASPECT 0 EDIT 0)"));
    EXPECT_TRUE(hasLine(lines, "No group (group 5 is not recorded)"));
    EXPECT_TRUE(hasLine(lines, "Min matrix group:"));
}

TEST(DebuggerCallDetails, LoadsAndTiles) {
    LoadOperation load;
    load.type = LoadOperation::Block;
    load.textureImage = {0x80200000, 2, 1, 64};
    load.tile.cms = 2;
    load.tile.cmt = 3;
    load.tile.uls = 5;
    load.tileIndex = 7;
    load.uls = 0;
    load.lrs = 2047;
    load.lrt = 128;
    std::vector<IndentedLine> lines = loadOperationLines(load);
    EXPECT_TRUE(hasLine(lines, "Address: 0x80200000"));
    EXPECT_TRUE(hasLine(lines, "Color format: G_IM_FMT_CI"));
    EXPECT_TRUE(hasLine(lines, "Pixel size: G_IM_SIZ_8b"));
    EXPECT_TRUE(hasLine(lines, "Width: 64"));
    EXPECT_TRUE(hasLine(lines, "Addressing S G_TX_CLAMP"));
    EXPECT_TRUE(hasLine(lines, "Addressing T G_TX_MIRROR | G_TX_CLAMP"));
    EXPECT_TRUE(hasLine(lines, "Upper left S 5 (1.25)"));
    EXPECT_TRUE(hasLine(lines, "Type: Block"));
    EXPECT_TRUE(hasLine(lines, "Tile #7"));
    EXPECT_TRUE(hasLine(lines, "Lower right S 2047 (511.75)"));
    EXPECT_TRUE(hasLine(lines, "DXT 128"));
    EXPECT_FALSE(hasLine(lines, "Lower right T 128 (32.00)"));
    load.type = LoadOperation::TLUT;
    EXPECT_TRUE(hasLine(loadOperationLines(load), "Lower right T 128 (32.00)"));
    load.type = 7;
    lines = loadOperationLines(load);
    EXPECT_EQ(lines.back().text, "Type:");

    DrawCallTile tile;
    tile.width = 32;
    tile.height = 16;
    lines = textureTileLines(tile); // bounds still reset: min above max
    EXPECT_TRUE(hasLine(lines, "Sample Width 32"));
    EXPECT_TRUE(hasLine(lines, "Sample Height 16"));
    EXPECT_FALSE(hasLine(lines, "Min Texcoord: 2147483647 2147483647"));
    tile.sampledMin[0] = -3;
    tile.sampledMin[1] = 0;
    tile.sampledMax[0] = 31;
    tile.sampledMax[1] = -1; // T inverted
    EXPECT_EQ(textureTileLines(tile).size(), 17u);
    tile.sampledMax[1] = 15;
    lines = textureTileLines(tile);
    EXPECT_TRUE(hasLine(lines, "Min Texcoord: -3 0"));
    EXPECT_TRUE(hasLine(lines, "Max Texcoord: 31 15"));

    TileCopy copy;
    copy.id = 18446744073709551615ull;
    copy.address = 0x100;
    copy.left = 1;
    copy.height = 4;
    EXPECT_EQ(tileCopyLabel(copy), "Tile Copy ID 18446744073709551615");
    EXPECT_EQ(tileCopyLines(copy), (std::vector<std::string>{"Address 256 / 0x100", "Left 1", "Top 0", "Width 0",
                                                             "Height 4"}));
}

TEST(DebuggerCallDetails, FramebufferTilesFindTheirCopyOnly) {
    FramebufferManager framebuffers;
    TileCopy copy;
    copy.id = 77;
    framebuffers.tileCopies.emplace(77, std::move(copy));
    DrawCallTile tile;
    tile.hash = 77;
    EXPECT_EQ(tileCopyOf(framebuffers, tile), nullptr); // a TMEM tile with the same number
    tile.isTileCopy = 1;
    ASSERT_NE(tileCopyOf(framebuffers, tile), nullptr);
    EXPECT_EQ(tileCopyOf(framebuffers, tile)->id, 77u);
    tile.hash = 78; // the copy is gone: no node
    EXPECT_EQ(tileCopyOf(framebuffers, tile), nullptr);
}

TEST(DebuggerCallDetails, ColourLinesUnpackTheFillColourByImageSize) {
    DrawCall c;
    c.primColor[0] = 1.0f;
    c.primLOD[0] = 0.5f;
    c.convertK[0] = -7;
    c.convertK[5] = 300;
    c.scissor = SubpixelRect(0, 0, 1280, 960);
    c.scissorMode = 2;
    c.keyScale[2] = 0.25f;
    c.fillColor = 0xFF000080u;
    std::vector<std::string> lines = colorLines(c, 3);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Prim color: 1.000000 0.000000 0.000000 0.000000");
    EXPECT_EQ(lines[1], "Prim LOD (Frac/Min): 0.500000 0.000000");
    char fill[96];
    std::snprintf(fill, sizeof(fill), "Fill color: 1.000000 0.000000 0.000000 %f", double(128.0f / 255.0f));
    EXPECT_EQ(lines[5], fill);
    EXPECT_EQ(lines[7], "Convert K: -7 0 0 0 0 300");
    EXPECT_EQ(lines[9], "Key scale: 0.000000 0.000000 0.250000");
    EXPECT_EQ(lines[10], "Scissor: 0 0 1280 960");
    EXPECT_EQ(lines[11], "Scissor Mode: 2");
    // 16-bit image: the low half 0x0080 as RGBA5551 is green 2 of 31 (16 of 255), alpha clear.
    lines = colorLines(c, 2);
    std::snprintf(fill, sizeof(fill), "Fill color: 0.000000 %f 0.000000 0.000000", double(16.0f / 255.0f));
    EXPECT_EQ(lines[5], fill);
}

// A 3 x 1 RGBA16 tile: red opaque, green transparent, blue opaque.
Texture rgba16Texture() {
    Texture t;
    t.width = 3;
    t.height = 1;
    t.bytesTMEM.assign(4096, 0);
    const uint8_t texels[6] = {0xF8, 0x01, 0x07, 0xC0, 0x00, 0x3F};
    std::copy(std::begin(texels), std::end(texels), t.bytesTMEM.begin());
    return t;
}

LoadTile rgba16Tile() {
    LoadTile tile;
    tile.fmt = 0;
    tile.siz = 2;
    tile.line = 1;
    return tile;
}

TEST(DebuggerDumps, APngDumpReadsBackAsTheTile) {
    ilvo_test::TempDir dir;
    const Texture t = rgba16Texture();
    const std::filesystem::path path = dir.path() / "tile.png";
    const DumpResult r = writeTilePng(path, t.bytesTMEM, rgba16Tile(), 3, 1, 0);
    ASSERT_TRUE(r.written) << r.error;
    const std::string bytes = readFile(path);
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &w,
                                            &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 1);
    const std::vector<uint8_t> got(pixels, pixels + 12);
    stbi_image_free(pixels);
    EXPECT_EQ(got, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255}));
}

TEST(DebuggerDumps, OversizedTexturesAndBadPathsWriteNothing) {
    ilvo_test::TempDir dir;
    const Texture t = rgba16Texture();
    struct Case {
        const char* name;
        std::filesystem::path path;
        uint32_t width, height;
    };
    const Case cases[] = {
        {"wider than 4096", dir.path() / "wide.png", 4097, 1},
        {"taller than 4096", dir.path() / "tall.png", 1, 4097},
        {"empty", dir.path() / "empty.png", 0, 1},
        {"missing folder", dir.path() / "missing" / "deeper" / "tile.png", 3, 1},
        {"a folder", dir.path(), 3, 1},
        {"no path", std::filesystem::path(), 3, 1},
    };
    for (const Case& c : cases) {
        const DumpResult r = writeTilePng(c.path, t.bytesTMEM, rgba16Tile(), c.width, c.height, 0);
        EXPECT_FALSE(r.written) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
    EXPECT_EQ(fileCount(dir.path()), 0u);
    EXPECT_NE(writeTilePng(dir.path() / "wide.png", t.bytesTMEM, rgba16Tile(), 4097, 1, 0).error.find("4096"),
              std::string::npos);
    // 4096 is still allowed.
    EXPECT_TRUE(writeTilePng(dir.path() / "edge.png", t.bytesTMEM, rgba16Tile(), 4096, 1, 0).written);
    // A texture without its TMEM image cannot be decoded.
    EXPECT_FALSE(writeTilePng(dir.path() / "short.png", std::vector<uint8_t>(16), rgba16Tile(), 3, 1, 0).written);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "short.png"));
}

// The chosen file's name may be any bytes, UTF-8 or not: the dump is
// written under exactly those.
TEST(DebuggerDumps, ADumpIsWrittenUnderTheChosenNameWhateverItsBytes) {
    ilvo_test::TempDir dir;
    const Texture texture = rgba16Texture();
    const TextureLookup lookup = [&](uint64_t hash) -> const Texture* { return hash == 0x55 ? &texture : nullptr; };
    DrawCallTile tile;
    tile.tile = rgba16Tile();
    tile.hash = 0x55;
    for (const std::string name : {"\xC3\xA9t\xC3\xA9.bin", "latin1_\xE9\xFF.bin", "\xF0\x9F\x98\x80 two words.bin"}) {
        SCOPED_TRACE(name);
        DebuggerInspector d;
        DebuggerInspector::onTmemFileChosen(d, tile, dir.path() / name);
        const DumpResult r = serveTmemDump(*d.results, 0x55, lookup);
        ASSERT_TRUE(r.written) << r.error;
        const std::string bytes = readFile(dir.path() / name);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), texture.bytesTMEM);
    }
}

TEST(DebuggerDumps, RequestsAreServedOnceForTheirOwnTileAndDroppedForAnUnknownHash) {
    ilvo_test::TempDir dir;
    const Texture texture = rgba16Texture();
    int lookups = 0;
    const TextureLookup lookup = [&](uint64_t hash) -> const Texture* {
        ++lookups;
        return hash == 0x55 ? &texture : nullptr;
    };
    DebuggerInspector d;
    DrawCallTile tile;
    tile.tile = rgba16Tile();
    tile.hash = 0x55;
    DrawCall call;
    call.otherModeH = 0xFFFFFFFFu;
    const std::filesystem::path png = dir.path() / "a.png";
    DebuggerInspector::onPngFileChosen(d, tile, call, png);
    EXPECT_EQ(d.results->dumpTlutMode, 0xC000u);
    EXPECT_EQ(d.results->dumpTextureHash, 0x55u);
    // A TMEM request for another tile does not take the PNG request over.
    DrawCallTile other;
    other.hash = 0x66;
    DebuggerInspector::onTmemFileChosen(d, other, dir.path() / "b.bin");

    EXPECT_FALSE(servePngDump(*d.results, 0x66, lookup).served);
    EXPECT_EQ(lookups, 0);
    d.results->dumpTlutMode = 0; // the tile is RGBA16: no palette
    DumpResult r = servePngDump(*d.results, 0x55, lookup);
    EXPECT_TRUE(r.served);
    EXPECT_TRUE(r.written) << r.error;
    EXPECT_TRUE(d.results->pngDumpPath.empty());
    EXPECT_TRUE(std::filesystem::exists(png));
    std::filesystem::remove(png);
    // Served once: drawing the tile again writes nothing.
    EXPECT_FALSE(servePngDump(*d.results, 0x55, lookup).served);
    EXPECT_FALSE(std::filesystem::exists(png));

    // The other tile's TMEM request: the cache does not know 0x66.
    r = serveTmemDump(*d.results, 0x66, lookup);
    EXPECT_TRUE(r.served);
    EXPECT_FALSE(r.written);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(d.results->tmemDumpPath.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.bin"));

    // A TMEM dump is the retained bytes unchanged.
    DebuggerInspector::onTmemFileChosen(d, tile, dir.path() / "c.bin");
    r = serveTmemDump(*d.results, 0x55, lookup);
    ASSERT_TRUE(r.written) << r.error;
    const std::string bytes = readFile(dir.path() / "c.bin");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), texture.bytesTMEM);

    // A cancelled dialog stores an empty path, which is never served.
    DebuggerInspector::onPngFileChosen(d, tile, call, std::filesystem::path());
    EXPECT_FALSE(servePngDump(*d.results, 0x55, lookup).served);
}

TEST(DebuggerDumps, ShaderButtonsAndTheirFile) {
    ShaderSource source{"vertex text", "pixel text"};
    EXPECT_EQ(shaderDumpText(source, true, true), "pixel text");
    EXPECT_EQ(shaderDumpText(source, true, false), "pixel text");
    EXPECT_EQ(shaderDumpText(source, false, true), "vertex text");
    EXPECT_EQ(shaderDumpText(source, false, false), "");
    // The call's generated source: both buttons save its pixel shader.
    const ShaderSource generated = SpecializedShader::generateSource(ShaderKey{});
    ASSERT_FALSE(generated.pixelShader.empty());
    EXPECT_NE(generated.pixelShader, generated.vertexShader);
    EXPECT_EQ(shaderDumpText(generated, true, true), generated.pixelShader);
    ilvo_test::TempDir dir;
    EXPECT_EQ(DebuggerInspector::onShaderFileChosen("float4 main();", dir.path() / "a.hlsl"), "");
    EXPECT_EQ(readFile(dir.path() / "a.hlsl"), "float4 main();");
    EXPECT_EQ(DebuggerInspector::onShaderFileChosen("x", std::filesystem::path()), "");
    EXPECT_FALSE(DebuggerInspector::onShaderFileChosen("x", dir.path() / "no" / "a.hlsl").empty());
    EXPECT_EQ(fileCount(dir.path()), 1u);
}

// Pairs of one perspective projection with one call and one tile each.
void treeShape(Workload& w, uint32_t pairs) {
    w.framebufferPairs.resize(pairs);
    w.framebufferPairCount = pairs;
    w.drawCallCounter = pairs;
    w.drawData.callTiles.resize(pairs);
    for (uint32_t i = 0; i < pairs; ++i) {
        FramebufferPair& pair = w.framebufferPairs[i];
        pair.projections.resize(1);
        pair.projectionCount = 1;
        pair.projections[0].type = DrawCallKind::Perspective;
        pair.projections[0].calls.resize(1);
        pair.projections[0].callCount = 1;
        DrawCall& c = pair.projections[0].calls[0];
        c.rdpTileIndex = i;
        c.rdpTileCount = 1;
        c.triangleCount = 1;
        c.faceIndicesStart = 900; // past the face-index list
        c.minWorldIndex = 700;
        c.loadIndex = 50; // past the load list
        c.loadCount = 4;
        w.drawData.callTiles[i].hash = 0x100 + i;
        pair.startOperations.push_back(FramebufferOperation::makeFramebufferChange(0x100, 1));
    }
}

// A context of its own with a real display size, so that nothing is clipped away.
class HeadlessImGui {
public:
    HeadlessImGui() : previous(ImGui::GetCurrentContext()), context(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 960);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~HeadlessImGui() {
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous);
    }
    void newFrame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 960));
        ImGui::Begin("Game editor");
    }
    void endFrame() {
        ImGui::End();
        ImGui::Render();
    }

private:
    ImGuiContext* previous;
    ImGuiContext* context;
};

TEST(DebuggerWindowTree, ASelectionOpensOnlyItsPathAndServesItsTile) {
    HeadlessImGui overlay;
    ilvo_test::TempDir dir;
    Workload w;
    treeShape(w, 2);
    FramebufferManager framebuffers;
    DebuggerInspector d;
    // A request for each pair's tile; only the selected pair's call body is drawn.
    DebuggerInspector::onPngFileChosen(d, w.drawData.callTiles[1], w.framebufferPairs[1].projections[0].calls[0],
                                       dir.path() / "one.png");
    DebuggerInspector::onTmemFileChosen(d, w.drawData.callTiles[0], dir.path() / "zero.bin");
    d.selectionChanged = true;
    d.selectedPair = 1;
    d.selectedProjection = 0;
    d.selectedCall = 0;
    d.highlightedTileIndex = 1; // the tile node opens only when it is the highlighted one
    DrawCallKey key;
    bool edit = false;
    overlay.newFrame();
    d.inspect(nullptr, VI(), w, framebuffers, nullptr, key, edit, nullptr);
    overlay.endFrame();
    // Pair 1's tile was drawn: its PNG request was served (no cache: dropped, said why).
    EXPECT_TRUE(d.results->pngDumpPath.empty());
    EXPECT_EQ(d.dumpMessageHash, 0x101u);
    EXPECT_FALSE(d.dumpMessage.empty());
    // Pair 0 stayed closed: its TMEM request still waits.
    EXPECT_FALSE(d.results->tmemDumpPath.empty());
    EXPECT_FALSE(d.selectionChanged);
    EXPECT_EQ(fileCount(dir.path()), 0u);

    // Next frame, selecting pair 0 serves the waiting request the same way.
    d.selectionChanged = true;
    d.selectedPair = 0;
    d.highlightedTileIndex = 0;
    overlay.newFrame();
    d.inspect(nullptr, VI(), w, framebuffers, nullptr, key, edit, nullptr);
    overlay.endFrame();
    EXPECT_TRUE(d.results->tmemDumpPath.empty());
    EXPECT_EQ(d.dumpMessageHash, 0x100u);
    EXPECT_EQ(fileCount(dir.path()), 0u);
}

} // namespace
} // namespace Ilvo

namespace Ilvo {
namespace {

// Which calls of each pair carry the highlight, as one bit per pair: 1 all, 0 none, 2 some.
std::vector<int> highlightedPairs(const Workload& w) {
    std::vector<int> out;
    for (uint32_t i = 0; i < w.framebufferPairCount; ++i) {
        uint32_t painted = 0, total = 0;
        for (const Projection& p : w.framebufferPairs[i].projections) {
            for (const DrawCall& c : p.calls) {
                ++total;
                painted += c.highlightColor == DebuggerColors::Hovered ? 1 : 0;
            }
        }
        out.push_back(painted == 0 ? 0 : painted == total ? 1 : 2);
    }
    return out;
}

TEST(DebuggerWindowTree, HoveredHeadersHighlightTheCallsTheyStandFor) {
    HeadlessImGui overlay;
    Workload w;
    w.framebufferPairs.resize(2);
    w.framebufferPairCount = 2;
    for (FramebufferPair& pair : w.framebufferPairs) {
        pair.projections.resize(2);
        pair.projectionCount = 2;
        for (Projection& p : pair.projections) {
            p.type = DrawCallKind::Rectangle;
            p.calls.resize(2);
            p.callCount = 2;
        }
    }
    FramebufferManager framebuffers;
    DebuggerInspector d;
    DrawCallKey key;
    bool edit = false;
    bool sawFirst = false, sawSecond = false;
    for (float y = 0; y < 960; y += 3) {
        ImGui::GetIO().MousePos = ImVec2(200, y);
        overlay.newFrame();
        d.inspect(nullptr, VI(), w, framebuffers, nullptr, key, edit, nullptr);
        overlay.endFrame();
        const std::vector<int> h = highlightedPairs(w);
        EXPECT_NE(h[0], 2) << y;
        EXPECT_NE(h[1], 2) << y;
        EXPECT_FALSE(h[0] == 1 && h[1] == 1) << y;
        sawFirst = sawFirst || (h[0] == 1 && h[1] == 0);
        sawSecond = sawSecond || (h[0] == 0 && h[1] == 1);
    }
    EXPECT_TRUE(sawFirst);
    EXPECT_TRUE(sawSecond);
    // The mouse gone: the next run starts from the false-colour pass again.
    ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
    overlay.newFrame();
    d.inspect(nullptr, VI(), w, framebuffers, nullptr, key, edit, nullptr);
    overlay.endFrame();
    EXPECT_EQ(highlightedPairs(w), (std::vector<int>{0, 0}));

    // Pair 0 held open with its projections closed: its header still reaches
    // every call, a projection header only the calls of its projection.
    bool sawPair = false, sawProjection = false;
    for (float y = 0; y < 960; y += 3) {
        d.selectionChanged = true;
        d.selectedPair = 0;
        d.selectedProjection = 9;
        ImGui::GetIO().MousePos = ImVec2(200, y);
        overlay.newFrame();
        d.inspect(nullptr, VI(), w, framebuffers, nullptr, key, edit, nullptr);
        overlay.endFrame();
        const std::vector<int> h = highlightedPairs(w);
        EXPECT_NE(h[1], 2) << y;
        EXPECT_FALSE(h[0] != 0 && h[1] != 0) << y;
        if (h[0] == 1) sawPair = true;
        if (h[0] == 2) {
            sawProjection = true;
            const Projection& first = w.framebufferPairs[0].projections[0];
            const Projection& second = w.framebufferPairs[0].projections[1];
            const bool firstPainted = first.calls[0].highlightColor == DebuggerColors::Hovered &&
                                      first.calls[1].highlightColor == DebuggerColors::Hovered;
            const bool secondPainted = second.calls[0].highlightColor == DebuggerColors::Hovered &&
                                       second.calls[1].highlightColor == DebuggerColors::Hovered;
            EXPECT_NE(firstPainted, secondPainted) << y;
        }
    }
    EXPECT_TRUE(sawPair);
    EXPECT_TRUE(sawProjection);
}

} // namespace
} // namespace Ilvo
