#pragma once
// A frame record with its lists, a drawn view with its viewport and the
// display state's shifts, for the overlay drawing tests.

#include <vector>

#include "aspect_hooks.h"
#include "nav_fixture.h"
#include "port_display_flags.h"
#include "records/display.h"
#include "records/overlay.h"

namespace overlay_test {

constexpr uint32_t frame = 0x80460000, main_list = 0x80470000, second_list = 0x80472000;
constexpr uint32_t vertices = 0x80474000, matrices = 0x80476000, top_down = 0x80479000;
constexpr uint32_t view = 0x800A3F88 + 0x1F0, viewport = 0x80478000;

class OverlayTest : public nav_test::HeapTest {
protected:
    OverlayTest() {
        write_u32(DisplayState::at + DisplayState::frame, frame);
        write_u32(frame + FrameRecord::list_c_ptr, main_list);
        write_u32(frame + FrameRecord::list_b_ptr, second_list);
        write_u32(frame + FrameRecord::vertex_ptr, vertices);
        write_u32(frame + FrameRecord::matrix_ptr, matrices);
        write_u32(frame + FrameRecord::list_a_branch, top_down);
        write_u32(ingame::main_display, view);
        write_u32(DisplayState::at + DisplayState::view, view);
        write_u32(view + ViewRecord::viewport, viewport);
        port(0, 0, 320, 240);
    }
    ~OverlayTest() override {
        vd::reset_aspect_hooks();
        vd::set_aspect_scale(1.0f);
    }
    void port(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
        write_s16(viewport + 0x10, x0);
        write_s16(viewport + 0x12, y0);
        write_s16(viewport + 0x14, x1);
        write_s16(viewport + 0x16, y1);
    }
    void shifts(uint8_t x, uint8_t y) {
        write_u8(DisplayState::at + DisplayState::shift_x, x);
        write_u8(DisplayState::at + DisplayState::shift_y, y);
    }
    // The words from a to the list's current pointer.
    std::vector<uint32_t> words(uint32_t from, uint32_t to) {
        std::vector<uint32_t> v;
        for (uint32_t a = from; a < to; a += 4) v.push_back(read_u32(a));
        return v;
    }
    std::vector<uint32_t> main_words() { return words(main_list, read_u32(frame + FrameRecord::list_c_ptr)); }
    std::vector<uint32_t> second_words() { return words(second_list, read_u32(frame + FrameRecord::list_b_ptr)); }
    // Arms the widened-overlay state as the port does for a full-width view at 3:2.
    uint32_t arm_wide() {
        vd::set_aspect_scale(1.5f);
        port(0, 0, 640, 480);
        write_u32(0x80468000 + 4, 0x80468100);
        write_u32(0x80468100 + 0x3C, 0x801ADCC0);
        vd::choose_wide_mode(rdram, 0x80468000);
        EXPECT_TRUE(vd::special_screen_pending());
        return read_u32(frame + FrameRecord::list_c_ptr);
    }
};

} // namespace overlay_test
