#pragma once
// Display-list commands, command tables and the known microcode records.

#include <array>
#include <cstdint>

namespace Ilvo {

struct State;

// One 8-byte display-list command as it lies in console memory: two host-order
// words, the opcode in the top byte of the first.
struct GBIInstruction {
    uint32_t w0;
    uint32_t w1;

    uint8_t opcode() const { return static_cast<uint8_t>(w0 >> 24); }
    uint32_t w0Bits(uint32_t shift, uint32_t bits) const { return (w0 >> shift) & ((1u << bits) - 1u); }
    uint32_t w1Bits(uint32_t shift, uint32_t bits) const { return (w1 >> shift) & ((1u << bits) - 1u); }
};
static_assert(sizeof(GBIInstruction) == 8);

// A command function. It may move the cursor: to a command minus 8 bytes
// (the loop adds 8), past extra words it consumes, or to null (end of list).
using GBIFunction = void (*)(State* state, GBIInstruction** cursor);
using GBIHook = void (*)(State* state);

enum class UcodeType : uint32_t {
    Unsupported = 0,
    RDP = 1,
    F3D = 2,
    F3DTri4 = 3,
    F3DPackedVertex = 4,
    F3DIndex5 = 5,
    F3DEX = 6,
    F3DEX2 = 7,
    F3DZEX2 = 8,
    S2DEX = 9,
    S2DEX2 = 10,
    L3DEX2 = 11,
};
constexpr uint32_t UcodeTypeCount = 12;

enum class GBIConstant : uint32_t {
    MtxModelview = 0,
    MtxProjection = 1,
    MtxMul = 2,
    MtxLoad = 3,
    MtxNoPush = 4,
    MtxPush = 5,
    TextureEnable = 6,
    ShadingSmooth = 7,
    CullFront = 8,
    CullBack = 9,
    CullBoth = 10,
};
constexpr uint32_t GBIConstantCount = 11;

struct GBIFlags {
    uint8_t lx = 0;
    uint8_t noN = 0;
    uint8_t rej = 0;
    uint8_t specialRecalc = 0;
};

// One known microcode version.
struct GBI {
    const char* name;
    UcodeType ucodeType;
    GBIFlags flags;
    bool pointLighting;
};

// A prefix of a microcode segment: its first `size` bytes hash to `hash`.
struct GBIDatabaseEntry {
    uint32_t size;
    uint64_t hash;
    std::array<const GBI*, 3> gbis;
};
constexpr uint64_t GBIPlaceholderHash = 0xFFFFFFFFFFFFFFFFull;

struct GBIDatabase {
    const GBIDatabaseEntry* entries = nullptr;
    uint32_t count = 0;
};

struct GBICommandTable {
    uint32_t ucodeType = 0;
    GBIHook resetHook = nullptr;
    GBIHook continueHook = nullptr;
    std::array<GBIFunction, 256> commands{};
    // The family's bit values, by GBIConstant; hasConstants is false until a
    // builder sets them.
    std::array<uint32_t, GBIConstantCount> constants{};
    bool hasConstants = false;
    GBIFlags flags;
    bool pointLighting = false;

    uint32_t constant(GBIConstant c) const { return constants[static_cast<uint32_t>(c)]; }

    // Raw RDP command lengths in 64-bit words by 6-bit opcode.
    static uint32_t rdpCommandLength(uint32_t opcode);

    static void setupRDP(GBICommandTable& table, bool displayListLayout);
    static void setupF3D(GBICommandTable& table);
    static void setupF3DTri4(GBICommandTable& table);
    static void setupF3DPackedVertex(GBICommandTable& table);
    static void setupF3DIndex5(GBICommandTable& table);
    static void setupF3DEX(GBICommandTable& table);
    static void setupF3DEX2(GBICommandTable& table);
    static void setupF3DZEX2(GBICommandTable& table);
    static void setupS2DEX(GBICommandTable& table);
    static void setupS2DEX2(GBICommandTable& table);
    static void setupL3DEX2(GBICommandTable& table);
};

// The built-in microcode records and databases.
const GBI* gbiRecords();
uint32_t gbiRecordCount();
// The record of that name, or null.
const GBI* findGBIRecord(const char* name);
GBIDatabase builtinTextDatabase();
GBIDatabase builtinDataDatabase();

} // namespace Ilvo
