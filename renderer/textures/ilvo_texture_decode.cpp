#include "ilvo_texture.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// stb_image's blocks, bounded per decode: a request past what the image can
// need fails the decode instead of taking the memory.
thread_local uint64_t decodeRequestCeiling = UINT64_MAX;
thread_local bool decodeCeilingReached = false;
std::atomic<uint64_t> largestDecodeRequest{0};

bool decodeRequestAllowed(size_t size) {
    uint64_t largest = largestDecodeRequest.load(std::memory_order_relaxed);
    while (size > largest && !largestDecodeRequest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
    if (size > decodeRequestCeiling) {
        decodeCeilingReached = true;
        return false;
    }
    return true;
}

void *decodeMalloc(size_t size) { return decodeRequestAllowed(size) ? std::malloc(size) : nullptr; }
void *decodeRealloc(void *block, size_t size) { return decodeRequestAllowed(size) ? std::realloc(block, size) : nullptr; }

} // namespace

#define STBI_MALLOC(size) decodeMalloc(size)
#define STBI_REALLOC(block, size) decodeRealloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#ifdef __clang__
// stb_image copies a PNG's empty first data chunk into the buffer it has not
// made yet, memcpy(NULL, p, 0): harmless, but a sanitizer build would end on
// such a file (its reports cannot be suppressed, they halt).
#pragma clang attribute push(__attribute__((no_sanitize("nonnull-attribute"))), apply_to = function)
#endif
#include <stb/stb_image.h>
#ifdef __clang__
#pragma clang attribute pop
#endif

namespace Ilvo {

namespace {

uint32_t le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) | (static_cast<uint32_t>(c) << 16) |
           (static_cast<uint32_t>(d) << 24);
}

constexpr uint32_t ddsMagic = 0x20534444;
constexpr uint32_t flagFourCC = 0x4, flagRGB = 0x40, flagLuminance = 0x20000, flagAlpha = 0x2, flagBump = 0x80000;

uint32_t legacyCodeFormat(uint32_t code) {
    switch (code) {
    case fourCC('D', 'X', 'T', '1'): return 71;
    case fourCC('D', 'X', 'T', '2'):
    case fourCC('D', 'X', 'T', '3'): return 74;
    case fourCC('D', 'X', 'T', '4'):
    case fourCC('D', 'X', 'T', '5'): return 77;
    case fourCC('A', 'T', 'I', '1'):
    case fourCC('B', 'C', '4', 'U'): return 80;
    case fourCC('B', 'C', '4', 'S'): return 81;
    case fourCC('A', 'T', 'I', '2'):
    case fourCC('B', 'C', '5', 'U'): return 83;
    case fourCC('B', 'C', '5', 'S'): return 84;
    case fourCC('R', 'G', 'B', 'G'): return 68;
    case fourCC('G', 'R', 'G', 'B'): return 69;
    case fourCC('Y', 'U', 'Y', '2'): return 107;
    case 23: return 85;
    case 25: return 86;
    case 26: return 115;
    case 28: return 61;
    case 31: return 24;
    case 36: return 11;
    case 110: return 13;
    case 111: return 54;
    case 112: return 34;
    case 113: return 10;
    case 114: return 41;
    case 115: return 16;
    case 116: return 2;
    default: return 0;
    }
}

uint32_t maskFormat(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    auto is = [&](uint32_t rr, uint32_t gg, uint32_t bb, uint32_t aa) { return r == rr && g == gg && b == bb && a == aa; };
    if (flags & flagRGB) {
        if (bits == 16) {
            if (is(0x7C00, 0x3E0, 0x1F, 0x8000)) return 86;
            if (is(0xF800, 0x7E0, 0x1F, 0)) return 85;
            if (is(0xF00, 0xF0, 0xF, 0xF000)) return 115;
        } else if (bits == 24) {
            if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return 88;
        } else if (bits == 32) {
            if (is(0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 28;
            if (is(0xFF0000, 0xFF00, 0xFF, 0xFF000000)) return 87;
            if (is(0xFF0000, 0xFF00, 0xFF, 0)) return 88;
            if (is(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)) return 24;
            if (is(0xFFFF, 0xFFFF0000, 0, 0)) return 35;
            if (is(0xFFFFFFFF, 0, 0, 0)) return 41;
        }
        return 0;
    }
    if (flags & flagLuminance) {
        if (bits == 8 && is(0xFF, 0, 0, 0)) return 61;
        if (bits == 8 && is(0xFF, 0, 0, 0xFF00)) return 49;
        if (bits == 16 && is(0xFF, 0, 0, 0xFF00)) return 49;
        if (bits == 16 && is(0xFFFF, 0, 0, 0)) return 56;
        return 0;
    }
    if (flags & flagAlpha) {
        return bits == 8 ? 65 : 0;
    }
    if (flags & flagBump) {
        if (bits == 16 && is(0xFF, 0xFF00, 0, 0)) return 51;
        if (bits == 32 && is(0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 31;
        if (bits == 32 && is(0xFFFF, 0xFFFF0000, 0, 0)) return 37;
    }
    return 0;
}

uint32_t divideUp(uint32_t value, uint32_t by) { return (value + by - 1) / by; }

// Why a PNG file's chunks do not fit in it; empty when every chunk up to the
// end marker lies inside. stb_image makes room for a data chunk's claimed
// length before it reads the chunk, so a few bytes claiming a gigabyte would
// take a gigabyte.
std::string pngChunkProblem(const uint8_t *bytes, uint64_t byteCount) {
    uint64_t at = 8; // past the signature
    while (byteCount - at >= 8) {
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
        // Length, type, data and checksum.
        if (uint64_t(length) + 12 > byteCount - at) {
            return "a chunk at byte " + std::to_string(at) + " claims " + std::to_string(length) +
                   " bytes, the file has " + std::to_string(byteCount);
        }
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) {
            break;
        }
        at += uint64_t(length) + 12;
    }
    return {};
}
uint64_t alignUp(uint64_t value, uint64_t to) { return (value + to - 1) / to * to; }

uint32_t be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The filtered rows a PNG's data inflates to: per row a filter byte and the
// row's bytes, per pass when interlaced. 0 when the header is not usable.
uint64_t pngRawSize(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, bool interlaced) {
    uint64_t channels = 0;
    switch (colourType) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return 0;
    }
    auto rows = [&](uint64_t w, uint64_t h) { return w == 0 || h == 0 ? 0 : h * (1 + (w * channels * depth + 7) / 8); };
    if (!interlaced) {
        return rows(width, height);
    }
    static constexpr uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t size = 0;
    for (int pass = 0; pass < 7; pass++) {
        const uint64_t w = width > x0[pass] ? (uint64_t(width) - x0[pass] + dx[pass] - 1) / dx[pass] : 0;
        const uint64_t h = height > y0[pass] ? (uint64_t(height) - y0[pass] + dy[pass] - 1) / dy[pass] : 0;
        size += rows(w, h);
    }
    return size;
}

// Why a PNG's image data cannot be decoded within its raw size; empty when it
// inflates to no more than the header's image holds. The data is inflated
// into a small window and only counted, so a few kilobytes that would expand
// to gigabytes cost no more memory than a small image. Its chunks must lie
// inside the file (pngChunkProblem). rawSize gets the raw size, cutShort
// whether the data stops before its compressed stream ends.
std::string pngDataProblem(const uint8_t *bytes, uint64_t byteCount, uint64_t &rawSize, bool &cutShort) {
    rawSize = 0;
    cutShort = false;
    uint32_t width = 0, height = 0;
    bool headerless = false; // data with no zlib header, after a "CgBI" chunk
    z_stream stream{};
    bool started = false;
    uint64_t produced = 0;
    std::string problem;
    bool ended = false;
    uint8_t window[16384];
    uint64_t at = 8;
    while (!ended && problem.empty() && byteCount - at >= 12) {
        const uint32_t length = be32(bytes + at);
        const uint8_t *type = bytes + at + 4;
        const uint8_t *data = bytes + at + 8;
        at += uint64_t(length) + 12;
        if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        if (std::memcmp(type, "CgBI", 4) == 0) {
            headerless = true;
        } else if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            width = be32(data);
            height = be32(data + 4);
            rawSize = pngRawSize(width, height, data[8], data[9], data[12] != 0);
        } else if (std::memcmp(type, "IDAT", 4) == 0 && length > 0) {
            if (!started) {
                if (inflateInit2(&stream, headerless ? -MAX_WBITS : MAX_WBITS) != Z_OK) {
                    return "its image data cannot be inflated: out of memory";
                }
                started = true;
            }
            stream.next_in = const_cast<Bytef *>(data);
            stream.avail_in = length;
            while (stream.avail_in > 0) {
                // Room for one byte past the raw size shows the data goes on.
                const uint64_t room = std::min<uint64_t>(sizeof(window), rawSize + 1 - produced);
                stream.next_out = window;
                stream.avail_out = uInt(room);
                const int result = inflate(&stream, Z_NO_FLUSH);
                produced += room - stream.avail_out;
                if (produced > rawSize) {
                    problem = "its image data inflates past the " + std::to_string(rawSize) + " bytes of a " +
                              std::to_string(width) + " x " + std::to_string(height) +
                              " image";
                    break;
                }
                if (result == Z_STREAM_END) {
                    ended = true; // the decoder reads no further either
                    break;
                }
                if (result != Z_OK) {
                    problem = std::string("its image data cannot be inflated: ") +
                              (stream.msg != nullptr ? stream.msg : "damaged data");
                    break;
                }
            }
        }
    }
    if (started) {
        inflateEnd(&stream);
    }
    cutShort = started && !ended && problem.empty();
    return problem;
}

bool createUploadBuffer(cresk::RenderDevice *device, uint64_t size, std::unique_ptr<cresk::RenderBuffer> &buffer,
                        cresk::RenderPool *pool, std::mutex *poolMutex) {
    const cresk::RenderBufferDesc desc = cresk::RenderBufferDesc::UploadBuffer(size);
    if (pool != nullptr) {
        std::unique_lock<std::mutex> lock;
        if (poolMutex != nullptr) {
            lock = std::unique_lock<std::mutex>(*poolMutex);
        }
        buffer = pool->createBuffer(desc);
    } else {
        buffer = device->createBuffer(desc);
    }
    return buffer != nullptr;
}

// The texture, its upload buffer of `size` bytes, mapped; null, with no
// texture left and the reason in `problem`, when the device refuses one.
uint8_t *makeTextureAndUpload(cresk::RenderDevice *device, const cresk::RenderTextureDesc &desc, uint64_t size,
                              std::unique_ptr<cresk::RenderTexture> &texture,
                              std::unique_ptr<cresk::RenderBuffer> &uploadBuffer, cresk::RenderPool *pool,
                              std::mutex *poolMutex, std::string *problem) {
    const char *why = nullptr;
    uint8_t *mapped = nullptr;
    texture = device->createTexture(desc);
    if (texture == nullptr) {
        why = "the device could not make its texture";
    } else if (!createUploadBuffer(device, size, uploadBuffer, pool, poolMutex)) {
        why = "the device could not make its upload buffer";
    } else if ((mapped = static_cast<uint8_t *>(uploadBuffer->map())) == nullptr) {
        why = "its upload buffer could not be mapped";
    }
    if (why != nullptr) {
        texture.reset();
        if (problem != nullptr) {
            *problem = why;
        }
    }
    return mapped;
}

// Why bytes that are no DDS file and whose PNG header the decoder cannot
// read are refused: a file under the wrong name says what it is.
std::string unreadableImage(const uint8_t *bytes, uint64_t byteCount) {
    static constexpr uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (byteCount >= 8 && std::memcmp(bytes, pngSignature, 8) == 0) {
        const char *reason = stbi_failure_reason();
        return std::string("its PNG header cannot be read (") + (reason != nullptr ? reason : "damaged") + ")";
    }
    if (byteCount >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return "it is a JPEG image, and only PNG and DDS images are read";
    }
    return "it is neither a PNG nor a DDS image";
}

} // namespace

static_assert(std::bit_width(maxReplacementDimension) <= maxReplacementMipLevels,
              "every level of the largest image has a place in the plan");

std::string checkReplacementLimits(uint32_t width, uint32_t height, uint64_t memorySize,
                                   const ReplacementLimits &limits) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (limits.memoryBudget != 0 && memorySize > limits.memoryBudget) {
        return "a " + size + " image takes " + std::to_string(memorySize) +
               " bytes, more than the " + limits.budgetName + " of " + std::to_string(limits.memoryBudget);
    }
    const uint64_t replacedTexels = uint64_t(limits.replacedWidth) * limits.replacedHeight;
    if (replacedTexels != 0 && uint64_t(width) * height > replacedTexels * maxReplacementTexelFactor) {
        return "a " + size + " image has more than " + std::to_string(maxReplacementTexelFactor) +
               " times the texels of the " + std::to_string(limits.replacedWidth) + " x " +
               std::to_string(limits.replacedHeight) + " texture it replaces";
    }
    return {};
}

cresk::RenderFormat dxgiToRenderFormat(uint32_t dxgi) {
    uint32_t format = 0;
    if (dxgi >= 1 && dxgi <= 18) {
        format = dxgi;
    } else if (dxgi == 27 || dxgi == 28) {
        format = dxgi - 8;
    } else if (dxgi >= 30 && dxgi <= 32) {
        format = dxgi - 9;
    } else if (dxgi >= 33 && dxgi <= 40) {
        format = dxgi - 8;
    } else if (dxgi >= 41 && dxgi <= 43) {
        format = dxgi - 7;
    } else if (dxgi >= 48 && dxgi <= 64) {
        format = dxgi - 11;
    } else if (dxgi >= 70 && dxgi <= 84) {
        format = dxgi - 16;
    } else if (dxgi == 87) {
        format = 24;
    } else if (dxgi >= 94 && dxgi <= 99) {
        format = dxgi - 25;
    }
    return static_cast<cresk::RenderFormat>(format);
}

void dxgiBlockSize(uint32_t dxgi, uint32_t &blockWidth, uint32_t &blockHeight) {
    const bool block = (dxgi >= 70 && dxgi <= 81) || dxgi == 83 || dxgi == 84 || dxgi == 95 || dxgi == 96 ||
                       dxgi == 98 || dxgi == 99;
    blockWidth = block ? 4 : 1;
    blockHeight = block ? 4 : 1;
}

uint32_t dxgiBitsPerPixel(uint32_t dxgi) {
    if (dxgi >= 1 && dxgi <= 4) return 128;
    if (dxgi >= 5 && dxgi <= 8) return 96;
    if (dxgi >= 9 && dxgi <= 18) return 64;
    if ((dxgi >= 27 && dxgi <= 43) || dxgi == 87) return 32;
    if (dxgi >= 48 && dxgi <= 59) return 16;
    if (dxgi >= 60 && dxgi <= 64) return 8;
    if ((dxgi >= 70 && dxgi <= 72) || (dxgi >= 79 && dxgi <= 81)) return 64;
    if ((dxgi >= 73 && dxgi <= 78) || dxgi == 83 || dxgi == 84 || dxgi == 95 || dxgi == 96 || dxgi == 98 ||
        dxgi == 99) {
        return 128;
    }
    return 0;
}

bool readDDSHeader(const uint8_t *bytes, uint64_t size, DDSDescriptor &d, std::string *problem) {
    d = DDSDescriptor{};
    auto refuse = [problem](std::string why) {
        if (problem != nullptr) {
            *problem = std::move(why);
        }
        return false;
    };
    if (bytes == nullptr || size < 4 || le32(bytes) != ddsMagic) {
        return refuse("it is no DDS file");
    }
    if (size < 128) {
        return refuse("its DDS header is cut short: the file has " + std::to_string(size) + " of its 128 bytes");
    }
    const uint32_t headerFlags = le32(bytes + 8);
    d.height = std::max(1u, le32(bytes + 12));
    d.width = std::max(1u, le32(bytes + 16));
    d.depth = std::max(1u, le32(bytes + 24));
    d.mipCount = std::max(1u, le32(bytes + 28));
    const uint32_t pixelFlags = le32(bytes + 80);
    const uint32_t code = le32(bytes + 84);
    const uint32_t caps2 = le32(bytes + 112);
    if ((pixelFlags & flagFourCC) && code == fourCC('D', 'X', '1', '0')) {
        if (size < 148) {
            return refuse("its DDS header is cut short: the file has " + std::to_string(size) + " of its 148 bytes");
        }
        d.format = le32(bytes + 128);
        const uint32_t dimension = le32(bytes + 132);
        const uint32_t misc = le32(bytes + 136);
        d.arraySize = std::max(1u, le32(bytes + 140));
        if (dimension == 4) {
            d.dimension = DDSDimension::Texture3D;
            d.arraySize = 1;
        } else if (dimension == 3) {
            d.depth = 1;
            if (misc & 0x4) {
                d.dimension = DDSDimension::Cube;
            }
        } else if (dimension == 2) {
            d.depth = 1;
            d.dimension = DDSDimension::Texture1D;
        }
        d.dataOffset = 148;
    } else {
        d.format = (pixelFlags & flagFourCC) ? legacyCodeFormat(code)
                                             : maskFormat(pixelFlags, le32(bytes + 88), le32(bytes + 92),
                                                          le32(bytes + 96), le32(bytes + 100), le32(bytes + 104));
        if ((caps2 & 0x200000) || (headerFlags & 0x800000)) {
            d.dimension = DDSDimension::Texture3D;
        } else if (caps2 & 0x200) {
            if ((caps2 & 0xFE00) != 0xFE00) {
                return refuse("its cube map lacks some of its six faces");
            }
            d.dimension = DDSDimension::Cube;
            d.arraySize = 1;
            d.depth = 1;
        } else {
            d.depth = 1;
        }
        d.dataOffset = 128;
    }
    // The typeless block formats are laid out like their typed forms.
    if (d.format == 82 || d.format == 94 || d.format == 97) {
        d.format += 1;
    }
    d.bitsPerPixel = dxgiBitsPerPixel(d.format);
    dxgiBlockSize(d.format, d.blockWidth, d.blockHeight);
    return true;
}

bool planDDSUpload(const DDSDescriptor &d, uint64_t fileSize, DDSUploadPlan &plan) {
    return planDDSUpload(d, fileSize, plan, nullptr);
}

bool planDDSUpload(const DDSDescriptor &d, uint64_t fileSize, DDSUploadPlan &plan, std::string *problem) {
    plan = DDSUploadPlan{};
    auto refuse = [problem](std::string why) {
        if (problem != nullptr) {
            *problem = std::move(why);
        }
        return false;
    };
    if (d.bitsPerPixel == 0) {
        return refuse("DXGI format " + std::to_string(d.format) + " is not supported");
    }
    if (d.width > maxReplacementDimension || d.height > maxReplacementDimension ||
        d.depth > maxReplacementDimension) {
        return refuse("a " + std::to_string(d.width) + " x " + std::to_string(d.height) + " x " +
                      std::to_string(d.depth) + " image is larger than " + std::to_string(maxReplacementDimension));
    }
    // What the device would refuse is refused here, before anything is made:
    // blocks only tile a 2-D image (cube faces are uploaded as one), a 1-D
    // image is one texel high, and each level halves the largest side.
    if (d.blockWidth > 1 && (d.dimension == DDSDimension::Texture1D || d.dimension == DDSDimension::Texture3D)) {
        return refuse("block-compressed formats need a 2-D texture");
    }
    if (d.dimension == DDSDimension::Texture1D && d.height != 1) {
        return refuse("a 1-D texture is 1 texel high, not " + std::to_string(d.height));
    }
    plan.width = divideUp(d.width, d.blockWidth) * d.blockWidth;
    plan.height = divideUp(d.height, d.blockHeight) * d.blockHeight;
    const uint32_t levelsThatFit = static_cast<uint32_t>(std::bit_width(std::max(plan.width, plan.height)));
    if (d.mipCount > levelsThatFit) {
        plan = DDSUploadPlan{};
        return refuse("texture has " + std::to_string(d.mipCount) + " mip levels, at most " +
                      std::to_string(levelsThatFit) + " fit");
    }
    plan.levelCount = d.mipCount;
    const bool volume = d.dimension == DDSDimension::Texture3D;
    uint64_t upload = 0;
    uint64_t source = d.dataOffset;
    for (uint32_t i = 0; i < d.mipCount; i++) {
        DDSUploadLevel &level = plan.levels[i];
        const uint32_t blocksWide = divideUp(std::max(1u, d.width >> i), d.blockWidth);
        const uint32_t blocksHigh = divideUp(std::max(1u, d.height >> i), d.blockHeight);
        level.uploadOffset = upload;
        level.sourceOffset = source;
        level.rowSize = static_cast<uint32_t>((static_cast<uint64_t>(d.bitsPerPixel) * blocksWide + 7) / 8);
        level.rowPitch = static_cast<uint32_t>(alignUp(level.rowSize, 256));
        level.rowCount = divideUp(std::max(1u, plan.height >> i), d.blockHeight);
        level.width = std::max(1u, plan.width >> i);
        level.height = std::max(1u, plan.height >> i);
        upload = alignUp(upload + static_cast<uint64_t>(level.rowPitch) * level.rowCount, 512);
        // A volume stores every slice of a level before the next level; only
        // the first slice is uploaded.
        const uint64_t levelBytes = static_cast<uint64_t>(blocksWide) * blocksHigh * d.bitsPerPixel / 8;
        source += levelBytes * (volume ? std::max(1u, d.depth >> i) : 1u);
        if (i + 1 == d.mipCount) {
            plan.uploadSize = level.uploadOffset + static_cast<uint64_t>(level.rowPitch) * level.rowCount;
        }
        // Rows are read up to rowSize x rowCount from the level's start.
        const uint64_t readEnd = level.sourceOffset + static_cast<uint64_t>(level.rowSize) * level.rowCount;
        plan.sourceEnd = std::max(plan.sourceEnd, readEnd);
    }
    if (plan.sourceEnd > fileSize) {
        return refuse("its levels need " + std::to_string(plan.sourceEnd) + " bytes, the file has " +
                      std::to_string(fileSize));
    }
    return true;
}

bool Texture::setFromBytes(cresk::RenderDevice *device, cresk::RenderCommandList *commandList, const uint8_t *bytes,
                           uint64_t, uint32_t w, uint32_t h, uint32_t rowPitch,
                           std::unique_ptr<cresk::RenderBuffer> &uploadBuffer, cresk::RenderPool *pool,
                           std::mutex *poolMutex, std::string *refusal) {
    format = cresk::RenderFormat::R8G8B8A8_UNORM;
    width = w;
    height = h;
    mipmaps = 1;
    const uint32_t uploadPitch = static_cast<uint32_t>(alignUp(rowPitch, 256));
    memorySize = static_cast<uint64_t>(h) * uploadPitch;
    uint8_t *mapped = makeTextureAndUpload(device, cresk::RenderTextureDesc::Texture2D(w, h, 1, format), memorySize,
                                           texture, uploadBuffer, pool, poolMutex, refusal);
    if (mapped == nullptr) {
        return false;
    }
    if (rowPitch == uploadPitch) {
        std::memcpy(mapped, bytes, memorySize);
    } else {
        for (uint32_t row = 0; row < h; row++) {
            std::memcpy(mapped + static_cast<uint64_t>(row) * uploadPitch, bytes + static_cast<uint64_t>(row) * rowPitch,
                        rowPitch);
        }
    }
    uploadBuffer->unmap();
    const cresk::RenderTextureBarrier barrier{texture.get(), cresk::RenderTextureLayout::COPY_DEST};
    commandList->resourceBarriers(cresk::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    commandList->copyTextureRegion(cresk::RenderTextureCopyLocation::Subresource(texture.get(), 0),
                                   cresk::RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), format, w, h, 1,
                                                                                     uploadPitch / 4, 0));
    return true;
}

bool Texture::setFromDDS(cresk::RenderDevice *device, cresk::RenderCommandList *commandList, const uint8_t *bytes,
                         uint64_t byteCount, std::unique_ptr<cresk::RenderBuffer> &uploadBuffer,
                         cresk::RenderPool *pool, std::mutex *poolMutex, const ReplacementLimits *limits,
                         std::string *refusal) {
    texture.reset();
    DDSDescriptor d;
    DDSUploadPlan plan;
    if (!readDDSHeader(bytes, byteCount, d, refusal) || !planDDSUpload(d, byteCount, plan, refusal)) {
        return false;
    }
    const cresk::RenderFormat renderFormat = dxgiToRenderFormat(d.format);
    if (renderFormat == cresk::RenderFormat::UNKNOWN) {
        if (refusal != nullptr) {
            *refusal = "DXGI format " + std::to_string(d.format) + " is not supported";
        }
        return false;
    }
    if (limits != nullptr) {
        std::string problem = checkReplacementLimits(plan.width, plan.height, plan.uploadSize, *limits);
        if (!problem.empty()) {
            if (refusal != nullptr) {
                *refusal = std::move(problem);
            }
            return false;
        }
    }
    cresk::RenderTextureDesc desc = cresk::RenderTextureDesc::Texture2D(plan.width, plan.height, d.mipCount, renderFormat);
    if (d.dimension == DDSDimension::Texture1D) {
        desc.dimension = cresk::RenderTextureDimension::TEXTURE_1D;
    } else if (d.dimension == DDSDimension::Texture3D) {
        desc.dimension = cresk::RenderTextureDimension::TEXTURE_3D;
    }
    uint8_t *mapped =
        makeTextureAndUpload(device, desc, plan.uploadSize, texture, uploadBuffer, pool, poolMutex, refusal);
    if (mapped == nullptr) {
        return false;
    }
    std::memset(mapped, 0, plan.uploadSize);
    for (uint32_t i = 0; i < plan.levelCount; i++) {
        const DDSUploadLevel &level = plan.levels[i];
        if (level.rowSize % 256 == 0) {
            std::memcpy(mapped + level.uploadOffset, bytes + level.sourceOffset,
                        static_cast<uint64_t>(level.rowSize) * level.rowCount);
        } else {
            for (uint32_t row = 0; row < level.rowCount; row++) {
                std::memcpy(mapped + level.uploadOffset + static_cast<uint64_t>(row) * level.rowPitch,
                            bytes + level.sourceOffset + static_cast<uint64_t>(row) * level.rowSize, level.rowSize);
            }
        }
    }
    uploadBuffer->unmap();
    format = renderFormat;
    width = plan.width;
    height = plan.height;
    mipmaps = d.mipCount;
    memorySize = plan.uploadSize;

    const cresk::RenderTextureBarrier barrier{texture.get(), cresk::RenderTextureLayout::COPY_DEST};
    commandList->resourceBarriers(cresk::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    const uint32_t elementSize = cresk::formatElementSize(renderFormat);
    for (uint32_t i = 0; i < plan.levelCount; i++) {
        const DDSUploadLevel &level = plan.levels[i];
        const uint32_t rowWidth = divideUp(level.rowPitch, elementSize) * d.blockWidth;
        commandList->copyTextureRegion(
            cresk::RenderTextureCopyLocation::Subresource(texture.get(), i),
            cresk::RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), renderFormat, level.width,
                                                              level.height, 1, rowWidth, level.uploadOffset));
    }
    return true;
}

std::unique_ptr<Texture> Texture::fromFileBytes(cresk::RenderDevice *device, cresk::RenderCommandList *commandList,
                                                const uint8_t *bytes, uint64_t byteCount,
                                                std::unique_ptr<cresk::RenderBuffer> &uploadBuffer,
                                                cresk::RenderPool *pool, std::mutex *poolMutex,
                                                const ReplacementLimits *limits, std::string *refusal) {
    auto result = std::make_unique<Texture>();
    if (byteCount >= 4 && le32(bytes) == ddsMagic) {
        if (!result->setFromDDS(device, commandList, bytes, byteCount, uploadBuffer, pool, poolMutex, limits,
                                refusal)) {
            return nullptr;
        }
        return result;
    }
    auto refuse = [refusal](std::string why) -> std::unique_ptr<Texture> {
        if (refusal != nullptr) {
            *refusal = std::move(why);
        }
        return nullptr;
    };
    if (byteCount > static_cast<uint64_t>(INT32_MAX)) {
        return refuse("the file has " + std::to_string(byteCount) + " bytes, more than the " +
                      std::to_string(INT32_MAX) + " a PNG file may have here");
    }
    int w = 0, h = 0, channels = 0;
    // Sizes are checked before anything is decoded or allocated.
    if (!stbi_info_from_memory(bytes, static_cast<int>(byteCount), &w, &h, &channels) || w <= 0 || h <= 0) {
        return refuse(unreadableImage(bytes, byteCount));
    }
    if (static_cast<uint32_t>(w) > maxReplacementDimension || static_cast<uint32_t>(h) > maxReplacementDimension) {
        return refuse("a " + std::to_string(w) + " x " + std::to_string(h) + " image is larger than " +
                      std::to_string(maxReplacementDimension));
    }
    if (std::string problem = pngChunkProblem(bytes, byteCount); !problem.empty()) {
        return refuse(std::move(problem));
    }
    if (limits != nullptr) {
        const uint64_t memory = uint64_t(h) * alignUp(uint64_t(w) * 4, 256);
        if (std::string problem = checkReplacementLimits(uint32_t(w), uint32_t(h), memory, *limits); !problem.empty()) {
            return refuse(std::move(problem));
        }
    }
    uint64_t rawSize = 0;
    bool cutShort = false;
    if (std::string problem = pngDataProblem(bytes, byteCount, rawSize, cutShort); !problem.empty()) {
        return refuse(std::move(problem));
    }
    // Its largest blocks: the gathered data (grown by doubling), the inflated
    // rows (the decoder's first guess is short for an interlaced image and
    // doubles) and the pixels, 16-bit ones before they are narrowed.
    decodeRequestCeiling = std::max({2 * byteCount, 2 * rawSize, uint64_t(w) * uint64_t(h) * 8}) + 65536;
    decodeCeilingReached = false;
    stbi_uc *pixels = stbi_load_from_memory(bytes, static_cast<int>(byteCount), &w, &h, &channels, 4);
    decodeRequestCeiling = UINT64_MAX;
    if (pixels == nullptr) {
        if (decodeCeilingReached) {
            return refuse("decoding it needs more memory than a " + std::to_string(w) + " x " + std::to_string(h) +
                          " image takes");
        }
        const char *reason = stbi_failure_reason();
        return refuse(std::string(cutShort ? "its image data ends before its compressed stream does ("
                                           : "its image data cannot be decoded (") +
                      (reason != nullptr ? reason : "damaged") + ")");
    }
    const bool ok = result->setFromBytes(device, commandList, pixels, static_cast<uint64_t>(w) * h * 4,
                                         static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                         static_cast<uint32_t>(w) * 4, uploadBuffer, pool, poolMutex, refusal);
    stbi_image_free(pixels);
    return ok ? std::move(result) : nullptr;
}

uint64_t takeLargestDecodeRequest() { return largestDecodeRequest.exchange(0); }

} // namespace Ilvo
