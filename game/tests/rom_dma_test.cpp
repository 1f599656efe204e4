#include <vector>

#include "vesk/cartridge.h"

#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

// A Yay0 block built from a list of operations, in console memory.
struct Yay0 {
    std::vector<bool> bits;
    std::vector<uint16_t> refs;
    std::vector<uint8_t> lits;
    uint32_t size = 0;
    Yay0& lit(uint8_t b) {
        bits.push_back(true);
        lits.push_back(b);
        ++size;
        return *this;
    }
    Yay0& ref(uint32_t distance, uint32_t length) {
        bits.push_back(false);
        if (length <= 17) {
            refs.push_back(static_cast<uint16_t>(((length - 2) << 12) | (distance - 1)));
        } else {
            refs.push_back(static_cast<uint16_t>(distance - 1));
            lits.push_back(static_cast<uint8_t>(length - 18));
        }
        size += length;
        return *this;
    }
    void write(uint8_t* rdram, uint32_t at) const {
        std::vector<uint32_t> masks((bits.size() + 31) / 32, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i]) masks[i / 32] |= 0x80000000u >> (i % 32);
        uint32_t ref_off = 16 + 4 * static_cast<uint32_t>(masks.size());
        uint32_t lit_off = ref_off + 2 * static_cast<uint32_t>(refs.size());
        vesk::st_u32(rdram, at, 0x59617930);
        vesk::st_u32(rdram, at + 4, size);
        vesk::st_u32(rdram, at + 8, ref_off);
        vesk::st_u32(rdram, at + 12, lit_off);
        for (size_t i = 0; i < masks.size(); ++i) vesk::st_u32(rdram, at + 16 + 4 * static_cast<uint32_t>(i), masks[i]);
        for (size_t i = 0; i < refs.size(); ++i) vesk::st_u16(rdram, at + ref_off + 2 * static_cast<uint32_t>(i), refs[i]);
        for (size_t i = 0; i < lits.size(); ++i) vesk::st_u8(rdram, at + lit_off + static_cast<uint32_t>(i), lits[i]);
    }
};

class RomDmaTest : public vesk::test::GameTest {
protected:
    std::vector<uint8_t> decompress(const Yay0& y) {
        y.write(rdram, 0x80200000);
        set_args({0x80200000, 0x80300000});
        call(&func_8002A570);
        EXPECT_EQ(result_u32(), 0x80300000 + y.size);
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < y.size; ++i) out.push_back(read_u8(0x80300000 + i));
        return out;
    }
};

struct DmaCall {
    uint32_t io, pri, dir, rom, ram, size, queue;
};
std::vector<DmaCall> g_dma;
std::vector<uint32_t> g_inval;
void fake_pi_start_dma(uint8_t* rdram, CpuContext* ctx) {
    uint32_t sp = static_cast<uint32_t>(ctx->r[vesk::reg::sp]);
    g_dma.push_back({static_cast<uint32_t>(ctx->r[vesk::reg::a0]), static_cast<uint32_t>(ctx->r[vesk::reg::a1]),
                     static_cast<uint32_t>(ctx->r[vesk::reg::a2]), static_cast<uint32_t>(ctx->r[vesk::reg::a3]),
                     vesk::ld_u32(rdram, sp + 0x10), vesk::ld_u32(rdram, sp + 0x14), vesk::ld_u32(rdram, sp + 0x18)});
    ctx->r[vesk::reg::v0] = 0;
}
void fake_inval_d(uint8_t*, CpuContext*) { g_inval.push_back(1); }
void fake_inval_i(uint8_t*, CpuContext*) { g_inval.push_back(2); }
void fake_recv(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 0; }

} // namespace

TEST_F(RomDmaTest, Yay0Streams) {
    struct Case {
        const char* what;
        Yay0 stream;
        std::vector<uint8_t> expect;
    } cases[] = {
        {"literals only", Yay0().lit(1).lit(2).lit(3), {1, 2, 3}},
        {"run from the literal stream, distance 1", Yay0().lit(7).ref(1, 20), std::vector<uint8_t>(21, 7)},
        {"three-byte copy", Yay0().lit(1).lit(2).lit(3).ref(3, 3), {1, 2, 3, 1, 2, 3}},
        {"seventeen-byte overlapping copy", Yay0().lit(4).lit(5).ref(2, 17),
         {4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4}},
        {"longest run", Yay0().lit(9).ref(1, 273), std::vector<uint8_t>(274, 9)},
    };
    for (const Case& c : cases) EXPECT_EQ(decompress(c.stream), c.expect) << c.what;
    // more than 32 operations take a second mask word
    Yay0 many;
    std::vector<uint8_t> expect;
    for (int i = 0; i < 40; ++i) {
        many.lit(static_cast<uint8_t>(i));
        expect.push_back(static_cast<uint8_t>(i));
    }
    EXPECT_EQ(decompress(many), expect);
    // an empty block writes nothing
    Yay0 empty;
    write_u32(0x80300000, 0xAAAAAAAA);
    EXPECT_TRUE(decompress(empty).empty());
    EXPECT_EQ(read_u32(0x80300000), 0xAAAAAAAAu);
}

// Back references of every short distance from every output alignment, word
// copies included, against a byte-at-a-time copy written here.
TEST_F(RomDmaTest, Yay0BackReferencesMatchAByteCopy) {
    for (uint32_t distance = 1; distance <= 12; ++distance)
        for (uint32_t lead = 12; lead < 16; ++lead)
            for (uint32_t length : {3u, 4u, 5u, 7u, 8u, 9u, 13u, 17u, 18u, 40u, 101u, 273u}) {
                Yay0 y;
                std::vector<uint8_t> expect;
                for (uint32_t i = 0; i < lead; ++i) {
                    y.lit(static_cast<uint8_t>(0x11 * i + 3));
                    expect.push_back(static_cast<uint8_t>(0x11 * i + 3));
                }
                y.ref(distance, length).lit(0xEE);
                for (uint32_t i = 0; i < length; ++i) expect.push_back(expect[expect.size() - distance]);
                expect.push_back(0xEE);
                EXPECT_EQ(decompress(y), expect) << "distance " << distance << ", at " << lead << ", length " << length;
            }
}

namespace {
constexpr uint32_t memory_end = vesk::rdram_base_vram + static_cast<uint32_t>(vesk::rdram_usable_size);
} // namespace

// Malformed blocks (a mod may patch ROM data): the output stops at the
// declared size or where console memory ends, whatever the stream says, and
// the result is where it stopped.
TEST_F(RomDmaTest, MalformedYay0StopsAtTheBlocksEnd) {
    struct Case {
        const char* what;
        Yay0 stream;
        uint32_t declared;             // the header's size word
        uint32_t block, out;           // where the block sits and where it goes
        uint32_t ref_off, lit_off;     // header offsets; 0 keeps the builder's
        std::vector<uint8_t> expect;   // the bytes written from out on
    } cases[] = {
        {"short back reference past the end", Yay0().lit(1).ref(1, 17), 4, 0x80200000, 0x80300000, 0, 0,
         {1, 1, 1, 1}},
        {"long back reference past the end", Yay0().lit(2).lit(3).ref(2, 273), 7, 0x80200000, 0x80300000, 0, 0,
         {2, 3, 2, 3, 2, 3, 2}},
        {"literals past the end", Yay0().lit(1).lit(2).lit(3).lit(4), 2, 0x80200000, 0x80300000, 0, 0, {1, 2}},
        {"stream ends with console memory", Yay0(), 64, memory_end - 16, 0x80300000, 0, 0, {}},
        {"literals offset outside console memory", Yay0().lit(5).lit(6), 2, 0x80200000, 0x80300000, 0, 0x7FFFFFF0,
         {}},
        {"references offset outside console memory", Yay0().lit(5).ref(1, 3), 4, 0x80200000, 0x80300000, 0x7FFFFFF0,
         0, {5}},
        // A halfword is read at its address ^ 2: at the last odd one, past the end.
        {"references at the last odd halfword of console memory", Yay0().lit(5).ref(1, 3), 4, 0x80200000, 0x80300000,
         memory_end - 3 - 0x80200000, 0, {5}},
        {"output runs into the end of console memory", Yay0().lit(1).lit(2).lit(3).lit(4), 4, 0x80200000,
         memory_end - 2, 0, 0, {1, 2}},
        {"reference before the start of console memory", Yay0().lit(1).ref(4, 3), 4, 0x80200000,
         vesk::rdram_base_vram, 0, 0, {1}},
        {"more declared than memory holds, references outside it", Yay0().ref(1, 3), 0x60000000, 0x80200000,
         0x80224A68, 0x7FFFFFF0, 0, {}},
    };
    for (const Case& c : cases) {
        // Marks around the output show where writing stopped.
        for (uint32_t i = 0; i < 300; ++i)
            if (c.out + i < memory_end) write_u8(c.out + i, 0xEE);
        c.stream.write(rdram, c.block);
        write_u32(c.block + 4, c.declared);
        if (c.ref_off) write_u32(c.block + 8, c.ref_off);
        if (c.lit_off) write_u32(c.block + 12, c.lit_off);
        set_args({c.block, c.out});
        call(&func_8002A570);
        EXPECT_EQ(result_u32(), c.out + static_cast<uint32_t>(c.expect.size())) << c.what;
        std::vector<uint8_t> got;
        for (uint32_t i = 0; i < c.expect.size(); ++i) got.push_back(read_u8(c.out + i));
        EXPECT_EQ(got, c.expect) << c.what;
        for (uint32_t i = static_cast<uint32_t>(c.expect.size()); i < 300 && c.out + i < memory_end; ++i) {
            if (read_u8(c.out + i) != 0xEE) {
                ADD_FAILURE() << c.what << ": byte " << i << " written";
                break;
            }
        }
    }
}

TEST_F(RomDmaTest, Fills) {
    for (uint32_t i = 0; i < 64; i += 4) write_u32(0x80100000 + i, 0xFFFFFFFF);
    set_args({0x80100000, 15});
    call(&func_8002A0B0);
    EXPECT_EQ(read_u32(0x80100000), 0xFFFFFFFFu);
    set_args({0x80100000, 40});
    call(&func_8002A0B0);
    EXPECT_EQ(read_u32(0x8010001C), 0u);
    EXPECT_EQ(read_u32(0x80100020), 0xFFFFFFFFu); // two blocks only
    set_args({0x80100000, 0x1234ABCD, 6});
    call(&func_8002A0D8);
    EXPECT_EQ(read_u32(0x80100000), 0xABCDABCDu);
    EXPECT_EQ(read_u32(0x80100004), 0xABCD0000u);
    set_args({0x80100010, 0x11223344, 9});
    call(&func_8002A0FC);
    EXPECT_EQ(read_u32(0x80100014), 0x11223344u);
    EXPECT_EQ(read_u32(0x80100018), 0u); // two words only; this one was zeroed above
    set_args({0x80100010, 7, 3});
    call(&func_8002A0FC);
    EXPECT_EQ(read_u32(0x80100010), 0x11223344u);
}

TEST_F(RomDmaTest, ReadsGoThroughTheSdkDmaWithTheSharedBlockAndQueue) {
    vesk::test::ScopedFunctionReplacement dma(&func_8003F9C0, &fake_pi_start_dma);
    vesk::test::ScopedFunctionReplacement dcache(&func_80048CE0, &fake_inval_d);
    vesk::test::ScopedFunctionReplacement icache(&func_80048D90, &fake_inval_i);
    g_dma.clear();
    g_inval.clear();
    uint64_t sp = ctx.r[vesk::reg::sp];
    set_args({0x80250000, 0xB0012340, 0x800, 0xFFFFFFFF});
    call(&func_8002A120);
    ASSERT_EQ(g_dma.size(), 1u);
    EXPECT_EQ(g_dma[0].io, 0x80071940u);
    EXPECT_EQ(g_dma[0].dir, 0u);
    EXPECT_EQ(g_dma[0].rom, 0xB0012340u);
    EXPECT_EQ(g_dma[0].ram, 0x80250000u);
    EXPECT_EQ(g_dma[0].size, 0x800u);
    EXPECT_EQ(g_dma[0].queue, 0x8007A560u);
    EXPECT_EQ(g_inval, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(ctx.r[vesk::reg::sp], sp);
    g_inval.clear();
    set_args({0x80250000, 0xB0012340, 0x800, 1});
    call(&func_8002A120);
    EXPECT_EQ(g_inval, (std::vector<uint32_t>{1}));
}

TEST_F(RomDmaTest, LoaderReadsOneByteMoreForOddSizes) {
    vesk::test::ScopedFunctionReplacement dma(&func_8003F9C0, &fake_pi_start_dma);
    vesk::test::ScopedFunctionReplacement dcache(&func_80048CE0, &fake_inval_d);
    vesk::test::ScopedFunctionReplacement recv(&func_8004DE70, &fake_recv);
    vesk::test::ScopedFunctionReplacement cache(&func_80048E10, &fake_inval_i);
    g_dma.clear();
    // The "read" already sits in the staging area.
    Yay0().lit(0xAB).ref(1, 5).write(rdram, 0x80000400);
    set_args({0x80300000, 0xB0100000, 0x21});
    call(&func_8002A28C);
    ASSERT_EQ(g_dma.size(), 1u);
    EXPECT_EQ(g_dma[0].size, 0x22u);
    EXPECT_EQ(g_dma[0].ram, 0x80000400u);
    EXPECT_EQ(result_u32(), 0x80300006u);
    EXPECT_EQ(read_u32(0x80300000), 0xABABABABu);
    set_args({0x80300000, 0xB0100000, 0});
    call(&func_8002A28C);
    EXPECT_EQ(result_u32(), 0x80300000u);
    EXPECT_EQ(g_dma.size(), 1u);
}

namespace {
// The cartridge copy itself, without the completion message (the wait is faked).
void copying_pi_start_dma(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t sp = static_cast<uint32_t>(ctx->r[vesk::reg::sp]);
    do_dma(rdram, 0, vesk::ld_u32(rdram, sp + 0x10),
           (static_cast<uint32_t>(ctx->r[vesk::reg::a3]) & 0x0FFFFFFF) | 0x10000000,
           vesk::ld_u32(rdram, sp + 0x14), 0);
    ctx->r[vesk::reg::v0] = 0;
}
} // namespace

// A compressed size from a patched table puts the staging area below console
// memory: the read lands nowhere and nothing is decompressed.
TEST_F(RomDmaTest, ALoaderWhoseSizeLeavesConsoleMemoryReadsNothing) {
    const auto old = vesk::rom_span();
    std::vector<uint8_t> saved(old.begin(), old.end());
    vesk::set_rom(std::vector<uint8_t>(0x1000, 0x5A));
    {
        vesk::test::ScopedFunctionReplacement dma(&func_8003F9C0, &copying_pi_start_dma);
        vesk::test::ScopedFunctionReplacement recv(&func_8004DE70, &fake_recv);
        write_u32(0x80000400, 0x11223344);
        testing::internal::CaptureStderr();
        set_args({0x10000000, 0x80000001});
        call(&func_8002A208);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result_u32(), 0u);
        EXPECT_EQ(read_u32(0x80000400), 0x11223344u);
        EXPECT_NE(err.find("leaves console memory"), std::string::npos);
    }
    vesk::set_rom(std::move(saved));
}
