#include <cstdint>
#include <vector>

#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

class MidiSequenceTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t F = 0x80200000, S = 0x80210000, E = 0x80210100, M = 0x80210200;
    // A file: header (format, tracks, division), then the track's events.
    uint32_t file(std::vector<uint8_t> events, uint16_t format = 0, uint16_t tracks = 1, uint16_t division = 96) {
        std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, static_cast<uint8_t>(format >> 8),
                                  static_cast<uint8_t>(format), static_cast<uint8_t>(tracks >> 8),
                                  static_cast<uint8_t>(tracks), static_cast<uint8_t>(division >> 8),
                                  static_cast<uint8_t>(division), 'M', 'T', 'r', 'k', 0, 0, 0, 0};
        b.insert(b.end(), events.begin(), events.end());
        for (uint32_t i = 0; i < b.size(); ++i) write_u8(F + i, b[i]);
        return static_cast<uint32_t>(b.size());
    }
    void open(uint32_t length) { vesk::gc::call(rdram, &ctx, func_80043C40, {S, F, length}); }
    int16_t next() {
        vesk::gc::call(rdram, &ctx, func_80043D28, {S, E});
        return static_cast<int16_t>(read_u16(E));
    }
    uint32_t message() { return read_u32(E + 8) >> 8; }
};

const std::vector<uint8_t> song = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // tempo 500,000
                                   0x81, 0x80, 0x00, 0x90, 0x3C, 0x64,       // note-on after 16,384
                                   0x10, 0x40, 0x00,                         // running status: key 0x40 off
                                   0x7F, 0xC2, 0x05,                         // program change
                                   0x00, 0xD2, 0x33,                         // channel pressure
                                   0x08, 0xFF, 0x2F, 0x00};

TEST_F(MidiSequenceTest, HeaderAndEvents) {
    write_f64(0x80028FC0, 1.0);
    const uint32_t n = file(song);
    open(n);
    EXPECT_EQ(read_u32(S + 0x04), F + 22);
    EXPECT_EQ(read_u16(S + 0x18), 96u);
    EXPECT_F32_BITS(read_f32(S + 0x14), static_cast<float>(1.0 / 96.0));
    EXPECT_EQ(next(), 3);
    EXPECT_EQ(read_u32(E + 8), 0xFF510307u);
    EXPECT_EQ(read_u16(E + 12), 0xA120u);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_80043E90, {S, 0x80210300u}), 1);
    EXPECT_EQ(read_u32(0x80210300), 16384u);
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(read_u32(E + 4), 16384u);
    EXPECT_EQ(message(), 0x903C64u);
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(message(), 0x904000u);
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(message(), 0xC20500u);
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(message(), 0xD23300u);
    EXPECT_EQ(next(), 4);
    EXPECT_EQ(read_u32(E + 8) >> 8, 0xFF2F00u); // +0x0B keeps what it held
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_80044104, {S}), 16384 + 16 + 127 + 8);
    write_u32(0x80210300, 0xDEAD);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_80043E90, {S, 0x80210300u}), 0);
    EXPECT_EQ(read_u32(0x80210300), 0xDEADu);
}

TEST_F(MidiSequenceTest, HeaderRejections) {
    struct Row {
        uint16_t format, tracks, division;
    };
    for (const Row& r : {Row{1, 1, 96}, Row{0, 2, 96}, Row{0, 1, 0xE728}}) {
        write_u32(S + 0x04, 0x1111);
        write_u32(S + 0x14, 0x2222);
        open(file(song, r.format, r.tracks, r.division));
        EXPECT_EQ(read_u32(S + 0x04), 0x1111u) << r.format << r.tracks;
        EXPECT_EQ(read_u32(S + 0x14), 0x2222u) << r.format << r.tracks;
        EXPECT_EQ(read_u32(S + 0x08) > F, true);
    }
    write_u8(F, 'X');
    write_u32(S + 0x18, 0x33334444);
    open(10);
    EXPECT_EQ(read_u16(S + 0x18), 0x3333u); // stopped at the magic
    EXPECT_EQ(read_u32(S + 0x08), F + 4);
}

TEST_F(MidiSequenceTest, ReadersAndNumbers) {
    write_bytes(F, {0x81, 0x80, 0x00, 0x7F, 0x80, 0x01, 0xFF, 0x12, 0x34, 0x56, 0x78});
    write_u32(S + 0x08, F);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_800441D8, {S}), 16384u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_800441D8, {S}), 127u);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, func_80044158, {S}), -32767);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_80044144, {S}), 0xFFu);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_80044188, {S}), 0x12345678u);
    EXPECT_EQ(read_u32(S + 0x08), F + 11);
}

TEST_F(MidiSequenceTest, MarkersAndLocations) {
    open(file(song));
    next();
    next();
    vesk::gc::call(rdram, &ctx, func_80043FF0, {S, M, 16400u}); // reached by the event at 16,400
    EXPECT_EQ(read_u32(S + 0x0C), 16384u);                     // the reader stays where it was
    EXPECT_EQ(read_u32(M + 0x00), F + 22 + 13);
    EXPECT_EQ(read_u32(M + 0x04), 16384u);
    EXPECT_EQ(read_u32(M + 0x08), 16400u);
    EXPECT_EQ(read_u16(M + 0x0C), 0x90u);
    vesk::gc::call(rdram, &ctx, func_80043FF0, {S, M, 0u});
    EXPECT_EQ(read_u32(M + 0x00), F + 22);
    EXPECT_EQ(read_u32(M + 0x08), 0u);
    vesk::gc::call(rdram, &ctx, func_80043FF0, {S, M, 100000u}); // beyond the end: after the end event
    EXPECT_EQ(read_u32(M + 0x00), F + static_cast<uint32_t>(22 + song.size()));
    EXPECT_EQ(read_u32(M + 0x04), 16535u);
    EXPECT_EQ(read_u16(M + 0x0C), 0u);
    // get and set location
    write_u32(M + 0x08, 0x77);
    vesk::gc::call(rdram, &ctx, func_80044128, {S, M});
    EXPECT_EQ(read_u32(M + 0x08), 0x77u);
    next();
    vesk::gc::call(rdram, &ctx, func_8004410C, {S, M});
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(message(), 0x904000u);
}

TEST_F(MidiSequenceTest, TicksAndTime) {
    open(file(song, 0, 1, 480));
    write_f64(0x80028FD0, 1000000.0);
    write_f64(0x80028FD8, 0.000001);
    for (int32_t ticks : {12345, -7, 480}) {
        const float product = static_cast<float>(ticks) * static_cast<float>(600001u);
        EXPECT_F32_BITS(vesk::gc::call_f32(rdram, &ctx, func_80043EF8, {S, static_cast<uint32_t>(ticks), 600001u}),
                        static_cast<float>(static_cast<double>(product) / (1000000.0 * 480.0)));
    }
    for (float t : {1000000.0f, 5.0e12f})
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_80043F60, {S, vesk::gc::arg_bits(t), 1u}),
                  static_cast<uint32_t>(0.000001 * static_cast<double>(t) * 480.0 / 1.0));
}

} // namespace
