#include <cmath>
#include <string>
#include <vector>

#include "records/ingame.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using vesk::test::EngineFakes;

namespace {

constexpr uint32_t ds = 0x800A4748, fr = 0x80057C78, list = 0x80320000, top = 0x80330000;
constexpr uint32_t camera_fn_at = 0x80500030;

void camera_fn(uint8_t*, CpuContext*) { EngineFakes::current().log("camera"); }
// list writers return the position advanced by 8
void list_writer(uint8_t*, CpuContext* ctx) {
    uint32_t p = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    EngineFakes::current().log(vesk::test::call_text("hdr", {p, static_cast<uint32_t>(ctx->r[vesk::reg::a1])}));
    ctx->r[vesk::reg::v0] = vesk::sext32(p + 8);
}

class InGameViewTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        vesk::add_function_address(camera_fn_at, camera_fn);
        write_u32(ds + 0x20, fr);
        write_u32(ds + 0x60, 0x800A3F88);
        write_u32(fr + 0x78, list);
        write_u32(fr + 0x94, top);
        write_u32(0x801BD144 + 0x17C, 0x800A3F88);
        const char* names[] = {"focus", "stack", "sky", "frame", "flare", "cockpit", "sorted", "cam3", "fb60",
                               "fffc",  "entries", "zoom", "emit", "998", "terrain", "ord", "upd1", "layer",
                               "hudrec", "upd2", "parts", "overlays", "flash", "overlay", "clear", "m", "cm", "switch",
                               "rect", "scale", "fmt", "text"};
        TranslatedFunction fns[] = {ovl1_func_80127B4C, ovl1_func_80126340, ovl1_func_80122E14, ovl1_func_80158A10,
                                    ovl1_func_8012CDA8, ovl1_func_80127284, func_80030624,      ovl1_func_80127C14,
                                    func_8002FB60,      func_8002FFFC,      ovl1_func_80127B94, func_8002FD44,
                                    func_800306A0,      func_80030998,      ovl1_func_80130C44, ovl1_func_8019F6D4,
                                    ovl1_func_8016CDC4, ovl1_func_80158C6C, ovl1_func_8015FFF8, ovl1_func_8016CD54,
                                    ovl1_func_80164364, ovl1_func_801BB09C, ovl1_func_8015B6BC, ovl1_func_80159D48,
                                    func_8002C198,      func_8003137C,      func_8002B8FC,      ovl1_func_801262A0,
                                    ovl1_func_801BBF10, func_800341A0,      func_8004A130,      func_80032DE4};
        const int nargs[] = {0, 0, 0, 0, 0, 1, 0, 1, 1, 4, 2, 1, 1, 1, 1, 1,
                             1, 0, 0, 0, 0, 0, 0, 0, 1, 3, 2, 2, 1, 2, 3, 4};
        for (size_t i = 0; i < std::size(names); ++i) fakes.record(fns[i], names[i], nargs[i]);
        fakes.replace(&func_8002C3BC, list_writer);
        fakes.replace(&func_8002C2F8, list_writer);
    }
    std::vector<std::string> without_matrices() {
        std::vector<std::string> out;
        for (auto& s : fakes.calls({"focus", "stack", "sky", "frame", "flare", "cockpit", "sorted", "cam3", "fb60",
                                    "fffc", "entries", "zoom", "emit", "998", "terrain", "ord", "upd1", "layer",
                                    "hudrec", "upd2", "parts", "overlays", "flash", "overlay", "clear"}))
            out.push_back(s);
        return out;
    }
    EngineFakes fakes;
};

struct OneViewCase {
    int32_t mode;
    uint32_t stack;
    std::vector<std::string> calls;
};

TEST_F(InGameViewTest, OneViewByModeAndStack) {
    const uint32_t v = 0x801BD144;
    write_u16(0x80202D98, 0x4321);
    fakes.set_result("focus", 0x80260000);
    write_u32(0x801BD138 + 4, 1); // inside view
    write_u32(0x801BD12C, 1);
    write_u8(0x801BC740, 0xFF); // the image's byte differs from the first mode
    const OneViewCase cases[] = {
        {0, 0, {"focus", "clear 4321", "sky", "stack", "frame", "flare", "cockpit 80260000", "sorted",
                "entries 801bd144 80260000", "fffc 801bd144 a a 1", "emit 801bd144", "998 801bd144",
                "terrain 801bd144", "ord 801bd144", "upd1 801bd144", "stack", "layer", "hudrec", "upd2"}},
        {0, 1, {"focus", "sky", "stack", "flare", "cockpit 80260000", "sorted", "entries 801bd144 80260000",
                "fffc 801bd144 a a 1", "emit 801bd144", "998 801bd144", "terrain 801bd144", "ord 801bd144",
                "upd1 801bd144", "stack", "hudrec", "upd2"}},
        {3, 0, {"focus", "clear 0", "sorted", "cam3 801bd144", "fb60 801bd144", "fffc 801bd144 0 0 0", "frame",
                "overlay", "terrain 801bd144", "hudrec", "upd2"}},
        {6, 0, {"focus", "clear 4321", "sky", "stack", "flare", "cockpit 80260000", "sorted",
                "entries 801bd144 80260000", "fffc 801bd144 a a 1", "emit 801bd144", "998 801bd144",
                "terrain 801bd144", "ord 801bd144", "upd1 801bd144", "stack", "layer", "hudrec", "upd2", "flash"}},
    };
    for (const OneViewCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " stack " + std::to_string(c.stack));
        fakes.clear_calls();
        write_u32(0x801BD140, static_cast<uint32_t>(c.mode));
        fakes.set_result("stack", static_cast<int32_t>(c.stack));
        write_u8(ds + 0x1C, 9);
        write_u32(fr + 0x78, list);
        write_u32(fr + 0x94, top);
        vesk::gc::call(rdram, &ctx, ovl1_func_80122FB0, {v});
        EXPECT_EQ(without_matrices(), c.calls);
        EXPECT_EQ(read_u8(0x801BC740), c.mode);
        const bool changed = c.calls[1].rfind("clear", 0) == 0;
        EXPECT_EQ(read_u8(ds + 0x1C), changed ? 0 : 9);
        // headers: two list writers for other modes, one for mode 3; two commands after them
        const uint32_t p = list + (c.mode == 3 ? 8 : 16);
        EXPECT_EQ(read_u32(p), 0xDE000000u);
        EXPECT_EQ(read_u32(p + 4), 0x801BC6F8u);
        EXPECT_EQ(read_u32(p + 8), 0xDB060034u);
        EXPECT_EQ(read_u32(fr + 0x78), p + 16);
        EXPECT_EQ(read_u32(fr + 0x94), c.mode == 3 ? top : top - 40);
    }
    // no change of mode: no clear colour; HUD flag: parts and overlays instead of the flash
    fakes.clear_calls();
    write_u32(0x801BC754, 1);
    vesk::gc::call(rdram, &ctx, ovl1_func_80122FB0, {v});
    auto calls = without_matrices();
    EXPECT_EQ(calls[1], "sky");
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()), (std::vector<std::string>{"parts", "overlays"}));
}

TEST_F(InGameViewTest, SegmentThirteenCycles) {
    write_u32(0x801BD140, 3);
    write_u8(0x801BC740, 3);
    for (uint32_t n = 0; n < 6; ++n) {
        write_u32(fr + 0x78, list);
        write_u32(ds + 0x24, n + 0x100);
        vesk::gc::call(rdram, &ctx, ovl1_func_80122FB0, {0x801BD144u});
        EXPECT_EQ(read_u32(list + 8 + 12), (n & 3) << 7);
    }
}

TEST_F(InGameViewTest, FourViewsWithTwoPlayers) {
    write_u8(0x800B93B1, 2);
    write_u8(0x800B93B2, 0x0B); // players 0, 1 and 3; 3 has no entry
    write_u32(0x801BD82C, 0x80260000);
    write_u32(0x801BD82C + 4, 0x80260100);
    write_u32(0x80260000, 0x80270000);
    write_u32(0x80260100, 0x80270100);
    write_u32(0x801BD138, camera_fn_at);
    write_u16(0x800B93CA, 3);
    write_u16(0x800B93CC, 12);
    std::vector<uint32_t> displays;
    fakes.replace(&func_8002B8FC, [](uint8_t* rdram, CpuContext*) {
        EngineFakes::current().log(vesk::test::call_text("display", {vesk::ld_u32(rdram, 0x801BD2C0)}));
    });
    fakes.replace(&ovl1_func_801BBF10, [](uint8_t* rdram, CpuContext* ctx) {
        uint32_t r = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
        vesk::st_u32(rdram, r, 10);
        vesk::st_u32(rdram, r + 12, 0x10010); // the y edge keeps its low 16 bits only
    });
    fakes.replace(&func_8004A130, [](uint8_t*, CpuContext* ctx) {
        EngineFakes::current().log(vesk::test::call_text(
            "fmt", {static_cast<uint32_t>(ctx->r[vesk::reg::a1]), static_cast<uint32_t>(ctx->r[vesk::reg::a2])}));
    });
    fakes.replace(&func_80032DE4, [](uint8_t*, CpuContext* ctx) {
        EngineFakes::current().log(vesk::test::call_text("text", {static_cast<uint32_t>(ctx->r[vesk::reg::a1]),
                                                                  static_cast<uint32_t>(ctx->r[vesk::reg::a2]),
                                                                  static_cast<uint32_t>(ctx->r[vesk::reg::a3])}));
    });
    vesk::gc::call(rdram, &ctx, ovl1_func_801232DC, {0x801BD144u});
    const std::vector<std::string> one_player[2] = {
        {"switch 80260000 0", "camera", "display 800a3f88", "scale 7f8 7f8", "fmt 801101b0 3",
         "text 24 fffffff6 0", "scale 400 400"},
        {"switch 80260100 0", "camera", "display 800a4178", "scale 7f8 7f8", "fmt 801101b0 c",
         "text 24 fffffff6 0", "scale 400 400"}};
    std::vector<std::string> want = one_player[0];
    want.insert(want.end(), one_player[1].begin(), one_player[1].end());
    EXPECT_EQ(fakes.calls({"switch", "camera", "display", "text", "scale", "fmt"}), want);
    EXPECT_EQ(read_u32(0x801BC6F0), 4u);
    EXPECT_EQ(read_u32(0x801BD2C0), 0x800A4178u);
}

float g_r[12];
void capture_r(uint8_t* rdram, CpuContext* ctx) {
    uint32_t r = static_cast<uint32_t>(ctx->r[vesk::reg::a1]);
    if (r == static_cast<uint32_t>(ctx->r[vesk::reg::a2])) // R followed by R
        for (uint32_t i = 0; i < 12; ++i) g_r[i] = vesk::ld_f32(rdram, r + 4 * i);
    EngineFakes::current().log(vesk::test::call_text("m", {static_cast<uint32_t>(ctx->r[vesk::reg::a2])}));
}

TEST_F(InGameViewTest, CameraMatricesFromTwoRotationEntries) {
    fakes.replace(&func_8003137C, capture_r);
    const uint32_t v = 0x80290000;
    write_u32(v + 0x17C, 0x800A4178);
    write_f32(0x801101C4, 1e-4f);
    write_f32(0x801101C8, 1.0f);
    write_f32(0x801101CC, 1.0f);
    write_f32(0x801101D0, 1.0f);
    write_f32(v + 0x60, 0.6f);
    write_f32(v + 0x48, 0.3f);
    vesk::gc::call(rdram, &ctx, ovl1_func_80123674, {v});
    const float s = 0.6f * 0.6f + 0.3f * 0.3f;
    const float c = 1.0f / std::sqrt(s);
    const float a = -(0.6f * c), b = -(0.3f * c);
    const float want[12] = {a, 0, -b, 0, 1.0f, 0, b, 0, a, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_F32_BITS(g_r[i], want[i]) << i;
    auto calls = fakes.calls({"m", "cm"});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "m 80290040");
    EXPECT_EQ(calls[2].substr(0, 11), "cm 800a4178");
    // degenerate: A from the constant, B = 0
    write_f32(v + 0x60, 0.001f);
    write_f32(v + 0x48, 0.0f);
    write_f32(0x801101C8, -1.0f);
    vesk::gc::call(rdram, &ctx, ovl1_func_80123674, {v});
    EXPECT_F32_BITS(g_r[0], -1.0f);
    EXPECT_F32_BITS(g_r[6], 0.0f);
    EXPECT_F32_BITS(g_r[8], -1.0f);
}

TEST_F(InGameViewTest, ViewSetUpRefreshesSavedSlotsAndResetsTheCamera) {
    fakes.record(&ovl1_func_8012AA98, "view", 4);
    fakes.record(&func_800576E0, "atan", 0, 0);
    write_u32(0x801BD314, 6);
    write_u32(0x801BD130, 0x45000000);
    write_u32(0x8011020C, 0x3F000000);
    write_u32(0x80110210, 0x40000000);
    write_u32(0x80110214, 0x41000000);
    write_u8(0x8006A1F4, 2);
    fakes.set_result("focus", 0x80260000);
    for (uint32_t i = 0; i < 8; ++i) {
        write_u32(0x8027D0D4 + 0x1DC * i + 0x10, 0x100 + i);
        write_u32(0x8027D0D4 + 0x1DC * i + 0x34, 0x200 + i);
    }
    write_u32(0x801BD138 + 4, 7);
    set_args({1});
    call(ovl1_func_80124230);
    auto views = fakes.calls({"view"});
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0], "view 801bd144 3f860a92 45000000 3f800000");
    EXPECT_EQ(views[1], vesk::test::call_text("view", {0x8027D0D4 + 0x1DC * 6, 0, 0x106, 0x206}));
    EXPECT_EQ(views[2], vesk::test::call_text("view", {0x8027D0D4 + 0x1DC * 7, 0, 0x107, 0x207}));
    EXPECT_EQ(read_u32(0x8027D0D4 + 0x1DC * 6 + 0x17C), 0x800A3F88u);
    EXPECT_EQ(read_u32(0x8027D0D4 + 0x1DC * 5 + 0x17C), 0u);
    EXPECT_EQ(fakes.calls({"switch"}), (std::vector<std::string>{"switch 80260000 2"}));
    EXPECT_EQ(read_u32(0x801BD138 + 4), 1u);
    EXPECT_EQ(read_u32(0x801BD138 + 0x194), 0x3F000000u);
    EXPECT_EQ(read_u32(0x801BD138 + 0x1AC), 0x40000000u);
    EXPECT_EQ(read_u32(0x801BD108), 0x41000000u);
    // without the reset the record stays
    write_u32(0x801BD138 + 4, 7);
    set_args({0});
    call(ovl1_func_80124230);
    EXPECT_EQ(read_u32(0x801BD138 + 4), 7u);
}

} // namespace
