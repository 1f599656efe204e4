#include <vector>

#include "engine_fakes.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using engine_test::EngineFakes;

namespace {

constexpr uint32_t area = 0x800B9C40, strings = 0x800BEA78, count_word = 0x800BEA70;
constexpr uint32_t glyph_strings = 0x800BF3B8, queue = 0x800BF460;
constexpr uint8_t S = 104, BR = 254, END = 255;

// The compressed loader: block i of the fake ROM at the destination.
std::vector<std::vector<uint8_t>> blocks;
void fake_decompress(uint8_t* rdram, CpuContext* ctx) {
    uint32_t dst = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    const auto& b = blocks.at(static_cast<uint32_t>(ctx->r[vesk::reg::a1]) >> 8);
    for (uint32_t i = 0; i < b.size(); ++i) vesk::st_u8(rdram, dst + i, b[i]);
    ctx->r[vesk::reg::v0] = vesk::sext32(dst + static_cast<uint32_t>(b.size()));
}
// The cartridge read: the bank block at the staging area.
void fake_dma(uint8_t* rdram, CpuContext* ctx) {
    const auto& b = blocks.at(static_cast<uint32_t>(ctx->r[vesk::reg::a1]) >> 8);
    for (uint32_t i = 0; i < b.size(); ++i) vesk::st_u8(rdram, 0x80000400 + i, b[i]);
}

class TextBankTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.record(&func_80034314, "charmap", 0);
        fakes.record(&func_8002A1B0, "wait", 0);
        fakes.replace(&func_8002A28C, &fake_decompress);
        fakes.replace(&func_8002A120, &fake_dma);
        write_u32(0x8006B138, 1024);
        write_u32(0x8006B13C, 1024);
    }
    // Bank strings written straight into the text area.
    void set_strings(std::initializer_list<std::vector<uint8_t>> list) {
        uint32_t p = area, n = 0;
        for (const auto& s : list) {
            write_u32(strings + 4 * n++, p);
            for (uint8_t b : s) write_u8(p++, b);
            write_u8(p++, END);
        }
        write_u32(strings + 4 * n, p);
        write_u8(p, 253);
        write_u32(count_word, n);
    }
    std::vector<uint8_t> glyph_string(uint32_t i) {
        std::vector<uint8_t> v;
        for (uint32_t p = read_u32(glyph_strings + 4 * i); read_u8(p) != END; ++p) v.push_back(read_u8(p));
        return v;
    }
    std::vector<std::vector<uint8_t>> queued_lines() {
        std::vector<std::vector<uint8_t>> v;
        for (uint32_t i = 0; i < read_u8(0x800B9C38); ++i) v.push_back(glyph_string(i));
        return v;
    }
    void reset_queue() { call(&func_80033F7C); }
    EngineFakes fakes;
};

TEST_F(TextBankTest, StartingABankBuildsTheStringTable) {
    blocks = {{}, {1, 2, END, 3, END}, {4, 5, 6, END}, {7, 8, END}};
    write_u32(0x8006AE94, 0x100);
    write_u32(0x8006AE98, 5);
    write_u32(0x8006AEA4, 0x200);
    write_u32(0x8006AEA8, 4);
    write_u32(0x8006AEB4 + 8 * 2, 0x300);
    write_u32(0x8006AEB8 + 8 * 2, 3);
    write_u32(0x8006B138, 7);
    write_u8(0x8006B150, 9);
    write_u32(queue + 40, 0xFFFFFFFF);
    set_args({2});
    call(&func_80032B10);
    EXPECT_EQ(read_u32(count_word), 4u);
    const uint32_t want[] = {area, area + 3, area + 5, area + 9, area + 12};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u32(strings + 4 * i), want[i]) << i;
    EXPECT_EQ(read_u8(area + 12), 253);
    EXPECT_EQ(read_u8(area + 13), 255);
    EXPECT_EQ(read_u8(area + 19999), 255);
    EXPECT_EQ(read_u32(0x8006B138), 1024u);
    EXPECT_EQ(read_u32(queue + 40), 0u);
    EXPECT_EQ(read_u32(0x800BEA74), 0x800B9468u);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"charmap", "wait"}));

    // The index equal to the count is the end marker: accepted, one glyph long.
    struct Case {
        uint32_t index, length;
        bool queued;
    } cases[] = {{0, 2, true}, {3, 2, true}, {4, 1, true}, {5, 1, false}, {0xFFFFFFFF, 1, false}};
    for (const Case& c : cases) {
        write_u8(0x8006B150, 0);
        set_args({c.index});
        call(&func_80033FA0);
        EXPECT_EQ(result_u32(), c.length) << c.index;
        set_args({c.index, 5, 6, 1});
        call(&func_80033EA0);
        EXPECT_EQ(read_u8(0x8006B150), c.queued ? 1 : 0) << c.index;
    }
}

TEST_F(TextBankTest, QueuedRecordsCopyThePenState) {
    write_bytes(0x8006B134, {1, 2, 3, 4});
    write_u32(0x8006B138, 2048);
    write_u32(0x8006B13C, 512);
    for (uint32_t i = 0; i < 4; ++i) write_u32(0x8006B140 + 4 * i, 10 + i);
    set_strings({{1, 2}});
    write_u8(0x8006B150, 3);
    set_args({1, 0xFFFFFFF0, 300, 2});
    call(&func_80033EA0);
    const uint32_t r = queue + 3 * 40;
    EXPECT_EQ(read_u8(0x8006B150), 4);
    EXPECT_EQ(read_u16(r), 1);
    EXPECT_EQ(read_u8(r + 2), 0);
    EXPECT_EQ(read_u16(r + 4), 0xFFF0);
    EXPECT_EQ(read_u16(r + 6), 300);
    EXPECT_EQ(read_u32(r + 8), 2048u);
    EXPECT_EQ(read_u32(r + 12), 512u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(r + 16 + 4 * i), 10 + i);
    EXPECT_EQ(read_u32(r + 32), 0x01020304u);
    EXPECT_EQ(read_u8(r + 36), 2);
}

TEST_F(TextBankTest, LiteralTextGoesThroughTheCharacterMap) {
    write_bytes(0x800C0400, {'A', 'B', 'A', 'C'});
    reset_queue();
    write_string(0x80300000, "CAB\nA");
    set_args({0x80300000, 1, 2, 0});
    call(&func_80032DE4);
    write_string(0x80300000, "");
    set_args({0x80300000, 1, 2, 0});
    call(&func_80032DE4);
    EXPECT_EQ(glyph_string(0), (std::vector<uint8_t>{3, 0, 1, BR, 0}));
    EXPECT_EQ(glyph_string(1), std::vector<uint8_t>{});
    EXPECT_EQ(read_u32(glyph_strings + 4), 0x800B9468u + 6);
    EXPECT_EQ(read_u32(0x800BEA74), 0x800B9468u + 7);
    EXPECT_EQ(read_u8(0x8006B150), 2);
    EXPECT_EQ(read_u8(queue + 40 + 2), 1);
    EXPECT_EQ(read_u16(queue + 40), 1);
}

TEST_F(TextBankTest, MeasuringUsesAdvancesAndTheScale) {
    const uint32_t font1 = 0x8006A210;
    write_u16(font1 + 10 * 1, 7);
    write_u16(font1 + 10 * 2, 0xFFFE); // -2
    write_u16(font1 + 10 * 3, 9);
    set_strings({{1, 2, 3}});
    write_u32(0x8006B138, 1536);
    set_args({0, 1});
    call(&func_80033FFC);
    EXPECT_EQ(result_s32(), (14 * 1536) >> 10);
    write_bytes(0x800C0400, {'x', 'a', 'b', 'c'});
    write_string(0x80300000, "cab");
    set_args({0x80300000, 1});
    call(&func_800340BC);
    EXPECT_EQ(result_s32(), (14 * 1536) >> 10);
}

class WrapTest : public TextBankTest {
protected:
    void SetUp() override {
        TextBankTest::SetUp();
        write_u32(0x8006B158, 8);  // font 0 glyph width
        write_u32(0x8006B164, 10); // line height
        const uint32_t box[] = {10, 0, 50, 200}; // five glyphs a line
        for (uint32_t i = 0; i < 4; ++i) write_u32(0x800B9458 + 4 * i, box[i]);
        reset_queue();
    }
    uint32_t wrap(uint32_t scroll) {
        set_args({0, scroll, 0});
        call(&func_800330B4);
        return result_u32();
    }
    using Lines = std::vector<std::vector<uint8_t>>;
};

TEST_F(WrapTest, LinesBreakAfterSpaces) {
    struct Case {
        std::vector<uint8_t> text;
        Lines lines;
    } cases[] = {
        {{1, 2, 3, 4, S, 5, 6}, {{1, 2, 3, 4, S}, {5, 6}}},       // a space at N stays
        {{1, 2, 3, 4, 5, 6, 7}, {{1, 2, 3, 4, 5}, {6, 7}}},       // a long word is split
        {{1, 2, S, 3, 4, 5, 6}, {{1, 2, S}, {3, 4, 5, 6}}},       // back to the space
        {{1, BR, BR, S, 2}, {{1}, {2}}},                          // no blank lines
        {{1, BR, 2, S, S, BR, 3}, {{1}, {2, S, S}, {3}}}, // spaces before a break stay
    };
    for (const Case& c : cases) {
        reset_queue();
        set_strings({c.text});
        EXPECT_EQ(wrap(50), c.lines.size());
        EXPECT_EQ(queued_lines(), c.lines);
        EXPECT_EQ(read_u32(0x8006B148), 319u) << "clip box restored";
        for (uint32_t k = 0; k < c.lines.size(); ++k) {
            EXPECT_EQ(read_u16(queue + 40 * k + 4), 10);
            EXPECT_EQ(read_u16(queue + 40 * k + 6), 145 + 11 * k);
            EXPECT_EQ(read_u32(queue + 40 * k + 24), 50u) << "queued inside the wrap box";
        }
    }
}

TEST_F(WrapTest, WithoutScrollOnlyTheFirstLineIsInTheBox) {
    set_strings({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}});
    EXPECT_EQ(wrap(0), 1u);
    EXPECT_EQ(read_u16(queue + 6), 195);
    set_args({2, 0, 0}); // above the string count
    call(&func_800330B4);
    EXPECT_EQ(result_u32(), 0u);
}

TEST_F(WrapTest, WindowScrollStaysWithinRange) {
    constexpr uint32_t win = 0x80300000;
    set_strings({{1, 2, 3, 4, 5, 6}});
    const uint32_t w[] = {3, 100, 0, 100, 110, 0, 0, 5};
    for (uint32_t i = 0; i < 8; ++i) write_u32(win + 4 * i, w[i]);
    struct Case {
        uint32_t before, command, after;
    } cases[] = {{0, 1, 0}, {5, 1, 4}, {999, 2, 1000}, {1000, 2, 1000}, {7, 3, 7}};
    for (const Case& c : cases) {
        write_u32(0x8006B170, c.before);
        write_u32(win + 24, c.command);
        reset_queue();
        set_args({0, win});
        call(&func_8003336C);
        EXPECT_EQ(read_u32(0x8006B170), c.after) << c.before << " " << c.command;
    }
    // Lines at 100 - scroll and 109 - scroll against the limits 100 and 110.
    write_u32(win + 24, 0);
    write_u32(win + 20, 0);
    write_u32(0x8006B170, 0);
    reset_queue();
    set_args({0, win});
    call(&func_8003336C);
    EXPECT_EQ(result_u32(), 2u);
    EXPECT_EQ(read_u32(win + 20), 0u);
    EXPECT_EQ(queued_lines(), (Lines{{1, 2, 3, 4, 5}, {6}}));
    write_u32(0x8006B170, 5);
    reset_queue();
    set_args({0, win});
    call(&func_8003336C);
    EXPECT_EQ(result_u32(), 1u);
    EXPECT_EQ(read_u32(win + 20), 1u);
    EXPECT_EQ(read_u16(queue + 6), 104);
}

TEST_F(WrapTest, ZeroGlyphWidthBreaks) {
    set_strings({{1, 2}});
    write_u32(0x8006B138, 100); // (8 x 100) >> 10 = 0
    set_args({0, 0, 0});
    VESK_EXPECT_EXIT_STDOUT(call(&func_800330B4), 1, "Encountered break");
}

TEST_F(TextBankTest, AFullQueueTakesNoMoreRecords) {
    set_strings({{1}});
    reset_queue();
    write_u8(0x8006B150, 100);
    write_u32(0x800C0400, 0x41424344); // the character map right after the queue
    set_args({0, 1, 2, 0});
    call(&func_80033EA0);
    write_string(0x80300000, "A");
    set_args({0x80300000, 1, 2, 0});
    call(&func_80032DE4);
    EXPECT_EQ(read_u8(0x8006B150), 100);
    EXPECT_EQ(read_u8(0x800B9C38), 0) << "no glyph string taken either";
    EXPECT_EQ(read_u32(0x800C0400), 0x41424344u);
}

// The profile by a naive reference: the same generator, steps and clamps.
struct Profile {
    uint32_t seed;
    float k[12];
    float t[256];
    float rnd(float scale, float offset) {
        seed = seed * 20077u + 12345u;
        return static_cast<float>(2 * static_cast<int32_t>((seed >> 16) & 0x7FFF)) / scale - offset;
    }
    static float clamp(float v, float lo, float hi) { return v > hi ? hi : v < lo ? lo : v; }
    void step(uint32_t i0, float v0, uint32_t i1, float v1) {
        uint32_t m = (i0 + i1) >> 1;
        float v = clamp((v0 + v1) * k[10] + rnd(k[6], k[7]) * static_cast<float>(i1 - i0) * k[8] * k[9], k[11], k[7]);
        t[m] = v;
        if (m == i0) return;
        step(i0, v0, m, v);
        step(m, v, i1, v1);
    }
    void run() {
        float a = rnd(k[0], k[1]);
        float b = clamp(2.0f * a * k[4] + rnd(k[0], k[1]) * k[2] * k[3], k[5], k[1]);
        t[128] = b;
        step(0, a, 128, b);
        step(128, b, 256, a);
        float old[256];
        for (int i = 0; i < 256; ++i) old[i] = t[i];
        for (int i = 0; i < 256; ++i) t[i] = old[i] - old[(i + 255) & 255];
    }
};

TEST_F(TextBankTest, RandomProfileMatchesAReference) {
    Profile ref{0x1234, {32767.0f, 1.0f, 0.75f, 0.5f, 0.5f, -0.8f, 32767.0f, 1.0f, 0.01f, 0.5f, 0.5f, -0.9f}, {}};
    for (uint32_t i = 0; i < 12; ++i) write_f32(0x800287B0 + 4 * i, ref.k[i]);
    write_u32(0x8010FFD0, ref.seed);
    call(&func_800328C0);
    ref.run();
    for (uint32_t i = 0; i < 256; ++i) EXPECT_F32_BITS(read_f32(0x800B8CE0 + 4 * i), ref.t[i]) << i;
    EXPECT_EQ(read_u32(0x8010FFD0), ref.seed);
}

} // namespace
