#include <map>
#include <vector>

#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t cache = 0x800B8498, directory = 0x80250000, seglist = 0x800B8468;
constexpr uint32_t expansion_byte = 0x800A474A;

// A cartridge of Yay0 blocks (literals only) by ROM address; reads copy
// from it and are logged.
struct Read {
    uint32_t ram, rom, size, cache_flag;
};
std::map<uint32_t, std::vector<uint8_t>> g_rom;
std::vector<Read> g_reads;

void fake_read(uint8_t* rdram, CpuContext* ctx) {
    Read r{static_cast<uint32_t>(ctx->r[vesk::reg::a0]), static_cast<uint32_t>(ctx->r[vesk::reg::a1]),
           static_cast<uint32_t>(ctx->r[vesk::reg::a2]), static_cast<uint32_t>(ctx->r[vesk::reg::a3])};
    g_reads.push_back(r);
    auto it = g_rom.find(r.rom);
    if (it == g_rom.end()) return;
    for (uint32_t i = 0; i < r.size && i < it->second.size(); ++i) vesk::st_u8(rdram, r.ram + i, it->second[i]);
}
void no_op(uint8_t*, CpuContext*) {}

// A Yay0 block of n literal bytes first, first + 1, ...
std::vector<uint8_t> yay0(uint32_t n, uint8_t first) {
    uint32_t masks = (n + 31) / 32;
    std::vector<uint8_t> b;
    auto word = [&](uint32_t w) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(w >> s));
    };
    word(0x59617930);
    word(n);
    word(16 + 4 * masks); // no back references
    word(16 + 4 * masks);
    for (uint32_t i = 0; i < masks; ++i) word(i + 1 < masks || n % 32 == 0 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (n % 32)));
    for (uint32_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(first + i));
    return b;
}

class GraphicsBanksTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_rom.clear();
        g_reads.clear();
        write_u32(0x800B8460, directory);
        write_u8(expansion_byte, 1);
    }
    // Part k of id g: n bytes from ROM address rom (n = 0: an empty part).
    void part(uint32_t g, uint32_t k, uint32_t n, uint32_t rom) {
        uint32_t e = directory + 8 * (3 * g + k);
        write_u32(e, rom);
        if (n == 0) {
            write_u32(e + 4, 0);
            return;
        }
        g_rom[rom] = yay0(n, static_cast<uint8_t>(0x10 * (k + 1)));
        write_u32(e + 4, static_cast<uint32_t>(g_rom[rom].size()) - 1); // odd: the read rounds it down to even
    }
    uint32_t load(uint32_t dest, uint32_t id) {
        vesk::test::ScopedFunctionReplacement read(&func_8002A120, &fake_read);
        vesk::test::ScopedFunctionReplacement wait(&func_8002A1B0, &no_op);
        vesk::test::ScopedFunctionReplacement inval(&func_80048E10, &no_op);
        set_args({dest, id});
        call(&func_8002DA60);
        return result_u32();
    }
    uint32_t word(uint32_t g, uint32_t k) { return read_u32(cache + 12 * g + 4 * k); }
    void expect_segment_command(uint32_t at) {
        EXPECT_EQ(read_u32(at), 0xDB060020u) << std::hex << at;
        EXPECT_EQ(read_u32(at + 4), at - 0x80000000u) << std::hex << at;
    }
};

} // namespace

TEST_F(GraphicsBanksTest, CommonBanksAreLoadedInTurnWithTheirSegmentCommands) {
    vesk::test::ScopedFunctionReplacement read(&func_8002A120, &fake_read);
    vesk::test::ScopedFunctionReplacement wait(&func_8002A1B0, &no_op);
    vesk::test::ScopedFunctionReplacement inval(&func_80048E10, &no_op);
    const uint32_t sizes[6] = {21, 8, 3, 40, 1, 16};
    const uint8_t segs[6] = {4, 5, 6, 7, 10, 11};
    for (uint32_t k = 0; k < 6; ++k) {
        uint32_t rom = 0xB0100000 + 0x1000 * k;
        g_rom[rom] = yay0(sizes[k], static_cast<uint8_t>(k * 0x20));
        write_u32(0x800583E8 + 8 * k, rom);
        write_u32(0x800583E8 + 8 * k + 4, static_cast<uint32_t>(g_rom[rom].size()));
        write_u8(0x80058418 + k, segs[k]);
    }
    for (uint32_t i = 0; i < 1992; i += 4) write_u32(cache + i, 0x12345678);
    set_args({0x80300000});
    call(&func_8002F4F4);
    uint32_t c = 0x80300000;
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(read_u32(seglist + 8 * k), 0xDB060000u | (segs[k] * 4u)) << k;
        EXPECT_EQ(read_u32(seglist + 8 * k + 4), c & 0x7FFFFFFFu) << k;
        EXPECT_EQ(read_u8(c), k * 0x20) << k;
        EXPECT_EQ(read_u8(c + sizes[k] - 1), k * 0x20 + sizes[k] - 1) << k;
        c = (c + sizes[k] + 7) & ~7u;
    }
    EXPECT_EQ(result_u32(), c);
    // bank 0 was read 256 KB above the cursor, the others to the staging area
    ASSERT_EQ(g_reads.size(), 6u);
    EXPECT_EQ(g_reads[0].ram, 0x80340000u);
    EXPECT_EQ(g_reads[0].size, (static_cast<uint32_t>(g_rom[0xB0100000].size()) + 1) & ~1u);
    EXPECT_EQ(g_reads[0].cache_flag, 1u);
    for (uint32_t k = 1; k < 6; ++k) EXPECT_EQ(g_reads[k].ram, 0x80000400u) << k;
    for (uint32_t i = 0; i < 1992; i += 4) ASSERT_EQ(read_u32(cache + i), 0u) << i;
}

TEST_F(GraphicsBanksTest, DirectoryIsReadToItsDestination) {
    vesk::test::ScopedFunctionReplacement read(&func_8002A120, &fake_read);
    vesk::test::ScopedFunctionReplacement wait(&func_8002A1B0, &no_op);
    set_args({0x80260000});
    call(&func_8002F620);
    EXPECT_EQ(read_u32(0x800B8460), 0x80260000u);
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0].ram, 0x80260000u);
    EXPECT_EQ(g_reads[0].rom, 0xB0BAA270u);
    EXPECT_EQ(g_reads[0].size, 3960u);
    EXPECT_EQ(g_reads[0].cache_flag, 1u);
}

TEST_F(GraphicsBanksTest, PartsLoadTwoOneZeroAndASecondRequestReadsNothing) {
    part(7, 0, 30, 0xB0200000);
    part(7, 1, 13, 0xB0210000);
    part(7, 2, 20, 0xB0220000);
    const uint32_t a0 = 0x80300000;
    EXPECT_EQ(load(a0, 7), a0 + 63);
    EXPECT_EQ(word(7, 2), a0);
    EXPECT_EQ(word(7, 1), a0 + 20);
    EXPECT_EQ(word(7, 0), a0 + 33);
    for (uint32_t k = 0; k < 3; ++k) expect_segment_command(word(7, k));
    EXPECT_EQ(read_u8(word(7, 0) + 8), 0x10 + 8); // the part's own bytes after the command
    ASSERT_EQ(g_reads.size(), 3u);
    EXPECT_EQ(g_reads[0].rom, 0xB0220000u);
    EXPECT_EQ(g_reads[0].ram, 0x80000400u);
    EXPECT_EQ(g_reads[0].size % 2, 0u);
    g_reads.clear();
    EXPECT_EQ(load(0x80380000, 7), 0x80380000u);
    EXPECT_TRUE(g_reads.empty());
    EXPECT_EQ(word(7, 2), a0);
}

TEST_F(GraphicsBanksTest, IdsAbove164AreIgnored) {
    EXPECT_EQ(load(0x80300000, 165), 0x80300000u);
    EXPECT_EQ(load(0x80300000, 0xFFF), 0x80300000u);
    EXPECT_TRUE(g_reads.empty());
    EXPECT_EQ(read_u32(cache + 12 * 165 + 8), 0u);
}

TEST_F(GraphicsBanksTest, RestrictedLoadsAliasPart0) {
    struct Case {
        const char* what;
        uint32_t id_bit;
        uint8_t expansion, a, b;
        bool restricted;
    } cases[] = {
        {"bit 0x1000", 0x1000, 1, 0, 0, true},
        {"no expansion memory", 0, 0, 0, 0, true},
        {"shared state 14, 0", 0, 1, 14, 0, true},
        {"shared state 14, 1", 0, 1, 14, 1, false},
        {"shared state 13, 0", 0, 1, 13, 0, false},
    };
    uint32_t g = 10;
    for (const Case& c : cases) {
        part(g, 0, 12, 0xB0300000 + 0x100 * g);
        part(g, 1, 12, 0xB0310000 + 0x100 * g);
        part(g, 2, 12, 0xB0320000 + 0x100 * g);
        write_u8(expansion_byte, c.expansion);
        write_u8(0x8006A1D3, c.a);
        write_u8(0x8006A1D4, c.b);
        g_reads.clear();
        uint32_t end = load(0x80300000, g | c.id_bit);
        if (c.restricted) {
            EXPECT_EQ(end, 0x80300000u + 12) << c.what;
            EXPECT_EQ(word(g, 1), word(g, 0)) << c.what;
            EXPECT_EQ(word(g, 2), word(g, 0)) << c.what;
            ASSERT_EQ(g_reads.size(), 1u) << c.what;
            EXPECT_EQ(g_reads[0].rom, 0xB0300000u + 0x100 * g) << c.what;
        } else {
            EXPECT_EQ(end, 0x80300000u + 36) << c.what;
            EXPECT_EQ(g_reads.size(), 3u) << c.what;
        }
        ++g;
    }
}

TEST_F(GraphicsBanksTest, EmptyPartLeavesACommandAndTheNextPartsAddress) {
    part(3, 0, 16, 0xB0400000);
    part(3, 1, 0, 0);
    part(3, 2, 24, 0xB0420000);
    EXPECT_EQ(load(0x80300000, 3), 0x80300000u + 40);
    EXPECT_EQ(word(3, 1), 0x80300000u + 24);
    EXPECT_EQ(word(3, 0), word(3, 1));
    EXPECT_EQ(read_u8(word(3, 0) + 8), 0x10 + 8); // part 0's data overwrote the command
    // an empty part 0, the last: its command stays at the cursor
    part(4, 0, 0, 0);
    part(4, 1, 8, 0xB0510000);
    part(4, 2, 8, 0xB0520000);
    write_u32(0x80310010, 0xAAAAAAAA);
    EXPECT_EQ(load(0x80310000, 4), 0x80310010u);
    EXPECT_EQ(word(4, 0), 0x80310010u);
    expect_segment_command(0x80310010);
}

TEST_F(GraphicsBanksTest, PartCrossingTheLimitMovesAboveWithExpansionMemory) {
    part(5, 0, 16, 0xB0600000);
    part(5, 1, 9, 0xB0610000);
    part(5, 2, 40, 0xB0620000);
    // 0x803AFFF0 + 40 crosses the limit
    EXPECT_EQ(load(0x803AFFF0, 5), 0x80420000u + 40 + 9 + 16);
    EXPECT_EQ(word(5, 2), 0x80420000u);
    EXPECT_EQ(word(5, 1), 0x80420000u + 40);
    EXPECT_EQ(word(5, 0), 0x80420000u + 49);
    for (uint32_t k = 0; k < 3; ++k) expect_segment_command(word(5, k));
    // a part that ends exactly at the limit stays, and so does one that starts there
    part(6, 0, 8, 0xB0700000);
    part(6, 1, 0, 0);
    part(6, 2, 16, 0xB0720000);
    EXPECT_EQ(load(0x803AFFF0, 6), 0x803B0008u);
    EXPECT_EQ(word(6, 2), 0x803AFFF0u);
    EXPECT_EQ(word(6, 1), 0x803B0000u);
    EXPECT_EQ(word(6, 0), 0x803B0000u);
    // rounding counts: 9 bytes take 16 when checked
    part(8, 0, 9, 0xB0800000);
    part(8, 1, 0, 0);
    part(8, 2, 0, 0);
    EXPECT_EQ(load(0x803AFFF8, 8), 0x80420009u);
    // a cursor already above the limit is left alone
    part(9, 0, 40, 0xB0900000);
    part(9, 1, 0, 0);
    part(9, 2, 0, 0);
    EXPECT_EQ(load(0x803B0000, 9), 0x803B0028u);
}

// Words recorded at the cursor a moved part leaves behind (skipped parts of a
// restricted load, empty parts) name where that part now lies; a part loaded
// below keeps its own address.
TEST_F(GraphicsBanksTest, PartsRecordedAtTheOldCursorFollowAMovedPart) {
    struct Case {
        const char* what;
        uint32_t id_bit, dest, size[3];
        uint32_t words[3], end;
    } cases[] = {
        {"restricted to part 0", 0x1000, 0x803AFFF0, {40, 12, 12}, {0x80420000, 0x80420000, 0x80420000}, 0x80420028},
        {"parts 2 and 1 empty", 0, 0x803AFFF0, {40, 0, 0}, {0x80420000, 0x80420000, 0x80420000}, 0x80420028},
        {"part 2 loaded below, 1 empty", 0, 0x803AFFE0, {40, 0, 8}, {0x80420000, 0x80420000, 0x803AFFE0}, 0x80420028},
        {"part 1 moved, part 2 empty", 0, 0x803AFFF0, {8, 40, 0}, {0x80420028, 0x80420000, 0x80420000}, 0x80420030},
    };
    uint32_t g = 20;
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < 3; ++k) part(g, k, c.size[k], c.size[k] != 0 ? 0xB0C00000 + 0x1000 * g + 0x100 * k : 0);
        EXPECT_EQ(load(c.dest, g | c.id_bit), c.end) << c.what;
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(word(g, k), c.words[k]) << c.what << " word " << k;
        expect_segment_command(word(g, 0));
        ++g;
    }
}

TEST_F(GraphicsBanksTest, PartCrossingTheLimitAbandonsTheIdWithoutExpansionMemory) {
    write_u8(expansion_byte, 0);
    part(12, 0, 40, 0xB0A00000);
    EXPECT_EQ(load(0x803AFFF0, 12), 0x803AFFF0u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(word(12, k), 0u) << k;
    // not loaded: a later request tries again
    EXPECT_EQ(load(0x80300000, 12), 0x80300028u);
    EXPECT_EQ(word(12, 0), 0x80300000u);
    EXPECT_EQ(word(12, 2), 0x80300000u);
}

TEST_F(GraphicsBanksTest, ModelKindFromTheKindTable) {
    write_bytes(0x8005832C, {7, 3, 9, 0, 164, 6, 255, 2});
    struct Case {
        uint32_t id, kind;
    } cases[] = {{7, 3}, {9, 0}, {164, 6}, {8, 1}, {0, 1}, {165, 0}, {300, 0}};
    for (const Case& c : cases) {
        set_args({c.id});
        call(&func_8002F658);
        EXPECT_EQ(result_u32(), c.kind) << c.id;
    }
}

TEST_F(GraphicsBanksTest, BindingSetsTheNodeAndAdvancesTheArena) {
    write_bytes(0x8005832C, {20, 4, 255});
    part(20, 0, 8, 0xB0B00000);
    part(20, 1, 8, 0xB0B10000);
    part(20, 2, 8, 0xB0B20000);
    part(21, 0, 8, 0xB0B30000);
    part(21, 1, 8, 0xB0B40000);
    part(21, 2, 8, 0xB0B50000);
    write_u32(0x8007A55C, 0x80300000);
    const uint32_t entry = 0x80280000, node = 0x80290000;
    write_u32(entry, node);
    TranslatedFunction binders[] = {&func_8002F874, &func_8002F8CC};
    uint32_t id = 20;
    for (TranslatedFunction f : binders) {
        vesk::test::ScopedFunctionReplacement read(&func_8002A120, &fake_read);
        vesk::test::ScopedFunctionReplacement wait(&func_8002A1B0, &no_op);
        uint32_t before = read_u32(0x8007A55C);
        set_args({entry, id});
        call(f);
        EXPECT_EQ(read_u8(node + 1), id);
        EXPECT_EQ(read_u8(node + 0), id == 20 ? 4u : 1u);
        EXPECT_EQ(read_u32(0x8007A55C), before + 24);
        EXPECT_EQ(word(id, 2), before);
        ++id;
    }
}
