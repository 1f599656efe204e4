#include "port_display_flags.h"

#include <atomic>

namespace vd {

namespace {
// Written on the main thread, read by game threads: whole values only.
std::atomic<float> g_aspect_scale{1.0f};
std::atomic<bool> g_world_sharp{false};
std::atomic<bool> g_hud_sharp{false};
} // namespace

void set_aspect_scale(float scale) { g_aspect_scale.store(scale, std::memory_order_relaxed); }
float aspect_scale() { return g_aspect_scale.load(std::memory_order_relaxed); }

void set_filter_flags(bool texture_sharp, bool hud_sharp) {
    g_world_sharp.store(texture_sharp, std::memory_order_relaxed);
    g_hud_sharp.store(hud_sharp, std::memory_order_relaxed);
}
bool world_filter_sharp() { return g_world_sharp.load(std::memory_order_relaxed); }
bool hud_filter_flag_sharp() { return g_hud_sharp.load(std::memory_order_relaxed); }

} // namespace vd
