#include <cstring>
#include <vector>

#include "console_fixture.h"
#include "nuvoline/audio.h"
#include "nuvoline/events.h"
#include "nuvoline/input.h"

using namespace nuvoline;
using nuvo_test::queue_addr;

namespace {

struct PadState {
    bool present = true;
    uint16_t buttons = 0;
    float x = 0, y = 0;
};
PadState g_pads[4];
uint64_t g_device_info[4];
std::vector<std::pair<uint32_t, bool>> g_rumble;
int g_refreshes = 0;

InputCallbacks full_input() {
    return {[] { ++g_refreshes; },
            [](uint32_t c, uint16_t* b, float* x, float* y) {
                if (!g_pads[c].present) return false;
                *b = g_pads[c].buttons;
                *x = g_pads[c].x;
                *y = g_pads[c].y;
                return true;
            },
            [](uint32_t c, bool on) { g_rumble.emplace_back(c, on); },
            [](uint32_t c) { return g_device_info[c]; }};
}

std::vector<int16_t> g_pushed;
uint64_t g_pending_frames = 0;
std::vector<uint32_t> g_reopened;

} // namespace

TEST(StickShape, OctagonValuesAreExactInSinglePrecision) {
    struct Case {
        float x, y;
        int8_t sx, sy;
    } cases[] = {
        {1, 0, 82, 0},           {0, 1, 0, 82},          {0.7071068f, 0.7071068f, 69, 69}, {0.5f, 0, 41, 0},
        {2, 0, 82, 0},           {0, 0, 0, 0},           {-1, 0, -82, 0},                  {0, -1, 0, -82},
        {-0.7071068f, -0.7071068f, -69, -69},
    };
    for (auto& c : cases) {
        int8_t sx, sy;
        shape_stick(c.x, c.y, sx, sy);
        EXPECT_EQ(sx, c.sx) << c.x << "," << c.y;
        EXPECT_EQ(sy, c.sy) << c.x << "," << c.y;
    }
}

class ControllerTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t status_addr = 0x80080000, pads_addr = 0x80080100, pfs_addr = 0x80080200;
    void SetUp() override {
        for (auto& p : g_pads) p = {};
        for (auto& d : g_device_info) d = 0;
        g_rumble.clear();
        g_refreshes = 0;
        install_input_callbacks(full_input());
    }
    void TearDown() override { install_input_callbacks({}); }
};

TEST_F(ControllerTest, InitRecordsThePatternAndEachControllersStatus) {
    g_device_info[0] = 0x0000000100000001ull;
    for (uint32_t off = 0; off < 16; off += 4) write_u32(status_addr + off, 0x12345600);
    uint8_t pattern = 0xFF;
    EXPECT_EQ(cont_init(rdram, 0, pattern, status_addr), 0);
    EXPECT_EQ(pattern, 0x01);
    EXPECT_EQ(read_u16(status_addr), 5u);
    EXPECT_EQ(read_u8(status_addr + 2), 1u);
    EXPECT_EQ(read_u8(status_addr + 3), 0u);
    for (uint32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(read_u8(status_addr + 4 * i + 3), 8u);
        EXPECT_EQ(read_u16(status_addr + 4 * i), 0x1234u); // type and status keep their contents
    }
    EXPECT_EQ(controller_count(), 4u);

    g_device_info[2] = 0x0000000000000003ull; // another kind of controller, no accessory
    cont_get_query(rdram, status_addr);
    EXPECT_EQ(read_u16(status_addr + 8), 0u);
    EXPECT_EQ(read_u8(status_addr + 10), 0u);
    EXPECT_EQ(read_u8(status_addr + 11), 0u);

    install_input_callbacks({});
    cont_init(rdram, 0, pattern, status_addr);
    EXPECT_EQ(pattern, 0);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u8(status_addr + 4 * i + 3), 8u);
}

TEST_F(ControllerTest, AFailedReadKeepsTheOldBytes) {
    uint8_t pattern;
    cont_init(rdram, 0, pattern, status_addr);
    write_bytes(pads_addr, {0, 0, 0, 0, 0, 0, 0xAB, 0xCD, 0x11, 0x22, 0x33, 0x44});
    g_pads[0] = {true, 0x8000, 1, 0};
    g_pads[1].present = false;
    cont_get_read_data(rdram, pads_addr);
    EXPECT_EQ(read_u16(pads_addr), 0x8000u);
    EXPECT_EQ(static_cast<int8_t>(read_u8(pads_addr + 2)), 82);
    EXPECT_EQ(read_u8(pads_addr + 3), 0u);
    EXPECT_EQ(read_u8(pads_addr + 4), 0u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(read_u8(pads_addr + 6 + i), (std::vector<uint8_t>{0xAB, 0xCD, 0x11, 0x22, 0x33, 0x44}[i]));
}

TEST_F(ControllerTest, MotorCodes) {
    struct Case {
        uint64_t info;
        bool with_callback;
        int32_t code;
        uint32_t status;
    } cases[] = {
        {0x0000000100000001ull, true, 0, 8},  {0x0000000000000001ull, true, 1, 0},
        {0x0000000000000000ull, true, 4, 0},  {0x0000000100000002ull, true, 4, 0},
        {0x0000000100000001ull, false, 4, 0}, {0x0000000200000001ull, true, 11, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.info);
        install_input_callbacks(c.with_callback ? full_input() : InputCallbacks{});
        g_device_info[2] = c.info;
        write_u32(pfs_addr, 0xFFFFFFFF);
        EXPECT_EQ(motor_init(rdram, 0x80090000, pfs_addr, 2), c.code);
        EXPECT_EQ(read_u32(pfs_addr), c.status);
        EXPECT_EQ(read_u32(pfs_addr + 4), 0x80090000u);
        EXPECT_EQ(read_u32(pfs_addr + 8), 2u);
        EXPECT_EQ(read_u8(pfs_addr + 0x65), 0xFFu);
    }
    install_input_callbacks(full_input());
    write_u32(pfs_addr, 0);
    EXPECT_EQ(motor_access(rdram, pfs_addr, 1), 5);
    EXPECT_TRUE(g_rumble.empty());
    g_device_info[2] = 0x0000000100000001ull;
    motor_init(rdram, 0, pfs_addr, 2);
    EXPECT_EQ(motor_access(rdram, pfs_addr, 1), 0);
    EXPECT_EQ(motor_access(rdram, pfs_addr, 0), 0);
    EXPECT_EQ(g_rumble, (std::vector<std::pair<uint32_t, bool>>{{2, true}, {2, false}}));
}

class SiMessageTest : public nuvo_test::ConsoleThreadTest {};

TEST_F(SiMessageTest, QueryAndReadStartPostTheSiRegistration) {
    install_input_callbacks(full_input());
    g_refreshes = 0;
    make_queue(0, 4);
    set_event_message(rdram, event_si, queue_addr(0), 0x55);
    EXPECT_EQ(cont_start_query(rdram, 0), 0);
    EXPECT_EQ(cont_start_read_data(rdram, 0), 0);
    EXPECT_EQ(g_refreshes, 1);
    boot([&] {
        drain_external_messages(rdram);
        EXPECT_EQ(read_u32(queue_addr(0) + 8), 2u);
    });
    set_event_message(rdram, event_si, 0, 0);
    install_input_callbacks({});
}

class AudioTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_pushed.clear();
        g_reopened.clear();
        install_audio_callbacks({[](const int16_t* s, size_t n) { g_pushed.assign(s, s + n); },
                                 [] { return g_pending_frames; }, [](uint32_t r) { g_reopened.push_back(r); }});
    }
    void TearDown() override {
        install_audio_callbacks({});
        reset_audio_rate();
    }
};

TEST_F(AudioTest, RemainingLengthKeepsAFieldOfMargin) {
    ai_set_frequency(44100);
    EXPECT_EQ(audio_rate(), 44100u);
    g_pending_frames = 1000;
    EXPECT_EQ(ai_remaining(), 3265u);
    g_pending_frames = 100; // 400 bytes, below the 735 margin
    EXPECT_EQ(ai_remaining(), 0u);
    install_audio_callbacks({});
    ai_set_frequency(3000); // margin 50
    EXPECT_EQ(ai_remaining(), 50u);
    reset_audio_rate();
    EXPECT_EQ(audio_rate(), 48000u);
    EXPECT_EQ(g_reopened, (std::vector<uint32_t>{44100}));
}

TEST_F(AudioTest, BuffersPassHalfTheirLengthInSamplesInWordOrder) {
    const uint32_t buf = 0x80090000;
    for (uint32_t i = 0; i < 800; ++i) write_u16(buf + 2 * i, static_cast<uint16_t>(i));
    ai_queue_buffer(rdram, buf, 1600);
    ASSERT_EQ(g_pushed.size(), 800u);
    EXPECT_EQ(g_pushed[0], 1); // the two samples of a word are swapped
    EXPECT_EQ(g_pushed[1], 0);
    EXPECT_EQ(g_pushed[799], 798);
    g_pushed.clear();
    ai_queue_buffer(rdram, buf, 1);
    ai_queue_buffer(rdram, buf, 0);
    EXPECT_TRUE(g_pushed.empty());
    reset_audio_rate();
    EXPECT_EQ(g_reopened.back(), 48000u);
}
