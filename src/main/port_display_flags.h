#pragma once
// Per-pass picture state the main thread hands to the display-list hooks:
// the horizontal aspect scale and the sharp-filtering flags.

namespace vd {

// 1.0 until the first pass.
void set_aspect_scale(float scale);
float aspect_scale();

void set_filter_flags(bool texture_sharp, bool hud_sharp);
bool world_filter_sharp();
bool hud_filter_flag_sharp();

} // namespace vd
