#include <cstdint>
#include <vector>

#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

class CompactSequenceTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t H = 0x80200000, S = 0x80210000, E = 0x80210200, M = 0x80210300, M2 = 0x80210400;

    // A header with the given tracks (bytes), laid out one after the other from H + 0x44.
    void header(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& tracks, uint32_t division = 480) {
        for (uint32_t i = 0; i < 16; ++i) write_u32(H + 4 * i, 0);
        write_u32(H + 0x40, division);
        uint32_t at = 0x44;
        for (const auto& [track, bytes] : tracks) {
            write_u32(H + 4 * track, at);
            for (uint8_t b : bytes) write_u8(H + at++, b);
        }
    }
    void open() { vesk::gc::call(rdram, &ctx, func_80040090, {S, H}); }
    struct Ev {
        int16_t type;
        uint32_t delta;
        bool operator==(const Ev&) const = default;
    };
    Ev next() {
        for (uint32_t o = 0; o < 16; o += 4) write_u32(E + o, 0);
        vesk::gc::call(rdram, &ctx, func_8004019C, {S, E});
        return {static_cast<int16_t>(read_u16(E)), read_u32(E + 4)};
    }
    uint32_t message() { return (read_u32(E + 8) >> 8); } // status, first and second byte
    uint8_t fetch(uint32_t track) { return static_cast<uint8_t>(vesk::gc::call_u32(rdram, &ctx, func_80040A24, {S, track})); }
};

// Track 3: note-on with duration 480, end. Track 7: program change, the same by running status, end.
const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> two_tracks = {
    {3, {0x0A, 0x92, 0x3C, 0x64, 0x83, 0x60, 0x00, 0xFF, 0x2F}},
    {7, {0x0A, 0xC5, 0x07, 0x05, 0x40, 0x00, 0xFF, 0x2F, 0x00}},
};

TEST_F(CompactSequenceTest, OpenReadsTheFirstDeltasAndTheDivision) {
    header(two_tracks);
    write_f64(0x80028E58, 1.0);
    write_u32(S + 0x18, 0x12345678);
    open();
    EXPECT_EQ(read_u32(S + 0x04), (1u << 3) | (1u << 7));
    EXPECT_EQ(read_u32(S + 0x14), 1u);
    EXPECT_EQ(read_u32(S + 0x18), 0u); // absent track
    EXPECT_EQ(read_u32(S + 0x18 + 4 * 3), H + 0x45);
    EXPECT_EQ(read_u32(S + 0xB8 + 4 * 3), 10u);
    EXPECT_EQ(read_u32(S + 0xB8 + 4 * 7), 10u);
    EXPECT_F32_BITS(read_f32(S + 0x08), static_cast<float>(1.0 / 480.0));
    // the division is rounded to single before the divide
    header(two_tracks, 0x80000081u);
    write_f64(0x80028E58, 3.0);
    open();
    EXPECT_F32_BITS(read_f32(S + 0x08), static_cast<float>(3.0 / static_cast<double>(static_cast<float>(0x80000081u))));
}

TEST_F(CompactSequenceTest, TracksMergeInTimeOrderLowestTrackFirst) {
    header(two_tracks);
    open();
    EXPECT_EQ(next(), (Ev{1, 10}));
    EXPECT_EQ(message(), 0x923C64u);
    EXPECT_EQ(read_u32(E + 0x0C), 480u);
    EXPECT_EQ(next(), (Ev{18, 0})); // track 3 ends, track 7 goes on
    EXPECT_EQ(read_u32(S + 0x04), 1u << 7);
    EXPECT_EQ(next(), (Ev{1, 0}));
    EXPECT_EQ(message(), 0xC50700u);
    EXPECT_EQ(read_u32(E + 0x0C), 0u); // only note-ons carry a duration
    EXPECT_EQ(next(), (Ev{1, 5}));
    EXPECT_EQ(message(), 0xC54000u); // running status
    EXPECT_EQ(next(), (Ev{4, 0}));
    EXPECT_EQ(read_u32(S + 0x04), 0u);
    EXPECT_EQ(read_u32(S + 0x0C), 15u);
    uint32_t out = 0xDEAD;
    write_u32(M, out);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_80040290, {S, M}), 0);
    EXPECT_EQ(read_u32(M), 0xDEADu);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_8004069C, {S}), 15u);
}

TEST_F(CompactSequenceTest, PeekTakesTheLastDeltaOffOnce) {
    header(two_tracks);
    open();
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_80040290, {S, M}), 1);
    EXPECT_EQ(read_u32(M), 10u);
    EXPECT_EQ(next(), (Ev{1, 10}));
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_80040290, {S, M}), 1);
    EXPECT_EQ(read_u32(M), 0u);
    EXPECT_EQ(read_u32(S + 0x14), 0u);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_80040290, {S, M}), 1); // no second subtraction
    EXPECT_EQ(read_u32(M), 0u);
    EXPECT_EQ(next(), (Ev{18, 0}));
    EXPECT_EQ(next(), (Ev{1, 0}));
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_80040290, {S, M}), 1);
    EXPECT_EQ(read_u32(M), 5u);
}

TEST_F(CompactSequenceTest, EscapesAndBackReferences) {
    const uint32_t A = 0x80220010;
    write_bytes(A - 5, {0x11, 0xFE, 0x33, 0x44, 0x55});
    write_bytes(A, {0xFE, 0x00, 0x05, 0x03, 0xFE, 0xFE, 0x66});
    write_u32(S + 0x18, A);
    write_u8(S + 0x98, 0);
    EXPECT_EQ(fetch(0), 0x11);
    EXPECT_EQ(read_u32(S + 0x18), A + 4);
    EXPECT_EQ(read_u8(S + 0x98), 2);
    EXPECT_EQ(fetch(0), 0xFE); // bytes of a copy are never taken as an escape
    EXPECT_EQ(fetch(0), 0x33);
    EXPECT_EQ(read_u8(S + 0x98), 0);
    EXPECT_EQ(fetch(0), 0xFE); // escaped
    EXPECT_EQ(read_u32(S + 0x18), A + 6);
    EXPECT_EQ(fetch(0), 0x66);
    // a variable-length number through a back reference: 0x81 0x80 0x00 copied
    write_bytes(A + 0x20, {0x81, 0x80, 0x00, 0xFE, 0x00, 0x03, 0x03});
    write_u32(S + 0x18, A + 0x23);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_80040ADC, {S, 0u}), 16384u);
    EXPECT_EQ(read_u32(S + 0x18), A + 0x27);
}

TEST_F(CompactSequenceTest, LoopCountersLiveInTheData) {
    // loop start, [delta 1, note], delta 1, loop end (count 2, counter 2, back 14 bytes), end
    const std::vector<uint8_t> track = {0x00, 0xFF, 0x2E, 0xAA, 0xBB, 0x01, 0x90, 0x3C, 0x64, 0x00, 0x01, 0xFF,
                                        0x2D, 0x02, 0x02, 0x00, 0x00, 0x00, 0x0E, 0x00, 0xFF, 0x2F, 0x00};
    header({{0, track}});
    const uint32_t counter = H + 0x44 + 14;
    open();
    std::vector<int16_t> types;
    std::vector<uint8_t> counters;
    for (int i = 0; i < 12; ++i) {
        const Ev e = next();
        types.push_back(e.type);
        if (e.type == 20) counters.push_back(read_u8(counter));
        if (e.type == 4) break;
    }
    EXPECT_EQ(types, (std::vector<int16_t>{19, 1, 20, 1, 20, 1, 20, 4}));
    EXPECT_EQ(counters, (std::vector<uint8_t>{1, 0, 2}));
    EXPECT_EQ(read_u32(S + 0x0C), 6u);
    // a counter of 0xFF jumps back every time and never changes
    write_u8(counter, 0xFF);
    open();
    int loop_ends = 0;
    for (int i = 0; i < 40; ++i)
        if (next().type == 20) ++loop_ends;
    EXPECT_EQ(loop_ends, 19);
    EXPECT_EQ(read_u8(counter), 0xFF);
}

TEST_F(CompactSequenceTest, TempoAndUnknownMetaEvents) {
    header({{0, {0x00, 0xFF, 0x51, 0x07, 0xA1, 0x20, 0x03, 0xFF, 0x01, 0x00, 0xFF, 0x2F, 0x00}}});
    open();
    write_u8(S + 0xA8, 0x90);
    EXPECT_EQ(next(), (Ev{3, 0}));
    EXPECT_EQ(read_u32(E + 8), 0xFF510007u);
    EXPECT_EQ(read_u8(E + 0x0B), 0x07);
    EXPECT_EQ(read_u8(E + 0x0C), 0xA1);
    EXPECT_EQ(read_u8(E + 0x0D), 0x20);
    EXPECT_EQ(read_u8(S + 0xA8), 0);
    // an unknown meta type leaves the record as it was and the position after the type byte
    write_u16(E, 0x55);
    vesk::gc::call(rdram, &ctx, func_80040310, {S, E, 0u});
    EXPECT_EQ(read_u16(E), 0x55u);
    EXPECT_EQ(read_u32(S + 0x18), H + 0x44 + 9);
}

TEST_F(CompactSequenceTest, MarkerAtATickHoldsTheStateBeforeTheEventThatReachesIt) {
    header(two_tracks);
    open();
    vesk::gc::call(rdram, &ctx, func_800406A4, {S, M, 15u});
    EXPECT_EQ(read_u32(S + 0x0C), 0u); // the real sequence is not touched
    for (int i = 0; i < 3; ++i) next();
    vesk::gc::call(rdram, &ctx, func_800409B0, {S, M2});
    for (uint32_t o = 0; o < 236; o += 4) EXPECT_EQ(read_u32(M + o), read_u32(M2 + o)) << o;
    EXPECT_EQ(read_u32(M + 0x00), 1u << 7);
    EXPECT_EQ(read_u32(M + 0x04), 10u);
    // back to the start and forward again to the marker
    open();
    vesk::gc::call(rdram, &ctx, func_8004093C, {S, M});
    write_u32(S + 0x14, 1);
    EXPECT_EQ(next(), (Ev{1, 5}));
    EXPECT_EQ(message(), 0xC54000u);
    // a tick beyond the end stops before the final event
    open();
    vesk::gc::call(rdram, &ctx, func_800406A4, {S, M, 1000u});
    EXPECT_EQ(read_u32(M + 0x04), 15u);
    EXPECT_EQ(read_u32(M + 0x00), 1u << 7);
}

TEST_F(CompactSequenceTest, TicksAndTime) {
    header(two_tracks, 480);
    write_f64(0x80028E70, 1000000.0);
    write_f64(0x80028E78, 0.000001);
    open();
    struct Row {
        int32_t ticks;
        uint32_t tempo;
    };
    for (const Row& r : {Row{12345, 500000}, Row{-7, 600001}, Row{480, 0x80000001u}}) {
        const float product = static_cast<float>(r.tempo) * static_cast<float>(r.ticks);
        const float expected = static_cast<float>(static_cast<double>(product) / (1000000.0 * 480.0));
        EXPECT_F32_BITS(vesk::gc::call_f32(rdram, &ctx, func_80040580, {S, static_cast<uint32_t>(r.ticks), r.tempo}),
                        expected)
            << r.ticks;
    }
    struct Back {
        float time;
        uint32_t tempo;
    };
    // 0.96 truncates to 0; 2.4e9 fits only unsigned
    for (const Back& b : {Back{1000000.0f, 500000}, Back{5.0e12f, 1}, Back{1.0e7f, 480000}})
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_800405FC, {S, vesk::gc::arg_bits(b.time), b.tempo}),
                  static_cast<uint32_t>(0.000001 * static_cast<double>(b.time) * 480.0 / b.tempo))
            << b.time;
}

} // namespace
