#include "render/placeholder_present_processor.h"

#include <cstdio>

#include "core/ilvo_application_window.h"
#include "core/ilvo_render_hooks.h"
#include "core/ilvo_render_worker.h"
#include "core/ilvo_shared_queue_state.h"

namespace Ilvo {

PresentProcessor::~PresentProcessor() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    requestCondition.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
    framebuffers.clear();
    renderedSemaphores.clear();
    acquiredSemaphore.reset();
}

void PresentProcessor::setup(const SetupBlock& b) {
    block = b;
    if (block.device == nullptr || block.swapChain == nullptr || block.presentWorker == nullptr ||
        !block.presentWorker->isUsable()) {
        std::fprintf(stderr, "The present processor has nothing to present with.\n");
        return;
    }
    acquiredSemaphore = block.device->createCommandSemaphore();
    thread = std::thread([this] { threadLoop(); });
}

uint64_t PresentProcessor::requestPresent() {
    uint64_t id;
    {
        std::lock_guard lock(mutex);
        id = ++requestedId;
        if (!thread.joinable()) {
            completedId = id; // nothing presents: count it as done
        }
    }
    requestCondition.notify_one();
    return id;
}

void PresentProcessor::waitForPresentId(uint64_t id) {
    std::unique_lock lock(mutex);
    doneCondition.wait(lock, [&] { return completedId >= id || stopping; });
}

void PresentProcessor::waitForIdle() {
    std::unique_lock lock(mutex);
    doneCondition.wait(lock, [&] { return completedId >= requestedId || stopping; });
}

void PresentProcessor::threadLoop() {
    setThreadName("Ilvo Present");
    setThreadPriority(4);
    for (;;) {
        uint64_t target;
        {
            std::unique_lock lock(mutex);
            requestCondition.wait(lock, [&] { return stopping || requestedId > completedId; });
            if (stopping) {
                break;
            }
            // Fields that piled up while one was shown are shown once.
            target = requestedId;
        }
        presentOnce();
        {
            std::lock_guard lock(mutex);
            completedId = target;
        }
        doneCondition.notify_all();
    }
    // Nothing may still use the images when the chain goes.
    block.presentWorker->wait();
    doneCondition.notify_all();
}

void PresentProcessor::recreateFramebuffers() {
    framebuffers.clear();
    renderedSemaphores.clear();
    const uint32_t count = block.swapChain->textureCount();
    framebuffers.resize(count);
    renderedSemaphores.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const cresk::RenderTexture* colors[] = {block.swapChain->texture(i)};
        cresk::RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        framebuffers[i] = block.device->createFramebuffer(desc);
        renderedSemaphores[i] = block.device->createCommandSemaphore();
    }
}

void PresentProcessor::presentOnce() {
    cresk::RenderSwapChain* swapChain = block.swapChain;
    SharedQueueState* shared = block.sharedQueueState;
    if (block.window != nullptr && block.window->detectWindowMove()) {
        block.window->detectRefreshRate();
        if (shared != nullptr) {
            shared->displayRefreshRate.store(block.window->refreshRate());
        }
    }
    if (swapChain->needsResize() || framebuffers.size() != swapChain->textureCount()) {
        block.presentWorker->wait();
        if (swapChain->needsResize() && !swapChain->resize()) {
            return;
        }
        recreateFramebuffers();
        if (shared != nullptr) {
            std::lock_guard lock(shared->configMutex);
            if (shared->swapChainWidth.load() != swapChain->width() ||
                shared->swapChainHeight.load() != swapChain->height()) {
                shared->swapChainWidth.store(swapChain->width());
                shared->swapChainHeight.store(swapChain->height());
                shared->swapChainSizeChanged = true;
            }
        }
    }
    if (swapChain->isZeroSized()) {
        return;
    }
    uint32_t index = 0;
    if (!swapChain->acquireImage(acquiredSemaphore.get(), &index) || index >= framebuffers.size()) {
        // The chain went stale (a resize raced the acquire): make it anew next time.
        block.presentWorker->wait();
        swapChain->resize();
        recreateFramebuffers();
        return;
    }
    cresk::RenderTexture* image = swapChain->texture(index);
    cresk::RenderFramebuffer* framebuffer = framebuffers[index].get();
    cresk::RenderCommandList* list = block.presentWorker->commandList.get();
    list->begin();
    cresk::RenderTextureBarrier toTarget{image, cresk::RenderTextureLayout::COLOR_WRITE};
    list->resourceBarriers(cresk::RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
    list->setFramebuffer(framebuffer);
    list->clearColor(0, cresk::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    if (RenderHooks::DrawHook draw = RenderHooks::getDrawHook()) {
        draw(list, framebuffer);
    }
    cresk::RenderTextureBarrier toPresent{image, cresk::RenderTextureLayout::PRESENT};
    list->resourceBarriers(cresk::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
    list->end();
    cresk::RenderCommandSemaphore* waits[] = {acquiredSemaphore.get()};
    cresk::RenderCommandSemaphore* signals[] = {renderedSemaphores[index].get()};
    block.presentWorker->execute(waits, 1, signals, 1);
    swapChain->present(index, signals, 1);
    block.presentWorker->wait();
    presented.fetch_add(1);
}

} // namespace Ilvo
