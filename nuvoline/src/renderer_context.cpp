#include <cmath>
#include <limits>
#include <mutex>

#include "nuvoline/error.h"
#include "nuvoline/events.h"
#include "nuvoline/renderer.h"

namespace nuvoline::renderer {

namespace {
RendererCallbacks g_callbacks;
std::mutex g_graphics_mutex;
GraphicsConfig g_stored;
} // namespace

int32_t option_number_to_field(double value) {
    if (!std::isfinite(value)) return 0;
    double t = std::trunc(value);
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

void install_renderer_callbacks(const RendererCallbacks& callbacks) { g_callbacks = callbacks; }

std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, vesk::WindowHandle window, bool developer_mode) {
    if (!g_callbacks.create_render_context) {
        show_error_message("[Error] The mandatory render callback `create_render_context` was not registered");
        fatal_exit(__FILE__, __LINE__, "create_render_context", 1);
    }
    return g_callbacks.create_render_context(rdram, window, developer_mode);
}

std::string api_label(GraphicsApi api) {
    if (g_callbacks.api_display_name) return g_callbacks.api_display_name(api);
    switch (api) {
    case GraphicsApi::Auto: return "Auto";
    case GraphicsApi::D3D12: return "D3D12";
    case GraphicsApi::Vulkan: return "Vulkan";
    case GraphicsApi::Metal: return "Metal";
    }
    return "[Unknown graphics API]";
}

void store_graphics_config(const GraphicsConfig& config) {
    std::lock_guard lock(g_graphics_mutex);
    g_stored = config;
    // Queued under the lock so that the actions keep the order of the stores.
    queue_config_update();
}

GraphicsConfig current_graphics_config() {
    std::lock_guard lock(g_graphics_mutex);
    return g_stored;
}

} // namespace nuvoline::renderer
