#include "nuvoline/events.h"
#include "nuvoline/messages.h"
#include "nuvoline/time.h"
#include "nuvoline/timers.h"
#include "vesk/cartridge.h"
#include "vesk/function_patch.h"
#include "vesk/testkit.h"
#include "vesk/ultra_replacements.h"

using namespace vesk;

namespace {

// Sends a host function to a fake for one scope.
class ScopedPatch {
public:
    template <typename F>
    ScopedPatch(F* target, F* fake) : target_(reinterpret_cast<void*>(target)) {
        EXPECT_TRUE(patch_function_jump(target_, reinterpret_cast<const void*>(fake), &saved_));
    }
    ~ScopedPatch() { write_code_bytes(target_, saved_, nullptr); }

private:
    void* target_;
    PatchBytes saved_{};
};

struct Seen {
    uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
    uint64_t x = 0, y = 0;
} g_seen;

void fake_do_dma(uint8_t*, uint32_t mq, uint32_t ram, uint32_t phys, uint32_t len, uint32_t dir) {
    g_seen = {mq, ram, phys, len, dir};
}
void fake_rdp_range(uint32_t start, uint32_t end) {
    g_seen.a = start;
    g_seen.b = end;
}
int32_t fake_arm_timer(uint8_t*, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg) {
    g_seen.a = timer;
    g_seen.x = countdown;
    g_seen.y = interval;
    g_seen.c = mq;
    g_seen.d = msg;
    return -1;
}
int32_t fake_recv_fails(uint8_t*, uint32_t, uint32_t, int32_t) { return -1; }
int64_t g_fake_ns = 0;
int64_t fake_clock() { return g_fake_ns; }

class UltraReplacementsTest : public vesk::test::GameTest {};

} // namespace

TEST_F(UltraReplacementsTest, TimeSplitsIntoSignExtendedHalvesAndCountIsZeroExtended) {
    nuvoline::set_time_source(fake_clock);
    g_fake_ns = 137438954LL * 1000; // 0x180000018 counts
    osGetTime_vesk(rdram, &ctx);
    EXPECT_EQ(ctx.r[reg::v0], 1u);
    EXPECT_EQ(ctx.r[reg::v1], 0xFFFFFFFF80000018ull);
    osGetCount_vesk(rdram, &ctx);
    EXPECT_EQ(ctx.r[reg::v0], 0x0000000080000018ull);
    nuvoline::set_time_source(nullptr);
}

TEST_F(UltraReplacementsTest, ResultsAndArgumentsByTable) {
    struct Case {
        const char* what;
        TranslatedFunction f;
        std::initializer_list<uint32_t> args;
        uint64_t v0;
    } cases[] = {
        {"virtual to physical, cached", osVirtualToPhysical_vesk, {0x80012345}, 0x00012345},
        {"virtual to physical, uncached", osVirtualToPhysical_vesk, {0xA4001000}, 0x04001000},
        {"virtual to physical, low", osVirtualToPhysical_vesk, {0x00400000}, 0x00400000},
        {"virtual to physical, high stays", osVirtualToPhysical_vesk, {0xC0000000}, 0xC0000000},
        {"task never yielded", osSpTaskYielded_vesk, {0}, 0},
        {"zero stub", zero_stub_80056FD0_vesk, {}, 0},
    };
    for (const Case& c : cases) {
        ctx.r[reg::v0] = 0x5555;
        set_args(c.args);
        c.f(rdram, &ctx);
        EXPECT_EQ(ctx.r[reg::v0], c.v0) << c.what;
    }
    ScopedPatch recv(&nuvoline::recv_mesg, &fake_recv_fails);
    set_args({0x80100000, 0, 0});
    osRecvMesg_vesk(rdram, &ctx);
    EXPECT_EQ(ctx.r[reg::v0], 0xFFFFFFFFFFFFFFFFull);
}

TEST_F(UltraReplacementsTest, PiDmaAddressIsForcedIntoTheRom) {
    ScopedPatch dma(&do_dma, &fake_do_dma);
    for (uint32_t offset : {0x00123456u, 0x10123456u, 0xB0123456u}) {
        set_args({0x80071940, 0, 0, offset, 0x80200000, 0x400, 0x8007A560});
        osPiStartDma_vesk(rdram, &ctx);
        EXPECT_EQ(g_seen.c, 0x10123456u) << std::hex << offset;
        EXPECT_EQ(g_seen.a, 0x8007A560u);
        EXPECT_EQ(g_seen.b, 0x80200000u);
        EXPECT_EQ(g_seen.d, 0x400u);
        EXPECT_EQ(result_u32(), 0u);
    }
}

TEST_F(UltraReplacementsTest, DpNextBufferRangeUsesTheLowSizeWord) {
    ScopedPatch rdp(&nuvoline::dispatch_rdp_range, &fake_rdp_range);
    set_args({0x80100000, 0, 0xFFFF, 0x1000});
    osDpSetNextBuffer_vesk(rdram, &ctx);
    EXPECT_EQ(g_seen.a, 0x00100000u);
    EXPECT_EQ(g_seen.b, 0x00101000u);
}

TEST_F(UltraReplacementsTest, SetTimerTakesSixtyFourBitArgumentsFromRegistersAndStack) {
    ScopedPatch timer(&nuvoline::arm_timer, &fake_arm_timer);
    set_args({0x80300000, 0xDEAD, 0x00000001, 0x00000002, 0x00000003, 0x80000004, 0x8007B000, 0x77});
    osSetTimer_vesk(rdram, &ctx);
    EXPECT_EQ(g_seen.a, 0x80300000u);
    EXPECT_EQ(g_seen.x, 0x0000000100000002ull);
    EXPECT_EQ(g_seen.y, 0x0000000380000004ull);
    EXPECT_EQ(g_seen.c, 0x8007B000u);
    EXPECT_EQ(g_seen.d, 0x77u);
    EXPECT_EQ(ctx.r[reg::v0], 0xFFFFFFFFFFFFFFFFull);
}

TEST_F(UltraReplacementsTest, MesgQueueRecordIsWrittenInPlace) {
    for (uint32_t i = 0; i < 6; ++i) write_u32(0x80100000 + 4 * i, 0xFFFFFFFF);
    set_args({0x80100000, 0x80100100, 8});
    osCreateMesgQueue_vesk(rdram, &ctx);
    for (uint32_t off = 0; off < 0x10; off += 4) EXPECT_EQ(read_u32(0x80100000 + off), 0u);
    EXPECT_EQ(read_u32(0x80100010), 8u);
    EXPECT_EQ(read_u32(0x80100014), 0x80100100u);
}

TEST_F(UltraReplacementsTest, AiFrequencyReturnsWhatWasAsked) {
    set_args({44100});
    osAiSetFrequency_vesk(rdram, &ctx);
    EXPECT_EQ(ctx.r[reg::v0], 44100u);
}

using UltraReplacementsDeathTest = UltraReplacementsTest;

TEST_F(UltraReplacementsDeathTest, RawPiDmaIsFatal) {
    EXPECT_EXIT(osEPiRawStartDma_vesk(rdram, &ctx), ::testing::ExitedWithCode(1),
                "Stub `osEPiRawStartDma_vesk` function called!\n(.|\n)*Function osEPiRawStartDma_vesk, at file "
                "libvesk.src.pi:");
}
