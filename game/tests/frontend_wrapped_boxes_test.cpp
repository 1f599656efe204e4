#include "translated_functions.h"
#include "vesk/testkit.h"

#include <string>
#include <vector>

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t message_table = 0x8023AA00;
constexpr uint32_t font1 = 0x8006A210;
constexpr uint32_t params = 0x80260000;
constexpr uint32_t box_scroll = 0x80137678;

struct Queued {
    std::vector<uint8_t> codes;
    int32_t x, y;
    uint32_t font;
    bool operator==(const Queued&) const = default;
};
std::vector<Queued> queued;

void fake_queue(uint8_t* rdram, CpuContext* ctx) {
    Queued q{{}, vesk::gc::arg_s32(rdram, ctx, 1), vesk::gc::arg_s32(rdram, ctx, 2), vesk::gc::arg_u32(rdram, ctx, 3)};
    for (uint32_t p = vesk::gc::arg_u32(rdram, ctx, 0); vesk::ld_u8(rdram, p) != 0xFF; ++p) q.codes.push_back(vesk::ld_u8(rdram, p));
    queued.push_back(q);
}

// Text written with letters for glyph codes: ' ' is the space 0x68, '|' a
// line break; other letters give their low bits.
std::vector<uint8_t> codes(const std::string& s) {
    std::vector<uint8_t> out;
    for (char c : s) out.push_back(c == ' ' ? 0x68 : c == '|' ? 0xFE : static_cast<uint8_t>(c - 'a' + 1));
    return out;
}

class WrappedBoxTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        queued.clear();
        write_u32(0x80137658, 0x400);
        write_u32(0x8013765C, 0x400);
        write_u32(box_scroll, 0);
        write_u32(0x80223AC0, 0);
        for (uint32_t c = 0; c < 256; ++c) st_s16(rdram, font1 + 10 * c, 10);
    }
    void message(uint32_t id, const std::string& s) {
        const uint32_t at = 0x80250000 + 0x100 * id;
        auto c = codes(s);
        for (size_t i = 0; i < c.size(); ++i) write_u8(at + static_cast<uint32_t>(i), c[i]);
        write_u8(at + static_cast<uint32_t>(c.size()), 0xFF);
        write_u32(message_table + 4 * id, at);
    }
    void box_params(int16_t chars, uint8_t centre, uint8_t lines) {
        st_s16(rdram, params, chars);
        write_u8(params + 2, centre);
        write_u8(params + 3, lines);
        write_u8(params + 4, 0);
    }
    uint32_t box(uint32_t id, uint32_t x, uint32_t y, uint32_t command) {
        queued.clear();
        set_args({id, x, y, 1, params, command});
        ScopedFunctionReplacement q{&ovl0_func_8012B330, fake_queue};
        call(&ovl0_func_8012AF40);
        return result_u32();
    }
};

} // namespace

TEST_F(WrappedBoxTest, ShortCentredLineMatchesTheMessageCentre) {
    message(0, "abc");
    box_params(20, 1, 3);
    EXPECT_EQ(box(0, 0, 40, 0), 0xFFu);
    set_args({0, 1});
    call(&ovl0_func_8012B544);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], (Queued{codes("abc"), result_s32(), 40 + 11, 1}));
    EXPECT_EQ(read_u8(params + 4), 0);
}

TEST_F(WrappedBoxTest, WrapsAtTheLastSpaceAndAtLineBreaks) {
    message(1, "ab cd efg|hi");
    box_params(6, 0, 9);
    EXPECT_EQ(box(1, 5, 0, 0), 0xFFu);
    // Line height 11; each line is one pixel further than the height.
    const std::vector<Queued> want = {{codes("ab cd"), 5, 11, 1}, {codes(" efg"), 5, 23, 1}, {codes("hi"), 5, 35, 1}};
    EXPECT_EQ(queued, want);
    EXPECT_EQ(read_u32(0x80223AC0), 3u);
}

TEST_F(WrappedBoxTest, ExactBreakAtASpaceStartsTheNextLineWithIt) {
    message(2, "abc def");
    box_params(3, 0, 9);
    box(2, 0, 0, 0);
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].codes, codes("abc"));
    EXPECT_EQ(queued[1].codes, codes(" de"));
    EXPECT_EQ(queued[2].codes, codes("f"));
}

TEST_F(WrappedBoxTest, AWordLongerThanALineIsCut) {
    message(3, "abcdefgh");
    box_params(3, 0, 9);
    EXPECT_EQ(box(3, 0, 0, 0), 0xFFu);
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[2].codes, codes("gh"));
}

TEST_F(WrappedBoxTest, LineLimitAndScroll) {
    message(4, "a|b|c|d|e");
    box_params(10, 0, 3);
    EXPECT_EQ(box(4, 0, 100, 0), 0u);
    EXPECT_EQ(read_u8(params + 4), 2);
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].y, 111);
    // Each scroll-down moves the lines up one pixel; the first leaves the top
    // after 12 pixels, and so on until only one line is drawn.
    write_u8(params + 4, 0);
    EXPECT_EQ(box(4, 0, 100, 2), 0u);
    EXPECT_EQ(queued[0].y, 110);
    int calls = 1;
    while (read_u32(0x80223AC0) > 1 && calls < 200) {
        box(4, 0, 100, 2);
        ++calls;
    }
    EXPECT_EQ(read_u32(0x80223AC0), 1u);
    EXPECT_EQ(read_u32(box_scroll), 48u);
    EXPECT_EQ(read_u8(params + 4) & 1, 1);
    // No further scrolling once half the limit is reached.
    box(4, 0, 100, 2);
    EXPECT_EQ(read_u32(box_scroll), 48u);
    EXPECT_EQ(box(4, 0, 100, 1), 0xFFu);
    EXPECT_EQ(read_u32(box_scroll), 47u);
    box(4, 0, 100, 3);
    EXPECT_EQ(read_u32(box_scroll), 0u);
    EXPECT_EQ(queued[0], (Queued{codes("a"), 0, 111, 1}));
}

TEST_F(WrappedBoxTest, BandVariantClipsToTheBand) {
    message(5, "a|b|c|d");
    const uint32_t r = 0x80261000;
    const uint32_t words[8] = {7, 20, 1, 25, 50, 0, 0, 10};
    for (uint32_t i = 0; i < 8; ++i) write_u32(r + 4 * i, words[i]);
    write_u32(0x80137674, 0);
    set_args({5, r});
    ScopedFunctionReplacement q{&ovl0_func_8012B330, fake_queue};
    call(&ovl0_func_8012ACDC);
    // Baselines 20, 31, 42, 53: one above and one below the band 25..50.
    EXPECT_EQ(result_u32(), 2u);
    EXPECT_EQ(read_u32(r + 0x14), 3u);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0], (Queued{codes("b"), 7, 31, 1}));
}
