#pragma once
// Aspect-ratio hooks: when the picture is widened past 4:3 the game still
// lays out for 4:3, so these scale its projection and culling by the aspect
// scale and write the renderer's alignment and scissor commands (or rewrite
// rectangles into their edge-aligned forms) so the HUD sits on the wide screen.

#include <cstdint>

namespace vd {

void scale_by_aspect(float* value);
// func_8002B8FC: widens the view's two bound vectors, then the min/max outputs.
void widen_projection_bounds(uint8_t* rdram, uint32_t view, float* min_a, float* min_b, float* max_a,
                             float* max_b);

// Writes the commands that switch from mode `from` to mode `to` (3 counts as 0).
void emit_mode_switch(uint8_t* rdram, uint32_t& dl, int32_t from, int32_t to);
void begin_wide_mode(uint8_t* rdram);
void end_wide_mode(uint8_t* rdram);
void choose_wide_mode(uint8_t* rdram, uint32_t element);
void apply_wide_mode(uint8_t* rdram, int32_t mode);
int32_t current_wide_mode();
int32_t list_wide_mode(int list);

void tag_2d_record_mode(uint8_t* rdram);
float begin_wide_mode_flag();
void end_wide_mode_flag();
void emit_2d_mode_switch(uint8_t* rdram, uint32_t record, uint64_t* dl);
void reset_2d_modes(uint8_t* rdram, uint64_t* dl);
void widen_scissor(uint8_t* rdram, uint64_t* dl);
void emit_wide_2d_prologue(uint8_t* rdram, uint32_t p, uint32_t layout, uint32_t font);

void hud_offset_hook(uint8_t* rdram, uint32_t address);
void set_hud_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void set_hud_box(int32_t q0, int32_t q1);
// ovl1_func_801BA01C: the texture rectangle ending at p (values a-f).
void widen_hud_texrect(uint8_t* rdram, uint32_t p, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
// ovl1_func_801BBD04: the filled rectangle at p.
void widen_hud_fillrect(uint8_t* rdram, uint32_t p);
// ovl1_func_801BBB94 and ovl1_func_801BBC54: the scissor at the pointer.
void widen_hud_scissor(uint8_t* rdram, uint64_t* p);
void widen_viewport_scissor(uint8_t* rdram, uint64_t* p);

void wide_viewport_begin(uint8_t* rdram, int slot, uint64_t* dl, uint64_t* dl2);
void wide_viewport_end(uint8_t* rdram, int slot, uint64_t* dl);
void wide_viewport_box(int slot, int32_t a, int32_t b, int32_t c, int32_t d);
void wide_viewport_texrect(uint8_t* rdram, int slot, uint32_t p);
void wide_viewport_scale(float* value);

bool special_screen_pending();
void reset_aspect_hooks();

} // namespace vd
