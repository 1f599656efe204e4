#pragma once
// The factory of the UI's renderer context. Until the renderer lands, the
// context it builds reports that Vulkan could not be initialised, so the
// runtime shows its start-up error and ends.

#include <cstdint>
#include <memory>

#include "nuvoline/renderer.h"

namespace veskui::renderer {

// How the context presents frames; the port asks for PresentEarly.
enum class PresentationMode : int32_t {
    SkipBuffering = 0,
    PresentEarly = 2,
};

std::unique_ptr<nuvoline::renderer::RendererContext> make_ilvo_context(uint8_t* rdram, vesk::WindowHandle window,
                                                                       PresentationMode mode, bool developer_mode);

} // namespace veskui::renderer
