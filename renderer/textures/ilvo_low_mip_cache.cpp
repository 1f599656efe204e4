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

// Reads one record at `offset`; on success `offset` is past its last level,
// else `why` says what is wrong with it.
bool readRecord(const uint8_t *bytes, uint64_t size, uint64_t &offset, LowMipCacheRecord &record, std::string &why) {
    constexpr uint64_t headerSize = 28;
    if (size - offset < headerSize) {
        why = "its header ends past the end of the file";
        return false;
    }
    const uint8_t *header = bytes + offset;
    if (le32(header) != lowMipCacheMagic) {
        why = "it does not begin with LOMC";
        return false;
    }
    if (le32(header + 4) > lowMipCacheMaxVersion) {
        why = "its version " + std::to_string(le32(header + 4)) + " is above " + std::to_string(lowMipCacheMaxVersion);
        return false;
    }
    record.width = le32(header + 8);
    record.height = le32(header + 12);
    const uint32_t dxgiFormat = le32(header + 16);
    const uint32_t levelCount = le32(header + 20);
    const uint32_t pathLength = le32(header + 24);
    if (record.width == 0 || record.height == 0 || record.width > maxReplacementDimension ||
        record.height > maxReplacementDimension) {
        why = "its size of " + std::to_string(record.width) + " x " + std::to_string(record.height) +
              " is not from 1 to " + std::to_string(maxReplacementDimension) + " a side";
        return false;
    }
    const uint32_t mostLevels = std::min(maxReplacementMipLevels, maxLevels(record.width, record.height));
    if (levelCount == 0 || levelCount > mostLevels) {
        why = "its " + std::to_string(levelCount) + " levels are not from 1 to the " + std::to_string(mostLevels) +
              " of a " + std::to_string(record.width) + " x " + std::to_string(record.height) + " image";
        return false;
    }
    if (pathLength == 0) {
        why = "it names no file";
        return false;
    }
    record.format = dxgiToRenderFormat(dxgiFormat);
    const uint32_t elementSize = cresk::formatElementSize(record.format);
    if (record.format == cresk::RenderFormat::UNKNOWN || elementSize == 0) {
        why = "its format " + std::to_string(dxgiFormat) + " is not one the renderer reads";
        return false;
    }
    const uint64_t arrays = uint64_t(levelCount) * 8;
    if (size - offset - headerSize < arrays + pathLength) {
        why = "its levels' sizes or the name of its file end past the end of the file";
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
            why = "its level " + std::to_string(k) + " ends past the end of the file";
            return false;
        }
        // The copy reads whole rows of blocks at the record's pitch.
        const uint64_t rowBytes = uint64_t((level.width + blockSize - 1) / blockSize) * elementSize;
        const uint64_t rows = (level.height + blockSize - 1) / blockSize;
        if (level.rowPitch < rowBytes || level.rowPitch % elementSize != 0 ||
            level.size < (rows - 1) * level.rowPitch + rowBytes) {
            why = "its level " + std::to_string(k) + "'s row pitch of " + std::to_string(level.rowPitch) +
                  " bytes and size of " + std::to_string(level.size) + " bytes do not hold its " +
                  std::to_string(level.width) + " x " + std::to_string(level.height) + " texels";
            return false;
        }
        level.rowWidth = level.rowPitch / elementSize * blockSize;
        offset = level.offset + level.size;
        record.memorySize += level.size;
    }
    return true;
}

} // namespace

bool readLowMipCache(const uint8_t *bytes, uint64_t size, std::vector<LowMipCacheRecord> &records,
                     std::string *why) {
    records.clear();
    if (bytes == nullptr) {
        return size == 0;
    }
    uint64_t offset = 0;
    while (offset < size) {
        LowMipCacheRecord record;
        const uint64_t start = offset;
        std::string damage;
        if (!readRecord(bytes, size, offset, record, damage)) {
            if (why != nullptr) {
                *why = "its record " + std::to_string(records.size() + 1) + ", at byte " + std::to_string(start) +
                       ", cannot be read: " + damage;
            }
            records.clear();
            return false;
        }
        records.push_back(std::move(record));
    }
    return true;
}

bool loadLowMipCache(cresk::RenderDevice *device, cresk::RenderCommandList *commandList, const uint8_t *bytes,
                     uint64_t size, std::unique_ptr<cresk::RenderBuffer> &uploadBuffer,
                     LowMipCacheTextures &lowMipCacheTextures, uint64_t &byteCount, std::string *why) {
    std::vector<LowMipCacheRecord> records;
    const auto fail = [why](std::string text) {
        if (why != nullptr) {
            *why = std::move(text);
        }
        return false;
    };
    if (device == nullptr || commandList == nullptr) {
        return fail("there is no device to upload it to");
    }
    if (size == 0) {
        return fail("it is empty");
    }
    if (!readLowMipCache(bytes, size, records, why)) {
        return false;
    }
    uploadBuffer = device->createBuffer(cresk::RenderBufferDesc::UploadBuffer(size));
    void *mapped = uploadBuffer ? uploadBuffer->map() : nullptr;
    if (mapped == nullptr) {
        uploadBuffer.reset();
        return fail("there is no room on the device for its " + std::to_string(size) + " bytes");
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
            return fail("there is no room on the device for a " + std::to_string(record.width) + " x " +
                        std::to_string(record.height) + " texture");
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
