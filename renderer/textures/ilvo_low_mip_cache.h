#pragma once
// A pack's "ilvo-low-mip-cache.bin": small versions of its replacement
// images, read at pack load so a streaming replacement can show something at
// once. Records of little-endian u32 fields, back to back, with every level's
// data on a 512-byte boundary of the file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cresk/rhi.h"
#include "textures/ilvo_replacement_map.h"

namespace Ilvo {

constexpr uint32_t lowMipCacheMagic = 0x434D4F4C; // "LOMC"
constexpr uint32_t lowMipCacheMaxVersion = 3;
constexpr uint64_t lowMipCacheAlignment = 512;

struct LowMipCacheLevel {
    uint64_t offset = 0; // in the file, a multiple of 512
    uint64_t size = 0;
    uint32_t rowPitch = 0;
    uint32_t width = 1, height = 1;
    uint32_t rowWidth = 0; // texels per footprint row
};

struct LowMipCacheRecord {
    std::string path; // backslashes made forward
    uint32_t width = 0, height = 0;
    cresk::RenderFormat format = cresk::RenderFormat::UNKNOWN;
    std::vector<LowMipCacheLevel> levels;
    uint64_t memorySize = 0;
};

// Every record of the file, checked: magic and version, sizes, a format the
// renderer knows, pitches and sizes that hold each level's copy, and
// everything inside the file. False at the first record that is not; then
// `why`, where given, names the record and what is wrong with it.
bool readLowMipCache(const uint8_t *bytes, uint64_t size, std::vector<LowMipCacheRecord> &records,
                     std::string *why = nullptr);

// Creates a texture per path not known yet and records its uploads from one
// upload buffer of the file's bytes. On success the textures are filed and
// their bytes added to `byteCount`; on failure nothing is filed or counted,
// and `why`, where given, says what failed.
bool loadLowMipCache(cresk::RenderDevice *device, cresk::RenderCommandList *commandList, const uint8_t *bytes,
                     uint64_t size, std::unique_ptr<cresk::RenderBuffer> &uploadBuffer,
                     LowMipCacheTextures &lowMipCacheTextures, uint64_t &byteCount, std::string *why = nullptr);

} // namespace Ilvo
