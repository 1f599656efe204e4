#pragma once
// A colour target the UI's draw hook draws into over a red frame, read back
// after each frame (B, G, R, A words).

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "framework/ui_render_hooks.h"
#include "cresk/rhi.h"

namespace fwtest {

class DrawHookFrame {
public:
    using Execute = std::function<void(cresk::RenderCommandList*)>;

    DrawHookFrame(cresk::RenderDevice* device, cresk::RenderCommandQueue* queue, Execute execute, uint32_t width,
                  uint32_t height)
        : execute(std::move(execute)), w(width), h(height) {
        using namespace cresk;
        target = device->createTexture(RenderTextureDesc::ColorTarget(w, h, RenderFormat::B8G8R8A8_UNORM));
        const RenderTexture* attachments[] = {target.get()};
        RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(desc);
        list = queue->createCommandList();
        readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(w * h * 4));
    }

    std::vector<uint32_t> draw() {
        record_frame();
        using namespace cresk;
        RenderTextureBarrier copy{target.get(), RenderTextureLayout::COPY_SOURCE};
        list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &copy, 1);
        list->copyTextureRegion(
            RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::B8G8R8A8_UNORM, w, h, 1, w),
            RenderTextureCopyLocation::Subresource(target.get()));
        list->end();
        execute(list.get());
        std::vector<uint32_t> pixels(w * h);
        std::memcpy(pixels.data(), readback->map(), pixels.size() * 4);
        readback->unmap();
        return pixels;
    }

    // A frame drawn and not read back, for a test that looks at the layout.
    void draw_unread() {
        record_frame();
        list->end();
        execute(list.get());
    }

    cresk::RenderFramebuffer* get_framebuffer() const { return framebuffer.get(); }

private:
    void record_frame() {
        using namespace cresk;
        list->begin();
        RenderTextureBarrier barrier{target.get(), RenderTextureLayout::COLOR_WRITE};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, RenderColor{1.0f, 0.0f, 0.0f, 1.0f});
        veskui::draw_hook(list.get(), framebuffer.get());
    }

    Execute execute;
    uint32_t w, h;
    std::unique_ptr<cresk::RenderTexture> target;
    std::unique_ptr<cresk::RenderFramebuffer> framebuffer;
    std::unique_ptr<cresk::RenderCommandList> list;
    std::unique_ptr<cresk::RenderBuffer> readback;
};

} // namespace fwtest
