// The pause screen's set-up and restart picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fakes.h"
#include "main/port_hooks.h"
#include "records/display.h"
#include "records/engine.h"
#include "records/pause.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using engine_test::EngineFakes;

int g_yields = 0;
void fake_yield(uint8_t* rdram) {
    ++g_yields;
    const uint32_t t = FrameState::at + FrameState::ticks;
    vesk::st_u32(rdram, t, vesk::ld_u32(rdram, t) + 1);
    vesk::st_u8(rdram, FrameState::at + FrameState::frame_waiting, 0);
}

// Expands to twice the compressed size, marking its first word.
void fake_expand(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t d = reg_u32(ctx, a0);
    EngineFakes::current().log(vesk::test::call_text("expand", {d, reg_u32(ctx, a1), reg_u32(ctx, a2)}));
    vesk::st_u32(rdram, d, 0x11111111);
    ret_u32(ctx, d + 2 * reg_u32(ctx, a2));
}

class PauseSetupTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_yields = 0;
        fakes.rdram = rdram;
        fakes.record(&func_80032CB4, "fonts", 2, static_cast<int32_t>(0x80121C05));
        fakes.replace(&func_8002A28C, &fake_expand);
        fakes.replace(reinterpret_cast<TranslatedFunction>(reinterpret_cast<void*>(&vd::yield_busy_loop)),
                      reinterpret_cast<TranslatedFunction>(reinterpret_cast<void*>(&fake_yield)));
        for (uint32_t i = 0; i < 11; ++i) {
            write_u32(0x80110ED4 + 8 * i, 0xB0100000 + 0x1000 * i);
            write_u32(0x80110ED8 + 8 * i, 0x101 + i);
        }
        write_u8(FrameState::at + FrameState::frame_waiting, 1);
    }
    EngineFakes fakes;
    static constexpr uint32_t out = 0x80400000;
};

TEST_F(PauseSetupTest, LoadsFontsModelsAndPictureBackToBack) {
    for (uint8_t b : {uint8_t(3), uint8_t(7)}) {
        SetUp();
        fakes.clear_calls();
        write_u8(Session::backdrop, b);
        set_args({out, out + 4, out + 8});
        call(&ovl2_func_80112F78);
        const uint32_t first = 0x80121C05;
        const uint32_t first_end = first + 2 * (0x101 + b);
        std::vector<std::string> want = {"fonts 80121098 6",
                                         vesk::test::call_text("expand", {first, 0xB0100000 + 0x1000u * b, 0x101u + b})};
        uint32_t next = (first_end + 7) & ~7u;
        if (b == 3) {
            EXPECT_EQ(read_u32(out + 4), next);
            want.push_back(vesk::test::call_text("expand", {next, 0xB0104000, 0x105}));
            EXPECT_EQ(read_u32(next), 0xDB060020u);
            EXPECT_EQ(read_u32(next + 4), next + 0x80000000u);
            next = (next + 2 * 0x105 + 7) & ~7u;
        } else {
            EXPECT_EQ(read_u32(out + 4), 0u);
        }
        EXPECT_EQ(read_u32(out), first);
        EXPECT_EQ(read_u32(first), 0xDB060020u);
        EXPECT_EQ(read_u32(first + 4), first + 0x80000000u);
        EXPECT_EQ(read_u32(out + 8), next);
        want.push_back(vesk::test::call_text("expand", {next, 0xB09E5132, 0xA64}));
        want.push_back(vesk::test::call_text("expand", {next + 2 * 0xA64, 0xB09E5B96, 0xAEE}));
        EXPECT_EQ(fakes.calls(), want) << int(b);
        const uint32_t end = next + 2 * 0xA64 + 2 * 0xAEE;
        EXPECT_EQ(result_u32(), end);
        EXPECT_EQ(read_u32(PauseVars::loaded_end), end);
        EXPECT_EQ(g_yields, 1) << "waited for the pipeline";
    }
    EXPECT_EQ(read_u32(PauseVars::text_buffer_0), 0x80113558u);
    EXPECT_EQ(read_u32(PauseVars::text_buffer_1), 0x8011A2B8u);
    EXPECT_EQ(read_u32(PauseVars::gradient), 0x80121018u);
    const uint8_t rows[16] = {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88,
                              0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x11};
    for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u8(0x80121018 + 8 * r + i), rows[r]) << r;
}

class RestartPictureTest : public PauseSetupTest {};

TEST_F(RestartPictureTest, ShowsTheLoadingPictureWithItsCaption) {
    for (uint32_t i = 0; i < 7; ++i) {
        write_u32(0x80110DB8 + 8 * i, 0xB0200000 + 0x100 * i);
        write_u32(0x80110DBC + 8 * i, 0x300 + i);
    }
    write_u8(0x8006A1E3, 5);
    write_u32(PauseVars::loaded_end, 0x80150001);
    write_u32(FrameState::at + FrameState::ticks, 700);
    write_u8(DisplayState::at + DisplayState::shift_y, 1);
    constexpr uint32_t f = FrameRecord::second;
    write_u32(DisplayState::at + DisplayState::frame, f);
    write_u32(f + FrameRecord::list_c_ptr, 0x80320000);
    fakes.record(&func_80049F60, "background", 1);
    fakes.record(&func_8002B12C, "begin", 0);
    fakes.record(&func_8002B6C0, "end", 0);
    fakes.record(&func_800341A0, "scale", 2);
    fakes.record(&func_800341B4, "colour", 4);
    fakes.record(&func_80033FFC, "width", 2, 51);
    fakes.record(&func_80033EA0, "text", 4);
    fakes.record(&func_80033604, "draw", 1, static_cast<int32_t>(0x80320100));
    call(&ovl2_func_80110F30);

    EXPECT_GE(read_u32(FrameState::at + FrameState::ticks), 721u) << "the pipeline, then 20 ticks";
    const std::vector<std::string> calls = fakes.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "expand 80150004 b0200500 305");
    const uint32_t bg = static_cast<uint32_t>(std::stoul(calls[1].substr(11), nullptr, 16));
    EXPECT_EQ(calls[2], "begin");
    const uint16_t halves[8] = {0, 0x500, 0, 0x500, 0, 0x3C0, 0, 0x3C0};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u16(bg + 2 * i), halves[i]) << i;
    EXPECT_EQ(read_u32(bg + 0x10), 0x80150004u);
    EXPECT_EQ(read_u16(bg + 0x14), 0xFFF4);
    EXPECT_EQ(read_u8(bg + 0x16), 0);
    EXPECT_EQ(read_u8(bg + 0x17), 2);
    EXPECT_EQ(read_u16(bg + 0x1C), 0x800);
    EXPECT_EQ(read_u16(bg + 0x1E), 0x800);
    const uint32_t cmds[8] = {0xE3000A01, 0x00200000, 0xE200001C, 0, 0x0A000000, bg, 0xE7000000, 0};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u32(0x80320000 + 4 * i), cmds[i]) << i;
    // Caption at x = 160 - 25: a dark outline, then the text.
    const std::vector<std::string> texts = {"text 159 86 cd 1", "text 159 86 cc 1", "text 159 87 cc 1",
                                            "text 159 88 cc 1", "text 159 88 cd 1", "text 159 88 ce 1",
                                            "text 159 87 ce 1", "text 159 86 ce 1", "text 159 87 cd 1"};
    EXPECT_EQ(fakes.calls({"text"}), texts);
    EXPECT_EQ(fakes.calls({"colour"}), (std::vector<std::string>{"colour 0 0 5 ff", "colour c8 c8 ff ff"}));
    EXPECT_EQ(fakes.calls({"draw"}), std::vector<std::string>{"draw 80320020"});
    EXPECT_EQ(read_u32(f + FrameRecord::list_c_ptr), 0x80320100u);
    EXPECT_EQ(calls.back(), "end");
}

} // namespace
