#pragma once
// Small zip archives, DDS files and folders written by the tests.

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Ilvo::test {

struct ZipFile {
    std::string name;
    std::string data;
    uint16_t method = 0;           // 0 stored, 8 deflate, 93 Zstandard, anything else as given
    int64_t claimedSize = -1;      // recorded uncompressed size, -1 for the real one
    int64_t claimedOffset = -1;    // recorded local-header offset, -1 for the real one
    int64_t claimedCompressed = -1;
};

inline void put16(std::string &s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string &s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

inline std::string deflateRaw(const std::string &data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string zstdCompress(const std::string &data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
    return out;
}

// A zip archive in memory, one local header and central record per file.
inline std::string buildZip(const std::vector<ZipFile> &files) {
    std::string archive, central;
    for (const ZipFile &f : files) {
        std::string payload = f.method == 8 ? deflateRaw(f.data) : f.method == 93 ? zstdCompress(f.data) : f.data;
        const auto offset = static_cast<uint32_t>(archive.size());
        const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(f.data.data()),
                                                         static_cast<uInt>(f.data.size())));
        const uint32_t size = f.claimedSize >= 0 ? static_cast<uint32_t>(f.claimedSize) : static_cast<uint32_t>(f.data.size());
        const uint32_t compressed =
            f.claimedCompressed >= 0 ? static_cast<uint32_t>(f.claimedCompressed) : static_cast<uint32_t>(payload.size());
        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, 0);
        put16(archive, f.method);
        put32(archive, 0);
        put32(archive, crc);
        put32(archive, compressed);
        put32(archive, size);
        put16(archive, static_cast<uint32_t>(f.name.size()));
        put16(archive, 0);
        archive += f.name;
        archive += payload;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, f.method);
        put32(central, 0);
        put32(central, crc);
        put32(central, compressed);
        put32(central, size);
        put16(central, static_cast<uint32_t>(f.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, f.claimedOffset >= 0 ? static_cast<uint32_t>(f.claimedOffset) : offset);
        central += f.name;
    }
    const auto centralOffset = static_cast<uint32_t>(archive.size());
    archive += central;
    // More entries than 16 bits count: the 64-bit end record and its locator
    // carry the count, as zip writers do.
    const bool manyEntries = files.size() >= 0xFFFF;
    if (manyEntries) {
        const auto put64 = [&](uint64_t v) {
            put32(archive, static_cast<uint32_t>(v));
            put32(archive, static_cast<uint32_t>(v >> 32));
        };
        const uint64_t end64 = archive.size();
        put32(archive, 0x06064b50);
        put64(44);
        put16(archive, 45);
        put16(archive, 45);
        put32(archive, 0);
        put32(archive, 0);
        put64(files.size());
        put64(files.size());
        put64(central.size());
        put64(centralOffset);
        put32(archive, 0x07064b50);
        put32(archive, 0);
        put64(end64);
        put32(archive, 1);
    }
    const uint32_t count = manyEntries ? 0xFFFF : static_cast<uint32_t>(files.size());
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, count);
    put16(archive, count);
    put32(archive, static_cast<uint32_t>(central.size()));
    put32(archive, centralOffset);
    put16(archive, 0);
    return archive;
}

inline void writeFile(const std::filesystem::path &path, const std::string &bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct DDSOptions {
    uint32_t width = 4, height = 4, depth = 0, mips = 1;
    std::string fourCC = "DXT1"; // "" for a mask format
    uint32_t dx10Format = 0;     // with fourCC "DX10"
    uint32_t dx10Dimension = 3, dx10Misc = 0, dx10ArraySize = 1;
    uint32_t pixelFlags = 0x4, bits = 0, masks[4] = {0, 0, 0, 0};
    uint32_t headerFlags = 0, caps = 0x1000, caps2 = 0;
    uint64_t dataBytes = 0; // bytes of level data after the header
};

inline std::string buildDDS(const DDSOptions &o) {
    std::string s;
    put32(s, 0x20534444);
    put32(s, 124);
    put32(s, o.headerFlags);
    put32(s, o.height);
    put32(s, o.width);
    put32(s, 0);
    put32(s, o.depth);
    put32(s, o.mips);
    s.append(44, '\0');
    put32(s, 32);
    put32(s, o.pixelFlags);
    const std::string code = (o.fourCC + std::string(4, '\0')).substr(0, 4);
    s += code;
    put32(s, o.bits);
    for (uint32_t m : o.masks) {
        put32(s, m);
    }
    put32(s, o.caps);
    put32(s, o.caps2);
    s.append(12, '\0');
    if (o.fourCC == "DX10") {
        put32(s, o.dx10Format);
        put32(s, o.dx10Dimension);
        put32(s, o.dx10Misc);
        put32(s, o.dx10ArraySize);
        put32(s, 0);
    }
    s.append(o.dataBytes, '\x5A');
    return s;
}

// The header of an uncompressed RGBA8 DDS file of the given size, no level data.
inline DDSOptions rgbaDDSOptions(uint32_t width, uint32_t height, uint32_t mips = 1) {
    DDSOptions o;
    o.width = width;
    o.height = height;
    o.mips = mips;
    o.fourCC = "";
    o.pixelFlags = 0x41;
    o.bits = 32;
    o.masks[0] = 0xFF;
    o.masks[1] = 0xFF00;
    o.masks[2] = 0xFF0000;
    o.masks[3] = 0xFF000000;
    return o;
}

// An uncompressed RGBA8 DDS file of the given size, its levels filler bytes.
inline std::string rgbaDDS(uint32_t width, uint32_t height, uint32_t mips = 1) {
    DDSOptions o = rgbaDDSOptions(width, height, mips);
    uint64_t bytes = 0;
    for (uint32_t k = 0; k < mips; k++) {
        bytes += uint64_t(std::max(1u, width >> k)) * std::max(1u, height >> k) * 4;
    }
    o.dataBytes = bytes;
    return buildDDS(o);
}

// A PNG file whose image data is `rows` (per row a filter byte and the row's
// bytes, per pass when interlaced) deflated by zlib, nothing checked.
inline std::string pngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, bool interlaced,
                           const std::string &rows) {
    auto be32 = [](std::string &out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    auto chunk = [&](std::string &png, const char *type, const std::string &data) {
        be32(png, static_cast<uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        png += body;
        be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
    };
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(rows.data()),
              uLong(rows.size()), 9);
    packed.resize(packedSize);
    std::string header;
    be32(header, width);
    be32(header, height);
    header += static_cast<char>(depth);
    header += static_cast<char>(colourType);
    header += std::string("\0\0", 2); // deflate, adaptive filters
    header += static_cast<char>(interlaced ? 1 : 0);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

// A texture hash as a pack names it: 16 hex digits.
inline std::string hashName(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// A pack database (configuration version 3, hash version 5) of textures
// named by their hashes, loaded as the default operation says.
inline std::string packDatabase(const std::string &operation, const std::vector<std::string> &hashes) {
    std::string textures;
    for (const std::string &hash : hashes) {
        textures += std::string(textures.empty() ? "" : ",") + R"({"hashes":{"ilvo":")" + hash + R"("}})";
    }
    return R"({"configuration":{"configurationVersion":3,"hashVersion":5,"defaultOperation":")" + operation +
           R"("},"textures":[)" + textures + "]}";
}

} // namespace Ilvo::test
