#include "textures/ilvo_low_mip_cache.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace Ilvo {

namespace {

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t alignUp(uint64_t value) { return (value + lowMipCacheAlignment - 1) / lowMipCacheAlignment * lowMipCacheAlignment; }

uint32_t maxLevels(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t size = std::max(width, height); size > 1; size >>= 1) {
        levels++;
    }
    return levels;
}

// Reads one record at `offset`; on success `offset` is past its last level.
bool readRecord(const uint8_t *bytes, uint64_t size, uint64_t &offset, LowMipCacheRecord &record) {
    constexpr uint64_t headerSize = 28;
    if (size - offset < headerSize) {
        return false;
    }
    const uint8_t *header = bytes + offset;
    if (le32(header) != lowMipCacheMagic || le32(header + 4) > lowMipCacheMaxVersion) {
        return false;
    }
    record.width = le32(header + 8);
    record.height = le32(header + 12);
    const uint32_t dxgiFormat = le32(header + 16);
    const uint32_t levelCount = le32(header + 20);
    const uint32_t pathLength = le32(header + 24);
    if (record.width == 0 || record.height == 0 || record.width > maxReplacementDimension ||
        record.height > maxReplacementDimension || levelCount == 0 ||
        levelCount > std::min(maxReplacementMipLevels, maxLevels(record.width, record.height)) || pathLength == 0) {
        return false;
    }
    record.format = dxgiToRenderFormat(dxgiFormat);
    const uint32_t elementSize = cresk::formatElementSize(record.format);
    if (record.format == cresk::RenderFormat::UNKNOWN || elementSize == 0) {
        return false;
    }
    const uint64_t arrays = uint64_t(levelCount) * 8;
    if (size - offset - headerSize < arrays + pathLength) {
        return false;
    }
    const uint8_t *sizes = header + headerSize;
    const uint8_t *pitches = sizes + uint64_t(levelCount) * 4;
    const char *path = reinterpret_cast<const char *>(pitches + uint64_t(levelCount) * 4);
    record.path.assign(path, pathLength);
    std::replace(record.path.begin(), record.path.end(), '\\', '/');
    offset += headerSize + arrays + pathLength;

    const bool blocks = cresk::formatIsBlockCompressed(record.format);
    const uint32_t blockSize = blocks ? 4 : 1;
    record.levels.resize(levelCount);
    record.memorySize = 0;
    for (uint32_t k = 0; k < levelCount; k++) {
        LowMipCacheLevel &level = record.levels[k];
        level.size = le32(sizes + k * 4);
        level.rowPitch = le32(pitches + k * 4);
        level.width = std::max(1u, record.width >> k);
        level.height = std::max(1u, record.height >> k);
        level.offset = alignUp(offset);
        if (level.offset > size || size - level.offset < level.size) {
            return false;
        }
        // The copy reads whole rows of blocks at the record's pitch.
        const uint64_t rowBytes = uint64_t((level.width + blockSize - 1) / blockSize) * elementSize;
        const uint64_t rows = (level.height + blockSize - 1) / blockSize;
        if (level.rowPitch < rowBytes || level.rowPitch % elementSize != 0 ||
            level.size < (rows - 1) * level.rowPitch + rowBytes) {
            return false;
        }
        level.rowWidth = level.rowPitch / elementSize * blockSize;
        offset = level.offset + level.size;
        record.memorySize += level.size;
    }
    return true;
}

} // namespace

bool readLowMipCache(const uint8_t *bytes, uint64_t size, std::vector<LowMipCacheRecord> &records) {
    records.clear();
    if (bytes == nullptr) {
        return size == 0;
    }
    uint64_t offset = 0;
    while (offset < size) {
        LowMipCacheRecord record;
        if (!readRecord(bytes, size, offset, record)) {
            records.clear();
            return false;
        }
        records.push_back(std::move(record));
    }
    return true;
}

bool loadLowMipCache(cresk::RenderDevice *device, cresk::RenderCommandList *commandList, const uint8_t *bytes,
                     uint64_t size, std::unique_ptr<cresk::RenderBuffer> &uploadBuffer,
                     LowMipCacheTextures &lowMipCacheTextures, uint64_t &byteCount) {
    std::vector<LowMipCacheRecord> records;
    if (device == nullptr || commandList == nullptr || size == 0 || !readLowMipCache(bytes, size, records)) {
        return false;
    }
    uploadBuffer = device->createBuffer(cresk::RenderBufferDesc::UploadBuffer(size));
    void *mapped = uploadBuffer ? uploadBuffer->map() : nullptr;
    if (mapped == nullptr) {
        uploadBuffer.reset();
        return false;
    }
    std::memcpy(mapped, bytes, size);
    uploadBuffer->unmap();

    struct Created {
        const LowMipCacheRecord *record;
        std::unique_ptr<Texture> texture;
    };
    std::vector<Created> created;
    std::unordered_set<std::string> seen;
    for (const LowMipCacheRecord &record : records) {
        if (lowMipCacheTextures.count(record.path) != 0 || !seen.insert(record.path).second) {
            continue;
        }
        auto texture = std::make_unique<Texture>();
        texture->texture = device->createTexture(cresk::RenderTextureDesc::Texture2D(
            record.width, record.height, uint32_t(record.levels.size()), record.format));
        if (!texture->texture) {
            return false;
        }
        texture->format = record.format;
        texture->width = record.width;
        texture->height = record.height;
        texture->mipmaps = uint32_t(record.levels.size());
        texture->memorySize = record.memorySize;
        created.push_back({&record, std::move(texture)});
    }
    if (created.empty()) {
        return true;
    }
    // One barrier per texture covers all of its levels.
    std::vector<cresk::RenderTextureBarrier> barriers;
    barriers.reserve(created.size());
    for (const Created &c : created) {
        barriers.push_back({c.texture->texture.get(), cresk::RenderTextureLayout::COPY_DEST});
    }
    commandList->resourceBarriers(cresk::RenderBarrierStage::COPY, nullptr, 0, barriers.data(),
                                  uint32_t(barriers.size()));
    for (Created &c : created) {
        for (uint32_t k = 0; k < c.record->levels.size(); k++) {
            const LowMipCacheLevel &level = c.record->levels[k];
            commandList->copyTextureRegion(
                cresk::RenderTextureCopyLocation::Subresource(c.texture->texture.get(), k),
                cresk::RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), c.record->format, level.width,
                                                                  level.height, 1, level.rowWidth, level.offset));
        }
        byteCount += c.texture->memorySize;
        lowMipCacheTextures[c.record->path] = {std::move(c.texture), false};
    }
    return true;
}

} // namespace Ilvo
