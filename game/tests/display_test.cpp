#include <cmath>

#include "engine_fakes.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using engine_test::call_text;
using engine_test::EngineFakes;
using vesk::f32_to_bits;

namespace {

constexpr uint32_t ds = 0x800A4748;
constexpr uint32_t fs = 0x8007A590;
constexpr uint32_t rec0 = 0x80057C78, rec1 = 0x80057D10;
constexpr uint32_t view0 = 0x800A3F88;

void fake_sine(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, std::sin(vesk::get_f32(ctx, 12))); }

class DisplayTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.record_os_routines();
        fakes.record(&func_8002A0B0, "clear", 2);
        fakes.record(&func_8002CE34, "identity", 1);
        fakes.record(&func_80049EE0, "scale", 4);
        fakes.record(&func_8002D1C0, "rot", 4);
        fakes.record(&func_8002D9C0, "roty", 2);
        fakes.record(&func_8002D920, "rotz", 2);
        fakes.replace(&func_8002C7E0, &fake_sine);
        write_u32(0x8007AF50, 0x8007A648); // the scheduler
        write_u32(ds + 0x08, 0x80200000);  // low-resolution VI mode
        write_u32(ds + 0x0C, 0x80200100);  // high-resolution VI mode
        const float aspect[] = {1.0f, 2.0f, 3.0f, 4.0f, 8.0f};
        for (uint32_t i = 0; i < 5; ++i) write_f32(0x800284C8 + 4 * i, aspect[i]);
    }
    void set_resolution(uint32_t high) {
        set_args({high});
        call(&func_8002AE7C);
    }
    EngineFakes fakes;
};

// A frame record with its buffers, current, at 320 wide.
class FrameOpenTest : public DisplayTest {
protected:
    static constexpr uint32_t matrices = 0x80300000, second = 0x80310000, main_list = 0x80320000,
                              main_end = 0x80320400, list2 = 0x80321000, list3 = 0x80322000;
    void SetUp() override {
        DisplayTest::SetUp();
        write_u32(ds + 0x20, rec0);
        write_u32(rec0 + 0x0C, 0x803B1400);
        write_u32(rec0 + 0x58, matrices);
        write_u32(rec0 + 0x64, second);
        write_u32(rec0 + 0x70, main_list);
        write_u32(rec0 + 0x74, main_end);
        write_u32(rec0 + 0x7C, list2);
        write_u32(rec0 + 0x88, list3);
        write_u32(ds + 0x28, 0x80001800);
        write_u16(ds + 0x2C, 320);
        write_u32(ds + 0x48, 0x11223344);
        write_f32(0x800284F0, -1.0f); // no fog wobble
    }
    std::vector<uint32_t> words(uint32_t from, uint32_t to) {
        std::vector<uint32_t> v;
        for (uint32_t a = from; a < to; a += 4) v.push_back(read_u32(a));
        return v;
    }
    std::vector<uint32_t> main_words() { return words(main_list, read_u32(rec0 + 0x78)); }
    void open() { call(&func_8002B12C); }
    // Fog near 100, far 200 with a depth factor that gives the factor 100.
    void fog(uint16_t fog_near, uint16_t fog_far, float depth) {
        write_u16(ds + 0x44, fog_near);
        write_u16(ds + 0x46, fog_far);
        write_f32(view0 + 0x1E8, depth);
        write_u32(view0 + 0x1E4, 0);
        write_f32(0x8002853C, 4.0f);
        write_f32(0x80028540, 50.0f);
        write_f32(0x80028538, 150.0f);
    }
};

} // namespace

TEST_F(DisplayTest, ClearColourIsStoredTwicePerWordWithItsLowBitSet) {
    for (auto [in, out] : {std::pair{0x1234u, 0x12351235u}, {0x0000u, 0x00010001u}, {0xABCDFFFEu, 0xFFFFFFFFu}}) {
        set_args({in});
        call(&func_8002C198);
        for (uint32_t a : {0x80057F04u, 0x80057ED4u, 0x80057E44u, 0x80057E14u}) EXPECT_EQ(read_u32(a), out) << std::hex << a;
    }
}

TEST_F(DisplayTest, HighResolutionNeedsExpansionMemory) {
    struct Case {
        uint32_t request;
        uint8_t expansion;
        bool high;
    } cases[] = {{1, 0, false}, {0, 1, false}, {1, 1, true}, {0, 0, false}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        write_u8(ds + 0x02, c.expansion);
        write_u8(ds + 0x11, 7);
        set_resolution(c.request);
        SCOPED_TRACE(c.request * 2 + c.expansion);
        EXPECT_EQ(read_u8(ds + 0x03), c.high ? 1 : 0);
        EXPECT_EQ(read_u8(ds + 0x10), c.high ? 1 : 0);
        EXPECT_EQ(read_u8(ds + 0x11), 0);
        EXPECT_EQ(read_u16(ds + 0x2C), c.high ? 640 : 320);
        EXPECT_EQ(read_u16(ds + 0x2E), 240);
        EXPECT_EQ(read_u16(ds + 0x30), c.high ? 576 : 288);
        EXPECT_EQ(read_u16(ds + 0x32), 200);
        EXPECT_EQ(read_u16(ds + 0x12), c.high ? 512 : 1024);
        EXPECT_EQ(read_u16(ds + 0x14), 1024);
        EXPECT_EQ(read_u32(ds + 0x40), c.high ? 0x80057AD8u : 0x80057AC0u);
        EXPECT_EQ(read_u32(ds + 0x58), 0xE200001Cu);
        EXPECT_EQ(read_u32(ds + 0x5C), 0xC8113078u);
        EXPECT_EQ(read_u32(0x80057F68), c.high ? 0x80057DD8u : 0x80057DA8u);
        EXPECT_EQ(read_u32(0x80057FC0), c.high ? 0x80057E38u : 0x80057E08u);
        // Buffers are cleared whole, then used from 8 lines down.
        uint32_t fb0 = c.high ? 0x806C0000 : 0x803B0000, fb1 = c.high ? 0x80710000 : 0x803D8000;
        uint32_t depth = c.high ? 0x80560000 : 0x80000400, size = c.high ? 0x50000 : 0x28000;
        uint32_t offset = c.high ? 0x2800 : 0x1400;
        EXPECT_EQ(read_u32(rec0 + 0x0C), fb0 + offset);
        EXPECT_EQ(read_u32(rec1 + 0x0C), fb1 + offset);
        EXPECT_EQ(read_u32(ds + 0x28), depth + offset);
        uint32_t mode = c.high ? 0x80200100 : 0x80200000;
        EXPECT_EQ(fakes.calls({"black", "clear", "vimode", "features"}),
                  (std::vector<std::string>{call_text("black", {1}), call_text("clear", {fb0, size}),
                                            call_text("clear", {fb1, size}), call_text("clear", {depth, size}),
                                            call_text("vimode", {mode}), call_text("black", {1}),
                                            call_text("features", {0x50})}));
        EXPECT_EQ(read_u32(0x8007A648 + 0x678), 1u) << "the screen comes back after the next frame";
    }
}

TEST_F(DisplayTest, AspectTermsFollowTheResolutionAndTheSecondConstant) {
    struct Case {
        uint8_t second, expansion;
        uint32_t request;
        float factor, quotient, reciprocal;
    } cases[] = {{0, 0, 0, 1.0f, 0.25f, 32.0f}, {1, 0, 0, 2.0f, 0.5f, 16.0f}, {0, 1, 1, 1.0f, 0.75f, 8.0f / 0.75f}};
    for (const Case& c : cases) {
        write_u8(ds + 0x04, c.second);
        write_u8(ds + 0x02, c.expansion);
        set_resolution(c.request);
        EXPECT_EQ(read_f32(ds + 0x34), c.factor);
        EXPECT_EQ(read_f32(ds + 0x38), c.quotient);
        EXPECT_EQ(read_f32(ds + 0x3C), c.reciprocal);
    }
}

TEST_F(DisplayTest, StartUpBuildsTheStaticMatricesAndFrameRecords) {
    const float k[] = {1.5f, 0.5f, 10.0f, 20.0f, 30.0f, 0.25f};
    for (uint32_t i = 0; i < 6; ++i) write_f32(0x800284B0 + 4 * i, k[i]);
    write_u8(ds + 0x02, 1);
    write_u32(ds + 0x48, 0xDEADBEEF);
    write_u32(ds + 0x24, 99);
    call(&func_8002AC50);
    EXPECT_EQ(read_u32(ds + 0x48), 0xFFu);
    EXPECT_EQ(read_u32(ds + 0x24), 0u);
    EXPECT_EQ(read_u32(ds + 0x20), rec0);
    EXPECT_EQ(read_u32(rec0 + 0x1C), 0xD0u);
    EXPECT_EQ(read_u32(rec1 + 0x1C), 0xD0u);
    EXPECT_EQ(read_f32(ds + 0x18), 1.5f);
    EXPECT_EQ(read_u32(rec0 + 0x64), 0x80680000u);
    EXPECT_EQ(read_u32(rec0 + 0x68), 0x806A0000u);
    EXPECT_EQ(read_u32(rec1 + 0x64), 0x806A0000u);
    EXPECT_EQ(read_u32(rec1 + 0x68), 0x806C0000u);
    EXPECT_EQ(read_u32(rec1 + 0x38), 0x80400000u);
    EXPECT_EQ(read_u32(rec1 + 0x3C), 0x80420000u);
    EXPECT_EQ(read_u8(ds + 0x03), 0) << "starts in low resolution";

    const uint32_t m = 0x800B8030, a = f32_to_bits(1.5f), b = f32_to_bits(0.5f), z = 0;
    std::vector<std::string> expected = {call_text("identity", {m}), call_text("scale", {m + 0x40, a, b, b}),
                                         call_text("scale", {m + 0x80, b, a, b}),
                                         call_text("scale", {m + 0xC0, b, b, a})};
    for (uint32_t i = 0; i < 9; ++i) {
        uint32_t angle = f32_to_bits(k[2 + i / 3]);
        expected.push_back(call_text("rot", {m + 0x100 + 0x40 * i, i % 3 == 0 ? angle : z, i % 3 == 1 ? angle : z,
                                             i % 3 == 2 ? angle : z}));
    }
    uint32_t q = f32_to_bits(0.25f);
    expected.push_back(call_text("scale", {m + 0x340, q, q, q}));
    EXPECT_EQ(fakes.calls({"identity", "scale", "rot"}), expected);
}

TEST_F(FrameOpenTest, OpensTheThreeListsWithTheColourImageOfTheScreenWidth) {
    for (uint16_t width : {320, 640}) {
        write_u16(ds + 0x2C, width);
        open();
        uint32_t image = width == 320 ? 0xFF10013Fu : 0xFF10027Fu;
        EXPECT_EQ(main_words(), (std::vector<uint32_t>{0xDB060004, 0x00001800, 0xDB060008, 0x003B1400, 0xDB06002C,
                                                       0x00300000, 0xDE000000, 0x00057FE0, image, 0x02000000,
                                                       0xF8000000, 0x11223344}));
    }
    EXPECT_EQ(words(main_end - 8, main_end), (std::vector<uint32_t>{0xDE010000, 0x00321000}));
    EXPECT_EQ(read_u32(rec0 + 0x94), main_end - 8);
    EXPECT_EQ(words(list2, read_u32(rec0 + 0x84)),
              (std::vector<uint32_t>{0xE1000000, 0x0006B600, 0xDD0007FF, 0x000389D0, 0xDE000000, 0x00058060}));
    EXPECT_EQ(words(list3, read_u32(rec0 + 0x90)),
              (std::vector<uint32_t>{0xE1000000, 0x0006B9F0, 0xDD0007FF, 0x00039B60, 0xDE000000, 0x00058098}));
    EXPECT_EQ(read_u32(rec0 + 0x60), matrices + 0x200);
    EXPECT_EQ(read_u32(rec0 + 0x6C), second);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read_u32(view0 + 0x1F0 * i + 0x10C), matrices + 0x40 * i);
        EXPECT_EQ(read_u32(view0 + 0x1F0 * i + 0x110), matrices + 0x40 * i + 0x100);
    }
}

TEST_F(FrameOpenTest, TheSpinAngleFollowsTheTickPhase) {
    write_f32(0x800284E8, 2.0f);
    write_f32(0x800284EC, 0.5f);
    write_u32(fs, 0x25); // phase 5
    open();
    uint32_t angle = f32_to_bits(5.0f);
    EXPECT_EQ(fakes.calls({"roty", "rotz"}),
              (std::vector<std::string>{call_text("roty", {0x800B83B0, angle}), call_text("rotz", {0x800B83F0, angle})}));
}

TEST_F(FrameOpenTest, AFogPulseCallsTheFlashListsOnceAndIsConsumed) {
    for (uint8_t high : {0, 1}) {
        write_u8(ds + 0x03, high);
        write_u8(0x800A3F80, 3);
        open();
        auto w = main_words();
        ASSERT_EQ(w.size(), 16u);
        EXPECT_EQ(w[6], 0xDE000000u);
        EXPECT_EQ(w[7], high ? 0x00057E98u : 0x00057E68u);
        EXPECT_EQ(w[9], high ? 0x00057EF8u : 0x00057EC8u);
        EXPECT_EQ(w[11], 0x00057FE0u);
        EXPECT_EQ(read_u8(0x800A3F80), 0);
        open();
        EXPECT_EQ(main_words().size(), 12u);
    }
}

TEST_F(FrameOpenTest, FogIsWrittenOnlyBetweenAPositiveNearAndAFartherFar) {
    struct Case {
        uint16_t fog_near, fog_far;
        float depth;
        bool written;
    } cases[] = {{100, 100, 200.0f, false}, {100, 50, 200.0f, false}, {0, 200, 200.0f, false},
                 {100, 200, 0.0f, false},   {100, 200, 200.0f, true}};
    for (const Case& c : cases) {
        write_u32(ds + 0x50, 0xAAAAAAAA);
        write_u32(ds + 0x54, 0xBBBBBBBB);
        fog(c.fog_near, c.fog_far, c.depth);
        open();
        auto w = main_words();
        SCOPED_TRACE(c.fog_near * 1000 + c.fog_far);
        if (!c.written) {
            EXPECT_EQ(w.size(), 12u);
            EXPECT_EQ(read_u32(ds + 0x50), 0xAAAAAAAAu);
            EXPECT_EQ(read_u32(ds + 0x54), 0xBBBBBBBBu);
            continue;
        }
        // u = 4 / (200/200), d = u - 200/100, factor 50 * 4 / 2 = 100.
        ASSERT_EQ(w.size(), 14u);
        EXPECT_EQ(w[12], 0xDB080000u);
        EXPECT_EQ(w[13], (100u << 16) | 156u);
        EXPECT_EQ(read_u32(ds + 0x50), 0xE3001A01u);
        EXPECT_EQ(read_u32(ds + 0x54), 0x20u) << "near below the dither threshold";
    }
}

TEST_F(FrameOpenTest, CloseFogWobblesBothBounds) {
    // With the sines at 0 the wobble is the constant itself: near 110, far 205.
    write_f32(0x800284F0, 1000.0f);
    write_f32(0x80028508, 0.0f);
    write_f32(0x80028510, 10.0f);
    fog(100, 200, 205.0f);
    write_f32(0x80028538, 105.0f);
    open();
    auto w = main_words();
    ASSERT_EQ(w.size(), 14u);
    // u = 4 / (205/205) = 4, d = 4 - 205/110, factor trunc(200 / d) = 93.
    EXPECT_EQ(w[13], (93u << 16) | (256u - 93u));
    EXPECT_EQ(read_u32(ds + 0x54), 0u) << "near moved above the dither threshold";
}
