// The pak notices: message, A prompt, closed by the dialog's answer.
#include "frontend/pak_data.h"
#include "frontend_screens.h"

using namespace screen_test;

namespace {

uint32_t g_frames_open = 0;

void fake_dialog(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log(call_text("dialog", {reg_u32(ctx, a1)}));
    if (g_frames_open-- == 0) vesk::st_u32(rdram, reg_u32(ctx, a2), 0x8000);
    ret_u32(ctx, reg_u32(ctx, a0));
}

class NoticeTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&ovl0_func_801264FC, "wait", 1);
        fakes.record(&ovl0_func_801175D0, "glyph", 3);
        fakes.replace(&ovl0_func_80121018, &fake_dialog);
        write_u32(0x8012DCB4, 200);
        write_u32(0x8012DCB8, 50);
    }
};

} // namespace

TEST_F(NoticeTest, TextsAndFrames) {
    for (auto [f, message] : {std::pair{&ovl0_func_801244D8, 0x1Cu}, std::pair{&ovl0_func_801245F0, 0x1Bu}}) {
        fakes.clear_calls();
        g_frames_open = 2;
        call(f);
        EXPECT_EQ(fakes.calls({"dialog", "glyph", "text", "flush", "end"}),
                  (Calls{call_text("dialog", {message}), call_text("glyph", {0x8000, 50, 200}),
                         call_text("text", {0xDD, 70, 204, 1}), "flush", "end", call_text("dialog", {message}),
                         call_text("glyph", {0x8000, 50, 200}), call_text("text", {0xDD, 70, 204, 1}), "flush",
                         "end", call_text("dialog", {message}), "end"}));
    }
}
