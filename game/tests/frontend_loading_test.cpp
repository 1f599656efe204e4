// The mission loading screen: which picture, the background record, the
// outlined text, and the attract demo's bookkeeping without a frame.
#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

class LoadingTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&ovl0_func_80123DEC, "pak_check", 0);
        fakes.replace(&func_80049F60, &fake_init_bg);
        // Picture p: ROM 0xB0C00000 + 0x1000 p, size 0x100 + p; its byte 0x40 + p.
        for (uint32_t p = 0; p < 7; ++p) { // the table holds seven
            write_u32(0x8012C410 + 8 * p, 0xB0C00000 + 0x1000 * p);
            write_u32(0x8012C414 + 8 * p, 0x100 + p);
        }
        for (uint32_t p = 0; p < 7; ++p) write_u8(0x8012C478 + p, static_cast<uint8_t>(0x40 + p));
        // Each table names a different picture for mission 2.
        const std::pair<uint32_t, uint8_t> tables[] = {{0x8012C448, 1}, {0x8012C45C, 2}, {0x8012C470, 3},
                                                       {0x8012C464, 4}, {0x8012C48C, 5}, {0x8012C480, 6},
                                                       {0x8012C488, 0}};
        for (const auto& [t, p] : tables) write_u8(t + 2, p);
        write_u8(Session::mission, 2);
    }
    static void fake_init_bg(uint8_t* rdram, CpuContext* ctx) {
        const uint32_t bg = reg_u32(ctx, a0);
        EngineFakes::current().log(call_text("init_bg", {bg}));
        g_bg.clear();
        for (uint32_t i = 0; i < 0x24; i += 4) g_bg.push_back(vesk::ld_u32(rdram, bg + i));
    }
    static inline std::vector<uint32_t> g_bg;
    void run() {
        fakes.clear_calls();
        call(&ovl0_func_801111E0);
    }
};

} // namespace

TEST_F(LoadingTest, TheSubModeTestComesFirst) {
    struct Case {
        uint8_t mode, sub, campaign, picture;
        bool preset;
    } cases[] = {
        {2, 0, 0, 1, false}, {3, 0, 1, 2, false}, {3, 0, 2, 3, false}, {2, 0, 3, 4, false},
        {1, 0, 2, 5, true},  {4, 1, 0, 6, false}, {4, 2, 0, 0, false}, {1, 1, 3, 6, true},
        {2, 2, 1, 0, false}, {4, 3, 3, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << int(c.sub) << " " << int(c.campaign));
        SetUp();
        write_u8(Session::game_mode, c.mode);
        write_u8(Session::sub_mode, c.sub);
        write_u8(Session::campaign, c.campaign);
        write_u8(Session::camera_preset, 9);
        run();
        EXPECT_EQ(fakes.calls({"load"}),
                  (Calls{call_text("load", {0x80281234, 0xB0C00000 + 0x1000u * c.picture, 0x100u + c.picture})}));
        EXPECT_EQ(read_u8(0x8006A1E3), c.picture);
        EXPECT_EQ(read_u8(0x800B93D8), 0x40 + c.picture);
        EXPECT_EQ(read_u8(Session::camera_preset), c.preset ? 4 : 9);
        EXPECT_EQ(fakes.calls({"pak_check"}).size(), c.mode == 4 ? 0u : 1u);
    }
}

TEST_F(LoadingTest, InTheDemoOnlyThePictureBytesAreSet) {
    write_u8(Session::game_mode, 3);
    write_u8(Session::demo, 1);
    write_u8(Session::campaign, 0);
    run();
    EXPECT_EQ(read_u8(0x8006A1E3), 1);
    EXPECT_EQ(read_u8(0x800B93D8), 0x41);
    EXPECT_TRUE(g.frames.empty());
    EXPECT_EQ(fakes.calls({"pak_check", "text", "colour", "flush", "end"}).size(), 0u);
    EXPECT_EQ(read_u8(fs + FrameState::frame_waiting), 0);
}

TEST_F(LoadingTest, OneFrameOfThePictureWithOutlinedText) {
    write_u8(Session::game_mode, 2);
    write_u8(DisplayState::at + DisplayState::shift_y, 1);
    run();
    // The background record: 320 x 240 RGBA16 from the picture, scale 0x400 << 1.
    ASSERT_EQ(g_bg.size(), 9u);
    EXPECT_EQ(g_bg, (std::vector<uint32_t>{0x00000500, 0x00000500, 0x000003C0, 0x000003C0, 0x80281234,
                                           0xFFF40002, 0x00000000, 0x08000800, 0}));
    const uint32_t bg = std::stoul(fakes.calls({"init_bg"})[0].substr(8), nullptr, 16);
    EXPECT_EQ(words(list_2d, 10), (std::vector<uint32_t>{0xE3000A01, 0x00200000, 0xE200001C, 0, 0x0A000000, bg,
                                                         0xE7000000, 0, 0xAA000002, 0}));
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_c_ptr), list_2d + 40);
    EXPECT_EQ(fakes.calls({"scale", "colour", "text"}),
              (Calls{call_text("scale", {1024, 1024}), call_text("colour", {0, 0, 1, 255}),
                     call_text("text", {128, 99, 204, 1}), call_text("text", {128, 100, 204, 1}),
                     call_text("text", {128, 101, 204, 1}), call_text("text", {128, 99, 205, 1}),
                     call_text("text", {128, 101, 205, 1}), call_text("text", {128, 99, 206, 1}),
                     call_text("text", {128, 100, 206, 1}), call_text("text", {128, 101, 206, 1}),
                     call_text("colour", {200, 200, 255, 255}), call_text("text", {128, 100, 205, 1})}));
    EXPECT_EQ(g.frames.size(), 1u);
    EXPECT_EQ(read_u8(fs + FrameState::frame_waiting), 0) << "waits for the frame before it returns";
}
