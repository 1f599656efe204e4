#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk/rsp.h"
#include "vesk/testkit.h"

using namespace vesk;

namespace {

constexpr uint32_t task_addr = 0x80100000u;

struct Seen {
    int calls = 0;
    uint32_t ucode_addr = 0;
    uint32_t type_seen = 0;
    uint8_t data_bytes[8] = {};
    uint32_t task_dmem[16] = {};
    uint8_t scratch[64] = {};
};
Seen g_seen;
rsp::ExitReason g_reason = rsp::ExitReason::Finished;
uint8_t g_scratch_fill = 0;

rsp::ExitReason fake_ucode(uint8_t*, uint32_t ucode_addr) {
    ++g_seen.calls;
    g_seen.ucode_addr = ucode_addr;
    for (uint32_t i = 0; i < 8; ++i) g_seen.data_bytes[i] = rsp::dmem_ld_u8(i);
    for (uint32_t k = 0; k < 16; ++k) g_seen.task_dmem[k] = rsp::dmem_ld_u32(0xFC0 + 4 * k);
    for (uint32_t i = 0; i < 64; ++i) {
        g_seen.scratch[i] = rsp::dmem_ld_u8(0xF80 + i);
        rsp::dmem_st_u8(0xF80 + i, static_cast<uint8_t>(g_scratch_fill + i));
    }
    return g_reason;
}

rsp::MicrocodeFunction choose(const OSTask* task) {
    uint32_t type;
    std::memcpy(&type, task, 4);
    g_seen.type_seen = type;
    return type == 2 ? fake_ucode : nullptr;
}

class RspRunnerTest : public test::GameTest {
protected:
    void SetUp() override {
        g_seen = Seen{};
        g_reason = rsp::ExitReason::Finished;
        g_scratch_fill = 0;
        rsp::Callbacks cb;
        cb.get_rsp_microcode = choose;
        rsp::set_callbacks(&cb);
    }
    const OSTask* task() { return reinterpret_cast<const OSTask*>(mem::host(rdram, task_addr)); }
    void make_task(uint32_t type, uint32_t ucode, uint32_t ucode_data) {
        for (uint32_t k = 0; k < 16; ++k) write_u32(task_addr + 4 * k, 0x11110000u + k);
        write_u32(task_addr + 0x00, type);
        write_u32(task_addr + 0x10, ucode);
        write_u32(task_addr + 0x18, ucode_data);
    }
};

} // namespace

TEST(RspTables, MatchTheirEndsAndKnownEntries) {
    rsp::init_tables();
    EXPECT_EQ(rsp::reciprocals[0], 0xFFFF);
    EXPECT_EQ(rsp::reciprocals[1], 0xFF00);
    EXPECT_EQ(rsp::reciprocals[2], 0xFE01);
    EXPECT_EQ(rsp::reciprocals[511], 0x0040);
    EXPECT_EQ(rsp::inverse_square_roots[0], 0x6A09);
    EXPECT_EQ(rsp::inverse_square_roots[1], 0xFFFF);
    EXPECT_EQ(rsp::inverse_square_roots[511], 0x6A64);
}

TEST(RspTables, InverseSquareRootEntriesAreTheSmallestBound) {
    rsp::init_tables();
    // Entry 2: a = 514; check the defining inequality on both sides of B.
    for (uint32_t i : {2u, 3u, 100u, 257u, 510u}) {
        uint64_t a = (512 + i) >> (i & 1);
        // Recover B's candidates from the stored low 16 bits: B >> 1 is 0x1xxxx or 0x0xxxx.
        bool found = false;
        for (uint64_t hi : {0ull, 1ull, 2ull}) {
            for (uint64_t low_bit : {0ull, 1ull}) {
                uint64_t b = (((hi << 16) | rsp::inverse_square_roots[i]) << 1) | low_bit;
                if (b < (1ull << 17)) continue;
                bool ok = a * (b + 1) * (b + 1) >= (1ull << 44);
                bool minimal = b == (1ull << 17) || a * b * b < (1ull << 44);
                if (ok && minimal) found = true;
            }
        }
        EXPECT_TRUE(found) << i;
    }
}

TEST_F(RspRunnerTest, AudioTaskRunsWithTaskAndDataInDmem) {
    make_task(2, 0x80200000u, 0x80300000u);
    for (uint32_t i = 0; i < 0xF80; ++i) write_u8(0x80300000u + i, static_cast<uint8_t>(i * 7));
    ASSERT_TRUE(rsp::run_task(rdram, task()));
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.ucode_addr, 0x80200000u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(g_seen.data_bytes[i], static_cast<uint8_t>(i * 7));
    EXPECT_EQ(rsp::dmem_ld_u8(0xF7F), static_cast<uint8_t>(0xF7F * 7));
    EXPECT_EQ(g_seen.task_dmem[0], 2u);
    EXPECT_EQ(g_seen.task_dmem[4], 0x80200000u);
    EXPECT_EQ(g_seen.task_dmem[12], 0x1111000Cu); // data pointer at 0xFF0
    EXPECT_EQ(rsp::dmem_ld_u32(0xFF4), 0x1111000Du);
}

TEST_F(RspRunnerTest, DataAddressIsPhysicalAndEightByteAligned) {
    struct Case {
        uint32_t ucode_data;
        uint32_t expected_source;
    } cases[] = {
        {0x80300005u, 0x80300000u},
        {0x00300007u, 0x80300000u},
        {0xFF300003u, 0x80300000u},
        {0x80300008u, 0x80300008u},
    };
    for (uint32_t i = 0; i < 0x20; ++i) write_u8(0x80300000u + i, static_cast<uint8_t>(0xA0 + i));
    for (const Case& c : cases) {
        make_task(2, 0, c.ucode_data);
        ASSERT_TRUE(rsp::run_task(rdram, task()));
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(g_seen.data_bytes[i], read_u8(c.expected_source + i)) << std::hex << c.ucode_data;
    }
}

TEST_F(RspRunnerTest, WholeDataSegmentArrivesByteForByte) {
    // Starts on and off a 16-byte boundary; each byte as a single byte read sees it.
    for (const uint32_t data : {0x80300000u, 0x80300008u, 0x80301238u}) {
        for (uint32_t i = 0; i < 0x1000; ++i) write_u8(data + i, static_cast<uint8_t>(i * 13 + (data >> 3)));
        make_task(2, 0, data);
        ASSERT_TRUE(rsp::run_task(rdram, task()));
        for (uint32_t i = 0; i < 0xF80; ++i)
            ASSERT_EQ(rsp::dmem_ld_u8(i), read_u8(data + i)) << std::hex << data << " +" << i;
    }
}

TEST_F(RspRunnerTest, ScratchBetweenDataAndTaskSurvivesToTheNextTask) {
    make_task(2, 0, 0x80300000u);
    g_scratch_fill = 0x40;
    ASSERT_TRUE(rsp::run_task(rdram, task()));
    g_scratch_fill = 0x90;
    ASSERT_TRUE(rsp::run_task(rdram, task()));
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(g_seen.scratch[i], static_cast<uint8_t>(0x40 + i));
}

TEST_F(RspRunnerTest, UnknownTaskTypeReportsAndCopiesNothing) {
    make_task(7, 0, 0x80300000u);
    write_u8(0x80300000u, 0x5A);
    rsp::dmem_st_u8(0, 0x33);
    rsp::dmem_st_u32(0xFC0, 0xDEADBEEF);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rsp::run_task(rdram, task()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "No registered RSP ucode for 7 (returned `nullptr`)\n");
    EXPECT_EQ(g_seen.type_seen, 7u);
    EXPECT_EQ(g_seen.calls, 0);
    EXPECT_EQ(rsp::dmem_ld_u8(0), 0x33);
    EXPECT_EQ(rsp::dmem_ld_u32(0xFC0), 0xDEADBEEFu);
}

TEST_F(RspRunnerTest, AbnormalExitReportsTheReason) {
    make_task(2, 0, 0x80300000u);
    g_reason = rsp::ExitReason::UnhandledJumpTarget;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rsp::run_task(rdram, task()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RSP ucode 2 exited unexpectedly. exit_reason: 3\n");
    g_reason = static_cast<rsp::ExitReason>(0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rsp::run_task(rdram, task()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RSP ucode 2 exited unexpectedly. exit_reason: 0\n");
}

TEST(RspDmem, AccessorsUseTheWordNativeLayoutAndWrap) {
    rsp::dmem_st_u32(0x100, 0x12345678u);
    uint32_t native;
    std::memcpy(&native, rsp::dmem + 0x100, 4);
    EXPECT_EQ(native, 0x12345678u);
    EXPECT_EQ(rsp::dmem_ld_u8(0x100), 0x12);
    EXPECT_EQ(rsp::dmem_ld_u16(0x102), 0x5678);
    EXPECT_EQ(rsp::dmem_ld_u16(0x101), 0x3456);
    EXPECT_EQ(rsp::dmem_ld_u32(0x1100), 0x12345678u);
    rsp::dmem_st_u16(0xFFF, 0xABCD);
    EXPECT_EQ(rsp::dmem_ld_u8(0xFFF), 0xAB);
    EXPECT_EQ(rsp::dmem_ld_u8(0x000), 0xCD);
}
