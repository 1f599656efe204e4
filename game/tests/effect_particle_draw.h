#pragma once
// Display-list fixture for the particle and debris draws: a FrameRecord with
// its list cursor, a ViewRecord with limits and depth terms, and a point
// transform that hands back the point as it is (so a test places particles in
// view space directly).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "aspect_hooks.h"
#include "port_display_flags.h"
#include "records/display.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace particle_draw_test {

struct Frame {
    uint32_t w0, w1;
    bool operator==(const Frame& o) const { return w0 == o.w0 && w1 == o.w1; }
};
inline std::ostream& operator<<(std::ostream& os, const Frame& f) {
    char b[32];
    std::snprintf(b, sizeof b, "{%08X %08X}", f.w0, f.w1);
    return os << b;
}

inline std::vector<uint32_t>& transformed() {
    static std::vector<uint32_t> v;
    return v;
}

// func_8002D8C4 in the tests: the point unchanged; the points asked for are kept.
inline void identity_transform(uint8_t* rdram, CpuContext* c) {
    const uint32_t in = vesk::gc::reg_u32(c, vesk::reg::a1), out = vesk::gc::reg_u32(c, vesk::reg::a2);
    for (uint32_t o = 0; o < 12; o += 4) {
        transformed().push_back(vesk::ld_u32(rdram, in + o));
        vesk::st_u32(rdram, out + o, vesk::ld_u32(rdram, in + o));
    }
}

class DrawFixture : public vesk::test::GameTest {
protected:
    static constexpr uint32_t fr = 0x80500000, view = 0x80501000, dl0 = 0x80540000;
    vesk::test::ScopedFunctionReplacement transform_{func_8002D8C4, identity_transform};

    DrawFixture() {
        transformed().clear();
        vd::set_aspect_scale(1.0f);
        vd::reset_aspect_hooks();
        write_u32(DisplayState::at + DisplayState::frame, fr);
        write_u32(DisplayState::at + DisplayState::view, view);
        write_u8(DisplayState::at + DisplayState::shift_x, 0);
        write_f32(DisplayState::at + DisplayState::aspect_quotient, 0.75f);
        write_u32(fr + FrameRecord::list_a_ptr, dl0);
        write_f32(view + ViewRecord::near_dist, 1.0f);
        write_f32(view + ViewRecord::far_dist, 1000.0f);
        write_f32(view + ViewRecord::size_factor, 1.0f);
        write_f32(view + ViewRecord::frustum_x, 300.0f);
        write_f32(view + ViewRecord::frustum_y, 200.0f);
        vesk::st_s16(rdram, view + ViewRecord::screen_cx, 200);
        vesk::st_s16(rdram, view + ViewRecord::screen_cy, 160);
        write_u32(view + ViewRecord::fog_offset, 100);
        write_f32(view + ViewRecord::fog_depth, 1000.0f);
    }
    ~DrawFixture() override {
        vd::set_aspect_scale(1.0f);
        vd::reset_aspect_hooks();
    }

    // The commands from the list start up to the stored cursor.
    std::vector<Frame> commands() {
        std::vector<Frame> v;
        const uint32_t end = read_u32(fr + FrameRecord::list_a_ptr);
        for (uint32_t p = dl0; p < end; p += 8) v.push_back({read_u32(p), read_u32(p + 4)});
        return v;
    }

    // The clipped texture rectangle as the published macro writes it, for
    // coordinates that lie on screen (no clipping).
    static std::vector<Frame> rect(uint32_t xl, uint32_t yl, uint32_t xh, uint32_t yh, uint32_t s, uint32_t t,
                                   uint32_t dsdx, uint32_t dtdy) {
        return {{0xE4000000u | xh << 12 | yh, xl << 12 | yl}, {0xE1000000u, s << 16 | t}, {0xF1000000u, dsdx << 16 | dtdy}};
    }
};

} // namespace particle_draw_test
