#include <filesystem>

#include "../files/scratch_dir.h"
#include "nuvoline/messages.h"
#include "vesk/cartridge.h"
#include "vesk/runtime.h"
#include "vesk/testkit.h"

using namespace vesk;

namespace {
std::vector<uint8_t> counting_rom(size_t n) {
    std::vector<uint8_t> rom(n);
    for (size_t i = 0; i < n; ++i) rom[i] = static_cast<uint8_t>(i);
    return rom;
}
} // namespace

class DmaTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        set_rom(counting_rom(0x100));
        set_save_type(5);
    }
};

TEST_F(DmaTest, FourBytesFromRomReadAsTheBigEndianWord) {
    do_dma(rdram, 0, 0x80100000, 0x10000040, 4, 0);
    EXPECT_EQ(read_u32(0x80100000), 0x40414243u);
}

TEST_F(DmaTest, ThreeBytesCopyExactlyThree) {
    write_u32(0x80100000, 0xFFFFFFFF);
    do_dma(rdram, 0, 0x80100000, 0x10000040, 3, 0);
    EXPECT_EQ(read_u32(0x80100000), 0x404142FFu);
}

TEST_F(DmaTest, ReadPastTheRomEndZeroesTheRest) {
    write_u32(0x80100000, 0xFFFFFFFF);
    write_u32(0x80100004, 0xFFFFFFFF);
    testing::internal::CaptureStderr();
    do_dma(rdram, 0, 0x80100000, 0x100000FE, 6, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_u32(0x80100000), 0xFEFF0000u);
    EXPECT_EQ(read_u32(0x80100004), 0x0000FFFFu);
    EXPECT_NE(err.find("[WARN]"), std::string::npos);
}

TEST_F(DmaTest, UnknownRegionsWarnAndCopyNothing) {
    write_u32(0x80100000, 0x11223344);
    testing::internal::CaptureStderr();
    do_dma(rdram, 0, 0x80100000, 0x04000000, 4, 0);
    do_dma(rdram, 0, 0x80100000, 0x04000000, 4, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_u32(0x80100000), 0x11223344u);
    EXPECT_NE(err.find("[WARN] PI DMA read from unknown region, phys address 0x04000000\n"), std::string::npos);
    EXPECT_NE(err.find("[WARN] PI DMA write to unknown region, phys address 0x04000000\n"), std::string::npos);
}

namespace {
// The save system on a scratch folder for one test, so that save memory is
// there, zeroed, whatever ran before; ended as the program ends it.
class ScratchSaveSystem {
public:
    explicit ScratchSaveSystem(uint8_t* rdram) : previous_(app_data_dir()) {
        set_app_data_dir(dir_.path());
        testing::internal::CaptureStderr();
        started_ = start_save_system(rdram);
        testing::internal::GetCapturedStderr();
    }
    ~ScratchSaveSystem() {
        exit_requested = true;
        stop_save_thread();
        exit_requested = false;
        set_app_data_dir(previous_);
    }
    bool started() const { return started_; }

private:
    vesk::test::ScratchDir dir_;
    std::filesystem::path previous_;
    bool started_ = false;
};
} // namespace

// The RAM address and length come from game data: a transfer copies what lies
// in console memory, touches nothing outside it, and still posts its
// completion message, for which the game waits.
TEST_F(DmaTest, TransfersStayInsideConsoleMemory) {
    constexpr uint32_t end = rdram_base_vram + static_cast<uint32_t>(rdram_usable_size);
    constexpr uint32_t mq = 0x80200000, ring = 0x80200100, out = 0x80200200, save_copy = 0x80200300;
    ScratchSaveSystem save(rdram);
    ASSERT_TRUE(save.started());
    for (uint32_t off = 0; off < 24; off += 4) write_u32(mq + off, 0);
    write_u32(mq + 0x10, 4);
    write_u32(mq + 0x14, ring);
    // Save memory holds 0x80 + i at byte i of the first 0x40.
    for (uint32_t i = 0; i < 0x40; ++i) write_u8(save_copy + i, static_cast<uint8_t>(0x80 + i));
    do_dma(rdram, 0, save_copy, 0x08000000, 0x40, 1);
    auto source_byte = [](uint32_t phys) -> uint8_t {
        if (phys >= pi_rom_base) return phys - pi_rom_base < 0x100 ? static_cast<uint8_t>(phys) : 0;
        return static_cast<uint8_t>(0x80 + (phys - 0x08000000));
    };
    struct Case {
        const char* what;
        uint32_t ram, phys, length, direction;
        uint32_t kept; // bytes of console memory the transfer reaches, from ram on
    } cases[] = {
        {"ROM read running past the end", end - 2, 0x10000040, 6, 0, 2},
        {"ROM read past the ROM's end and console memory's", end - 3, 0x100000FE, 0x40, 0, 3},
        {"ROM read below console memory", 0x7FFFFFF0, 0x10000040, 8, 0, 0},
        {"ROM read whose length wraps the address", end - 0x100, 0x10000040, 0xFFFFFFFF, 0, 0x100},
        {"save read running past the end", end - 1, 0x08000000, 8, 0, 1},
        {"save write reading past the end", end - 2, 0x08000010, 8, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes unlike the ones the transfer should leave.
        for (uint32_t i = 0; i < c.kept; ++i)
            write_u8(c.ram + i, c.direction == 0 ? static_cast<uint8_t>(~source_byte(c.phys + i)) : 0x40 + i);
        testing::internal::CaptureStderr();
        do_dma(rdram, mq, c.ram, c.phys, c.length, c.direction);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("leaves console memory"), std::string::npos);
        ASSERT_EQ(nuvoline::recv_mesg(rdram, mq, out, 0), 0) << "no completion message";
        EXPECT_EQ(read_u32(out), 0u);
        EXPECT_EQ(nuvoline::recv_mesg(rdram, mq, out, 0), -1) << "more than one";
        if (c.direction == 0) {
            // The kept bytes hold the source's bytes (zero past the ROM's end).
            for (uint32_t i = 0; i < c.kept; ++i) EXPECT_EQ(read_u8(c.ram + i), source_byte(c.phys + i)) << i;
        } else {
            // Save memory took the kept bytes and kept its own after them.
            do_dma(rdram, 0, save_copy, c.phys, c.length, 0);
            for (uint32_t i = 0; i < c.length; ++i)
                EXPECT_EQ(read_u8(save_copy + i), i < c.kept ? 0x40 + i : source_byte(c.phys + i)) << i;
        }
    }
}

TEST_F(DmaTest, RomWriteIsAnError) {
    EXPECT_THROW(do_dma(rdram, 0, 0x80100000, 0x10000000, 4, 1), std::runtime_error);
}

TEST_F(DmaTest, CopyRomToRdramCopiesTheBootSegment) {
    copy_rom_to_rdram(rdram, 0x80028400, 0x10000010, 8);
    EXPECT_EQ(read_u32(0x80028400), 0x10111213u);
    EXPECT_EQ(read_u32(0x80028404), 0x14151617u);
    copy_rom_to_rdram(rdram, 0x80028400, 0x10000000, 0);
    EXPECT_EQ(read_u32(0x80028400), 0x10111213u);
}

TEST(SaveTypes, SizesAndWhichServeSaveMemoryDma) {
    struct Case {
        uint32_t type;
        size_t size;
        bool sram;
    } cases[] = {{0, 0, false}, {1, 512, false}, {2, 2048, false}, {3, 32768, true},
                 {4, 0x20000, false}, {5, 0x20000, true}, {6, 0, false}};
    for (const Case& c : cases) {
        set_save_type(c.type);
        EXPECT_EQ(save_size_for_type(c.type), c.size) << c.type;
        EXPECT_EQ(save_type_uses_sram(), c.sram) << c.type;
    }
}

using DmaDeathTest = DmaTest;

TEST_F(DmaDeathTest, SaveMemoryDmaWithTheWrongSaveTypeIsFatal) {
    set_save_type(4);
    EXPECT_EXIT(do_dma(rdram, 0, 0x80100000, 0x08000000, 4, 0), ::testing::ExitedWithCode(1),
                "Attempted to use SRAM saving with other save type\nExiting with exit status '1'. Function do_dma");
}

TEST(PlainNames, RefuseAnythingThatCouldLeaveTheFolder) {
    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "/abs"}) EXPECT_FALSE(is_plain_file_name(bad)) << bad;
    EXPECT_FALSE(is_plain_file_name(std::string("a\0b", 3)));
    for (const char* good : {"vd.n64.us.1.0", "my_mod", "save 2"}) EXPECT_TRUE(is_plain_file_name(good)) << good;
}
