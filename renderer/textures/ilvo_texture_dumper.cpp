#include "textures/ilvo_texture_dumper.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "hle/ilvo_state.h"
#include "textures/ilvo_texture_cache.h"
#include "textures/ilvo_texture_hash.h"
#include "tools/ilvo_tmem_decode.h"

namespace Ilvo {

namespace {

using nlohmann::json;

json tileJson(const LoadTile& t) {
    return json{{"fmt", unsigned(t.fmt)},       {"siz", unsigned(t.siz)},       {"line", unsigned(t.line)},
                {"tmem", unsigned(t.tmem)},     {"palette", unsigned(t.palette)}, {"cms", unsigned(t.cms)},
                {"cmt", unsigned(t.cmt)},       {"masks", unsigned(t.masks)},   {"maskt", unsigned(t.maskt)},
                {"shifts", unsigned(t.shifts)}, {"shiftt", unsigned(t.shiftt)}, {"uls", unsigned(t.uls)},
                {"ult", unsigned(t.ult)},       {"lrs", unsigned(t.lrs)},       {"lrt", unsigned(t.lrt)}};
}

json textureJson(const RDPTextureImage& t) {
    return json{{"address", unsigned(t.address)}, {"fmt", unsigned(t.fmt)}, {"siz", unsigned(t.siz)},
                {"width", unsigned(t.width)}};
}

const char* loadTypeName(uint32_t type) {
    switch (type) {
    case LoadOperation::Block: return "Block";
    case LoadOperation::TLUT: return "TLUT";
    default: return "Tile";
    }
}

const char* tlutName(uint32_t tlutMode) {
    switch (tlutMode) {
    case TLUTModeRGBA16: return "RGBA16";
    case TLUTModeIA16: return "IA16";
    default: return "None";
    }
}

json loadJson(const LoadOperation& load) {
    return json{{"tile", tileJson(load.tile)}, {"type", loadTypeName(load.type)},
                {"texture", textureJson(load.textureImage)}};
}

void writeBinary(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        return;
    }
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

void writeJson(const std::filesystem::path& path, const json& value) {
    std::ofstream out(path);
    if (!out) {
        return;
    }
    out << value.dump(4);
}

// Console memory is kept word-swapped on the host; the file holds it in the
// console's own byte order.
void writeRDRAM(const std::filesystem::path& path, const uint8_t* rdram, const DumpRange& range) {
    std::vector<uint8_t> bytes(range.length);
    for (uint64_t i = 0; i < range.length; i++) {
        bytes[i] = rdram[(range.start + i) ^ 3u];
    }
    writeBinary(path, bytes.data(), bytes.size());
}

void appendPNG(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

bool inDumpSize(uint32_t width, uint32_t height) {
    return width >= 1 && width <= TextureDumper::MaxDumpSize && height >= 1 && height <= TextureDumper::MaxDumpSize;
}

} // namespace

std::string stringPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (size > 0) {
        out.resize(size_t(size));
        std::vsnprintf(out.data(), size_t(size) + 1, format, args);
    }
    va_end(args);
    return out;
}

DumpRange clipDumpRange(int64_t start, int64_t length, uint64_t memorySize) {
    if (length <= 0) {
        return {};
    }
    const int64_t size = int64_t(std::min<uint64_t>(memorySize, uint64_t(INT64_MAX / 4)));
    int64_t begin = std::max<int64_t>(start, 0);
    int64_t end = start > INT64_MAX - length ? INT64_MAX : start + length;
    end = std::min(end, size);
    if (end <= begin) {
        return {};
    }
    return {uint64_t(begin), uint64_t(end - begin)};
}

uint64_t TextureDumper::rawTMEMHash(const uint8_t* tmem, uint16_t start, uint16_t count) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    // The range wraps inside TMEM rather than reading past it.
    uint32_t address = start;
    uint32_t left = count;
    while (left > 0) {
        address &= TMEMBytes - 1;
        const uint32_t piece = std::min(left, TMEMBytes - address);
        XXH3_64bits_update(&state, tmem + address, piece);
        address += piece;
        left -= piece;
    }
    const uint8_t tail[4] = {uint8_t(start), uint8_t(start >> 8), uint8_t(count), uint8_t(count >> 8)};
    XXH3_64bits_update(&state, tail, sizeof(tail));
    return XXH3_64bits_digest(&state);
}

bool TextureDumper::dumping(const State& state) const { return !state.textureDumpDirectory.empty(); }

void TextureDumper::recordTMEM(State&, TextureCache* cache, uint64_t creationFrame, uint16_t width,
                               uint16_t height, uint64_t hash) {
    if (!knownHashes.insert(hash).second) {
        if (cache != nullptr) {
            cache->touchTexture(hash, creationFrame);
        }
        return;
    }
    if (cache != nullptr) {
        cache->queueGPUUpload(hash, creationFrame, nullptr, 0, width, height, 0, LoadTile{}, false);
    }
}

uint64_t TextureDumper::recordRawTMEM(State& state, const LoadTile& tile, TextureCache* cache,
                                      uint64_t creationFrame, uint16_t start, uint16_t count, uint16_t width,
                                      uint16_t height, uint32_t tlutMode) {
    const uint64_t hash = rawTMEMHash(state.rdp.tmem, start, count);
    if (knownHashes.insert(hash).second) {
        if (cache != nullptr) {
            cache->queueGPUUpload(hash, creationFrame, state.rdp.tmem, int(TMEMBytes), width, height, 0, LoadTile{},
                                  false);
        }
    } else if (cache != nullptr) {
        cache->touchTexture(hash, creationFrame);
    }
    if (dumping(state) && inDumpSize(width, height)) {
        dumpTexture(hash, state, tile, width, height, tlutMode, false);
    }
    return hash;
}

uint64_t TextureDumper::recordTile(State& state, const LoadTile& tile, TextureCache* cache, uint64_t creationFrame,
                                   uint16_t width, uint16_t height, uint32_t tlutMode) {
    const uint64_t hash = hashTMEMTexture(state.rdp.tmem, tile, width, height, tlutMode, HashVersion);
    if (knownHashes.insert(hash).second) {
        if (cache != nullptr) {
            cache->queueGPUUpload(hash, creationFrame, state.rdp.tmem, int(TMEMBytes), width, height, int(tlutMode),
                                  tile, true);
        }
    } else if (cache != nullptr) {
        cache->touchTexture(hash, creationFrame);
    }
    // A tile can address 65535 x 65535 texels; nobody needs such a file.
    if (dumping(state) && inDumpSize(width, height)) {
        dumpTexture(hash, state, tile, width, height, tlutMode, true);
    }
    return hash;
}

void TextureDumper::forgetHashes(const std::vector<uint64_t>& hashes) {
    for (uint64_t hash : hashes) {
        forgetHash(hash);
    }
}

void TextureDumper::dumpTexture(uint64_t hash, State& state, const LoadTile& tile, uint16_t width, uint16_t height,
                                uint32_t tlutMode, bool writePNG) {
    if (!dumpedHashes.insert(hash).second) {
        return;
    }
    const std::filesystem::path& folder = state.textureDumpDirectory;
    const std::string base = stringPrintf("%016llx.v%u", static_cast<unsigned long long>(hash), HashVersion);
    auto file = [&](const char* suffix) { return folder / (base + suffix); };

    writeBinary(file(".tmem"), state.rdp.tmem, TMEMBytes);

    if (writePNG && inDumpSize(width, height)) {
        decodeTMEMTile(state.rdp.tmem, tile, width, height, tlutMode, pixels);
        std::vector<uint8_t> png;
        if (stbi_write_png_to_func(appendPNG, &png, int(width), int(height), 4, pixels.data(), int(width) * 4) != 0 &&
            !png.empty()) {
            writeBinary(file(".png"), png.data(), png.size());
        }
    }

    // Where in console memory the texture's load read from.
    const LoadOperation& load = state.rdp.loadsByTMEMAddress[tile.tmem & (TMEMWords - 1)];
    const RDPTextureImage& image = load.textureImage;
    const LoadTile& loaded = load.tile;
    int64_t rowBytes = (int64_t(image.width) << image.siz) >> 1;
    const int64_t x = ((int64_t(loaded.uls) >> 2) << image.siz) >> 1;
    int64_t start = 0;
    int64_t loadBytes = 0;
    switch (load.type) {
    case LoadOperation::Block:
        start = int64_t(image.address) + x + int64_t(loaded.ult) * rowBytes;
        loadBytes = (((int64_t(loaded.lrs) - int64_t(loaded.uls)) >> (4 - std::min<int>(loaded.siz, 4))) + 1) * 8;
        rowBytes = std::max(rowBytes, int64_t(tile.line) * 8);
        break;
    case LoadOperation::TLUT:
        start = int64_t(image.address) + x;
        loadBytes = 0;
        break;
    default:
        start = int64_t(image.address) + x + (int64_t(loaded.ult) >> 2) * rowBytes;
        loadBytes = ((int64_t(loaded.lrt) >> 2) - (int64_t(loaded.ult) >> 2) + 1) * rowBytes;
        break;
    }
    const int64_t tileRow = (int64_t(width) << tile.siz) >> 1;
    const int64_t length = std::max(loadBytes, std::max(rowBytes, tileRow) * int64_t(height));
    const DumpRange range = clipDumpRange(start, length, state.rdramSize);
    if (range.length != 0) {
        writeRDRAM(file(".rice.rdram"), state.rdram, range);
        writeJson(file(".rice.json"), loadJson(load));
    }

    if (tlutMode != 0) {
        const uint32_t word = tile.siz != 0 ? 256u : 256u + 16u * (tile.palette & 15u);
        const LoadOperation& palette = state.rdp.loadsByTMEMAddress[word & (TMEMWords - 1)];
        const RDPTextureImage& paletteImage = palette.textureImage;
        const LoadTile& d = palette.tile;
        const int64_t paletteRow = (int64_t(paletteImage.width) << paletteImage.siz) >> 1;
        const int64_t paletteBytes = paletteRow * ((int64_t(d.lrt) >> 2) - (int64_t(d.ult) >> 2)) +
                                     ((int64_t(d.lrs) >> 2) - (int64_t(d.uls) >> 2)) * 8 + 8;
        const int64_t paletteStart = int64_t(paletteImage.address) +
                                     (((int64_t(d.uls) >> 2) << paletteImage.siz) >> 1) +
                                     (int64_t(d.ult) >> 2) * paletteRow;
        const DumpRange paletteRange = clipDumpRange(paletteStart, paletteBytes, state.rdramSize);
        if (paletteRange.length != 0) {
            writeRDRAM(file(".rice.palette.rdram"), state.rdram, paletteRange);
        }
        writeJson(file(".rice.palette.json"), loadJson(palette));
    }

    writeJson(file(".tile.json"), json{{"tile", tileJson(tile)},
                                       {"width", unsigned(width)},
                                       {"height", unsigned(height)},
                                       {"tlut", tlutName(tlutMode)}});
}

} // namespace Ilvo
