// The pak notices: message, A prompt, closed by the dialog's answer.
#include "frontend/pak_data.h"
#include "frontend_screens.h"

#include <deque>
#include <tuple>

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

namespace {

// A dialog that stays open for a few frames, then closes with a scripted word.
uint32_t g_open = 0, g_close_word = 0;
void closing_dialog(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log(call_text("dialog", {reg_u32(ctx, a1)}));
    if (g_open == 0)
        vesk::st_u32(rdram, reg_u32(ctx, a2), g_close_word);
    else
        --g_open;
    ret_u32(ctx, reg_u32(ctx, a0) + 8);
}

std::deque<uint32_t> g_presses, g_creates, g_saves, g_problems, g_choices;
uint32_t take(std::deque<uint32_t>& q) {
    if (q.empty()) throw EndOfScript{};
    const uint32_t v = q.front();
    q.pop_front();
    return v;
}
void fake_pad(uint8_t*, CpuContext* ctx) { ret_u32(ctx, g_presses.empty() ? 0 : take(g_presses)); }
void fake_create(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log("create");
    ret_u32(ctx, take(g_creates));
}
void fake_save(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log("save");
    ret_u32(ctx, take(g_saves));
}
void fake_problem(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log("problem");
    ret_u32(ctx, take(g_problems));
}
void fake_choice(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log("choice");
    ret_u32(ctx, take(g_choices));
}
std::deque<uint32_t> g_kinds, g_cancels;
void fake_check(uint8_t* rdram, CpuContext*) {
    EngineFakes::current().log("check");
    if (!g_kinds.empty()) vesk::st_u32(rdram, pak::kind, take(g_kinds));
    if (!g_cancels.empty()) vesk::st_u8(rdram, pak::cancel, static_cast<uint8_t>(take(g_cancels)));
}
void fake_probe(uint8_t* rdram, CpuContext*) {
    EngineFakes::current().log("probe");
    if (!g_kinds.empty()) vesk::st_u32(rdram, pak::kind, take(g_kinds));
}

class FlowTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        g_open = 0;
        g_close_word = pak::btn_a;
        for (auto* q : {&g_presses, &g_creates, &g_saves, &g_problems, &g_choices, &g_kinds, &g_cancels}) q->clear();
        fakes.record(&ovl0_func_801264FC, "wait", 1);
        fakes.record(&ovl0_func_801175D0, "glyph", 3);
        fakes.record(&ovl0_func_8012AF40, "box", 4);
        fakes.record(&ovl0_func_8012BA1C, "right", 3, 200);
        fakes.record(&ovl0_func_8012B6FC, "width", 2, 30);
        fakes.record(&ovl0_func_8012B4FC, "clip", 4);
        fakes.record(&ovl0_func_80120038, "manager", 0);
        fakes.replace(&ovl0_func_80121018, &closing_dialog);
        fakes.replace(&ovl0_func_80126188, &fake_pad);
        fakes.record(&ovl0_func_80126354, "up", 0, 0);
        fakes.record(&ovl0_func_801263C4, "down", 0, 0);
        fakes.replace(&ovl0_func_80120718, &fake_create);
        fakes.replace(&ovl0_func_80120CC4, &fake_save);
        fakes.replace(&ovl0_func_801223BC, &fake_problem);
        fakes.replace(&ovl0_func_8011FCE8, &fake_check);
        fakes.replace(&ovl0_func_80123BCC, &fake_probe);
        write_u32(0x8012DCB4, 200);
        write_u32(0x8012DCB8, 50);
        write_u32(0x8012DCBC, 180);
        for (uint32_t k = 0; k < 3; ++k) {
            write_u32(0x80110BEC + 4 * k, 0x30 + k);
            write_u32(0x80110BF8 + 4 * k, 0x10 * (k + 1));
        }
    }
};

} // namespace

TEST_F(FlowTest, ThreeWayChoiceMovesAndWraps) {
    struct Row {
        std::vector<uint32_t> presses;
        uint32_t word, expected;
    };
    for (const Row& row : {Row{{pak::d_down, pak::d_down, 0}, pak::btn_a, 0x30}, Row{{pak::d_down, pak::d_down, 0}, pak::btn_b, 0x30},
                           Row{{pak::d_up, 0}, pak::btn_a, 0x30}, Row{{pak::d_down, 0}, pak::btn_b, 0x20},
                           Row{{pak::d_down, pak::d_down, pak::d_down, 0}, pak::btn_a, 0x10}, Row{{0}, 0xC000, 0x10}}) {
        fakes.clear_calls();
        g_presses.assign(row.presses.begin(), row.presses.end());
        g_open = static_cast<uint32_t>(row.presses.size());
        g_close_word = row.word;
        call(&ovl0_func_80122610);
        EXPECT_EQ(result_u32(), row.expected);
        // The box line is queued on the closing pass too; the lines only while open.
        EXPECT_EQ(fakes.calls({"box"}).size(), row.presses.size() + 1);
        EXPECT_EQ(fakes.calls({"flush"}).size(), row.presses.size());
        EXPECT_EQ(fakes.calls({"dialog"}).front(), call_text("dialog", {15}));
    }
}

TEST_F(FlowTest, ModalPromptAnswers) {
    struct Row {
        TranslatedFunction f;
        uint32_t message, word, expected;
    };
    for (const Row& row : {Row{&ovl0_func_80122850, 0xD7, 0x8000, 1}, Row{&ovl0_func_80122850, 0xD7, 0x4000, 0},
                           Row{&ovl0_func_80122850, 0xD7, 0xC000, 0x8000}, Row{&ovl0_func_80122A70, 0xEF, 0x8000, 1},
                           Row{&ovl0_func_80122A70, 0xEF, 0x4000, 2}, Row{&ovl0_func_80122A70, 0xEF, 0x8010, 0x8000}}) {
        fakes.clear_calls();
        g_open = 1;
        g_close_word = row.word;
        call(row.f);
        EXPECT_EQ(result_u32(), row.expected);
        EXPECT_EQ(fakes.calls({"dialog"}), (Calls{call_text("dialog", {row.message}), call_text("dialog", {row.message})}));
        EXPECT_EQ(g.frames.size() % 2, 0u);
    }
}

TEST_F(FlowTest, NotFoundPromptLayout) {
    g_open = 1;
    call(&ovl0_func_80122A70);
    EXPECT_EQ(fakes.calls({"glyph", "text"}),
              (Calls{call_text("glyph", {0x8000, 70, 195}), call_text("text", {0x13, 85, 199, 1}),
                     call_text("glyph", {0x4000, 240, 205}), call_text("text", {0xF1, 205, 209, 1})}));
}

TEST_F(FlowTest, EmbeddedPromptResultWord) {
    constexpr uint32_t result = 0x80290000;
    struct Row {
        uint32_t open, word, expected;
    };
    for (const Row& row : {Row{0, 0x8000, 1}, Row{0, 0x4000, 2}, Row{0, 0xC000, 7}, Row{1, 0x8000, 7}}) {
        fakes.clear_calls();
        write_u32(result, 7);
        write_u32(frame_rec + FrameRecord::list_c_ptr, list_2d + 0x40);
        g_open = row.open;
        g_close_word = row.word;
        set_args({list_main, result});
        call(&ovl0_func_80124180);
        EXPECT_EQ(result_u32(), list_main + 8); // the caller's list after its texts
        EXPECT_EQ(read_u32(result), row.expected);
        EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_c_ptr), list_2d + 0x48 + (row.open ? 8 : 0));
        EXPECT_EQ(fakes.calls({"glyph", "text"}).size(), row.open ? 4u : 0u);
    }
    fakes.clear_calls();
    g_open = 1;
    set_args({list_main, result});
    call(&ovl0_func_801242F8);
    EXPECT_EQ(fakes.calls({"dialog", "glyph", "text"}),
              (Calls{call_text("dialog", {0xEB}), call_text("glyph", {0x8000, 50, 200}), call_text("text", {0xDD, 70, 204, 1})}));
}

TEST_F(FlowTest, RumblePakRequirement) {
    // Already a Rumble Pak: no prompt.
    write_u32(pak::kind, 2);
    call(&ovl0_func_80123DEC);
    EXPECT_TRUE(g.frames.empty());
    // Not there; A probes again and finds it.
    write_u32(pak::kind, 0);
    g_kinds = {0, 2};
    fakes.clear_calls();
    call(&ovl0_func_80123DEC);
    EXPECT_EQ(fakes.calls({"probe", "dialog"}), (Calls{"probe", call_text("dialog", {0xDC}), "probe"}));
    // B gives up.
    g_kinds = {0};
    g_close_word = pak::btn_b;
    fakes.clear_calls();
    call(&ovl0_func_80123DEC);
    EXPECT_EQ(fakes.calls({"probe", "dialog"}), (Calls{"probe", call_text("dialog", {0xDC})}));
    EXPECT_EQ(fakes.calls({"clip"}).back(), call_text("clip", {0, 0, 319, 239}));
}

TEST_F(FlowTest, CreateAndSave) {
    fakes.record(&ovl0_func_80122850, "confirm", 0, 1);
    fakes.replace(&ovl0_func_80122610, &fake_choice);
    struct Row {
        std::deque<uint32_t> creates, saves, problems, choices, kinds, cancels;
        uint32_t kind, expected;
        uint8_t cancel_after;
    };
    const Row rows[] = {
        {{0}, {0}, {}, {}, {}, {}, 1, 2, 0},              // created and written
        {{0, 0}, {6, 0}, {}, {}, {}, {}, 1, 2, 0},        // a failed write is tried again
        {{9}, {}, {}, {}, {}, {}, 1, 1, 0},               // already there
        {{1}, {}, {2}, {}, {}, {}, 1, 0, 1},              // no pack, go on without
        {{1, 0}, {0}, {1}, {}, {}, {0}, 1, 2, 0},         // no pack, try again
        {{2}, {}, {}, {}, {}, {1}, 1, 0, 1},              // new pack, then cancelled
        {{7}, {}, {}, {2}, {}, {}, 1, 0, 0},              // full, give up
        {{8, 0}, {0}, {}, {4}, {1}, {}, 1, 2, 0},         // full, make room in the manager
        {{7}, {}, {2}, {4}, {0}, {}, 1, 0, 0},            // full, the pak is gone
        {{9}, {}, {2}, {}, {}, {}, 2, 0, 1},              // a Rumble Pak answered
    };
    for (const Row& row : rows) {
        g_creates = row.creates, g_saves = row.saves, g_problems = row.problems, g_choices = row.choices;
        g_kinds = row.kinds, g_cancels = row.cancels;
        write_u32(pak::kind, row.kind);
        write_u8(pak::cancel, 0);
        call(&ovl0_func_80123FA4);
        EXPECT_EQ(result_u32(), row.expected) << row.creates.front();
        EXPECT_EQ(read_u8(pak::cancel), row.cancel_after) << row.creates.front();
        EXPECT_TRUE(g_creates.empty() && g_saves.empty() && g_problems.empty() && g_choices.empty());
    }
    fakes.record(&ovl0_func_80122850, "confirm", 0, 0);
    fakes.clear_calls();
    call(&ovl0_func_80123FA4);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_TRUE(fakes.calls({"create"}).empty());
}

namespace {

std::deque<uint32_t> g_found, g_flows, g_missing;
void fake_find(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log("find");
    ret_u32(ctx, take(g_found));
}
void fake_flow(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log("create-and-save");
    ret_u32(ctx, take(g_flows));
}
void fake_missing(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log("missing");
    ret_u32(ctx, take(g_missing));
}

constexpr uint32_t status = 0x80290010;

class StepTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        g_found.clear(), g_flows.clear(), g_missing.clear();
        fakes.replace(&ovl0_func_80124708, &fake_find);
        fakes.replace(&ovl0_func_80123FA4, &fake_flow);
        fakes.replace(&ovl0_func_80122A70, &fake_missing);
        for (uint32_t a : {0x8012DCC0u, 0x8012DCC8u, 0x8012DCD0u, 0x8012DCD8u}) write_u32(a, 0);
        write_u8(0x8012DCC4, 0);
        write_u8(0x8012DCD4, 0);
        write_u8(pak::cancel, 0);
        write_u8(status, 0x55);
    }
    uint32_t step(TranslatedFunction f) {
        set_args({list_main, status});
        call(f);
        return result_u32();
    }
};

} // namespace

TEST_F(StepTest, SaveWithNoteAlreadyThere) {
    for (auto [f, state, message] : {std::tuple{&ovl0_func_80122C84, 0x8012DCC0u, 0xE5u},
                                     std::tuple{&ovl0_func_80123518, 0x8012DCD0u, 0xE9u}}) {
        fakes.clear_calls();
        write_u32(0x8012DBE8, 1);
        g_kinds = {1};
        g_found = {1};
        g_open = 1;
        EXPECT_EQ(step(f), list_main + 16); // flush, then the dialog
        EXPECT_EQ(read_u32(state), 2u);
        EXPECT_EQ(read_u8(status), 0u);
        EXPECT_EQ(fakes.calls({"check", "find", "dialog"}), (Calls{"check", "find", call_text("dialog", {message})}));
        fakes.clear_calls();
        step(f);
        EXPECT_EQ(read_u8(status), 1u);
        EXPECT_EQ(read_u32(state), 0u);
        EXPECT_EQ(fakes.calls({"check", "find", "dialog"}), (Calls{call_text("dialog", {message})}));
        EXPECT_EQ(read_u32(0x8012DBE8), message == 0xE9 ? 0u : 1u);
    }
}

TEST_F(StepTest, SaveThatCreatesNeedsNoConfirmation) {
    write_u32(pak::kind, 1);
    g_found = {0, 1};
    g_flows = {2};
    step(&ovl0_func_80122C84);
    EXPECT_EQ(read_u8(status), 1u);
    EXPECT_EQ(read_u32(0x8012DCC0), 0u);
    EXPECT_EQ(read_u8(0x8012DCC4), 0u);
    EXPECT_TRUE(fakes.calls({"dialog"}).empty());
}

TEST_F(StepTest, SaveThatFails) {
    write_u32(pak::kind, 1);
    g_found = {0};
    g_flows = {0};
    step(&ovl0_func_80123518);
    EXPECT_EQ(read_u8(status), 3u);
    EXPECT_EQ(read_u32(0x8012DCD0), 0u);
    EXPECT_EQ(fakes.calls({"wait"}), (Calls{call_text("wait", {10}), call_text("wait", {10}), call_text("wait", {20}),
                                            call_text("wait", {20})})); // check, failure, polling back on
    EXPECT_EQ(read_u32(pak::polling), 1u);
}

TEST_F(StepTest, CancelFlagEndsAtOnce) {
    write_u32(pak::kind, 1);
    g_cancels = {1};
    EXPECT_EQ(step(&ovl0_func_80122C84), list_main);
    EXPECT_EQ(read_u8(status), 3u);
    EXPECT_EQ(read_u32(0x8012DCC0), 0u);
    EXPECT_TRUE(fakes.calls({"flush", "dialog"}).empty());
}

TEST_F(StepTest, NoPakPrompt) {
    struct Row {
        TranslatedFunction f;
        uint32_t state, word, status_after, state_after;
        int32_t b1, b2;
    };
    for (const Row& row : {Row{&ovl0_func_80122C84, 0x8012DCC0, 0x4000, 3, 1, 9, 13},
                           Row{&ovl0_func_8012398C, 0x8012DCD8, 0x4000, 3, 0, 5, 9},
                           Row{&ovl0_func_80123078, 0x8012DCC8, 0x8000, 0x55, 0, 7, 11},
                           Row{&ovl0_func_80123518, 0x8012DCD0, 0x0010, 0x55, 1, 9, 13}}) {
        write_u32(pak::kind, 0);
        write_u8(status, 0x55);
        write_u32(row.state, 0);
        fakes.clear_calls();
        g_open = 1;
        step(row.f);
        EXPECT_EQ(read_u8(status), 0u);
        EXPECT_EQ(fakes.calls({"glyph", "text", "box"}),
                  (Calls{call_text("glyph", {0x8000, 70, 195}), call_text("text", {0x13, 85, 199, 1}),
                         call_text("glyph", {0x4000, 240, static_cast<uint32_t>(200 + row.b1)}),
                         call_text("text", {0x17, 200, static_cast<uint32_t>(200 + row.b2), 1})}));
        write_u8(status, 0x55);
        g_close_word = row.word;
        step(row.f);
        EXPECT_EQ(read_u8(status), row.status_after);
        EXPECT_EQ(read_u32(row.state), row.state_after);
        g_close_word = pak::btn_a;
    }
}

TEST_F(StepTest, WrongDevicePrompt) {
    for (auto [kind, title, body] : {std::tuple{2u, 0xDAu, 0xD9u}, std::tuple{3u, 0xEDu, 0xEEu}}) {
        write_u32(pak::kind, kind);
        write_u32(0x8012DCD0, 1);
        fakes.clear_calls();
        g_open = 1;
        step(&ovl0_func_80123518);
        EXPECT_EQ(fakes.calls({"dialog", "box"}), (Calls{call_text("dialog", {title}), call_text("box", {body, 0, 90, 1})}));
        EXPECT_EQ(read_u8(status), 0u);
        g_close_word = pak::btn_b;
        step(&ovl0_func_80123518);
        EXPECT_EQ(read_u8(status), 3u);
        EXPECT_EQ(read_u32(0x8012DCD0), 0u);
        g_close_word = pak::btn_a;
    }
}

TEST_F(StepTest, LoadAsksWhileTheNoteIsMissing) {
    g_kinds = {1, 0, 1};
    g_found = {0, 0, 1};
    g_missing = {1, 1};
    g_problems = {1};
    g_open = 1;
    step(&ovl0_func_80123078);
    EXPECT_EQ(fakes.calls({"check", "find", "missing", "problem", "dialog"}),
              (Calls{"check", "find", "missing", "check", "problem", "check", "find", "missing", "check", "find",
                     call_text("dialog", {0xEC})}));
    EXPECT_EQ(read_u32(0x8012DCC8), 2u);
    EXPECT_EQ(read_u8(status), 0u);
    // Giving up at the missing-note prompt.
    write_u32(0x8012DCC8, 1);
    g_found = {0};
    g_missing = {2};
    step(&ovl0_func_80123078);
    EXPECT_EQ(read_u8(status), 3u);
    EXPECT_EQ(read_u32(0x8012DCC8), 0u);
}

TEST_F(StepTest, CheckOnlyWithReadyPak) {
    g_kinds = {1};
    step(&ovl0_func_8012398C);
    EXPECT_EQ(read_u8(status), 1u);
    EXPECT_EQ(read_u32(0x8012DCD8), 0u);
}

TEST_F(FlowTest, CreateLoopSideEntries) {
    fakes.replace(&ovl0_func_80122610, &fake_choice);
    write_u32(pak::kind, 1);
    struct Row {
        TranslatedFunction f;
        std::deque<uint32_t> creates, saves, problems, choices;
        uint32_t expected;
    };
    const Row rows[] = {
        {&ovl0_func_8012402C, {}, {0}, {}, {}, 2},  // straight into the write
        {&ovl0_func_80124044, {}, {}, {}, {2}, 0},  // the pak-full choice first
        {&ovl0_func_801240B4, {}, {}, {2}, {}, 0},  // the no-pack prompt first
        {&ovl0_func_80124108, {}, {}, {}, {}, 1},   // the note exists
        {&ovl0_func_80124144, {9}, {}, {}, {}, 1},  // from the loop's end: create again
    };
    for (const Row& row : rows) {
        fakes.clear_calls();
        g_creates = row.creates, g_saves = row.saves, g_problems = row.problems, g_choices = row.choices;
        call(row.f);
        EXPECT_EQ(result_u32(), row.expected);
        EXPECT_TRUE(g_creates.empty() && g_saves.empty() && g_problems.empty() && g_choices.empty());
        EXPECT_TRUE(fakes.calls({"dialog"}).empty()) << "no confirmation on a side entry";
    }
}

namespace {

// The stick tests as the pads they were asked about (a0); they never fire.
std::vector<uint32_t> g_stick_pads;
void asked_stick(uint8_t*, CpuContext* ctx) {
    g_stick_pads.push_back(reg_u32(ctx, a0));
    ret_u32(ctx, 0);
}
// The scripted presses, leaving 1 in a0 as any callee may: a0 is not kept across a call.
void presses_leaving_a0(uint8_t* rdram, CpuContext* ctx) {
    fake_pad(rdram, ctx);
    vesk::gc::set_reg(ctx, a0, 1);
}

class PakManagerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        g_presses.clear();
        g_stick_pads.clear();
        fakes.record(&ovl0_func_801264FC, "wait", 1);
        fakes.record(&ovl0_func_801203DC, "directory", 0, 1);
        fakes.record(&ovl0_func_80120828, "names", 0);
        fakes.record(&ovl0_func_801214FC, "open", 0);
        fakes.record(&ovl0_func_80121A64, "draw", 1);
        fakes.record(&ovl0_func_80120B70, "convert", 3);
        fakes.record(&ovl0_func_80122034, "confirm", 0);
        fakes.record(&ovl0_func_8012060C, "delete", 1);
        fakes.record(&ovl0_func_8011FCE8, "identify", 0);
        fakes.record(&ovl0_func_801217B4, "close", 0);
        fakes.record(&ovl0_func_8012B4FC, "clip", 4);
    }
};

} // namespace

// Both stick tests of the three-way choice read controller 1 (pad 0).
TEST_F(FlowTest, ThreeWayChoiceSticksOfControllerOne) {
    vesk::test::ScopedFunctionReplacement pad(&ovl0_func_80126188, &presses_leaving_a0),
        up(&ovl0_func_80126354, &asked_stick), down(&ovl0_func_801263C4, &asked_stick);
    g_stick_pads.clear();
    g_presses = {0};
    g_open = 1;
    g_close_word = pak::btn_a;
    call(&ovl0_func_80122610);
    EXPECT_EQ(result_u32(), 0x10u);
    EXPECT_EQ(g_stick_pads, (std::vector<uint32_t>{0, 0}));
}

// The manager's cursor follows controller 1's stick (pad 0); START leaves.
TEST_F(PakManagerTest, SticksOfControllerOne) {
    vesk::test::ScopedFunctionReplacement pad(&ovl0_func_80126188, &presses_leaving_a0),
        up(&ovl0_func_80126354, &asked_stick), down(&ovl0_func_801263C4, &asked_stick);
    g_presses = {0, pak::btn_start};
    call(&ovl0_func_80120038);
    EXPECT_EQ(g_stick_pads, (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(fakes.calls({"close", "clip"}), (Calls{"close", call_text("clip", {0, 0, 319, 239})}));
}
