// A lavapipe device with the built-in library set up, and small helpers to
// fill inputs, dispatch one program and read results back.
#pragma once

#include "core/ilvo_render_worker.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "shaders/ilvo_descriptor_sets.h"

#include "vulkan_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Ilvo::test {

using namespace cresk;

inline bool valid(const RenderPipeline *pipeline) {
    return pipeline != nullptr && static_cast<const VulkanPipeline *>(pipeline)->vk != VK_NULL_HANDLE;
}

inline bool valid(const RenderPipelineLayout *layout) {
    return layout != nullptr && static_cast<const VulkanPipelineLayout *>(layout)->vk != VK_NULL_HANDLE;
}

// The device and the built-in library kept over a suite's cases.
struct SharedBuiltinShaders : cresk::test::SharedVulkan {
    void releaseBuilt() override { shaders.reset(); }
    std::unique_ptr<BuiltinShaders> shaders;
    bool libraryFailed = false;
};

class BuiltinShadersTest : public cresk::test::VulkanTest {
protected:
    // SetUp with the suite's device and library, set up by the first case.
    void setUpShared(SharedBuiltinShaders &shared) {
        borrow(shared);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        sharedLibrary = &shared;
        ASSERT_FALSE(shared.libraryFailed) << "the built-in library could not be set up";
        if (shared.shaders == nullptr) {
            shared.libraryFailed = true;
            shared.shaders = std::make_unique<BuiltinShaders>(false, false);
            ASSERT_TRUE(shared.shaders->setup(renderInterface.get(), device.get()));
            RenderMultisampling one;
            ASSERT_TRUE(shared.shaders->setupMultisampled(renderInterface.get(), device.get(), one));
            shared.libraryFailed = false;
        }
        shaders = std::move(shared.shaders);
    }

    void SetUp() override {
        VulkanTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        shaders = std::make_unique<BuiltinShaders>(false, false);
        ASSERT_TRUE(shaders->setup(renderInterface.get(), device.get()));
        RenderMultisampling one;
        ASSERT_TRUE(shaders->setupMultisampled(renderInterface.get(), device.get(), one));
    }

    void TearDown() override {
        if (sharedLibrary != nullptr) {
            if (shaders != nullptr) sharedLibrary->shaders = std::move(shaders);
            sharedLibrary = nullptr;
        }
        shaders.reset();
        VulkanTest::TearDown();
    }

    // An input buffer the device reads straight from host memory.
    std::unique_ptr<RenderBuffer> input(const void *data, size_t bytes, RenderBufferFlags flags) {
        auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(bytes, flags));
        std::memcpy(buffer->map(), data, bytes);
        buffer->unmap();
        return buffer;
    }

    template <typename T> std::unique_ptr<RenderBuffer> input(const std::vector<T> &values, RenderBufferFlags flags) {
        return input(values.data(), values.size() * sizeof(T), flags);
    }

    std::unique_ptr<RenderBuffer> output(size_t bytes, RenderBufferFlags flags) {
        return device->createBuffer(RenderBufferDesc::DefaultBuffer(bytes, flags));
    }

    // A texture filled from host bytes, left in the shader-read layout.
    std::unique_ptr<RenderTexture> texture(RenderTextureDesc desc, const void *data, uint32_t texelBytes) {
        auto tex = device->createTexture(desc);
        const size_t bytes = size_t(desc.width) * desc.height * texelBytes;
        auto upload = input(data, bytes, 0);
        auto list = queue->createCommandList();
        list->begin();
        RenderTextureBarrier dest{tex.get(), RenderTextureLayout::COPY_DEST};
        list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &dest, 1);
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(tex.get()),
                                RenderTextureCopyLocation::PlacedFootprint(upload.get(), desc.format, desc.width,
                                                                           desc.height, 1, desc.width));
        RenderTextureBarrier read{tex.get(), RenderTextureLayout::SHADER_READ};
        list->resourceBarriers(RenderBarrierStage::COMPUTE, nullptr, 0, &read, 1);
        list->end();
        execute(list.get());
        return tex;
    }

    std::unique_ptr<RenderTexture> texture2D(uint32_t w, uint32_t h, RenderFormat format, const void *data,
                                             uint32_t texelBytes) {
        return texture(RenderTextureDesc::Texture2D(w, h, 1, format), data, texelBytes);
    }

    std::unique_ptr<RenderTexture> storageImage(uint32_t w, uint32_t h, RenderFormat format) {
        return device->createTexture(RenderTextureDesc::Texture2D(w, h, 1, format, RenderTextureFlag::STORAGE));
    }

        // Records one dispatch with the storage images moved to the general layout.
    void dispatch(const RenderPipeline *pipeline, const RenderPipelineLayout *layout,
                  std::vector<RenderDescriptorSet *> sets, const void *push, uint32_t pushSize,
                  std::vector<RenderTexture *> images, uint32_t gx, uint32_t gy = 1) {
        auto list = queue->createCommandList();
        list->begin();
        std::vector<RenderTextureBarrier> barriers;
        for (RenderTexture *image : images) {
            barriers.push_back({image, RenderTextureLayout::GENERAL});
        }
        if (!barriers.empty()) {
            list->resourceBarriers(RenderBarrierStage::COMPUTE, nullptr, 0, barriers.data(),
                                   uint32_t(barriers.size()));
        }
        list->setPipeline(pipeline);
        list->setComputePipelineLayout(layout);
        for (uint32_t i = 0; i < sets.size(); i++) {
            list->setComputeDescriptorSet(sets[i], i);
        }
        if (pushSize > 0) {
            list->setComputePushConstants(0, push, 0, pushSize);
        }
        list->dispatch(gx, gy, 1);
        list->end();
        execute(list.get());
    }

    // Draws the full-screen triangle into the given targets, which end in the
    // copy-source layout.
    void draw(const RenderPipeline *pipeline, const RenderPipelineLayout *layout, std::vector<RenderDescriptorSet *> sets,
              const void *push, uint32_t pushSize, RenderTexture *color, RenderTexture *depth, uint32_t w, uint32_t h,
              RenderColor clear = RenderColor{0, 0, 0, 0}) {
        const RenderTexture *colors[1] = {color};
        RenderFramebufferDesc fbDesc;
        fbDesc.colorAttachments = colors;
        fbDesc.colorAttachmentsCount = color != nullptr ? 1 : 0;
        fbDesc.depthAttachment = depth;
        auto framebuffer = device->createFramebuffer(fbDesc);
        auto list = queue->createCommandList();
        list->begin();
        std::vector<RenderTextureBarrier> toTarget;
        if (color != nullptr) toTarget.push_back({color, RenderTextureLayout::COLOR_WRITE});
        if (depth != nullptr) toTarget.push_back({depth, RenderTextureLayout::DEPTH_WRITE});
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTarget.data(), uint32_t(toTarget.size()));
        list->setFramebuffer(framebuffer.get());
        const RenderViewport viewport{0, 0, float(w), float(h), 0, 1};
        const RenderRect scissor{0, 0, int32_t(w), int32_t(h)};
        list->setViewports(&viewport, 1);
        list->setScissors(&scissor, 1);
        if (color != nullptr) list->clearColor(0, clear);
        if (depth != nullptr) list->clearDepth(true, false, 0.25f, 0);
        list->setPipeline(pipeline);
        list->setGraphicsPipelineLayout(layout);
        for (uint32_t i = 0; i < sets.size(); i++) {
            list->setGraphicsDescriptorSet(sets[i], i);
        }
        if (pushSize > 0) {
            list->setGraphicsPushConstants(0, push, 0, pushSize);
        }
        list->draw(3, 1, 0, 0);
        std::vector<RenderTextureBarrier> toCopy;
        for (auto &b : toTarget) toCopy.push_back({b.texture, RenderTextureLayout::COPY_SOURCE});
        list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, toCopy.data(), uint32_t(toCopy.size()));
        list->end();
        execute(list.get());
    }

    // Clears a target (colour or depth) and leaves it for shader reads.
    void clearTarget(RenderTexture *target, bool isDepth, RenderColor color, float depthValue) {
        const RenderTexture *colors[1] = {target};
        RenderFramebufferDesc fbDesc;
        if (isDepth) {
            fbDesc.depthAttachment = target;
        } else {
            fbDesc.colorAttachments = colors;
            fbDesc.colorAttachmentsCount = 1;
        }
        auto framebuffer = device->createFramebuffer(fbDesc);
        auto list = queue->createCommandList();
        list->begin();
        RenderTextureBarrier write{target, isDepth ? RenderTextureLayout::DEPTH_WRITE : RenderTextureLayout::COLOR_WRITE};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &write, 1);
        list->setFramebuffer(framebuffer.get());
        if (isDepth) {
            list->clearDepth(true, false, depthValue, 0);
        } else {
            list->clearColor(0, color);
        }
        RenderTextureBarrier read{target, isDepth ? RenderTextureLayout::DEPTH_READ : RenderTextureLayout::SHADER_READ};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &read, 1);
        list->end();
        execute(list.get());
    }

    template <typename T> std::vector<T> readBuffer(RenderBuffer *buffer, size_t count) {
        auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(count * sizeof(T)));
        auto list = queue->createCommandList();
        list->begin();
        RenderBufferBarrier barrier{buffer, RenderBufferAccess::READ};
        list->resourceBarriers(RenderBarrierStage::COPY, &barrier, 1, nullptr, 0);
        list->copyBufferRegion(readback.get(), buffer, count * sizeof(T));
        list->end();
        execute(list.get());
        std::vector<T> values(count);
        std::memcpy(values.data(), readback->map(), count * sizeof(T));
        readback->unmap();
        return values;
    }

    template <typename T>
    std::vector<T> readTexture(RenderTexture *tex, uint32_t w, uint32_t h, RenderFormat format, uint32_t perTexel) {
        const size_t count = size_t(w) * h * perTexel;
        auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(count * sizeof(T)));
        auto list = queue->createCommandList();
        list->begin();
        RenderTextureBarrier barrier{tex, RenderTextureLayout::COPY_SOURCE};
        list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
        list->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, w, h, 1, w),
                                RenderTextureCopyLocation::Subresource(tex));
        list->end();
        execute(list.get());
        std::vector<T> values(count);
        std::memcpy(values.data(), readback->map(), count * sizeof(T));
        readback->unmap();
        return values;
    }

    std::unique_ptr<BuiltinShaders> shaders;
    SharedBuiltinShaders *sharedLibrary = nullptr;
};

// The built-in library and a direct render worker whose list a test records
// into and runs to completion.
class BuiltinShadersWorkerTest : public BuiltinShadersTest {
protected:
    void SetUp() override {
        BuiltinShadersTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        worker = std::make_unique<RenderWorker>(device.get(), "Test Worker", RenderCommandListType::DIRECT);
        ASSERT_TRUE(worker->isUsable());
    }
    void TearDown() override {
        worker.reset();
        BuiltinShadersTest::TearDown();
    }

    template <typename F> void record(F &&f) {
        worker->commandList->begin();
        f();
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }

    std::unique_ptr<RenderWorker> worker;
};

} // namespace Ilvo::test
