#pragma once
// The text of the debugger's frame tree, apart from its widgets: framebuffer
// pairs and their operations, projections with viewports and matrices, and
// everything a draw call recorded (vertices, model matrices, loads, tiles,
// colours). Also the PNG and TMEM dumps of a tile and the shader dumps.
// Every index a record holds is checked against the list it points into.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hle/ilvo_rdp_records.h"
#include "render/ilvo_framebuffer_operation.h"
#include "textures/ilvo_replacement_database.h"
#include "tools/ilvo_debugger_window.h"

namespace Ilvo {

struct DrawData;
struct DrawCall;
struct DrawCallTile;
class FramebufferManager;
struct FramebufferPair;
struct Projection;
struct RSPViewport;
struct ShaderSource;
struct Texture;
struct TileCopy;
struct TransformGroup;
struct ViewportClipRatios;

// Names of image formats, pixel sizes, tile addressing modes and flush reasons.
std::string imageFormatName(uint32_t fmt);
std::string pixelSizeName(uint32_t siz);
std::string addressingModeName(uint32_t mode);
const char* flushReasonText(uint32_t reason);
const char* framebufferOperationTitle(uint32_t kind);

// A labelled name ("Color format:" then "G_IM_FMT_RGBA") reads as one line here.
std::vector<IndentedLine> framebufferPairLines(const FramebufferPair& pair);
// The kind's title, then its body lines.
std::vector<std::string> framebufferOperationLines(const FramebufferOperation& operation);

// The viewport in quarter pixels, left not above right, top not above bottom.
SubpixelRect viewportRect(const RSPViewport& viewport, const ViewportClipRatios& clip);
std::string transformGroupLine(const TransformGroup& group);
std::vector<std::string> matrixLines(const Matrix4x4& matrix);
// The open projection's lines before its calls: scissor and, for perspective
// and orthographic ones, viewport, group and matrices.
std::vector<IndentedLine> projectionLines(const DrawData& data, const Projection& projection);

// Names of the attributes whose bits (0 to 27) are set.
std::vector<std::string> changedAttributeNames(uint32_t changed);
// "Rect:", "Dsdx:" and "Dtdy:".
std::vector<std::string> rectangleLines(const DrawCall& call);
// One line per face index of a perspective or orthographic call.
std::vector<std::string> vertexLines(const DrawData& data, const DrawCall& call);
// One line per raw vertex of any other call; rectangles keep their own lists.
std::vector<std::string> rawVertexLines(const DrawData& data, const DrawCall& call, bool rectangle);
std::string modelMatrixLabel(const DrawCall& call);
std::vector<IndentedLine> modelMatrixLines(const DrawData& data, const DrawCall& call);

std::vector<IndentedLine> tileDescriptorLines(const LoadTile& tile);
std::vector<IndentedLine> loadOperationLines(const LoadOperation& load);
// The descriptor lines, sample size and, when the bounds are ordered, the texcoords.
std::vector<IndentedLine> textureTileLines(const DrawCallTile& tile);
// The copy a framebuffer tile samples; null for other tiles and for a copy
// that is gone. Tiles from a framebuffer never get the replacement panel.
const TileCopy* tileCopyOf(const FramebufferManager& framebufferManager, const DrawCallTile& tile);
std::string tileCopyLabel(const TileCopy& copy);
std::vector<std::string> tileCopyLines(const TileCopy& copy);
// The manager holding the copies a frame's framebuffer tiles read (the one
// that prepared them), and the lock guarding it: null when the caller's
// thread owns it.
struct TileCopySource {
    const FramebufferManager* manager = nullptr;
    std::mutex* lock = nullptr;
};
struct TileCopyDetails {
    std::string label;
    std::vector<std::string> lines;
};
// The label and lines of the copy a framebuffer tile reads, taken under the
// source's lock; none where tileCopyOf finds none.
std::optional<TileCopyDetails> tileCopyDetails(const TileCopySource& source, const DrawCallTile& tile);
// Copy cycles and point sampling want no shift; the rest the automatic one.
ReplacementShift suggestedReplacementShift(uint32_t otherModeH);
constexpr const char* MisconfiguredTileText =
    "Tile parameters are misconfigured. A replacement texture can't be dumped accurately to PNG.";

// The colour and scissor lines; the fill colour is 32-bit when the pair's
// colour image is, else the low half as RGBA5551.
std::vector<std::string> colorLines(const DrawCall& call, uint8_t colorImageSiz);

// Dumps. A dump writes the chosen file and nothing else; any failure leaves
// no file behind and says why.
constexpr uint32_t MaxTileDumpSize = 4096;
struct DumpResult {
    // A request for this tile was pending and is now dropped or done.
    bool served = false;
    bool written = false;
    std::string error;
};
using TextureLookup = std::function<const Texture*(uint64_t hash)>;

DumpResult writeTilePng(const std::filesystem::path& path, const std::vector<uint8_t>& tmem, const LoadTile& tile,
                        uint32_t width, uint32_t height, uint32_t tlutMode);
DumpResult writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Serves the pending PNG or TMEM request when it names this tile's hash; the
// request is cleared whether or not the texture was found.
DumpResult servePngDump(DebuggerInspector::FileDialogResults& results, uint64_t tileHash, const TextureLookup& lookup);
DumpResult serveTmemDump(DebuggerInspector::FileDialogResults& results, uint64_t tileHash, const TextureLookup& lookup);

// The text a shader button saves: the pixel shader when its button was
// clicked, else the vertex shader; empty when neither was.
std::string shaderDumpText(const ShaderSource& source, bool pixelClicked, bool vertexClicked);

} // namespace Ilvo
