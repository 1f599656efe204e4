#include <csignal>

#include "vesk/testkit.h"

using namespace vesk;

class MemoryTest : public vesk::test::GameTest {};

TEST_F(MemoryTest, ByteAndHalfwordSitAtTheirXorOffsets) {
    st_u8(rdram, 0x80000001, 0xAB);
    EXPECT_EQ(rdram[2], 0xAB);
    st_u16(rdram, 0x80000002, 0xBEEF);
    uint16_t native;
    std::memcpy(&native, rdram + 0, 2);
    EXPECT_EQ(native, 0xBEEF);
}

TEST_F(MemoryTest, ConsoleOrderBytesReadAsTheBigEndianWord) {
    write_bytes(0x80000000, {0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(ld_u32(rdram, 0x80000000), 0x12345678u);
    EXPECT_EQ(ld_u16(rdram, 0x80000000), 0x1234u);
    EXPECT_EQ(ld_u16(rdram, 0x80000002), 0x5678u);
    EXPECT_EQ(ld_u8(rdram, 0x80000003), 0x78u);
    EXPECT_EQ(ld_s8(rdram, 0x80000000), 0x12);
}

TEST_F(MemoryTest, AddressMappingCases) {
    struct Case {
        uint32_t vram;
        uint64_t offset;
    } cases[] = {
        {0x80000000, 0},
        {0x80000300, 0x300},
        {0x9FFFFFFF, 0x1FFFFFFF},
        {0xA0000000, 0x20000000},
        {0x00000000, 0x80000000},
        {0x7FFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(mem::host_offset(c.vram), c.offset) << std::hex << c.vram;
}

TEST_F(MemoryTest, TopOfUsableMemoryIsWritable) {
    st_u8(rdram, 0x9FFFFFFF, 0x5A);
    EXPECT_EQ(rdram[0x1FFFFFFC], 0x5A);
}

TEST_F(MemoryTest, SixtyFourBitValuesPutTheHighWordFirst) {
    st_u64(rdram, 0x80001000, 0x0102030405060708ull);
    EXPECT_EQ(ld_u32(rdram, 0x80001000), 0x01020304u);
    EXPECT_EQ(ld_u32(rdram, 0x80001004), 0x05060708u);
    write_f64(0x80001010, 1.5);
    EXPECT_EQ(ld_u32(rdram, 0x80001010), 0x3FF80000u);
    EXPECT_EQ(read_f64(0x80001010), 1.5);
}

TEST_F(MemoryTest, AddressArithmeticWrapsAt32Bits) {
    // a + 4 past 0xFFFFFFFC wraps to 0, which maps inside the reservation
    EXPECT_EQ(mem::host_offset(0xFFFFFFFCu + 4u), 0x80000000ull);
}

using MemoryDeathTest = MemoryTest;

// The fault must end the child by its signal, not through a sanitizer's
// report, so the child takes the default action back first.
void default_segv() { ::signal(SIGSEGV, SIG_DFL); }

TEST_F(MemoryDeathTest, AccessPastUsableMemoryFaults) {
    EXPECT_EXIT(
        {
            default_segv();
            st_u32(rdram, 0xA0000000, 1);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(MemoryDeathTest, LowConsoleAddressFaults) {
    EXPECT_EXIT(
        {
            default_segv();
            (void)*static_cast<volatile uint8_t*>(mem::host(rdram, 0x00000010));
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}
