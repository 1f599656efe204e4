#include <string>
#include <vector>

#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

std::vector<std::string> g_fetch;
constexpr uint32_t setup_routine = 0x80F00400, fetch_routine = 0x80F00410;

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}
// The fetch set-up names the fetch routine and fills the state word.
void fake_setup(uint8_t* rdram, CpuContext* ctx) {
    st_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a0]), 0x5157);
    ret_u32(ctx, fetch_routine);
}
// The fetch routine: the bytes are readable where they are.
void fake_fetch(uint8_t*, CpuContext* ctx) {
    const uint32_t addr = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    g_fetch.push_back("fetch " + hex(addr) + " " + std::to_string(static_cast<int32_t>(ctx->r[vesk::reg::a1])) + " " +
                      hex(static_cast<uint32_t>(ctx->r[vesk::reg::a2])));
    ret_u32(ctx, addr);
}

class SampleLoaderTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t L = 0x80110000, heap = 0x80110100, W = 0x80111000, loop = 0x80111100,
                              book = 0x80111200, pos = 0x80111300, buf = 0x80120000, data = 0x80300000;
    void SetUp() override {
        vesk::add_function_address(setup_routine, fake_setup);
        vesk::add_function_address(fetch_routine, fake_fetch);
        // the pull routines the loader names, as the loaded main segment maps them
        vesk::add_function_address(0x80045AD0, func_80045AD0);
        vesk::add_function_address(0x80045F14, func_80045F14);
        g_fetch.clear();
        vesk::gc::call(rdram, &ctx, func_80040000, {heap, 0x80200000u, 0x1000u});
        vesk::gc::call(rdram, &ctx, func_80045894, {L, setup_routine, heap});
        write_u32(W + 0x00, data);
        write_u32(book + 0x00, 2);
        write_u32(book + 0x04, 4);
        write_u32(W + 0x10, book);
        write_u16(pos, 0x140);
    }
    void wave(uint8_t kind, int32_t length, uint32_t loop_rec) {
        write_u32(W + 0x04, static_cast<uint32_t>(length));
        write_u8(W + 0x08, kind);
        write_u32(W + 0x0C, loop_rec);
        param(5, W);
        param(4, 0);
    }
    void param(uint32_t op, uint32_t v) { vesk::gc::call(rdram, &ctx, func_800462B0, {L, op, v}); }
    uint32_t pull(uint32_t n) {
        return vesk::gc::call_u32(rdram, &ctx, read_u32(L + AudioFilter::pull), {L, pos, n, 0u, buf});
    }
    std::vector<uint32_t> words(uint32_t end) {
        std::vector<uint32_t> w;
        for (uint32_t a = buf; a < end; a += 4) w.push_back(read_u32(a));
        return w;
    }
};

TEST_F(SampleLoaderTest, MadeWithItsFetchRoutineAndWaitingForTheFirstDecode) {
    EXPECT_EQ(read_u32(L + AudioFilter::pull), 0x80045AD0u);
    EXPECT_EQ(read_u32(L + AudioFilter::param), 0x800462B0u);
    EXPECT_EQ(read_u32(L + 0x14), 0x80200000u);
    EXPECT_EQ(read_u32(L + 0x18), 0x80200020u);
    EXPECT_EQ(read_u32(L + 0x30), fetch_routine);
    EXPECT_EQ(read_u32(L + 0x34), 0x5157u);
    EXPECT_EQ(read_u32(L + 0x40), 1u);
}

TEST_F(SampleLoaderTest, AdpcmWaveLengthCoversWholeFrames) {
    write_u32(loop + 0x00, 16);
    write_u32(loop + 0x04, 64);
    write_u32(loop + 0x08, 0xFFFFFFFF);
    for (uint32_t i = 0; i < 32; ++i) write_u8(loop + 0x0C + i, static_cast<uint8_t>(i + 1));
    wave(0, 100, loop);
    EXPECT_EQ(read_u32(W + 0x04), 99u);
    EXPECT_EQ(read_u32(L + 0x2C), 128u); // 2 x 4 x 16
    EXPECT_EQ(read_u32(L + 0x1C), 16u);
    EXPECT_EQ(read_u32(L + 0x20), 64u);
    EXPECT_EQ(read_u32(L + 0x24), 0xFFFFFFFFu);
    EXPECT_EQ(read_u8(0x80200020 + 31), 32u); // loop state copied
    EXPECT_EQ(read_u32(L + 0x44), data);
    // a 16-bit wave takes the other pull; an unknown kind keeps it
    wave(1, 100, 0);
    EXPECT_EQ(read_u32(L + AudioFilter::pull), 0x80045F14u);
    EXPECT_EQ(read_u32(L + 0x24), 0u);
    wave(7, 100, 0);
    EXPECT_EQ(read_u32(L + AudioFilter::pull), 0x80045F14u);
}

TEST_F(SampleLoaderTest, SixteenBitWaveEndClearsWhatIsLeft) {
    wave(1, 200, 0); // 100 samples
    const uint32_t end = pull(160);
    EXPECT_EQ(g_fetch, (std::vector<std::string>{"fetch 80300000 200 5157"}));
    EXPECT_EQ(words(end), (std::vector<uint32_t>{0x08000140, 0x000000D0, 0x04000000, data, 0x02000208, 120}));
    EXPECT_EQ(read_u32(L + 0x38), 160u);
    EXPECT_EQ(read_u32(L + 0x44), data + 320);
    // past the end nothing is fetched and the whole request is cleared
    g_fetch.clear();
    EXPECT_EQ(words(pull(16)), (std::vector<uint32_t>{0x02000140, 32}));
    EXPECT_TRUE(g_fetch.empty());
}

TEST_F(SampleLoaderTest, AdpcmFramePhaseOffsetsTheResamplerInput) {
    wave(0, 9 * 100, 0);
    write_u32(L + 0x3C, 5);
    const uint32_t end = pull(20);
    EXPECT_EQ(words(end), (std::vector<uint32_t>{0x0B000080, (book + 8) & 0x1FFFFFFF, 0x08000000, 16, 0x04000000, data,
                                                 0x08000000, 0x01400020, 0x01010000, 0x00200000}));
    EXPECT_EQ(read_u16(pos), 0x140 + 10);
    EXPECT_EQ(read_u32(L + 0x3C), 9u);
    EXPECT_EQ(read_u32(L + 0x40), 0u);
    EXPECT_EQ(read_u32(L + 0x44), data + 9);
    // the next decode is no longer the first
    write_u16(pos, 0x140);
    EXPECT_EQ(read_u32(pull(7) - 8) >> 16, 0x0100u);
}

TEST_F(SampleLoaderTest, LoopCountsDownOnceAndForEverStays) {
    write_u32(loop + 0x00, 0);
    write_u32(loop + 0x04, 40);
    struct Row {
        uint32_t count, after;
    };
    for (Row r : {Row{1, 0}, Row{0xFFFFFFFF, 0xFFFFFFFF}}) {
        write_u32(loop + 0x08, r.count);
        wave(1, 2000, loop);
        g_fetch.clear();
        pull(100); // 40, then the loop twice more within the pull: 40 and 20
        EXPECT_EQ(g_fetch, (std::vector<std::string>{"fetch 80300000 80 5157", "fetch 80300000 80 5157",
                                                     "fetch 80300000 40 5157"}));
        EXPECT_EQ(read_u32(L + 0x24), r.after);
        EXPECT_EQ(read_u32(L + 0x38), 20u);
        EXPECT_EQ(read_u32(L + 0x44), data + 40);
        g_fetch.clear();
        write_u16(pos, 0x140);
        pull(100);
        if (r.after == 0) // used up: plays on past the loop end
            EXPECT_EQ(g_fetch, (std::vector<std::string>{"fetch 80300028 200 5157"}));
        else
            EXPECT_EQ(g_fetch.size(), 3u);
    }
}

} // namespace
