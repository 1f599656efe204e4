#pragma once
// A Vulkan device with one colour target for the UI benchmarks: a frame is
// recorded between begin() and finish(), which submits it and waits.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "cresk/rhi.h"
#include "framework/ui_program.h"
#include "framework/ui_typography.h"
#include "vesk/game.h"
#include "vesk_test_paths.h"

namespace uibench {

struct Gpu {
    std::unique_ptr<cresk::RenderInterface> render_interface;
    std::unique_ptr<cresk::RenderDevice> device;
    std::unique_ptr<cresk::RenderCommandQueue> queue;
    std::unique_ptr<cresk::RenderCommandList> list;
    std::unique_ptr<cresk::RenderCommandFence> fence;
    std::unique_ptr<cresk::RenderTexture> target;
    std::unique_ptr<cresk::RenderFramebuffer> framebuffer;

    bool open(uint32_t w, uint32_t h) {
        using namespace cresk;
        render_interface = createVulkanInterface();
        if (!render_interface || !(device = render_interface->createDevice())) return false;
        queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        fence = device->createCommandFence();
        target = device->createTexture(RenderTextureDesc::ColorTarget(w, h, RenderFormat::B8G8R8A8_UNORM));
        const RenderTexture* attachments[] = {target.get()};
        RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(desc);
        return true;
    }
    void begin() {
        using namespace cresk;
        list->begin();
        RenderTextureBarrier barrier{target.get(), RenderTextureLayout::COLOR_WRITE};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        list->setFramebuffer(framebuffer.get());
    }
    void finish() {
        list->end();
        cresk::RenderCommandList* lists[] = {list.get()};
        queue->submit(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForFence(fence.get());
    }
};

// The UI's assets, name and font as the program has them, before any game.
inline void use_program_ui() {
    std::filesystem::current_path(std::filesystem::path(VESKUI_ASSETS_DIR).parent_path());
    veskui::programconfig::set_program_name("vdvesk bench");
    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    vesk::game_status.store(0);
}

} // namespace uibench
