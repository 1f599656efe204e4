// The command-list loop, dispatch and the buffer commands.

#include <gtest/gtest.h>

#include "asp_fixture.h"
#include "asp_internal.h"
#include "rsp/aspMain.h"

using namespace vd::test;
using vesk::rsp::dmem_ld_u16;
using vesk::rsp::dmem_ld_u32;
using vesk::rsp::dmem_ld_u8;

namespace {

class AspFrameTest : public AspTest {};

TEST(AspFixedPoint, MultiplyAndAccumulateRules) {
    using namespace vd::asp;
    EXPECT_EQ(vmulf(-32768, -32768), 32767);
    EXPECT_EQ(vmulf(16384, 16384), 8192);
    EXPECT_EQ(vmulf(1, 16384), 1);   // 0.5 + rounding
    EXPECT_EQ(vmulf(-1, 16384), 0);  // -32768 + 32768 -> 0
    EXPECT_EQ(vmulf(-1, 16385), -1); // floor of a negative
    EXPECT_EQ(vmulf(32767, 32767), 32766);
    EXPECT_EQ(acc_result(vmacf_acc(vmulf_acc(32767, 32767), 32767, 32767)), 32767);
    EXPECT_EQ(acc_result(vmacf_acc(vmulf_acc(-32768, 32767), -32768, 32767)), -32768);
    EXPECT_EQ(clamp16(40000), 32767);
    EXPECT_EQ(clamp16(-40000), -32768);
}

TEST_F(AspFrameTest, ListOfExactlyOneChunkIsFetchedOnce) {
    for (uint32_t k = 0; k < 39; ++k) cmd(0, k);
    segment(5, 0x123456);
    ASSERT_TRUE(run());
    EXPECT_EQ(list_.size() * 8, 320u);
    EXPECT_EQ(dmem_ld_u32(0x320 + 20), 0x123456u);
    EXPECT_EQ(dmem_ld_u32(0x384), 0u); // first command still in the chunk buffer
    EXPECT_EQ(dmem_ld_u32(0x38C), 1u);
}

TEST_F(AspFrameTest, ListOfOneCommandMoreTakesASecondChunk) {
    for (uint32_t k = 0; k < 40; ++k) cmd(0, 0xA000 + k);
    segment(6, 0x654321);
    ASSERT_TRUE(run());
    EXPECT_EQ(list_.size() * 8, 328u);
    EXPECT_EQ(dmem_ld_u32(0x320 + 24), 0x654321u);
    // The second chunk is the one command; the rest is the first chunk's.
    EXPECT_EQ(dmem_ld_u32(0x380), (7u << 24));
    EXPECT_EQ(dmem_ld_u32(0x38C), 0xA001u);
}

TEST_F(AspFrameTest, SingleCommandListRunsAndFinishes) {
    segment(2, 0x42);
    ASSERT_TRUE(run());
    EXPECT_EQ(dmem_ld_u32(0x328), 0x42u);
}

TEST_F(AspFrameTest, SegmentZeroIsClearedAtTaskStart) {
    image_u32(0x320, 0x00100000);
    write_u32(mem + 0x40, 0xCAFEBABE);
    setbuff(0x100, 0, 4);
    loadbuff(mem_phys + 0x40);
    ASSERT_TRUE(run());
    EXPECT_EQ(dmem_ld_u32(abs_buf(0x100)), 0xCAFEBABEu);
}

TEST_F(AspFrameTest, EmptyListRunsNothing) {
    // DMEM 0x380 holds a ClearBuffer from the image; it must not run.
    image_u32(0x380, (A_CLEARBUFF << 24) | 0x100);
    image_u32(0x384, 16);
    image_u32(abs_buf(0x100), 0x11223344);
    ASSERT_TRUE(run(0));
    EXPECT_EQ(dmem_ld_u32(abs_buf(0x100)), 0x11223344u);
}

TEST_F(AspFrameTest, SizeNotAMultipleOfEightReadsStaleBytesForTheLastCommand) {
    cmd(0, 0);
    cmd(A_SEGMENT << 24, 0);
    // The last command's second word is whatever DMEM 0x38C held: the image.
    image_u32(0x38C, 0x09000777);
    ASSERT_TRUE(run(12));
    EXPECT_EQ(dmem_ld_u32(0x320 + 36), 0x777u);
}

TEST_F(AspFrameTest, HandlerEntriesCountOnlyTheirLowTwelveBits) {
    for (uint16_t entry : {0x1470, 0x0470, 0xF470}) {
        clear_list();
        set_handler(0, entry);
        // The slot number 0 now decodes an ADPCM call with init and count 0:
        // it writes 32 zero bytes to the state address.
        for (uint32_t i = 0; i < 32; ++i) write_u8(mem + i, 0xEE);
        setbuff(0, 0x200, 0);
        op(A_NOOP, 1, 0, mem_phys);
        ASSERT_TRUE(run()) << entry;
        for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(read_u8(mem + i), 0) << entry;
    }
}

TEST_F(AspFrameTest, CommandNumberIsTakenModulo128) {
    image_u32(abs_buf(0x100), 0xFFFFFFFF);
    op(static_cast<Cmd>(0x82), 0, 0x100, 4);
    ASSERT_TRUE(run());
    EXPECT_EQ(dmem_ld_u32(abs_buf(0x100)), 0u);
}

TEST_F(AspFrameTest, UnknownEntryPrintsTheTargetAndADumpAndExitsWith3) {
    set_handler(3, 0x1000);
    cmd(A_ENVMIXER << 24, 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Unhandled jump target 0x1000 in microcode aspMain, coming from [rsp\\aspMain:"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Register dump: r0  = 00000000 r1  = 00001000"), std::string::npos) << out;
    EXPECT_NE(out.find("\n               r24 = 03000000 r25 = 00000000"), std::string::npos) << out;
    EXPECT_EQ(err, "RSP ucode 2 exited unexpectedly. exit_reason: 3\n");
}

TEST_F(AspFrameTest, UnknownNegativeEntryIsPrintedSignExtended) {
    set_handler(3, 0xF000);
    cmd(A_ENVMIXER << 24, 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run());
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Unhandled jump target 0xFFFFF000 "), std::string::npos) << out;
}

TEST_F(AspFrameTest, SetBuffersPlainAndAuxiliary) {
    setbuff(0x10, 0x20, 0x1234);
    setbuff_aux(0x30, 0x40, 0xFA50);
    ASSERT_TRUE(run());
    EXPECT_EQ(dmem_ld_u16(0x360), 0x5D0);
    EXPECT_EQ(dmem_ld_u16(0x362), 0x5E0);
    EXPECT_EQ(dmem_ld_u16(0x364), 0x1234);
    EXPECT_EQ(dmem_ld_u16(0x36A), 0x5F0);
    EXPECT_EQ(dmem_ld_u16(0x36C), 0x600);
    EXPECT_EQ(dmem_ld_u16(0x36E), 0x0010); // 0xFA50 + 0x5C0 keeps its low 16 bits
}

TEST_F(AspFrameTest, SetVolumeForms) {
    op(A_SETVOL, 0x06, 0x1111, 0);          // volume left
    op(A_SETVOL, 0x04, 0x2222, 0);          // volume right
    op(A_SETVOL, 0x02, 0x3333, 0x44445555); // rate left
    op(A_SETVOL, 0x00, 0x6666, 0x77778888); // rate right
    op(A_SETVOL, 0x08, 0x9999, 0xAAAABBBB); // dry and wet
    ASSERT_TRUE(run());
    EXPECT_EQ(dmem_ld_u16(0x366), 0x1111);
    EXPECT_EQ(dmem_ld_u16(0x368), 0x2222);
    EXPECT_EQ(dmem_ld_u16(0x370), 0x3333);
    EXPECT_EQ(dmem_ld_u16(0x372), 0x4444);
    EXPECT_EQ(dmem_ld_u16(0x374), 0x5555);
    EXPECT_EQ(dmem_ld_u16(0x376), 0x6666);
    EXPECT_EQ(dmem_ld_u32(0x378), 0x77778888u);
    EXPECT_EQ(dmem_ld_u16(0x37C), 0x9999);
    EXPECT_EQ(dmem_ld_u16(0x37E), 0xBBBB);
}

TEST_F(AspFrameTest, SetLoopAndLeftRateShareTheirBytes) {
    segment(1, 0x100000);
    op(A_SETVOL, 0x02, 0x3333, 0x44445555);
    op(A_SETLOOP, 0, 0, 0x01000ABC);
    ASSERT_TRUE(run());
    EXPECT_EQ(dmem_ld_u32(0x370), 0x00100ABCu);
    EXPECT_EQ(dmem_ld_u16(0x372), 0x0ABC); // the rate's high half is gone
    EXPECT_EQ(dmem_ld_u16(0x374), 0x5555);

    clear_list();
    op(A_SETLOOP, 0, 0, 0x00ABCDEF);
    op(A_SETVOL, 0x02, 0x1234, 0x56789ABC);
    ASSERT_TRUE(run());
    EXPECT_EQ(dmem_ld_u32(0x370), 0x12345678u);
}

TEST_F(AspFrameTest, SetSegmentAboveFifteenWritesPastTheTable) {
    segment(17, 0xABCDEF); // word 0x364: the count and the left volume
    ASSERT_TRUE(run());
    EXPECT_EQ(dmem_ld_u32(0x364), 0x00ABCDEFu);
}

TEST_F(AspFrameTest, SegmentNumbersAboveFifteenReadTheBufferSettings) {
    // Segment 16 is the word at 0x360: input 0x0600 and output 0x0640.
    setbuff(0x40, 0x80, 8);
    write_u32(0x80000650u, 0x01020304);
    op(A_LOADBUFF, 0, 0, 0x10000010);
    ASSERT_TRUE(run());
    EXPECT_EQ(dmem_ld_u32(0x600), 0x01020304u);
}

TEST_F(AspFrameTest, LoadBufferDropsTheLowThreeAddressBits) {
    for (uint32_t i = 0; i < 16; ++i) write_u8(mem + i, static_cast<uint8_t>(0x10 + i));
    setbuff(0x100, 0, 8);
    loadbuff(mem_phys + 5);
    ASSERT_TRUE(run());
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(dmem_ld_u8(abs_buf(0x100) + i), 0x10 + i);
}

TEST_F(AspFrameTest, LoadBufferCopiesExactlyCountBytesToAnyAddress) {
    for (uint32_t i = 0; i < 16; ++i) write_u8(mem + i, static_cast<uint8_t>(0x10 + i));
    for (uint32_t i = 0; i < 8; ++i) image_u8(abs_buf(0x100) + i, 0xAA);
    setbuff(0x101, 0, 5);
    loadbuff(mem_phys);
    ASSERT_TRUE(run());
    EXPECT_EQ(dmem_ld_u8(abs_buf(0x100)), 0xAA);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(dmem_ld_u8(abs_buf(0x101) + i), 0x10 + i);
    EXPECT_EQ(dmem_ld_u8(abs_buf(0x106)), 0xAA);
}

TEST_F(AspFrameTest, SaveBufferWritesConsoleMemoryThroughASegment) {
    for (uint32_t i = 0; i < 8; ++i) image_u8(abs_buf(0x200) + i, static_cast<uint8_t>(0x60 + i));
    segment(3, mem_phys + 0x100);
    setbuff(0, 0x200, 6);
    savebuff(0x03000010);
    ASSERT_TRUE(run());
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u8(mem + 0x110 + i), 0x60 + i);
    EXPECT_EQ(read_u8(mem + 0x116), 0);
}

TEST_F(AspFrameTest, CountZeroMovesNothing) {
    write_u32(mem, 0xFFFFFFFF);
    image_u32(abs_buf(0x100), 0x12345678);
    setbuff(0x100, 0x100, 0);
    loadbuff(mem_phys);
    savebuff(mem_phys + 0x20);
    loadcodebook(0, mem_phys);
    ASSERT_TRUE(run());
    EXPECT_EQ(dmem_ld_u32(abs_buf(0x100)), 0x12345678u);
    EXPECT_EQ(read_u32(mem + 0x20), 0u);
}

TEST_F(AspFrameTest, LoadCodebookFillsFromDmem4C0) {
    for (uint32_t i = 0; i < 32; ++i) write_u8(mem + i, static_cast<uint8_t>(i + 1));
    loadcodebook(32, mem_phys);
    ASSERT_TRUE(run());
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(dmem_ld_u8(0x4C0 + i), i + 1);
}

TEST_F(AspFrameTest, ClearAndMoveRoundUpToSixteenBytes) {
    struct Case {
        uint32_t count;
        uint32_t cleared;
    } cases[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}};
    for (const Case& c : cases) {
        clear_list();
        for (uint32_t i = 0; i < 64; ++i) image_u8(abs_buf(0x100) + i, 0xAB);
        op(A_CLEARBUFF, 0, 0x100, c.count);
        ASSERT_TRUE(run());
        for (uint32_t i = 0; i < 64; ++i)
            EXPECT_EQ(dmem_ld_u8(abs_buf(0x100) + i), i < c.cleared ? 0 : 0xAB) << c.count << " " << i;
    }
    for (const Case& c : cases) {
        clear_list();
        for (uint32_t i = 0; i < 64; ++i) {
            image_u8(abs_buf(0x200) + i, static_cast<uint8_t>(i));
            image_u8(abs_buf(0x300) + i, 0xCD);
        }
        op(A_DMEMMOVE, 0, 0x200, (0x300u << 16) | c.count);
        ASSERT_TRUE(run());
        for (uint32_t i = 0; i < 64; ++i)
            EXPECT_EQ(dmem_ld_u8(abs_buf(0x300) + i), i < c.cleared ? i : 0xCD) << c.count << " " << i;
    }
}

TEST_F(AspFrameTest, ClearBufferAtAnOddAddressClearsExactlyItsBytes) {
    for (uint32_t i = 0; i < 40; ++i) image_u8(abs_buf(0x100) + i, 0xAB);
    op(A_CLEARBUFF, 0, 0x104, 3);
    ASSERT_TRUE(run());
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(dmem_ld_u8(abs_buf(0x100) + i), (i >= 4 && i < 20) ? 0 : 0xAB) << i;
}

TEST_F(AspFrameTest, MoveBufferCopiesBlockByBlockWhenOverlapping) {
    for (uint32_t i = 0; i < 48; ++i) image_u8(abs_buf(0x100) + i, static_cast<uint8_t>(i));
    // Forward overlap by 8: each 16-byte block is read after the previous write.
    op(A_DMEMMOVE, 0, 0x100, (0x108u << 16) | 32);
    ASSERT_TRUE(run());
    std::vector<uint8_t> expect(48);
    for (uint32_t i = 0; i < 48; ++i) expect[i] = static_cast<uint8_t>(i);
    for (uint32_t block = 0; block < 2; ++block) {
        uint8_t tmp[16];
        for (uint32_t j = 0; j < 16; ++j) tmp[j] = expect[16 * block + j];
        for (uint32_t j = 0; j < 16; ++j) expect[8 + 16 * block + j] = tmp[j];
    }
    for (uint32_t i = 0; i < 48; ++i) EXPECT_EQ(dmem_ld_u8(abs_buf(0x100) + i), expect[i]) << i;
}

TEST_F(AspFrameTest, InterleavePairsLeftAndRight) {
    std::vector<int16_t> l(16), r(16);
    for (int i = 0; i < 16; ++i) {
        l[i] = static_cast<int16_t>(100 + i);
        r[i] = static_cast<int16_t>(-200 - i);
    }
    image_s16s(abs_buf(0x440), l);
    image_s16s(abs_buf(0x580), r);
    image_s16s(abs_buf(0x0) + 64, {0x7777});
    setbuff(0, 0, 17); // two blocks of eight pairs
    op(A_INTERLEAVE, 0, 0, 0x04400580);
    ASSERT_TRUE(run());
    std::vector<int16_t> out = dm_s16s(abs_buf(0), 33);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[2 * i], 100 + i);
        EXPECT_EQ(out[2 * i + 1], -200 - i);
    }
    EXPECT_EQ(out[32], 0x7777);
}

TEST_F(AspFrameTest, MixScalesTheMixedBufferAndAddsTheInput) {
    struct Case {
        int16_t c6, gain, m, in, expected;
    } cases[] = {
        {0x7FFF, 0x7FFF, 1000, 2000, 3000},    // 196634768 / 65536 = 3000.4
        {0x7FFF, 0x7FFF, 32767, 32767, 32767}, // saturates high
        {0x7FFF, 0x7FFF, -32768, -32768, -32768},
        {0x7FFF, 0x4000, 0, 1001, 501},        // exactly 501.0
        {0x4000, static_cast<int16_t>(0x8000), 100, 10, 40}, // 40.5
        {0x7FFF, 0, 32767, 0, 32766},          // 32766.5
        {0x7FFF, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        clear_list();
        image_u16(0x00C, static_cast<uint16_t>(c.c6));
        image_s16s(abs_buf(0x100), std::vector<int16_t>(16, c.m));
        image_s16s(abs_buf(0x200), std::vector<int16_t>(16, c.in));
        setbuff(0, 0, 32);
        op(A_MIXER, 0, static_cast<uint16_t>(c.gain), (0x200u << 16) | 0x100);
        ASSERT_TRUE(run());
        EXPECT_EQ(dm_s16s(abs_buf(0x100), 16), std::vector<int16_t>(16, c.expected)) << c.m << " " << c.in;
    }
}

TEST_F(AspFrameTest, MixProcessesSixteenSamplesPerStep) {
    image_u16(0x00C, 0x4000); // C6 = 0.5
    std::vector<int16_t> m(48), in(48);
    for (int i = 0; i < 48; ++i) {
        m[i] = static_cast<int16_t>(1000 * (i + 1));
        in[i] = static_cast<int16_t>(-10 * (i + 1));
    }
    image_s16s(abs_buf(0x100), m);
    image_s16s(abs_buf(0x200), in);
    setbuff(0, 0, 16); // 16 bytes still mix 16 samples
    op(A_MIXER, 0, 0x7FFF, (0x200u << 16) | 0x100);
    ASSERT_TRUE(run());
    std::vector<int16_t> out = dm_s16s(abs_buf(0x100), 48);
    for (int i = 0; i < 48; ++i) {
        // 2*m*0x4000 = m * 32768; 2*in*0x7FFF; + 32768, >> 16
        const int64_t acc = int64_t(m[i]) * 32768 + 2LL * in[i] * 0x7FFF + 32768;
        const int64_t expect = i < 16 ? (acc >> 16) : m[i];
        EXPECT_EQ(out[i], expect) << i;
    }
    EXPECT_EQ(out[0], 490); // 500 - 10 + rounding
}

TEST_F(AspFrameTest, MixSaturatesAndRoundsTowardsMinusInfinity) {
    std::vector<int16_t> m = {32767, -32768, 1000, -1000, 16384, -16384, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<int16_t> in = {32767, -32768, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    image_s16s(abs_buf(0x100), m);
    image_s16s(abs_buf(0x200), in);
    setbuff(0, 0, 32);
    op(A_MIXER, 0, 0x7FFF, (0x200u << 16) | 0x100);
    ASSERT_TRUE(run());
    // C6 = 0x7FFF: a full-scale bus sample shrinks by one; a +-1 input at
    // gain 0x7FFF stays +-1 after the rounding offset.
    std::vector<int16_t> expect = {32767, -32768, 1000, -1000, 16384, -16383, 1, -1};
    std::vector<int16_t> out = dm_s16s(abs_buf(0x100), 8);
    EXPECT_EQ(out, expect);
}

TEST_F(AspFrameTest, UnalignedMixStoresOnlyUpToTheBlockEnd) {
    // The mixed buffer starts 4 bytes into a block: its last two lanes fall
    // past the block and are neither loaded nor stored.
    std::vector<int16_t> m(24, 100), in(24, 0);
    image_s16s(abs_buf(0x100), m);
    image_s16s(abs_buf(0x200), in);
    image_u16(0x00C, 0x4000);
    setbuff(0, 0, 32);
    op(A_MIXER, 0, 0, (0x200u << 16) | 0x104);
    ASSERT_TRUE(run());
    std::vector<int16_t> out = dm_s16s(abs_buf(0x100), 24);
    // Stored lanes: 0x104-0x10F (6 samples), then 0x114-0x11F (6 samples).
    for (int i = 0; i < 24; ++i) {
        const bool stored = (i >= 2 && i < 8) || (i >= 10 && i < 16);
        EXPECT_EQ(out[i], stored ? 50 : 100) << i;
    }
}

} // namespace

namespace {

// Lists of known commands with arbitrary fields: buffer addresses, counts,
// segment numbers and console addresses from anywhere. Every DMEM access wraps
// and every transfer stays inside the 24-bit window of console memory (plus its
// largest count), so the bytes past that window are never touched.
TEST_F(AspFrameTest, ArbitraryCommandFieldsStayInsideDmemAndTheTransferWindow) {
    constexpr uint32_t past_window = 0x81010000u; // 0x80000000 + 0xFFFFF8 + 0xFFFF, rounded up
    for (uint32_t i = 0; i < 0x1000; i += 4) write_u32(past_window + i, 0xA5A5A5A5u ^ i);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    testing::internal::CaptureStdout();
    for (int t = 0; t < 400; ++t) {
        clear_list();
        for (uint32_t i = 0x100; i < 0xF80; i += 4) image_u32(i, next()); // leave constants and handler table
        const uint32_t n = 1 + next() % 40;
        for (uint32_t c = 0; c < n; ++c) {
            const uint32_t w0 = ((next() >> 8) % 16) << 24 | (next() & 0xFFFFFF);
            const uint32_t w1 = next() % 4 ? next() & 0xFFFFFF : next();
            cmd(w0, w1);
        }
        for (size_t i = 0; i < list_.size(); ++i) {
            write_u32(list_base + 8 * static_cast<uint32_t>(i), list_[i].first);
            write_u32(list_base + 8 * static_cast<uint32_t>(i) + 4, list_[i].second);
        }
        // What the runner does, without its message when a command overwrites the handler table.
        for (uint32_t i = 0; i < 0xF80; ++i) vesk::rsp::dmem_st_u8(i, read_u8(data_seg + i));
        vesk::rsp::dmem_st_u32(0xFF0, list_base);
        vesk::rsp::dmem_st_u32(0xFF4, 8 * n);
        const vesk::rsp::ExitReason r = aspMain(rdram, 0);
        EXPECT_TRUE(r == vesk::rsp::ExitReason::Finished || r == vesk::rsp::ExitReason::UnhandledJumpTarget) << t;
    }
    testing::internal::GetCapturedStdout();
    for (uint32_t i = 0; i < 0x1000; i += 4) ASSERT_EQ(read_u32(past_window + i), 0xA5A5A5A5u ^ i) << i;
}

} // namespace
