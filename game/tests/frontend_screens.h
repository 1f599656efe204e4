#pragma once
// A fixture for the front end's screens with frame loops of their own: the
// frame begin and end, block loads, matrices and text routines faked, the
// buttons of controller 1 scripted frame by frame.
#include <cstring>
#include <functional>
#include <vector>

#include "engine_fakes.h"
#include "main/port_hooks.h"
#include "records/display.h"
#include "records/engine.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace screen_test {

using engine_test::call_text;
using engine_test::EndOfScript;
using engine_test::EngineFakes;
using Calls = std::vector<std::string>;

constexpr uint32_t fs = FrameState::at;
constexpr uint32_t frame_rec = FrameRecord::first;
constexpr uint32_t matrices = 0x80300000;
constexpr uint32_t list_main = 0x80310000;
constexpr uint32_t list_2d = 0x80320000;
constexpr uint32_t arena = 0x80281231; // not aligned

struct Frame {
    float brightness;
    uint32_t ticks;
};

struct Script {
    std::vector<uint32_t> presses; // new presses of controller 1 in frame i (the last repeats)
    std::vector<uint32_t> stick_up, stick_down;
    uint32_t tick_step = 1;
    size_t max_frames = 10000;
    std::vector<Frame> frames;
    std::vector<std::vector<uint32_t>> matrices; // position matrix arguments
    int yields = 0;
    std::function<void(uint8_t*)> on_end; // runs as a frame ends
};
inline Script g;

inline uint32_t pick(const std::vector<uint32_t>& v, size_t i) {
    if (v.empty()) return 0;
    return i < v.size() ? v[i] : v.back();
}

inline size_t frame_index() { return g.frames.empty() ? 0 : g.frames.size() - 1; }

inline void fake_begin(uint8_t* rdram, CpuContext*) {
    if (g.frames.size() >= g.max_frames) throw EndOfScript{};
    EngineFakes::current().log("begin");
    g.frames.push_back({vesk::ld_f32(rdram, DisplayState::at + DisplayState::fade),
                        vesk::ld_u32(rdram, fs + FrameState::ticks)});
    vesk::st_u32(rdram, frame_rec + FrameRecord::list_a_ptr, list_main);
    vesk::st_u32(rdram, frame_rec + FrameRecord::list_c_ptr, list_2d);
}

inline void fake_end(uint8_t* rdram, CpuContext*) {
    EngineFakes::current().log("end");
    if (g.on_end) g.on_end(rdram);
    vesk::st_u32(rdram, fs + FrameState::ticks, vesk::ld_u32(rdram, fs + FrameState::ticks) + g.tick_step);
    vesk::st_u8(rdram, fs + FrameState::frame_waiting, 1);
}

inline void fake_yield(uint8_t* rdram) {
    ++g.yields;
    for (uint32_t off : {FrameState::frame_waiting, FrameState::relay_holds, FrameState::task_state})
        vesk::st_u8(rdram, fs + off, 0);
}

inline void fake_presses(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log(call_text("presses", {reg_u32(ctx, a0)}));
    ret_u32(ctx, pick(g.presses, frame_index()));
}
inline void fake_stick_up(uint8_t*, CpuContext* ctx) { ret_u32(ctx, pick(g.stick_up, frame_index())); }
inline void fake_stick_down(uint8_t*, CpuContext* ctx) { ret_u32(ctx, pick(g.stick_down, frame_index())); }

// The block loader: logged, the block's end is its start plus its size.
inline void fake_load(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log(call_text("load", {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)}));
    ret_u32(ctx, reg_u32(ctx, a0) + reg_u32(ctx, a2));
}

inline void fake_position_matrix(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = reg_u32(ctx, sp);
    g.matrices.push_back({reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3),
                          vesk::ld_u32(rdram, s + 0x10), vesk::ld_u32(rdram, s + 0x14),
                          vesk::ld_u32(rdram, s + 0x18), vesk::ld_u32(rdram, s + 0x1C)});
}

// A list writer leaves one marker command: 0xAA0000tt, a1.
inline void mark(uint8_t* rdram, CpuContext* ctx, uint32_t tag) {
    const uint32_t p = reg_u32(ctx, a0);
    vesk::st_u32(rdram, p, 0xAA000000u | tag);
    vesk::st_u32(rdram, p + 4, reg_u32(ctx, a1));
    ret_u32(ctx, p + 8);
}
inline void fake_view_header(uint8_t* rdram, CpuContext* ctx) { mark(rdram, ctx, 1); }
inline void fake_flush_texts(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log("flush");
    set_reg(ctx, a1, 0);
    mark(rdram, ctx, 2);
}

inline uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class ScreenTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g = Script{};
        fakes.rdram = rdram;
        fakes.replace(&func_8002B12C, &fake_begin);
        fakes.replace(&func_8002B6C0, &fake_end);
        fakes.replace(&func_8002A28C, &fake_load);
        fakes.replace(&func_80049C98, &fake_position_matrix);
        fakes.replace(&func_8002C2F8, &fake_view_header);
        fakes.replace(&ovl0_func_8012A48C, &fake_flush_texts);
        fakes.replace(&ovl0_func_80126188, &fake_presses);
        fakes.replace(&ovl0_func_80126354, &fake_stick_up);
        fakes.replace(&ovl0_func_801263C4, &fake_stick_down);
        fakes.replace(reinterpret_cast<TranslatedFunction>(reinterpret_cast<void*>(&vd::yield_busy_loop)),
                      reinterpret_cast<TranslatedFunction>(reinterpret_cast<void*>(&fake_yield)));
        fakes.record(&func_8002C254, "views", 0);
        fakes.record(&func_8002B8FC, "camera", 2);
        fakes.record(&ovl0_func_8012B474, "scale", 2);
        fakes.record(&ovl0_func_8012B4A4, "colour", 4);
        fakes.record(&ovl0_func_8012B544, "centre", 2, 100);
        fakes.record(&ovl0_func_8012B960, "text", 4);
        fakes.record(&ovl0_func_8012A300, "string", 4);
        fakes.record(&func_80036CB4, "sound", 2, 7);
        fakes.record(&func_80036C44, "pitch", 2);
        fakes.record(&func_80035A14, "upkeep", 0);
        write_u32(DisplayState::at + DisplayState::frame, frame_rec);
        write_u32(frame_rec + FrameRecord::matrix_ptr, matrices);
        write_u32(fs + FrameState::ticks, 1000);
        write_u8(fs + FrameState::frame_waiting, 1); // a frame still on its way
        write_u32(0x8007A55C, arena);
    }

    std::vector<uint32_t> words(uint32_t at, uint32_t n) {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < n; ++i) w.push_back(read_u32(at + 4 * i));
        return w;
    }

    std::vector<float> brightness() {
        std::vector<float> b;
        for (const Frame& f : g.frames) b.push_back(f.brightness);
        return b;
    }

    EngineFakes fakes;
};

} // namespace screen_test
