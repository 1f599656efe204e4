#pragma once
// The holder of the UI's render interface on the renderer. The implementation
// (ui_render_interface_impl.h) draws the engine's immediate geometry through
// the render hardware interface; this header stays free of it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rml/context.h"

namespace cresk {
struct RenderInterface;
struct RenderDevice;
struct RenderCommandList;
struct RenderFramebuffer;
} // namespace cresk

namespace veskui {

class RmlRenderInterface_Ilvo_impl;

class RmlRenderInterface_Ilvo {
public:
    RmlRenderInterface_Ilvo();
    ~RmlRenderInterface_Ilvo();
    RmlRenderInterface_Ilvo(const RmlRenderInterface_Ilvo&) = delete;
    RmlRenderInterface_Ilvo& operator=(const RmlRenderInterface_Ilvo&) = delete;

    // A new implementation on the device; any previous one is destroyed first.
    void init(cresk::RenderInterface* render_interface, cresk::RenderDevice* device);
    // The interface the engine draws through; null while empty.
    Rml::RenderInterface* get_rml_interface();
    void start(cresk::RenderCommandList* list, uint32_t width, uint32_t height);
    void end(cresk::RenderCommandList* list, cresk::RenderFramebuffer* framebuffer);
    void reset();

    RmlRenderInterface_Ilvo_impl* get_impl() { return impl.get(); }

private:
    std::unique_ptr<RmlRenderInterface_Ilvo_impl> impl;
};

// Registers encoded image bytes (DDS or PNG) under a source name for the
// engine's texture loading; any thread, no lock. The first registration of a
// name wins. Dropped while there is no render interface. `file` names the
// file the bytes came from in a refusal; without it the name is guessed from
// the bytes.
void queue_image_from_bytes(const std::string& src, const std::vector<char>& bytes, const std::string& file = {});

} // namespace veskui
