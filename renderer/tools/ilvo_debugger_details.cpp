#include "tools/ilvo_debugger_details.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <stb_image_write.h>

#include "render/ilvo_framebuffer_manager.h"
#include "render/ilvo_raster_shader.h"
#include "render/ilvo_workload.h"
#include "textures/ilvo_texture.h"
#include "tools/ilvo_tmem_decode.h"

namespace Ilvo {

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0) {
        std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    }
    va_end(args);
    return out;
}

bool isPerspectiveOrOrthographic(uint32_t type) {
    return type == DrawCallKind::Perspective || type == DrawCallKind::Orthographic;
}

std::string rectText(const SubpixelRect& r) { return format("%d %d %d %d", r.ulx, r.uly, r.lrx, r.lry); }

void appendMatrix(std::vector<IndentedLine>& out, uint32_t indent, const Matrix4x4& m) {
    for (const std::string& line : matrixLines(m)) out.push_back({indent, line});
}

// The group of a world or projection transform, through its group index.
std::string groupLineOf(const DrawData& data, const std::vector<uint32_t>& groupIndices, uint32_t transform) {
    if (transform >= groupIndices.size()) {
        return format("No group (transform %u is not recorded)", transform);
    }
    const uint32_t group = groupIndices[transform];
    if (group >= data.transformGroups.size()) {
        return format("No group (group %u is not recorded)", group);
    }
    return transformGroupLine(data.transformGroups[group]);
}

void coordinateLine(std::vector<IndentedLine>& out, uint32_t indent, const char* label, uint32_t value) {
    out.push_back({indent, format("%s %u (%0.2f)", label, value, double(value) * 0.25)});
}

void appendModelMatrix(std::vector<IndentedLine>& out, const DrawData& data, const char* which, uint32_t index,
                       bool groupLabel) {
    if (index >= data.worldTransforms.size()) {
        out.push_back({0, format("%s matrix: index %u is not recorded", which, index)});
        return;
    }
    const uint32_t segmented = index < data.worldSegmentedAddresses.size() ? data.worldSegmentedAddresses[index] : 0;
    const uint32_t physical = index < data.worldPhysicalAddresses.size() ? data.worldPhysicalAddresses[index] : 0;
    out.push_back({0, format("%s matrix segmented address: 0x%08X", which, segmented)});
    out.push_back({0, format("%s matrix physical address: 0x%08X", which, physical)});
    if (groupLabel) out.push_back({0, format("%s matrix group:", which)});
    out.push_back({1, groupLineOf(data, data.worldTransformGroups, index)});
    out.push_back({0, format("%s matrix:", which)});
    appendMatrix(out, 1, data.worldTransforms[index]);
}

void appendPNGWrite(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

std::string imageFormatName(uint32_t fmt) {
    switch (fmt) {
    case 0: return "G_IM_FMT_RGBA";
    case 2: return "G_IM_FMT_CI";
    case 3: return "G_IM_FMT_IA";
    case 4: return "G_IM_FMT_I";
    default: return format("Unknown (%d)", int(fmt));
    }
}

std::string pixelSizeName(uint32_t siz) {
    switch (siz) {
    case 0: return "G_IM_SIZ_4b";
    case 1: return "G_IM_SIZ_8b";
    case 2: return "G_IM_SIZ_16b";
    case 3: return "G_IM_SIZ_32b";
    default: return format("Unknown (%d)", int(siz));
    }
}

std::string addressingModeName(uint32_t mode) {
    switch (mode) {
    case 0: return "G_TX_WRAP";
    case 1: return "G_TX_MIRROR";
    case 2: return "G_TX_CLAMP";
    case 3: return "G_TX_MIRROR | G_TX_CLAMP";
    default: return format("Unknown (%d)", int(mode));
    }
}

const char* flushReasonText(uint32_t reason) {
    switch (reason) {
    case 1: return "The next framebuffer pair samples from this color image.";
    case 2: return "The next framebuffer pair samples from this depth image.";
    case 3: return "The color image was changed.";
    case 4: return "The depth image was changed.";
    case 5: return "All display lists were processed.";
    default: return "No valid reason provided.";
    }
}

const char* framebufferOperationTitle(uint32_t kind) {
    switch (kind) {
    case FramebufferOperationKind::FramebufferChange: return "WriteChanges";
    case FramebufferOperationKind::CreateTileCopy: return "CreateTileCopy";
    case FramebufferOperationKind::ReinterpretTile: return "ReinterpretTile";
    default: return "Unknown";
    }
}

std::vector<IndentedLine> framebufferPairLines(const FramebufferPair& pair) {
    std::vector<IndentedLine> out;
    out.push_back({0, format("Display List Address: 0x%08X", pair.displayListAddress)});
    out.push_back({0, format("Display List Counter: %llu", static_cast<unsigned long long>(pair.displayListCounter))});
    out.push_back({0, std::string("Flush Reason: ") + flushReasonText(pair.flushReason)});
    out.push_back({0, ""});
    out.push_back({0, "Color:"});
    out.push_back({1, format("Address: %u / 0x%X", pair.colorAddress, pair.colorAddress)});
    out.push_back({1, "Color format: " + imageFormatName(pair.colorFmt)});
    out.push_back({1, "Pixel size: " + pixelSizeName(pair.colorSiz)});
    out.push_back({1, format("Width: %u", unsigned(pair.colorWidth))});
    out.push_back({0, "Depth:"});
    out.push_back({1, format("Address: %u / 0x%X", pair.depthAddress, pair.depthAddress)});
    out.push_back({1, format("Read: %d", int(pair.depthRead))});
    out.push_back({1, format("Write: %d", int(pair.depthWrite))});
    out.push_back({0, "Draw Color Area: " + rectText(pair.drawColorRect)});
    out.push_back({0, "Draw Depth Area: " + rectText(pair.drawDepthRect)});
    return out;
}

std::vector<std::string> framebufferOperationLines(const FramebufferOperation& op) {
    std::vector<std::string> out{framebufferOperationTitle(op.kind)};
    const auto id = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    switch (op.kind) {
    case FramebufferOperationKind::FramebufferChange:
        out.push_back(format("Address: 0x%08X", op.address));
        out.push_back(format("Tile ID: %llu", id(op.id)));
        break;
    case FramebufferOperationKind::CreateTileCopy:
        out.push_back(format("Address (Operation): 0x%08X", op.address));
        out.push_back(format("Tile ID: %llu", id(op.id)));
        out.push_back(format("Address (Tile): 0x%08X", op.tile.address));
        out.push_back(format("Left: %u", op.tile.left));
        out.push_back(format("Top: %u", op.tile.top));
        out.push_back(format("Right: %u", op.tile.right));
        out.push_back(format("Bottom: %u", op.tile.bottom));
        out.push_back("Pixel Size: " + pixelSizeName(op.tile.siz));
        out.push_back("Pixel Format: " + imageFormatName(op.tile.fmt));
        break;
    case FramebufferOperationKind::ReinterpretTile:
        out.push_back(format("Source Tile ID: %llu", id(op.srcId)));
        out.push_back("Source Pixel Size: " + pixelSizeName(op.srcSiz));
        out.push_back("Source Pixel Format: " + imageFormatName(op.srcFmt));
        out.push_back(format("Destination Tile ID: %llu", id(op.dstId)));
        out.push_back("Destination Pixel Size: " + pixelSizeName(op.dstSiz));
        out.push_back("Destination Pixel Format: " + imageFormatName(op.dstFmt));
        out.push_back(format("UL Scale S: %d", int(op.ulScaleS)));
        out.push_back(format("UL Scale T: %d", int(op.ulScaleT)));
        out.push_back(format("Texel Shift: %u %u", op.shiftS, op.shiftT));
        out.push_back(format("Texel Mask: 0x%X 0x%X", op.maskS, op.maskT));
        out.push_back(format("TLUT Hash: 0x%016llx", id(op.tlutHash)));
        break;
    default: break;
    }
    return out;
}

SubpixelRect viewportRect(const RSPViewport& v, const ViewportClipRatios& clip) {
    const int32_t x0 = int32_t(std::lroundf((v.translate[0] - float(clip.left) * v.scale[0]) * 4.0f));
    const int32_t y0 = int32_t(std::lroundf((v.translate[1] - float(clip.top) * v.scale[1]) * 4.0f));
    const int32_t x1 = int32_t(std::lroundf((v.translate[0] - float(clip.right) * v.scale[0]) * 4.0f));
    const int32_t y1 = int32_t(std::lroundf((v.translate[1] - float(clip.bottom) * v.scale[1]) * 4.0f));
    return SubpixelRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

std::string transformGroupLine(const TransformGroup& g) {
    return format("0x%08X (POS %u ROT %u SCA %u SKEW %u PERSP %u VERT %u TC %u TILE %u LOOKAT %u ORDER %u ASPECT %u "
                  "EDIT %u)",
                  g.groupId, unsigned(g.pos), unsigned(g.rot), unsigned(g.sca), unsigned(g.skew), unsigned(g.persp),
                  unsigned(g.vert), unsigned(g.tc), unsigned(g.tile), unsigned(g.lookAt), unsigned(g.order),
                  unsigned(g.aspect), unsigned(g.editable));
}

std::vector<std::string> matrixLines(const Matrix4x4& m) {
    std::vector<std::string> out;
    for (int r = 0; r < 4; ++r) {
        out.push_back(format("%f %f %f %f", double(m[r][0]), double(m[r][1]), double(m[r][2]), double(m[r][3])));
    }
    return out;
}

std::vector<IndentedLine> projectionLines(const DrawData& data, const Projection& projection) {
    std::vector<IndentedLine> out;
    out.push_back({0, "Scissor: " + rectText(projection.scissorBounds)});
    out.push_back({0, ""});
    if (!isPerspectiveOrOrthographic(projection.type)) {
        return out;
    }
    const uint32_t t = projection.viewProjIndex;
    out.push_back({0, ""});
    if (t < data.viewports.size() && t < data.viewportClipRatios.size()) {
        const RSPViewport& v = data.viewports[t];
        const ViewportClipRatios& c = data.viewportClipRatios[t];
        const SubpixelRect rect = viewportRect(v, c);
        out.push_back({0, format("Viewport Scale: %f %f %f", double(v.scale[0]), double(v.scale[1]),
                                 double(v.scale[2]))});
        out.push_back({0, format("Viewport Translate: %f %f %f", double(v.translate[0]), double(v.translate[1]),
                                 double(v.translate[2]))});
        out.push_back({0, format("Viewport Clip Ratios: %d %d %d %d", int(c.left), int(c.top), int(c.right),
                                 int(c.bottom))});
        out.push_back({0, "Viewport Rect: " + rectText(rect)});
    } else {
        out.push_back({0, format("Viewport: transform %u is not recorded", t)});
    }
    out.push_back({0, ""});
    out.push_back({0, "Matrix group:"});
    out.push_back({1, groupLineOf(data, data.viewProjTransformGroups, t)});
    const std::pair<const char*, const std::vector<Matrix4x4>*> matrices[3] = {
        {"View (estimate):", &data.viewTransforms},
        {"Projection (estimate):", &data.projTransforms},
        {"Merged projection (RSP):", &data.viewProjTransforms}};
    for (const auto& [label, list] : matrices) {
        out.push_back({0, label});
        if (t < list->size()) {
            appendMatrix(out, 1, (*list)[t]);
        } else {
            out.push_back({1, format("transform %u is not recorded", t)});
        }
        out.push_back({0, ""});
    }
    out.push_back({0, ""});
    return out;
}

std::vector<std::string> changedAttributeNames(uint32_t changed) {
    std::vector<std::string> out;
    for (uint32_t m = 0; m <= 27; ++m) {
        if ((changed >> m) & 1u) out.push_back(DrawAttribute::toString(m));
    }
    return out;
}

std::vector<std::string> rectangleLines(const DrawCall& call) {
    const SubpixelRect& r = call.rect;
    const int16_t dsdx = int16_t(call.dsdx);
    const int16_t dtdy = int16_t(call.dtdy);
    return {format("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", r.ulx, r.uly, r.lrx, r.lry, double(r.ulx) * 0.25,
                   double(r.uly) * 0.25, double(r.lrx) * 0.25, double(r.lry) * 0.25),
            format("Dsdx: %u (%0.6f)", uint32_t(int32_t(dsdx)), double(dsdx) / 1024.0),
            format("Dtdy: %u (%0.6f)", uint32_t(int32_t(dtdy)), double(dtdy) / 1024.0)};
}

std::vector<std::string> vertexLines(const DrawData& d, const DrawCall& call) {
    std::vector<std::string> out;
    const uint64_t first = call.faceIndicesStart;
    const uint64_t end = std::min<uint64_t>(first + 3ull * call.triangleCount, d.faceIndices.size());
    for (uint64_t m = first; m < end; ++m) {
        const uint32_t v = d.faceIndices[m];
        const bool recorded = uint64_t(v) * 3 + 3 <= d.pos.size() && uint64_t(v) * 2 + 2 <= d.tc.size() &&
                              uint64_t(v) * 4 + 4 <= d.normColor.size() && v < d.viewProjIndices.size() &&
                              v < d.worldIndices.size() && v < d.fogIndices.size() && v < d.lightIndices.size() &&
                              v < d.lightCounts.size() && v < d.lookAtIndices.size() &&
                              v < d.posTransformed.size() && v < d.posScreen.size();
        if (!recorded) {
            out.push_back(format("#%u: INDEX %u is not recorded", uint32_t(m), v));
            continue;
        }
        const float* p = &d.pos[size_t(v) * 3];
        const float* t = &d.tc[size_t(v) * 2];
        const uint8_t* n = &d.normColor[size_t(v) * 4];
        const Float4& tf = d.posTransformed[v];
        const Float4& sc = d.posScreen[v];
        out.push_back(format("#%u: INDEX %u POS %0.2f %0.2f %0.2f TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u "
                             "WORLD %u FOG %u LIGHT %u/%u LOOKAT %u POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f "
                             "%0.2f %0.4f",
                             uint32_t(m), v, double(p[0]), double(p[1]), double(p[2]), double(t[0]), double(t[1]),
                             unsigned(n[0]), unsigned(n[1]), unsigned(n[2]), unsigned(n[3]),
                             unsigned(d.viewProjIndices[v]), unsigned(d.worldIndices[v]), unsigned(d.fogIndices[v]),
                             unsigned(d.lightIndices[v]), unsigned(d.lightCounts[v]), unsigned(d.lookAtIndices[v]),
                             double(tf.v[0]), double(tf.v[1]), double(tf.v[2]), double(tf.v[3]), double(sc.v[0]),
                             double(sc.v[1]), double(sc.v[2])));
    }
    return out;
}

std::vector<std::string> rawVertexLines(const DrawData& d, const DrawCall& call, bool rectangle) {
    const std::vector<float>& pos = rectangle ? d.rectPos : d.rawTrianglePos;
    const std::vector<float>& tc = rectangle ? d.rectTc : d.rawTriangleTc;
    const std::vector<float>& col = rectangle ? d.rectColor : d.rawTriangleColor;
    std::vector<std::string> out;
    const uint64_t first = call.rectVertexStart;
    const uint64_t end = first + 3ull * call.triangleCount;
    for (uint64_t m = first; m < end; ++m) {
        if (m * 4 + 4 > pos.size() || m * 2 + 2 > tc.size() || m * 4 + 4 > col.size()) {
            break;
        }
        const float* p = &pos[m * 4];
        const float* t = &tc[m * 2];
        const float* c = &col[m * 4];
        out.push_back(format("#%u: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f",
                             uint32_t(m), double(p[0]), double(p[1]), double(p[2]), double(p[3]), double(t[0]),
                             double(t[1]), double(c[0]), double(c[1]), double(c[2]), double(c[3])));
    }
    return out;
}

std::string modelMatrixLabel(const DrawCall& call) {
    return format("Min/Max model matrix: %u/%u", unsigned(call.minWorldIndex), unsigned(call.maxWorldIndex));
}

std::vector<IndentedLine> modelMatrixLines(const DrawData& data, const DrawCall& call) {
    std::vector<IndentedLine> out;
    appendModelMatrix(out, data, "Min", call.minWorldIndex, true);
    appendModelMatrix(out, data, "Max", call.maxWorldIndex, false);
    return out;
}

std::vector<IndentedLine> tileDescriptorLines(const LoadTile& t) {
    std::vector<IndentedLine> out;
    out.push_back({0, "Addressing S " + addressingModeName(t.cms)});
    out.push_back({0, "Addressing T " + addressingModeName(t.cmt)});
    out.push_back({0, format("Mask S %u", unsigned(t.masks))});
    out.push_back({0, format("Mask T %u", unsigned(t.maskt))});
    out.push_back({0, format("Shift S %u", unsigned(t.shifts))});
    out.push_back({0, format("Shift T %u", unsigned(t.shiftt))});
    coordinateLine(out, 0, "Upper left S", t.uls);
    coordinateLine(out, 0, "Upper left T", t.ult);
    coordinateLine(out, 0, "Lower right S", t.lrs);
    coordinateLine(out, 0, "Lower right T", t.lrt);
    out.push_back({0, "Color format: " + imageFormatName(t.fmt)});
    out.push_back({0, "Pixel size: " + pixelSizeName(t.siz)});
    out.push_back({0, format("Line %u", unsigned(t.line))});
    out.push_back({0, format("TMEM %u", unsigned(t.tmem))});
    out.push_back({0, format("Palette %u", unsigned(t.palette))});
    return out;
}

std::vector<IndentedLine> loadOperationLines(const LoadOperation& load) {
    std::vector<IndentedLine> out;
    out.push_back({0, "Texture"});
    out.push_back({1, format("Address: 0x%08X", load.textureImage.address)});
    out.push_back({1, "Color format: " + imageFormatName(load.textureImage.fmt)});
    out.push_back({1, "Pixel size: " + pixelSizeName(load.textureImage.siz)});
    out.push_back({1, format("Width: %u", unsigned(load.textureImage.width))});
    out.push_back({0, "Tile"});
    for (IndentedLine line : tileDescriptorLines(load.tile)) {
        line.indent += 1;
        out.push_back(line);
    }
    out.push_back({0, "Operation"});
    switch (load.type) {
    case LoadOperation::TLUT:
    case LoadOperation::Tile:
        out.push_back({1, load.type == LoadOperation::TLUT ? "Type: TLUT" : "Type: Tile"});
        out.push_back({1, format("Tile #%u", unsigned(load.tileIndex))});
        coordinateLine(out, 1, "Upper left S", load.uls);
        coordinateLine(out, 1, "Upper left T", load.ult);
        coordinateLine(out, 1, "Lower right S", load.lrs);
        coordinateLine(out, 1, "Lower right T", load.lrt);
        break;
    case LoadOperation::Block:
        out.push_back({1, "Type: Block"});
        out.push_back({1, format("Tile #%u", unsigned(load.tileIndex))});
        coordinateLine(out, 1, "Upper left S", load.uls);
        coordinateLine(out, 1, "Upper left T", load.ult);
        coordinateLine(out, 1, "Lower right S", load.lrs);
        out.push_back({1, format("DXT %u", unsigned(load.lrt))});
        break;
    default: out.push_back({1, "Type:"}); break;
    }
    return out;
}

std::vector<IndentedLine> textureTileLines(const DrawCallTile& tile) {
    std::vector<IndentedLine> out = tileDescriptorLines(tile.tile);
    out.push_back({0, format("Sample Width %u", unsigned(tile.width))});
    out.push_back({0, format("Sample Height %u", unsigned(tile.height))});
    if (tile.sampledMin[0] <= tile.sampledMax[0] && tile.sampledMin[1] <= tile.sampledMax[1]) {
        out.push_back({0, format("Min Texcoord: %d %d", tile.sampledMin[0], tile.sampledMin[1])});
        out.push_back({0, format("Max Texcoord: %d %d", tile.sampledMax[0], tile.sampledMax[1])});
    }
    return out;
}

const TileCopy* tileCopyOf(const FramebufferManager& framebufferManager, const DrawCallTile& tile) {
    if (tile.isTileCopy == 0) return nullptr;
    const auto found = framebufferManager.tileCopies.find(tile.hash);
    return found != framebufferManager.tileCopies.end() ? &found->second : nullptr;
}

std::optional<TileCopyDetails> tileCopyDetails(const TileCopySource& source, const DrawCallTile& tile) {
    if (source.manager == nullptr) return std::nullopt;
    std::unique_lock<std::mutex> lock;
    if (source.lock != nullptr) lock = std::unique_lock(*source.lock);
    const TileCopy* copy = tileCopyOf(*source.manager, tile);
    if (copy == nullptr) return std::nullopt;
    return TileCopyDetails{tileCopyLabel(*copy), tileCopyLines(*copy)};
}

std::string tileCopyLabel(const TileCopy& copy) {
    return format("Tile Copy ID %llu", static_cast<unsigned long long>(copy.id));
}

std::vector<std::string> tileCopyLines(const TileCopy& copy) {
    return {format("Address %u / 0x%X", copy.address, copy.address), format("Left %u", copy.left),
            format("Top %u", copy.top), format("Width %u", copy.width), format("Height %u", copy.height)};
}

ReplacementShift suggestedReplacementShift(uint32_t otherModeH) {
    const uint32_t cycleType = (otherModeH >> 20) & 3u;
    const uint32_t filter = (otherModeH >> 12) & 3u;
    return (cycleType == 2 || filter == 0) ? ReplacementShift::None : ReplacementShift::Auto;
}

std::vector<std::string> colorLines(const DrawCall& c, uint8_t colorImageSiz) {
    const Float4 fill = colorImageSiz == 3 ? unpackRGBA32(c.fillColor) : unpackRGBA16(uint16_t(c.fillColor & 0xFFFFu));
    auto four = [](const char* label, const float* v) {
        return format("%s %f %f %f %f", label, double(v[0]), double(v[1]), double(v[2]), double(v[3]));
    };
    auto three = [](const char* label, const float* v) {
        return format("%s %f %f %f", label, double(v[0]), double(v[1]), double(v[2]));
    };
    return {four("Prim color:", c.primColor),
            format("Prim LOD (Frac/Min): %f %f", double(c.primLOD[0]), double(c.primLOD[1])),
            format("Prim depth (Z/DZ): %f %f", double(c.primDepth[0]), double(c.primDepth[1])),
            four("Env color:", c.envColor),
            four("Fog color:", c.fogColor),
            four("Fill color:", fill.v),
            four("Blend color:", c.blendColor),
            format("Convert K: %d %d %d %d %d %d", c.convertK[0], c.convertK[1], c.convertK[2], c.convertK[3],
                   c.convertK[4], c.convertK[5]),
            three("Key center:", c.keyCenter),
            three("Key scale:", c.keyScale),
            "Scissor: " + rectText(c.scissor),
            format("Scissor Mode: %u", unsigned(c.scissorMode))};
}

DumpResult writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    DumpResult result;
    if (path.empty()) {
        result.error = "No file was chosen.";
        return result;
    }
    std::error_code ec;
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        result.error = "The folder " + folder.string() + " does not exist.";
        return result;
    }
    if (std::filesystem::is_directory(path, ec)) {
        result.error = path.string() + " is a folder, not a file.";
        return result;
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) {
            result.error = "Cannot open " + path.string() + " for writing.";
            return result;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (out.fail()) {
            std::filesystem::remove(path, ec);
            result.error = "Writing " + path.string() + " failed.";
            return result;
        }
    }
    result.written = true;
    return result;
}

DumpResult writeTilePng(const std::filesystem::path& path, const std::vector<uint8_t>& tmem, const LoadTile& tile,
                        uint32_t width, uint32_t height, uint32_t tlutMode) {
    DumpResult result;
    if (width == 0 || height == 0) {
        result.error = "The texture has no pixels to dump.";
        return result;
    }
    if (width > MaxTileDumpSize || height > MaxTileDumpSize) {
        result.error = format("The texture is %ux%u; a PNG dump is limited to %ux%u.", width, height,
                              MaxTileDumpSize, MaxTileDumpSize);
        return result;
    }
    if (tmem.size() < 4096) {
        result.error = "The texture keeps no TMEM image to decode.";
        return result;
    }
    std::vector<uint32_t> pixels;
    decodeTMEMTile(tmem.data(), tile, width, height, tlutMode, pixels);
    std::vector<uint8_t> png;
    if (pixels.size() < size_t(width) * height ||
        stbi_write_png_to_func(appendPNGWrite, &png, int(width), int(height), 4, pixels.data(), int(width) * 4) == 0 ||
        png.empty()) {
        result.error = "The PNG image could not be encoded.";
        return result;
    }
    return writeBytes(path, png);
}

namespace {

DumpResult serveDump(std::filesystem::path& pendingPath, uint64_t pendingHash, uint64_t tileHash,
                     const TextureLookup& lookup,
                     const std::function<DumpResult(const std::filesystem::path&, const Texture&)>& write) {
    DumpResult result;
    if (pendingPath.empty() || pendingHash != tileHash) {
        return result;
    }
    const std::filesystem::path path = pendingPath;
    pendingPath.clear();
    result.served = true;
    const Texture* texture = lookup ? lookup(tileHash) : nullptr;
    if (texture == nullptr) {
        result.error = format("The texture cache holds no texture %016llx.", static_cast<unsigned long long>(tileHash));
        return result;
    }
    DumpResult written = write(path, *texture);
    written.served = true;
    return written;
}

} // namespace

DumpResult servePngDump(DebuggerInspector::FileDialogResults& results, uint64_t tileHash, const TextureLookup& lookup) {
    return serveDump(results.pngDumpPath, results.pngDumpTextureHash, tileHash, lookup,
                     [&](const std::filesystem::path& path, const Texture& texture) {
                         return writeTilePng(path, texture.bytesTMEM, results.dumpTile.tile, texture.width,
                                             texture.height, results.dumpTlutMode);
                     });
}

DumpResult serveTmemDump(DebuggerInspector::FileDialogResults& results, uint64_t tileHash,
                         const TextureLookup& lookup) {
    return serveDump(results.tmemDumpPath, results.tmemDumpTextureHash, tileHash, lookup,
                     [](const std::filesystem::path& path, const Texture& texture) {
                         if (texture.bytesTMEM.empty()) {
                             DumpResult none;
                             none.error = "The texture keeps no TMEM image.";
                             return none;
                         }
                         return writeBytes(path, texture.bytesTMEM);
                     });
}

std::string shaderDumpText(const ShaderSource& source, bool pixelClicked, bool vertexClicked) {
    if (pixelClicked) return source.pixelShader;
    if (vertexClicked) return source.vertexShader;
    return {};
}

void DebuggerInspector::onPngFileChosen(DebuggerInspector& debugger, const DrawCallTile& tile, const DrawCall& call,
                                        const std::filesystem::path& path) {
    std::lock_guard lock(debugger.results->mutex);
    FileDialogResults& r = *debugger.results;
    r.pngDumpPath = path;
    r.dumpTile = tile;
    r.dumpTlutMode = call.otherModeH & 0xC000u;
    r.dumpTextureHash = tile.hash;
    r.pngDumpTextureHash = tile.hash;
}

void DebuggerInspector::onTmemFileChosen(DebuggerInspector& debugger, const DrawCallTile& tile,
                                         const std::filesystem::path& path) {
    std::lock_guard lock(debugger.results->mutex);
    FileDialogResults& r = *debugger.results;
    r.tmemDumpPath = path;
    r.dumpTextureHash = tile.hash;
    r.tmemDumpTextureHash = tile.hash;
}

std::string DebuggerInspector::onShaderFileChosen(const std::string& text, const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    return writeBytes(path, std::vector<uint8_t>(text.begin(), text.end())).error;
}

} // namespace Ilvo
