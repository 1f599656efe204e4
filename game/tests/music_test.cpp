#include <sstream>
#include <tuple>

#include "audio_fakes.h"
#include "engine_fakes.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using audio_test::AudioFakes;
using engine_test::call_text;
using engine_test::EngineFakes;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t music = 0x80105AD0, seqp = 0x80105AEC;
constexpr uint32_t heap_base = 0x80600000;
constexpr uint32_t load_queue = 0x800C2E48;

// A read as dmas() lists it.
std::string dma(uint32_t rom, uint32_t ram, uint32_t size) { return call_text("", {rom, ram, size, load_queue}); }

class MusicTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.use_fake_queues();
        audio.use_heap(heap_base);
        fakes.record(&func_8003F9C0, "dma", 7);
        for (auto [f, name, n] : {std::tuple{&func_80041040, "seqpnew", 2}, {&func_8003FC80, "seqreloc", 2},
                                  {&func_8003FCC0, "bankreloc", 2}, {&func_80040F30, "setbank", 2},
                                  {&func_80040090, "seqinit", 2}, {&func_80040FB0, "setseq", 2},
                                  {&func_80040B70, "play", 1}, {&func_80040FE0, "setvol", 2},
                                  {&func_80040F60, "ctl", 3}, {&func_80041010, "stop", 1},
                                  {&func_80040B60, "state", 1}})
            fakes.record(f, name, n);
        for (int i = 0; i < 8; ++i) fakes.push(load_queue, 0);
    }
    // Each read as "rom ram size queue", after checking priority 0 and the read direction.
    std::vector<std::string> dmas() {
        std::vector<std::string> out;
        for (const std::string& c : fakes.calls({"dma"})) {
            std::istringstream in(c);
            std::string name, io, priority, direction, rest;
            in >> name >> io >> priority >> direction;
            EXPECT_EQ(priority + direction, "00") << c;
            std::getline(in, rest);
            out.push_back(rest);
        }
        return out;
    }
    void header(uint32_t at, std::vector<std::pair<uint32_t, int32_t>> entries) {
        write_u16(at + 2, static_cast<uint16_t>(entries.size()));
        for (uint32_t i = 0; i < entries.size(); ++i) {
            write_u32(at + 4 + 8 * i, entries[i].first);
            write_u32(at + 8 + 8 * i, static_cast<uint32_t>(entries[i].second));
        }
    }
    EngineFakes fakes;
    AudioFakes audio{fakes};
};

} // namespace

TEST_F(MusicTest, LoadingTheMusicCreatesThePlayerAndReadsHeaderAndBank) {
    const uint32_t buffer = heap_base, first = heap_base + 0x4000, full = heap_base + 0x4010;
    const uint32_t bank = full + 0x20; // 3 entries: 28 bytes, 32 after rounding
    write_u16(first + 2, 3);
    write_u32(bank + 4, 0x80650000);
    set_args({0xB0C217B0, 2448, 0xB0BE4060, 0xB0C06F08});
    call(&func_80034EDC);

    EXPECT_EQ(fakes.calls({"alloc", "seqpnew", "seqreloc", "bankreloc", "setbank", "recv"}),
              (Calls{call_text("alloc", {1, 16384}), call_text("seqpnew", {seqp, music}), call_text("alloc", {1, 4}),
                     call_text("recv", {load_queue}), call_text("alloc", {1, 28}), call_text("recv", {load_queue}),
                     call_text("seqreloc", {full, 0xB0BE4060}), call_text("alloc", {1, 2448}),
                     call_text("recv", {load_queue}), call_text("bankreloc", {bank, 0xB0C06F08}),
                     call_text("setbank", {seqp, 0x80650000})}));
    EXPECT_EQ(dmas(), (std::vector<std::string>{dma(0xB0BE4060, first, 4), dma(0xB0BE4060, full, 28),
                                                dma(0xB0C217B0, bank, 2448)}));
    EXPECT_EQ(read_u32(music + 0x190), buffer);
    EXPECT_EQ(read_u32(0x8006B1AC), full);
    EXPECT_EQ(read_u32(0x8006B1A4), bank);
    EXPECT_EQ(read_u32(music + 0x00), 12u);
    EXPECT_EQ(read_u32(music + 0x04), 64u);
    EXPECT_EQ(read_u8(music + 0x08), 16);
    EXPECT_EQ(read_u8(music + 0x09), 0);
    EXPECT_EQ(read_u32(music + 0x0C), 0x800C2E10u);
    for (uint32_t off : {0x10u, 0x14u, 0x18u}) EXPECT_EQ(read_u32(music + off), 0u);
}

TEST_F(MusicTest, ASequenceIsReadIntoTheBufferRoundedUpToEven) {
    const uint32_t hdr = 0x80610000, buffer = 0x80620000;
    write_u32(0x8006B1AC, hdr);
    write_u32(music + 0x190, buffer);
    write_u32(music + 0x194, 77);
    header(hdr, {{0xB0BE5000, 1200}, {0xB0BE6000, 1201}, {0xB0BE7000, 16384}, {0xB0BE8000, 16385}});
    struct Case {
        int32_t n;
        std::vector<std::string> reads;
        int32_t loaded;
    } cases[] = {{0, {dma(0xB0BE5000, buffer, 1200)}, 0},
                 {1, {dma(0xB0BE6000, buffer, 1202)}, 1},
                 {2, {dma(0xB0BE7000, buffer, 16384)}, 2},
                 {3, {}, 2},  // larger than the buffer: kept as it was
                 {4, {}, 2},  // past the count
                 {-1, {}, 2}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        set_args({static_cast<uint32_t>(c.n)});
        call(&func_80036820);
        EXPECT_EQ(dmas(), c.reads) << c.n;
        EXPECT_EQ(static_cast<int32_t>(read_u32(music + 0x194)), c.loaded) << c.n;
    }
}

TEST_F(MusicTest, StartingPostsSequencePlayVolumeAndEffectSendOnlyWhenStopped) {
    const uint32_t buffer = 0x80620000;
    write_u32(music + 0x190, buffer);
    write_f32(0x80028A38, 30000.5f);
    write_f32(0x8006B188, 0.7f);
    write_u8(0x8006B195, 0x30);
    const int16_t v = static_cast<int16_t>(static_cast<int32_t>(30000.5f * 0.7f));
    Calls tail{call_text("play", {seqp}), call_text("setvol", {seqp, static_cast<uint32_t>(v)})};
    for (uint32_t ch = 0; ch < 16; ++ch) tail.push_back(call_text("ctl", {seqp, ch, 0x30}));

    set_args({1});
    call(&func_800368D8);
    EXPECT_EQ(result_s32(), 1);
    Calls expected{call_text("seqinit", {music + 0x98, buffer}), call_text("setseq", {seqp, music + 0x98})};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(fakes.calls(), expected);

    // Not yet executed by the audio thread: a second start is taken too.
    fakes.clear_calls();
    set_args({0});
    call(&func_800368D8);
    EXPECT_EQ(result_s32(), 1);
    EXPECT_EQ(fakes.calls({"seqinit", "setseq", "play", "setvol", "ctl"}), tail) << "a resume keeps the sequence";

    // Playing: nothing.
    write_u32(music + 0x48, 1);
    fakes.clear_calls();
    set_args({1});
    call(&func_800368D8);
    EXPECT_EQ(result_s32(), 0);
    EXPECT_TRUE(fakes.calls({"seqinit", "setseq", "play", "setvol", "ctl"}).empty());
}

TEST_F(MusicTest, VolumeStopAndState) {
    write_f32(0x8006B188, 0.85f);
    struct Case {
        int32_t in;
    } cases[] = {{0}, {100}, {30000}, {-200}, {40000}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        set_args({static_cast<uint32_t>(c.in)});
        call(&func_800369E4);
        const int16_t v = static_cast<int16_t>(static_cast<int32_t>(0.85f * static_cast<float>(c.in)));
        EXPECT_EQ(fakes.calls({"setvol"}), (Calls{call_text("setvol", {seqp, static_cast<uint32_t>(v)})})) << c.in;
    }
    fakes.clear_calls();
    call(&func_800369C4);
    EXPECT_EQ(fakes.calls({"stop"}), (Calls{call_text("stop", {seqp})}));
    fakes.set_result("state", 1);
    call(&func_800369A4);
    EXPECT_EQ(result_u32(), 1u);
    EXPECT_EQ(fakes.calls({"state"}), (Calls{call_text("state", {seqp})}));
}
