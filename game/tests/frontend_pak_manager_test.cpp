// The manager's delete confirmation: answers by the dialog's closing word.
#include "frontend/pak_data.h"
#include "frontend_screens.h"

using namespace screen_test;

namespace {

uint32_t g_word = 0;

void fake_dialog(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log(call_text("dialog", {reg_u32(ctx, a1)}));
    vesk::st_u32(rdram, reg_u32(ctx, a2), g_word);
    ret_u32(ctx, reg_u32(ctx, a0));
}

class DeleteConfirmTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&ovl0_func_801264FC, "wait", 1);
        fakes.record(&ovl0_func_80121A64, "list", 1, list_2d + 8);
        fakes.replace(&ovl0_func_80121018, &fake_dialog);
    }
};

} // namespace

TEST_F(DeleteConfirmTest, AnswerByClosingWord) {
    struct Row {
        uint32_t word, expected;
    };
    for (const Row& row : {Row{0x8000, 1}, Row{0x4000, 0}, Row{0xC000, 0x8000}, Row{0x0010, 0x8000}}) {
        fakes.clear_calls();
        g_word = row.word;
        call(&ovl0_func_80122034);
        EXPECT_EQ(result_u32(), row.expected) << row.word;
        EXPECT_EQ(fakes.calls({"list", "dialog", "end"}),
                  (Calls{call_text("list", {list_2d}), call_text("dialog", {1}), "end"}));
        EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_c_ptr), list_2d + 8);
    }
}
