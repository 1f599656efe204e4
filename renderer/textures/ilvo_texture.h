#pragma once
// One GPU texture of the renderer, and the decoding of replacement image
// files (DDS levels as stored, PNG through stb_image) into it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cresk/rhi.h"
#include "textures/ilvo_load_tile.h"

namespace Ilvo {

// Refused above these before anything is decoded or allocated.
constexpr uint32_t maxReplacementDimension = 16384;
constexpr uint32_t maxReplacementMipLevels = 15;
// A replacement has at most this many times the texels of the texture it
// replaces (32 times as wide and as high): a small file cannot claim an
// image that takes gigabytes.
constexpr uint64_t maxReplacementTexelFactor = 1024;

// What a replacement file may decode to; a bound of 0 is left out.
struct ReplacementLimits {
    uint64_t memoryBudget = 0; // bytes, the replacement pool's limit: one image can never fit above it
    uint32_t replacedWidth = 0, replacedHeight = 0; // the texture it is loaded for
    const char *budgetName = "replacement budget"; // how a refusal names the memory limit
};

// Why an image of this size, taking memorySize bytes, breaks the limits;
// empty when it does not.
std::string checkReplacementLimits(uint32_t width, uint32_t height, uint64_t memorySize,
                                   const ReplacementLimits &limits);

// The largest block the PNG decoder asked for, on any thread, since the last
// call; 0 when it asked for none.
uint64_t takeLargestDecodeRequest();

enum class DDSDimension : uint32_t { Texture1D = 1, Texture2D = 2, Texture3D = 3, Cube = 4 };

struct DDSDescriptor {
    uint32_t format = 0; // DXGI number, 0 when unsupported
    DDSDimension dimension = DDSDimension::Texture2D;
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t mipCount = 1;
    uint32_t arraySize = 1;
    uint32_t bitsPerPixel = 0; // per pixel, or per block when compressed
    uint32_t blockWidth = 1, blockHeight = 1;
    uint32_t dataOffset = 128;
};

// Where each level goes in the upload buffer and comes from in the file.
struct DDSUploadLevel {
    uint64_t uploadOffset = 0;
    uint64_t sourceOffset = 0; // from the start of the file
    uint32_t rowSize = 0;      // source bytes per row of blocks
    uint32_t rowPitch = 0;     // upload bytes per row, a multiple of 256
    uint32_t rowCount = 0;     // rows of blocks
    uint32_t width = 1, height = 1; // texels of the rounded texture at this level
};

struct DDSUploadPlan {
    uint32_t width = 1, height = 1; // rounded to whole blocks
    uint64_t uploadSize = 0;
    uint64_t sourceEnd = 0; // one past the last byte read from the file
    uint32_t levelCount = 0;
    DDSUploadLevel levels[maxReplacementMipLevels];
};

// False, with the reason in `problem`, when the bytes hold no whole header.
bool readDDSHeader(const uint8_t *bytes, uint64_t size, DDSDescriptor &descriptor, std::string *problem = nullptr);
// False when the header's levels cannot come from a file of `fileSize` bytes,
// or describe a texture no device takes; the reason goes to `problem`.
bool planDDSUpload(const DDSDescriptor &descriptor, uint64_t fileSize, DDSUploadPlan &plan);
bool planDDSUpload(const DDSDescriptor &descriptor, uint64_t fileSize, DDSUploadPlan &plan, std::string *problem);

cresk::RenderFormat dxgiToRenderFormat(uint32_t dxgiFormat);
void dxgiBlockSize(uint32_t dxgiFormat, uint32_t &blockWidth, uint32_t &blockHeight);
uint32_t dxgiBitsPerPixel(uint32_t dxgiFormat);

// Members are destroyed in reverse: the TMEM bytes, then `tmem`, then `texture`.
struct Texture {
    uint64_t creationFrame = 0;
    // What shaders sample; null for a TMEM texture that is not decoded.
    std::unique_ptr<cresk::RenderTexture> texture;
    // One-dimensional R8_UINT copy of the TMEM bytes (TMEM textures only).
    std::unique_ptr<cresk::RenderTexture> tmem;
    cresk::RenderFormat format = cresk::RenderFormat::UNKNOWN;
    uint32_t width = 0, height = 0;
    uint32_t tlut = 0;
    LoadTile loadTile;
    uint32_t mipmaps = 0;
    uint64_t memorySize = 0;
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;

    // RGBA8 rows. The upload buffer belongs to the caller until the command
    // list has run. False, saying why in `refusal`, when the GPU objects
    // cannot be made.
    bool setFromBytes(cresk::RenderDevice *device, cresk::RenderCommandList *commandList, const uint8_t *bytes,
                      uint64_t byteCount, uint32_t width, uint32_t height, uint32_t rowPitch,
                      std::unique_ptr<cresk::RenderBuffer> &uploadBuffer, cresk::RenderPool *pool = nullptr,
                      std::mutex *poolMutex = nullptr, std::string *refusal = nullptr);
    // False, with no GPU texture left and the reason in `refusal`, when the
    // bytes are no DDS file this can upload (a device that refuses the
    // texture also prints its own line).
    bool setFromDDS(cresk::RenderDevice *device, cresk::RenderCommandList *commandList, const uint8_t *bytes,
                    uint64_t byteCount, std::unique_ptr<cresk::RenderBuffer> &uploadBuffer,
                    cresk::RenderPool *pool = nullptr, std::mutex *poolMutex = nullptr,
                    const ReplacementLimits *limits = nullptr, std::string *refusal = nullptr);

    // A DDS or PNG file's bytes to a new texture; null, with the reason in
    // `refusal`, when they cannot be used. Sizes are checked against the
    // limits before anything is decoded.
    static std::unique_ptr<Texture> fromFileBytes(cresk::RenderDevice *device, cresk::RenderCommandList *commandList,
                                                  const uint8_t *bytes, uint64_t byteCount,
                                                  std::unique_ptr<cresk::RenderBuffer> &uploadBuffer,
                                                  cresk::RenderPool *pool = nullptr, std::mutex *poolMutex = nullptr,
                                                  const ReplacementLimits *limits = nullptr,
                                                  std::string *refusal = nullptr);
};

} // namespace Ilvo
