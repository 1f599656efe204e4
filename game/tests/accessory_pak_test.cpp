#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine_fakes.h"
#include "sdk/accessory_pak.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using engine_test::EngineFakes;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t handle = 0x80100000, queue = 0x80101000, buf = 0x80102000, status_byte = 0x80103000,
                   header = 0x80104000;
constexpr uint32_t timer_wait_probe = 9000000, timer_wait_mode = 5625000;

// A fake accessory behind the serial link: the probe block keeps what was
// written unless it is 0xFE, the bank register selects a 16 KB bank of the
// cartridge and the status block reads a set pattern.
struct FakePak {
    std::array<uint8_t, 32> probe{};
    uint8_t bank = 0;
    std::array<uint8_t, 32> status{};
    std::vector<uint8_t> cart = std::vector<uint8_t>(0x10000, 0);
    std::vector<std::string> log;
    int32_t answer = 0; // result of every transfer
};
FakePak* g_pak = nullptr;

uint32_t reg(CpuContext* ctx, int r) { return static_cast<uint32_t>(ctx->r[r]); }

void fake_write(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::reg;
    const uint32_t block = reg(ctx, a2), b = reg(ctx, a3);
    g_pak->log.push_back(vesk::test::call_text("write", {block}));
    if (g_pak->answer == 0) {
        std::array<uint8_t, 32> d;
        for (uint32_t i = 0; i < 32; ++i) d[i] = vesk::ld_u8(rdram, b + i);
        if (block == 0x400 && d[31] != 0xFE) g_pak->probe = d;
        if (block == 0x500) g_pak->bank = d[0];
        if (block >= 0x600 && block < 0x800)
            for (uint32_t i = 0; i < 32; ++i) g_pak->cart[g_pak->bank * 0x4000u + (block - 0x600) * 32 + i] = d[i];
    }
    ctx->r[v0] = vesk::sext32(static_cast<uint32_t>(g_pak->answer));
}

void fake_read(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::reg;
    const uint32_t block = reg(ctx, a2), b = reg(ctx, a3);
    g_pak->log.push_back(vesk::test::call_text("read", {block}));
    if (g_pak->answer == 0) {
        for (uint32_t i = 0; i < 32; ++i) {
            uint8_t v = 0;
            if (block == 0x400) v = g_pak->probe[i];
            if (block == 0x580) v = g_pak->status[i];
            if (block >= 0x600 && block < 0x800) v = g_pak->cart[g_pak->bank * 0x4000u + (block - 0x600) * 32 + i];
            vesk::st_u8(rdram, b + i, v);
        }
    }
    ctx->r[v0] = vesk::sext32(static_cast<uint32_t>(g_pak->answer));
}

void fake_status(uint8_t*, CpuContext* ctx) {
    g_pak->log.push_back("status");
    ctx->r[vesk::reg::v0] = 0;
}

class AccessoryPakTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        for (uint32_t i = 0; i < 0x68; i += 4) write_u32(handle + i, 0xAAAAAAAA);
        fakes.rdram = rdram;
        fakes.use_fake_queues();
        fakes.record_os_routines();
        // The timer fires at once.
        fakes.before_recv = [this](uint32_t q) {
            if (fakes.queue(q).messages.empty()) fakes.push(q, 0x8010FD40);
        };
    }

    int32_t run(TranslatedFunction f, std::initializer_list<vesk::gc::Arg> args) {
        return vesk::gc::call_s32(rdram, &ctx, f, args);
    }
    std::vector<std::string> timers() { return fakes.calls({"timer"}); }

    EngineFakes fakes;
};

std::string timer_text(uint32_t ticks) {
    return vesk::test::call_text("timer", {0x8010FD48, 0, 0, ticks, 0, 0, 0x8010FD68, 0x8010FD40});
}

TEST_F(AccessoryPakTest, WithThePortsStubsEveryRoutineFailsAtItsFirstTransfer) {
    EXPECT_EQ(run(func_80052EB0, {queue, handle, 1u}), -1);
    EXPECT_EQ(read_u32(handle), 0u); // the status word alone is written
    for (uint32_t i = 4; i < 0x68; i += 4) EXPECT_EQ(read_u32(handle + i), 0xAAAAAAAAu) << i;

    EXPECT_EQ(run(func_800530B0, {handle, 0u}), -1);
    EXPECT_TRUE(timers().empty());
    EXPECT_EQ(run(func_800530B0, {handle, 1u}), -1);
    EXPECT_EQ(timers(), std::vector<std::string>{timer_text(timer_wait_mode)}); // waits whatever the transfer gave

    EXPECT_EQ(run(func_80053760, {handle, 3u}), 5);
    EXPECT_EQ(run(func_80053760, {handle, 0x103u}), 5);
    EXPECT_EQ(run(func_80053760, {handle, 1u}), -1);
    EXPECT_EQ(run(func_80053470, {handle, status_byte}), -1);
    EXPECT_EQ(run(func_80053590, {handle, 0u, 0x100u, buf, 64u}), -1);
    EXPECT_EQ(run(func_800531D0, {handle, header, status_byte}), -1);

    // With the bank already right, a count under 32 moves nothing.
    vesk::st_u8(rdram, handle + 0x64, 0);
    EXPECT_EQ(run(func_80053590, {handle, 0u, 0x100u, buf, 31u}), 0);
}

class FakePakTest : public AccessoryPakTest {
protected:
    void SetUp() override {
        AccessoryPakTest::SetUp();
        g_pak = &pak;
    }
    void TearDown() override { g_pak = nullptr; }

    FakePak pak;
    ScopedFunctionReplacement w{accessory_pak_write_block, fake_write};
    ScopedFunctionReplacement r{accessory_pak_read_block, fake_read};
    ScopedFunctionReplacement s{accessory_pak_status, fake_status};
};

TEST_F(FakePakTest, ProbeMarksTheHandleAfterItsWait) {
    EXPECT_EQ(run(func_80052EB0, {queue, handle, 2u}), 0);
    EXPECT_EQ(pak.log, (std::vector<std::string>{"write 400", "read 400", "write 400", "read 400", "status"}));
    EXPECT_EQ(timers(), std::vector<std::string>{timer_text(timer_wait_probe)});
    EXPECT_EQ(read_u32(handle + 0x00), 16u);
    EXPECT_EQ(read_u32(handle + 0x04), queue);
    EXPECT_EQ(read_u32(handle + 0x08), 2u);
    EXPECT_EQ(read_u32(handle + 0x4C), 0xFFu);
    EXPECT_EQ(read_u32(handle + 0x50), 0xFFu);
    EXPECT_EQ(read_u8(handle + 0x64), 0xFFu);
    EXPECT_EQ(read_u8(handle + 0x65), 0x84u);
}

TEST_F(FakePakTest, ProbeResults) {
    struct Row {
        int32_t answer;
        int32_t expected;
        size_t transfers;
    };
    // no answer twice on the first write passes 2 up; other failures as they are
    for (const Row& row : {Row{2, 2, 2}, Row{-1, -1, 1}, Row{7, 7, 1}}) {
        pak.log.clear();
        pak.answer = row.answer;
        EXPECT_EQ(run(func_80052EB0, {queue, handle, 0u}), row.expected) << row.answer;
        EXPECT_EQ(pak.log.size(), row.transfers) << row.answer;
    }
    // An accessory that keeps 0xFE fails the read-back.
    pak.answer = 0;
    pak.probe.fill(0xFE);
    auto keep_all = [](uint8_t* rdram, CpuContext* ctx) {
        fake_write(rdram, ctx);
        if (reg(ctx, vesk::reg::a2) == 0x400) g_pak->probe.fill(vesk::ld_u8(rdram, reg(ctx, vesk::reg::a3)));
    };
    ScopedFunctionReplacement keep{accessory_pak_write_block, +keep_all};
    EXPECT_EQ(run(func_80052EB0, {queue, handle, 0u}), 11);
}

TEST_F(FakePakTest, BankSelectSendsOnlyBanksBelowThree) {
    EXPECT_EQ(run(func_80053760, {handle, 0x103u}), 5);
    EXPECT_TRUE(pak.log.empty());
    EXPECT_EQ(run(func_80053760, {handle, 0x102u}), 0);
    EXPECT_EQ(pak.log, std::vector<std::string>{"write 500"});
    EXPECT_EQ(pak.bank, 2);
    EXPECT_EQ(read_u8(handle + 0x64), 2u);
}

TEST_F(FakePakTest, ATransferAcrossTheWindowsEndSelectsTheNextBank) {
    run(func_80052EB0, {queue, handle, 0u});
    for (uint32_t i = 0; i < 0x8000; ++i) pak.cart[i] = static_cast<uint8_t>(i * 7 + 3);
    pak.log.clear();
    EXPECT_EQ(run(func_80053590, {handle, 0u, 0x3FE0u, buf, 64u}), 0);
    EXPECT_EQ(pak.log, (std::vector<std::string>{"write 500", "read 7ff", "write 500", "read 600"}));
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(read_u8(buf + i), pak.cart[0x3FE0 + i]) << i;
    EXPECT_EQ(read_u8(handle + 0x64), 1u);

    // Writes go the other way.
    for (uint32_t i = 0; i < 32; ++i) write_u8(buf + i, static_cast<uint8_t>(0xC0 + i));
    EXPECT_EQ(run(func_80053590, {handle, 1u, 0x4020u, buf, 32u}), 0);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(pak.cart[0x4020 + i], 0xC0 + i);

    pak.answer = 2; // no answer becomes 4
    EXPECT_EQ(run(func_80053590, {handle, 0u, 0x4000u, buf, 32u}), 4);
}

TEST_F(FakePakTest, StatusByteAndItsResults) {
    run(func_80052EB0, {queue, handle, 0u});
    struct Row {
        uint8_t any, last;
        uint8_t status;
        int32_t result;
    };
    for (const Row& row : {Row{0x00, 0x80, 0x80, 0}, Row{0x40, 0x80, 0xC0, 13}, Row{0x04, 0x01, 0x05, 12},
                           Row{0x33, 0x89, 0x89, 0}}) {
        pak.status.fill(0);
        pak.status[5] = row.any;
        pak.status[31] = row.last;
        EXPECT_EQ(run(func_80053470, {handle, status_byte}), row.result) << int(row.any);
        EXPECT_EQ(read_u8(status_byte), row.status) << int(row.any);
    }
}

class CartridgeCheckTest : public FakePakTest {
protected:
    void SetUp() override {
        FakePakTest::SetUp();
        run(func_80052EB0, {queue, handle, 0u});
        pak.status.fill(0);
        pak.status[31] = 0x89; // present, mode 1, header readable
        for (uint32_t i = 0; i < 48; ++i) {
            write_u8(0x8006C8B0 + i, static_cast<uint8_t>(0x30 + i));
            pak.cart[0x104 + i] = static_cast<uint8_t>(0x30 + i);
        }
        for (uint32_t i = 0; i < 20; ++i) write_u8(0x8006C8E0 + i, static_cast<uint8_t>(0x50 + i));
        pak.cart[0x147] = 3;
        pak.cart[0x149] = 2;
    }
    // Makes the bytes 0x134 to 0x14D sum to s modulo 256.
    void set_sum(uint8_t s) {
        uint8_t sum = 0;
        for (uint32_t a = 0x134; a <= 0x14D; ++a)
            if (a != 0x140) sum = static_cast<uint8_t>(sum + pak.cart[a]);
        pak.cart[0x140] = static_cast<uint8_t>(s - sum);
    }
};

TEST_F(CartridgeCheckTest, AHeaderSumOf231Passes) {
    set_sum(231);
    EXPECT_EQ(run(func_800531D0, {handle, header, status_byte}), 0);
    for (uint32_t i = 0; i < 80; ++i) EXPECT_EQ(read_u8(header + i), pak.cart[0x100 + i]) << i;
    EXPECT_EQ(read_u32(handle + 0x4C), 0x53u);
    EXPECT_EQ(read_u32(handle + 0x50), 2u);
}

TEST_F(CartridgeCheckTest, OtherHeadersFailWith4) {
    set_sum(232);
    EXPECT_EQ(run(func_800531D0, {handle, header, status_byte}), 4);
    set_sum(231);
    pak.cart[0x104 + 47] ^= 1;
    EXPECT_EQ(run(func_800531D0, {handle, header, status_byte}), 4);
    pak.cart[0x104 + 47] ^= 1;
    pak.status[31] = 0x81; // bit 0x08 clear
    EXPECT_EQ(run(func_800531D0, {handle, header, status_byte}), 4);
}

TEST_F(AccessoryPakTest, CompareMemory) {
    const uint32_t x = 0x80110000, y = 0x80120001;
    for (uint32_t i = 0; i < 48; ++i) {
        write_u8(x + i, static_cast<uint8_t>(i * 3));
        write_u8(y + i, static_cast<uint8_t>(i * 3));
    }
    EXPECT_EQ(run(func_80053360, {x, y, 48u}), 0);
    EXPECT_EQ(run(func_80053360, {x + 1, y + 1, 47u}), 0);
    write_u8(y + 47, 0xFF);
    EXPECT_EQ(run(func_80053360, {x, y, 48u}), 1);
    EXPECT_EQ(run(func_80053360, {x, y, 47u}), 0);
    write_u8(y + 20, 0xFF);
    EXPECT_EQ(run(func_80053360, {x, y, 21u}), 1);
    EXPECT_EQ(run(func_80053360, {x + 19, y + 19, 2u}), 1);
}

TEST_F(AccessoryPakTest, MoveMemoryHandlesOverlap) {
    const uint32_t base = 0x80110000;
    struct Row {
        uint32_t src, dst, n;
    };
    for (const Row& row : {Row{0, 1, 40}, Row{1, 0, 40}, Row{0, 4, 40}, Row{8, 0, 40}, Row{0, 100, 17}, Row{3, 3, 9},
                           Row{0, 2, 5}}) {
        std::vector<uint8_t> ref(200);
        for (uint32_t i = 0; i < 200; ++i) {
            ref[i] = static_cast<uint8_t>(i + 1);
            write_u8(base + i, ref[i]);
        }
        std::vector<uint8_t> moved(ref.begin() + row.src, ref.begin() + row.src + row.n);
        std::copy(moved.begin(), moved.end(), ref.begin() + row.dst);
        EXPECT_EQ(run(func_80051230, {base + row.src, base + row.dst, row.n}), static_cast<int32_t>(base + row.dst));
        for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(read_u8(base + i), ref[i]) << row.src << "->" << row.dst << " at " << i;
    }
}

} // namespace
