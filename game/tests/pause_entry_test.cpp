// The pause entry's frame loop and exits, with every callee faked and the
// new-button detection real: scripted pads drive it frame by frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine_fakes.h"
#include "main/port_hooks.h"
#include "records/display.h"
#include "records/engine.h"
#include "records/pause.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using engine_test::EndOfScript;
using engine_test::EngineFakes;

constexpr uint32_t fs = FrameState::at;
constexpr uint32_t view0 = ViewRecord::first;
constexpr uint32_t frame_rec = FrameRecord::first;
constexpr uint32_t matrices = 0x80300000;
constexpr uint32_t list_main = 0x80310000;
constexpr uint32_t list_2d = 0x80320000;
constexpr uint32_t text_buf[2] = {0x80330000, 0x80334000};
constexpr uint32_t model1 = 0x80340000, model2 = 0x80341000, picture = 0x80342000;

// What one frame does to the world after it ends.
struct FrameScript {
    uint16_t pad = 0;       // buttons seen from the next retrace on
    uint32_t result = 0;    // written by the menu page in this frame
    uint8_t answer = 0;     // written by the confirmation box in this frame
};

struct Script {
    std::vector<FrameScript> frames;
    size_t frame = 0;
    bool second_model = false;
    int yields = 0;
    std::vector<std::vector<uint32_t>> matrix_args;
    uint32_t saved_result_addr = 0, answer_addr = 0;
    std::vector<uint32_t> vars; // the module variables when the first frame begins
    std::vector<float> view; // view record 0 as the camera routine first saw it
} g;

uint8_t* g_rdram = nullptr;

const FrameScript& current() {
    if (g.frame >= g.frames.size()) throw EndOfScript{};
    return g.frames[g.frame];
}

void fake_yield(uint8_t* rdram) {
    ++g.yields;
    vesk::st_u32(rdram, fs + FrameState::ticks, vesk::ld_u32(rdram, fs + FrameState::ticks) + 1);
    for (uint32_t off : {FrameState::frame_waiting, FrameState::relay_holds, FrameState::task_state})
        if (vesk::ld_u8(rdram, fs + off) != 0) {
            vesk::st_u8(rdram, fs + off, 0);
            break;
        }
}

void fake_end_frame(uint8_t* rdram, CpuContext*) {
    EngineFakes::current().log("end");
    const FrameScript& s = current();
    ++g.frame;
    // A retrace passes; the pipeline is left busy and time moves on.
    vesk::st_u16(rdram, engine::pad_data + 6 * vesk::ld_u8(rdram, Session::pausing_player), s.pad);
    vesk::st_u32(rdram, fs + FrameState::retraces, vesk::ld_u32(rdram, fs + FrameState::retraces) + 1);
    vesk::st_u32(rdram, fs + FrameState::ticks, vesk::ld_u32(rdram, fs + FrameState::ticks) + 3);
    vesk::st_u8(rdram, fs + FrameState::frame_waiting, 1);
    vesk::st_u8(rdram, fs + FrameState::task_state, 1);
}

// Opening a frame starts its lists afresh; the matrix slots keep advancing.
void fake_begin_frame(uint8_t* rdram, CpuContext*) {
    EngineFakes::current().log("begin");
    if (g.vars.empty())
        for (uint32_t a = 0x80113500; a < 0x80113554; a += 4) g.vars.push_back(vesk::ld_u32(rdram, a));
    vesk::st_u32(rdram, frame_rec + FrameRecord::list_a_ptr, list_main);
    vesk::st_u32(rdram, frame_rec + FrameRecord::list_c_ptr, list_2d);
}

// Each list writer leaves one marker command so that the order shows.
void mark(uint8_t* rdram, CpuContext* ctx, uint32_t tag) {
    const uint32_t p = reg_u32(ctx, a0);
    vesk::st_u32(rdram, p, 0xAA000000u | tag);
    vesk::st_u32(rdram, p + 4, reg_u32(ctx, a1));
    ret_u32(ctx, p + 8);
}

void fake_backdrop(uint8_t* rdram, CpuContext* ctx) { mark(rdram, ctx, 1); }
void fake_view_commands(uint8_t* rdram, CpuContext* ctx) { mark(rdram, ctx, 2); }
void fake_text_draw(uint8_t* rdram, CpuContext* ctx) {
    set_reg(ctx, a1, 0);
    mark(rdram, ctx, 3);
}
void fake_menu(uint8_t* rdram, CpuContext* ctx) {
    g.saved_result_addr = reg_u32(ctx, a1);
    vesk::st_u32(rdram, reg_u32(ctx, a1), current().result);
    mark(rdram, ctx, 4);
}
void fake_box(uint8_t* rdram, CpuContext* ctx) {
    g.answer_addr = reg_u32(ctx, a2);
    vesk::st_u8(rdram, reg_u32(ctx, a2), current().answer);
    mark(rdram, ctx, 5);
}
void fake_setup(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log("setup");
    vesk::st_u32(rdram, reg_u32(ctx, a0), model1);
    vesk::st_u32(rdram, reg_u32(ctx, a1), g.second_model ? model2 : 0);
    vesk::st_u32(rdram, reg_u32(ctx, a2), picture);
    vesk::st_u32(rdram, PauseVars::text_buffer_0, text_buf[0]);
    vesk::st_u32(rdram, PauseVars::text_buffer_1, text_buf[1]);
}
void fake_camera(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log(vesk::test::call_text("camera", {reg_u32(ctx, a0), reg_u32(ctx, a1)}));
    if (g.view.empty())
        for (uint32_t i = 0; i < 13; ++i) g.view.push_back(vesk::ld_f32(rdram, view0 + 4 * i));
}
void fake_position_matrix(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = reg_u32(ctx, sp);
    g.matrix_args.push_back({reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3),
                             vesk::ld_u32(rdram, s + 0x10), vesk::ld_u32(rdram, s + 0x14),
                             vesk::ld_u32(rdram, s + 0x18), vesk::ld_u32(rdram, s + 0x1C)});
}

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class PauseEntryTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g = Script{};
        g_rdram = rdram;
        fakes.rdram = rdram;
        fakes.record(&func_8002AE7C, "lowres", 1);
        fakes.record(&func_8002C254, "views", 0);
        fakes.record(&func_8002C198, "clear", 1);
        fakes.record(&func_80035A14, "sound", 0);
        fakes.replace(&func_8002B12C, &fake_begin_frame);
        fakes.replace(&func_8002B8FC, &fake_camera);
        fakes.record(&func_800341A0, "scale", 2);
        fakes.record(&func_800341B4, "colour", 4);
        fakes.record(&func_80033EA0, "text", 4);
        fakes.record(&func_80032DE4, "literal", 4);
        fakes.record(&func_80033FFC, "width", 2, 41);
        fakes.record(&func_80035E04, "stop", 0);
        fakes.record(&ovl2_func_80110F30, "picture", 0);
        fakes.replace(&func_8002B6C0, &fake_end_frame);
        fakes.replace(&ovl2_func_80111670, &fake_backdrop);
        fakes.replace(&func_8002C2F8, &fake_view_commands);
        fakes.replace(&func_80033604, &fake_text_draw);
        fakes.replace(&ovl2_func_801120C8, &fake_menu);
        fakes.replace(&ovl2_func_801112A0, &fake_box);
        fakes.replace(&ovl2_func_80112F78, &fake_setup);
        fakes.replace(&func_80049C98, &fake_position_matrix);
        fakes.replace(reinterpret_cast<TranslatedFunction>(reinterpret_cast<void*>(&vd::yield_busy_loop)),
                      reinterpret_cast<TranslatedFunction>(reinterpret_cast<void*>(&fake_yield)));

        write_u32(DisplayState::at + DisplayState::frame, frame_rec);
        write_u8(DisplayState::at + DisplayState::frame_index, 1);
        write_u32(frame_rec + FrameRecord::matrix_ptr, matrices);
        write_u32(frame_rec + FrameRecord::list_a_ptr, list_main);
        write_u32(frame_rec + FrameRecord::list_c_ptr, list_2d);
        write_u32(fs + FrameState::ticks, 1000);
        write_u32(fs + FrameState::retraces, 50);
        write_u8(Session::pausing_player, 2);
        write_u8(Session::pause_request, 1);
        write_u8(Session::mode_missions, 7);
        write_u8(Session::objectives_changed, 1);
        write_u16(engine::pad_data + 12, 0x1000); // the START that paused is still down
        write_u32(PauseVars::box_question, 0x1234);
        // Module image data.
        for (uint32_t i = 0; i < 24; i += 4) write_u32(0x80110C60 + i, 0x11110000u + i);
        for (uint32_t i = 0; i < 13; ++i) write_f32(0x80110C78 + 4 * i, 0.5f + i);
        for (uint32_t i = 0; i < 11; ++i) write_f32(0x80110CAC + 4 * i, -3.25f * i);
        for (uint32_t i = 0; i < 45; ++i) write_f32(0x80110CD8 + 4 * i, 7.0f * i + 1.0f);
        const float k[] = {-120.0f, 1.7f, 3.0f, 10.0f, 0.7853f, 9000.0f, 90.0f, 0.1f, 0.01f, 1.3f};
        for (uint32_t i = 0; i < 10; ++i) write_f32(0x80110D90 + 4 * i, k[i]);
        // View record 0 as the mission left it.
        for (uint32_t i = 0; i < ViewRecord::size; i += 4) write_u32(view0 + i, 0xC0DE0000u + i);
    }

    int32_t run(std::vector<FrameScript> frames) {
        g.frames = std::move(frames);
        call(&ovl2_func_8010FFE0);
        return result_s32();
    }

    std::vector<uint32_t> words(uint32_t at, uint32_t n) {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < n; ++i) w.push_back(read_u32(at + 4 * i));
        return w;
    }

    EngineFakes fakes;
};

TEST_F(PauseEntryTest, StartResumesOnlyWhenNewlyPressedAlone) {
    struct Case {
        const char* name;
        std::vector<uint16_t> pads; // after each frame
        size_t frames;
    };
    const Case cases[] = {
        {"the START that paused is held, released, pressed", {0x1000, 0x1000, 0, 0x1000}, 4},
        {"START pressed without a release first", {0x1000, 0x1000, 0x1000, 0, 0x1000}, 5},
        {"START with A does not resume", {0, 0x9000, 0, 0x1000}, 4},
        {"START added to a held A resumes", {0, 0x8000, 0x9000}, 3},
    };
    for (const Case& c : cases) {
        SetUp();
        std::vector<FrameScript> f;
        for (uint16_t p : c.pads) f.push_back({p, 0, 0});
        EXPECT_EQ(run(f), -1) << c.name;
        EXPECT_EQ(g.frame, c.frames) << c.name;
    }
}

TEST_F(PauseEntryTest, ResumeRestoresViewAndTicksAfterTwentyTicks) {
    std::vector<uint32_t> before = words(view0, ViewRecord::size / 4);
    EXPECT_EQ(run({{0, 0, 0}, {0x1000, 0, 0}}), -1);
    EXPECT_EQ(words(view0, ViewRecord::size / 4), before);
    EXPECT_EQ(read_u32(fs + FrameState::ticks), 1020u) << "put back, then a wait of 20 ticks";
    EXPECT_EQ(g.yields, 20);
    EXPECT_EQ(read_u8(Session::pause_request), 1) << "the in-game module clears it";
    EXPECT_EQ(read_u8(Session::mode_missions), 7);
    EXPECT_EQ(read_u8(Session::objectives_changed), 0);
    EXPECT_EQ(fakes.calls({"stop", "picture"}).size(), 0u);
}

TEST_F(PauseEntryTest, RestartAndQuitNeedAChoiceAndAConfirmation) {
    struct Case {
        uint32_t result;
        uint8_t answer;
        int32_t ret;
        uint32_t ticks;
        uint8_t mission;
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        {1, 1, 1, 1000, 7, {"end", "picture", "stop"}},
        {2, 1, 0, 1040, 0, {"end", "stop"}},
        {3, 1, 1, 1000, 7, {"end", "picture", "stop"}},
    };
    for (const Case& c : cases) {
        SetUp();
        // A choice alone, then an answer alone, then both.
        EXPECT_EQ(run({{0, c.result, 0}, {0, 0, 1}, {0, c.result, c.answer}}), c.ret) << c.result;
        EXPECT_EQ(g.frame, 3u);
        EXPECT_EQ(read_u32(fs + FrameState::ticks), c.ticks) << c.result;
        EXPECT_EQ(read_u8(Session::pause_request), 0);
        EXPECT_EQ(read_u8(Session::mode_missions), c.mission);
        EXPECT_FALSE(engine::pipeline_busy(rdram)) << "left only once the pipeline is idle";
        std::vector<std::string> calls = fakes.calls({"end", "picture", "stop"});
        ASSERT_GE(calls.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(calls.end() - c.tail.size(), calls.end()), c.tail);
    }
}

TEST_F(PauseEntryTest, FirstValuesOfTheModuleVariables) {
    for (uint32_t a = 0x80113500; a < 0x80113554; a += 4) write_u32(a, 0xDEADBEEF);
    write_u32(PauseVars::box_question, 0x1234);
    EXPECT_EQ(run({{0, 0, 0}, {0x1000, 0, 0}}), -1);
    const uint32_t zero[] = {PauseVars::cursor, PauseVars::last_left, PauseVars::last_right, PauseVars::last_up,
                             PauseVars::last_down, PauseVars::box_state, PauseVars::box_half,
                             PauseVars::log_position, PauseVars::up_held, PauseVars::down_held,
                             PauseVars::new_result, PauseVars::new_retrace, PauseVars::new_armed};
    auto var = [](uint32_t a) { return g.vars.at((a - 0x80113500) / 4); };
    for (uint32_t a : zero) EXPECT_EQ(var(a), 0u) << std::hex << a;
    EXPECT_EQ(var(PauseVars::log_offset), 120u);
    EXPECT_EQ(var(PauseVars::new_seen), 0x1000u);
    EXPECT_EQ(var(PauseVars::header_grey), 200u);
    EXPECT_EQ(var(PauseVars::box_question), 0x1234u) << "set only with the box";
    EXPECT_EQ(read_u8(fs + FrameState::read_request), 0xFF);
    const std::vector<std::string> start = {"lowres 0", "views", "clear 1", "setup", "sound", "begin"};
    std::vector<std::string> calls = fakes.calls();
    ASSERT_GE(calls.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + start.size()), start);
}

TEST_F(PauseEntryTest, BuildsTheFrameListsInOrder) {
    for (bool second : {false, true}) {
        SetUp();
        const uint8_t b = second ? 3 : 5;
        write_u8(Session::backdrop, b);
        g.second_model = second;
        run({{0x1000, 0, 0}, {0x1000, 0, 0}, {0, 0, 0}, {0x1000, 0, 0}});

        // The main list of the last frame (the fake frame record keeps its start).
        const uint32_t lights = read_u32(list_main + 8 + 16 * 8 + 4);
        std::vector<uint32_t> expect = {0xAA000001, picture,
            0xE3001402, 0x00000C00, 0xE2001E01, 0, 0xE3001A01, 0x30, 0xE3001700, 0, 0xEB000000, 0,
            0xEA000000, 0, 0xEC000000, 0, 0xE3000F00, 0, 0xD9FFFFFF, 0x00220205, 0xE200001C, 0x0C193078,
            0xE3000A01, 0x00100000, 0xE3001201, 0x00002000, 0xE2001D00, 0, 0xE3000C00, 0x00080000,
            0xDB020000, 0x18, 0xDC08060A, lights + 8, 0xDC08090A, lights,
            0xAA000002, view0};
        const uint32_t m0 = matrices + 0xC0 * 3; // the slots advance 0xC0 a frame
        expect.insert(expect.end(), {0xDA380005, m0 + 0x80000000u, 0xDA380003, m0 + 0x40 + 0x80000000u,
                                     0xDE000000, model1});
        if (second) expect.insert(expect.end(), {0xDA380003, m0 + 0x80 + 0x80000000u, 0xDE000000, model2});
        EXPECT_EQ(words(list_main, static_cast<uint32_t>(expect.size())), expect) << int(b);
        EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_a_ptr), list_main + 4 * expect.size());
        EXPECT_EQ(read_u32(frame_rec + FrameRecord::matrix_ptr), matrices + 0xC0 * 4);
        // The light commands point at the entry's copies of the light table.
        EXPECT_EQ(words(lights, 6), words(0x80110C60, 6));
        EXPECT_LT(lights, uint32_t(stack_top));
        EXPECT_GT(lights, uint32_t(stack_top) - 0x1000);

        // The 2D list: state, menu, this frame's text buffer, box, queued texts.
        const std::vector<uint32_t> state = {0xE200001C, 0x00442078, 0xD9FFFFFF, 1, 0xFCFFFFFF, 0xFFFCF279,
                                             0xE3001801, 0xC0, 0xE3001001, 0, 0xE3000C00, 0};
        std::vector<uint32_t> list2 = state;
        list2.insert(list2.end(), {0xAA000004, g.saved_result_addr, 0xDE000000, text_buf[1], 0xAA000005, 0x1234,
                                   0xAA000003, 0});
        EXPECT_EQ(words(list_2d, static_cast<uint32_t>(list2.size())), list2);
        EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_c_ptr), list_2d + 4 * list2.size());
        // The text buffer: state, queued texts from +0x30, end of list.
        std::vector<uint32_t> tb = state;
        tb.insert(tb.end(), {0xAA000003, 0, 0xDF000000, 0});
        EXPECT_EQ(words(text_buf[1], static_cast<uint32_t>(tb.size())), tb);

        ASSERT_EQ(g.matrix_args.size(), second ? 12u : 8u) << "two or three matrices a frame";
    }
}

TEST_F(PauseEntryTest, TextBufferFollowsTheFrameRecordIndex) {
    write_u8(DisplayState::at + DisplayState::frame_index, 0);
    EXPECT_EQ(run({{0, 0, 0}, {0x1000, 0, 0}}), -1);
    EXPECT_EQ(read_u32(list_2d + 12 * 4 + 8 + 4), text_buf[0]);
    EXPECT_EQ(read_u32(text_buf[0] + 0x30), 0xAA000003u);
}

TEST_F(PauseEntryTest, CameraModelMatricesAndTexts) {
    write_u8(Session::backdrop, 3);
    g.second_model = true;
    EXPECT_EQ(run({{0, 0, 0}, {0x1000, 0, 0}}), -1);

    // Camera of index 3: the five floats of its view record over the divisor.
    const uint32_t v = 0x80110CD8 + 20 * 3;
    for (uint32_t i = 0; i < 5; ++i) EXPECT_F32_BITS(g.view[i], read_f32(v + 4 * i) / 3.0f) << i;
    EXPECT_F32_BITS(g.view[5], 0.0f);
    EXPECT_F32_BITS(g.view[9], 10.0f);
    EXPECT_F32_BITS(g.view[10], 0.7853f);
    EXPECT_F32_BITS(g.view[11], 10.0f);
    EXPECT_F32_BITS(g.view[12], 9000.0f);

    ASSERT_EQ(g.matrix_args.size(), 6u);
    const uint32_t m0 = matrices + 0xC0;
    const float eye[3] = {read_f32(v) / 3.0f, read_f32(v + 4) / 3.0f, read_f32(v + 8) / 3.0f};
    const float spin = 0.0f + 1.3f;
    const float scale = 3.5f, x = -9.75f;
    const std::vector<uint32_t> want[3] = {
        {m0, 0, 0, 0, bits(0.01f), bits(-(eye[0] * 0.1f)), bits(-(eye[1] * 0.1f)), bits(-(eye[2] * 0.1f))},
        {m0 + 0x40, bits(90.0f), bits(spin), bits(11.0f), bits(scale), bits(x), 0, bits(-120.0f)},
        {m0 + 0x80, bits(90.0f), bits(spin), 0, bits(1.7f * scale), bits(x), 0, bits(-120.0f)},
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.matrix_args[3 + i], want[i]) << i;
    EXPECT_EQ(g.matrix_args[1][2], 0u) << "the spin starts at 0.0";

    // Title centred with its width halved toward zero (41 / 2 = 20), then the footer.
    const std::vector<std::string> texts = {
        "scale 400 400", "colour c8 c8 c8 ff", "width 15a 2", "text 15a 8c 14 2", "scale 400 400",
        "colour ff a a ff", "literal 80110d8c 32 ca 2", "colour c8 c8 c8 ff", "text 149 46 ce 1"};
    std::vector<std::string> calls = fakes.calls({"scale", "colour", "width", "text", "literal"});
    ASSERT_GE(calls.size(), texts.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + texts.size()), texts);
}

} // namespace
