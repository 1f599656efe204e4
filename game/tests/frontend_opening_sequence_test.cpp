#include "translated_functions.h"
#include "vesk/testkit.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t view = 0x800A3F88, fade = 0x800A4760, fade_rgb = 0x800A4764;
constexpr uint32_t frame_rec = 0x80057C78, dl = 0x80300000, arena = 0x80400000, block_end = 0x80401000;
constexpr uint32_t mover = 0x8012E118, sat4 = 0x8012E0F0;
[[maybe_unused]] constexpr uint32_t ctrl_a = 0x801326C0, ctrl_b = 0x80132708, ctrl_c = 0x80132780;
constexpr int kStateOne = 15, kStateThree = 16, kStateTwo = 25; // calls of the flash step

uint8_t* mem;
std::vector<std::string> calls;
int step_calls;

struct Look {
    std::array<float, 3> eye, target, velocity;
    uint32_t out;
};
std::vector<Look> looks;
struct FrameSeen {
    float fade;
    uint8_t rgb;
    uint8_t mover_shown;
};
std::vector<FrameSeen> frames;
std::array<uint32_t, 13> view_at_layout;
std::array<uint8_t, 4> fade_at_sparkles;

std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%x", v);
    return b;
}
uint32_t a(CpuContext* ctx, int i) { return vesk::gc::arg_u32(mem, ctx, i); }
void ret(CpuContext* ctx, uint32_t v) { ctx->r[vesk::reg::v0] = static_cast<int32_t>(v); }
float sample(uint32_t path, uint32_t i, uint32_t c) { return static_cast<float>(10000 * path + 10 * i + c); }

void f_begin(uint8_t* r, CpuContext*) {
    calls.push_back("begin");
    frames.push_back({vesk::ld_f32(r, fade), vesk::ld_u8(r, fade_rgb), vesk::ld_u8(r, 0x8012DCF8)});
    vesk::st_u32(r, frame_rec + 0x78, dl);
}
void f_end(uint8_t*, CpuContext*) { calls.push_back("end"); }
void f_backdrop(uint8_t*, CpuContext* ctx) {
    calls.push_back("backdrop " + std::to_string(static_cast<int32_t>(a(ctx, 1))) + " " +
                    std::to_string(static_cast<int32_t>(a(ctx, 2))) + " " + std::to_string(a(ctx, 3)));
    ret(ctx, a(ctx, 0) + 8);
}
void f_orrery(uint8_t*, CpuContext* ctx) { calls.push_back("orrery " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
void f_scene(uint8_t*, CpuContext* ctx) {
    calls.push_back("scene " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2)));
    ret(ctx, a(ctx, 0) + 8);
}
// The flash step: the state word goes 1, 3 and 2 on fixed calls.
void f_step(uint8_t* r, CpuContext* ctx) {
    calls.push_back("step");
    ++step_calls;
    const uint32_t s = a(ctx, 1);
    if (step_calls == kStateOne) vesk::st_u32(r, s, 1);
    if (step_calls == kStateThree) vesk::st_u32(r, s, 3);
    if (step_calls == kStateTwo) vesk::st_u32(r, s, 2);
    ret(ctx, a(ctx, 0));
}
void f_blast(uint8_t*, CpuContext* ctx) {
    calls.push_back("blast " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2)));
    ret(ctx, a(ctx, 0));
}
void f_flash(uint8_t*, CpuContext* ctx) {
    calls.push_back("flash " + hex(a(ctx, 1)));
    ret(ctx, a(ctx, 0));
}
void f_particles(uint8_t*, CpuContext* ctx) {
    calls.push_back("particles");
    ret(ctx, a(ctx, 0));
}
void f_move(uint8_t*, CpuContext*) { calls.push_back("move"); }
void f_sound(uint8_t*, CpuContext* ctx) { calls.push_back("sound " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
void f_load(uint8_t*, CpuContext* ctx) {
    calls.push_back("load " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1)) + " " + hex(a(ctx, 2)));
    ret(ctx, block_end);
}
// The path builder fills sample i, channel c with 10000 x path + 10 x i + c.
void f_path(uint8_t* r, CpuContext* ctx) {
    const uint32_t ctrl = a(ctx, 2), out = a(ctx, 3), n = a(ctx, 4);
    calls.push_back("path " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1)) + " " + hex(ctrl) + " " + hex(out) + " " +
                    std::to_string(n));
    const uint32_t id = ctrl == ctrl_a ? 1 : ctrl == ctrl_b ? 2 : 3;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < 6; ++c) vesk::st_f32(r, out + 24 * i + 4 * c, sample(id, i, c));
}
void f_models(uint8_t*, CpuContext*) { calls.push_back("init"); }
void f_c7c(uint8_t*, CpuContext*) { calls.push_back("place"); }
void f_layout(uint8_t* r, CpuContext*) {
    calls.push_back("layout");
    for (uint32_t i = 0; i < 13; ++i) view_at_layout[i] = vesk::ld_u32(r, view + 4 * i);
}
void f_sparkles(uint8_t* r, CpuContext*) {
    calls.push_back("sparkles");
    for (uint32_t i = 0; i < 3; ++i) fade_at_sparkles[i] = vesk::ld_u8(r, fade_rgb + i);
}
void f_particles_start(uint8_t*, CpuContext*) { calls.push_back("particles_start"); }
void f_look(uint8_t* r, CpuContext* ctx) {
    calls.push_back("look");
    Look l{};
    for (uint32_t c = 0; c < 3; ++c) {
        l.eye[c] = vesk::ld_f32(r, a(ctx, 1) + 4 * c);
        l.target[c] = vesk::ld_f32(r, a(ctx, 2) + 4 * c);
        l.velocity[c] = vesk::ld_f32(r, mover + 0x0C + 4 * c);
    }
    l.out = a(ctx, 0);
    looks.push_back(l);
}
void f_angles(uint8_t*, CpuContext* ctx) { calls.push_back("angles " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }

class OpeningSequenceTest : public vesk::test::GameTest {
protected:
    std::vector<std::unique_ptr<ScopedFunctionReplacement>> fakes;
    ~OpeningSequenceTest() override {
        while (!fakes.empty()) fakes.pop_back(); // last patch first
    }
    void fake(TranslatedFunction f, TranslatedFunction with) {
        fakes.push_back(std::make_unique<ScopedFunctionReplacement>(f, with));
    }
    void SetUp() override {
        mem = rdram;
        calls.clear();
        looks.clear();
        frames.clear();
        step_calls = 0;
        fake(&func_8002B12C, f_begin);
        fake(&func_8002B6C0, f_end);
        fake(&ovl0_func_801135F4, f_backdrop);
        fake(&ovl0_func_80124B3C, f_orrery);
        fake(&ovl0_func_80125228, f_scene);
        fake(&ovl0_func_801280A0, f_step);
        fake(&ovl0_func_80128B90, f_blast);
        fake(&ovl0_func_801286E8, f_flash);
        fake(&ovl0_func_80127B8C, f_particles);
        fake(&ovl0_func_8012A144, f_move);
        fake(&func_80036CB4, f_sound);
        fake(&func_8002A28C, f_load);
        fake(&ovl0_func_80126C58, f_path);
        fake(&ovl0_func_801249E8, f_models);
        fake(&ovl0_func_80125C7C, f_c7c);
        fake(&func_8002C254, f_layout);
        fake(&ovl0_func_80129F44, f_sparkles);
        fake(&ovl0_func_80127EF4, f_particles_start);
        fake(&ovl0_func_80125CA4, f_look);
        fake(&func_8002B8FC, f_angles);

        write_u32(0x800A4768, frame_rec);
        write_u32(0x8007A55C, arena);
        write_u32(0x801327C8, 4);
        write_u32(0x801327E0, 0x1234);
        write_u32(0x801327FC, 150);
        write_u32(0x801327F8, 90);
        write_f32(0x801327D8, 4.0f);
        write_f32(sat4, 2.0f);
        write_f32(sat4 + 4, 4.0f);
        write_f32(sat4 + 8, 6.0f);
        // The sequence's constants, each its own value.
        for (uint32_t off = 0; off <= 0xA0; off += 4)
            write_f32(0x80110CE0 + off, 0.25f * static_cast<float>(off / 4 + 1));
        write_f32(0x80110CE4, 0.5f);   // phase 1 backdrop factor
        write_f32(0x80110CF8, 200.0f); // starting fade level
        write_f32(0x80110D08, 10.0f);
        write_f32(0x80110D0C, 20.0f);
        write_f32(0x80110D10, 30.0f);
        write_f32(0x80110D14, 3.5f);
        write_f32(0x80110D18, 180.0f);
        write_f32(0x80110D1C, 2.5f);
        write_f32(0x80110D3C, 100.0f);
        write_f32(0x80110D40, 1.25f);
        write_f32(0x80110D60, 120.0f);
        write_f32(0x80110D70, 0.75f);
        write_f32(0x80110D74, 0.5f);
    }
    void run() { call(&ovl0_func_80126ED0); }
    static std::vector<std::string> frame_calls(size_t n) {
        std::vector<std::string> out;
        size_t seen = 0;
        for (const std::string& c : calls) {
            if (c == "begin") ++seen;
            if (seen == n + 1) out.push_back(c);
            if (seen > n + 1) break;
        }
        return out;
    }
};

constexpr size_t kPhase2 = kStateTwo; // one frame per call of the flash step
constexpr size_t kPhase3 = 40 + kPhase2, kPhase4 = kPhase3 + 140, kPhase5 = kPhase4 + 180, kPhase6 = kPhase5 + 180;
constexpr size_t kTotal = kPhase6 + 190;

} // namespace

TEST_F(OpeningSequenceTest, SetUpBeforeTheFirstFrame) {
    run();
    const std::vector<std::string> head(calls.begin(), std::find(calls.begin(), calls.end(), "begin"));
    EXPECT_EQ(head, (std::vector<std::string>{
                        "load 80400000 b0a12d9e 502",
                        "path 2 4 801326c0 80401000 40",
                        "path 3 4 80132708 804014b0 190",
                        "path 2 4 80132780 80402770 190",
                        "init", "place", "layout", "sparkles", "orrery 0 0"}));
    EXPECT_EQ(read_u32(0x80223510), arena);
    EXPECT_EQ(read_u32(0x80223514), block_end);
    EXPECT_EQ(read_u32(0x80223A28), block_end + 1200);
    EXPECT_EQ(read_u32(0x80223A00), block_end + 6000);
    EXPECT_EQ(read_u32(arena), 0xDB060020u);
    EXPECT_EQ(read_u32(arena + 4), arena - 0x80000000u);
    EXPECT_EQ(read_u32(0x8007A55C), arena); // the arena is only borrowed
    // The view as the layout saw it.
    const auto bits = [this](uint32_t addr) { return read_u32(addr); };
    for (uint32_t i : {0u, 1u, 3u, 4u, 5u}) EXPECT_EQ(view_at_layout[i], 0u) << i;
    EXPECT_EQ(view_at_layout[2], bits(0x80110CF4));
    EXPECT_EQ(view_at_layout[9], bits(0x80110CE8));
    EXPECT_EQ(view_at_layout[10], bits(0x80110CEC));
    EXPECT_EQ(view_at_layout[11], bits(0x80110CE8));
    EXPECT_EQ(view_at_layout[12], bits(0x80110CF0));
    EXPECT_EQ(fade_at_sparkles[0], 255);
    EXPECT_EQ(fade_at_sparkles[2], 255);
    EXPECT_EQ(frames[0].fade, 200.0f);
    EXPECT_EQ(read_u8(0x8006A200), 0);
}

TEST_F(OpeningSequenceTest, PhaseLengthsAndFrameOrder) {
    write_u8(0x8006A200, 3);
    run();
    EXPECT_EQ(frames.size(), kTotal);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "end"), static_cast<long>(kTotal));
    const std::vector<std::string> plain = {"begin", "backdrop", "orrery 0 0", "scene 80300010 1 0", "end"};
    auto strip_backdrop = [](std::vector<std::string> v) {
        for (std::string& s : v)
            if (s.rfind("backdrop", 0) == 0) s = "backdrop";
        return v;
    };
    EXPECT_EQ(strip_backdrop(frame_calls(0)), plain);
    // The last path frame, then the flash phase's preparations.
    std::vector<std::string> last = plain;
    last.insert(last.end(), {"sparkles", "particles_start"});
    EXPECT_EQ(strip_backdrop(frame_calls(39)), last);
    EXPECT_EQ(strip_backdrop(frame_calls(40)),
              (std::vector<std::string>{"begin", "backdrop", "orrery 0 0", "scene 80300010 1 0", "step", "end"}));
    EXPECT_EQ(strip_backdrop(frame_calls(40 + kStateThree - 1)),
              (std::vector<std::string>{"begin", "backdrop", "orrery 0 0", "scene 80300010 1 0", "step",
                                        "sound 20 4", "blast 80223a08 1234", "flash 80223a18", "particles", "move",
                                        "end"}));
    const std::vector<std::string> follow = {"begin", "look", "angles 800a3f88 802239d0", "backdrop", "orrery 0 0",
                                             "scene 80300010 1 0"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> v = follow;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    EXPECT_EQ(strip_backdrop(frame_calls(kPhase3)),
              with({"blast 80223a08 1234", "flash 80223a18", "particles", "move", "end"}));
    EXPECT_EQ(strip_backdrop(frame_calls(kPhase4 - 1)), with({"particles", "move", "end"}));
    EXPECT_EQ(strip_backdrop(frame_calls(kPhase4)), with({"end"}));
    EXPECT_EQ(strip_backdrop(frame_calls(kTotal - 1)), with({"end"}));
    // The orrery's geometry-mode command follows the backdrop.
    EXPECT_EQ(read_u32(dl + 8), 0xD9FFF9FFu);
    EXPECT_EQ(read_u32(dl + 12), 0u);
    EXPECT_EQ(read_u32(frame_rec + 0x78), dl + 24);
}

TEST_F(OpeningSequenceTest, SoundOnceAndSixteenFlashFrames) {
    run();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sound 20 4"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "flash 80223a18"), 16);
    // Every state-3 frame of the flash phase draws the blast, then only the
    // frames with flash sprite frames left.
    const long state3 = kStateTwo - kStateThree;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "blast 80223a08 1234"), state3 + (16 - state3));
    EXPECT_EQ(read_u8(0x80223A24), 16);
    EXPECT_EQ(read_u32(0x80223A18), 150u);
    EXPECT_EQ(read_u32(0x80223A1C), 90u);
    EXPECT_EQ(read_u32(0x80223A20), read_u32(0x80110D00));
    EXPECT_EQ(read_f32(0x80223A08), 2.0f);
    EXPECT_EQ(read_f32(0x80223A10), 6.0f);
    EXPECT_EQ(read_u32(0x80132800), 6u);
    // The mover is drawn from the frame after the state word became 1.
    EXPECT_EQ(frames[40 + kStateOne - 1].mover_shown, 0);
    EXPECT_EQ(frames[40 + kStateOne].mover_shown, 1);
    EXPECT_EQ(read_u8(0x8012DCF8), 1);
}

TEST_F(OpeningSequenceTest, PathAnglesReachTheBackdropAFrameLate) {
    run();
    std::vector<std::string> backdrops;
    for (const std::string& c : calls)
        if (c.rfind("backdrop", 0) == 0) backdrops.push_back(c);
    EXPECT_EQ(backdrops[0], "backdrop -160 32 1");
    for (uint32_t j = 1; j < 40; ++j) {
        // heading x 0.5 and pitch x 0.5 of sample j - 1, truncated.
        const int32_t h = static_cast<int32_t>(sample(1, j - 1, 4) * 0.5f) - 160;
        const int32_t p = static_cast<int32_t>(sample(1, j - 1, 3) * 0.5f) + 32;
        EXPECT_EQ(backdrops[j], "backdrop " + std::to_string(h) + " " + std::to_string(p) + " 1") << j;
    }
}

TEST_F(OpeningSequenceTest, CameraAndMoverPerPhase) {
    run();
    ASSERT_EQ(looks.size(), 140u + 180 + 180 + 190);
    // Phase 3 from path A's last sample to the mover at satellite 4.
    const Look& l3 = looks[0];
    EXPECT_EQ(l3.out, 0x802239D0u);
    EXPECT_EQ(l3.eye, (std::array<float, 3>{sample(1, 39, 0), sample(1, 39, 1), sample(1, 39, 2)}));
    EXPECT_EQ(l3.target, (std::array<float, 3>{2.0f, 4.0f, 6.0f}));
    EXPECT_EQ(l3.velocity, (std::array<float, 3>{(10.0f - 2.0f) / 4.0f, (20.0f - 4.0f) / 4.0f, (30.0f - 6.0f) / 4.0f}));
    const auto c = [this](uint32_t addr) { return read_f32(addr); };
    const Look& l4 = looks[140];
    EXPECT_EQ(l4.eye, (std::array<float, 3>{c(0x80110D24), 0.0f, c(0x80110D28)}));
    EXPECT_EQ(l4.target, (std::array<float, 3>{c(0x80110D2C), 0.0f, c(0x80110D30)}));
    EXPECT_EQ(l4.velocity, (std::array<float, 3>{c(0x80110D34), 0.0f, c(0x80110D38)}));
    const Look& l5 = looks[320];
    EXPECT_EQ(l5.eye, (std::array<float, 3>{c(0x80110D48), 0.0f, c(0x80110D4C)}));
    EXPECT_EQ(l5.target, (std::array<float, 3>{c(0x80110D50), 0.0f, c(0x80110D54)}));
    EXPECT_EQ(l5.velocity, (std::array<float, 3>{c(0x80110D58), 0.0f, c(0x80110D5C)}));
    for (uint32_t j : {0u, 1u, 189u}) {
        const Look& l = looks[500 + j];
        EXPECT_EQ(l.target, (std::array<float, 3>{sample(2, j, 0), sample(2, j, 1), sample(2, j, 2)})) << j;
        EXPECT_EQ(l.eye, (std::array<float, 3>{sample(3, j, 0), sample(3, j, 1), sample(3, j, 2)})) << j;
        EXPECT_EQ(l.velocity, l5.velocity);
    }
    EXPECT_EQ(read_u32(0x8012E050), read_u32(0x80110D68));
    EXPECT_EQ(read_u32(0x8012DCE4), read_u32(0x80110D80));
    EXPECT_EQ(read_u32(0x8012DCF0), read_u32(0x80110D7C));
    EXPECT_EQ(read_u32(0x8012DCF4), read_u32(0x80110D7C));
}

TEST_F(OpeningSequenceTest, FadeColourAndLevels) {
    run();
    for (size_t f = 0; f < kTotal; ++f) EXPECT_EQ(frames[f].rgb, f < kPhase3 ? 255 : 0) << f;
    // A reference of the level each frame begins with, from phase 3 on.
    float level = 200.0f;
    std::vector<float> want;
    for (int j = 0; j < 140; ++j) {
        want.push_back(level);
        if (j >= 130) level = level - 3.5f;
    }
    const float targets[2] = {180.0f, 100.0f}, steps[2] = {2.5f, 1.25f};
    for (int ph = 0; ph < 2; ++ph)
        for (int j = 0; j < 180; ++j) {
            if (level < targets[ph]) level = level + steps[ph];
            if (level > targets[ph]) level = targets[ph];
            want.push_back(level);
            if (j >= 140) level = level - steps[ph];
        }
    for (int j = 0; j < 190; ++j) {
        if (level < 120.0f) level = level + 0.75f;
        if (level > 120.0f) level = 120.0f;
        want.push_back(level);
        level = level - 0.5f;
    }
    for (size_t i = 0; i < want.size(); ++i) EXPECT_F32_BITS(frames[kPhase3 + i].fade, want[i]) << i;
    EXPECT_F32_BITS(read_f32(fade), level);
}
