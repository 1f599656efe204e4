// A render device held in memory: buffers are byte arrays, textures and sets
// remember what they were made with, and command lists record their calls.
// For tests that check what is created and recorded, not GPU results.
#pragma once

#include "cresk/rhi.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Ilvo::test {

using namespace cresk;

struct FakeBufferView : RenderBufferFormattedView {
    RenderFormat format;
    explicit FakeBufferView(RenderFormat format) : format(format) {}
};

struct FakeBuffer : RenderBuffer {
    RenderBufferDesc desc;
    std::vector<uint8_t> bytes;
    // Maps left before map starts failing; negative for never.
    std::atomic<int> mapsLeft{-1};
    std::atomic<int> mapCount{0};
    std::vector<RenderRange> writtenRanges;
    std::string name;

    explicit FakeBuffer(const RenderBufferDesc &desc) : desc(desc), bytes(desc.size, 0xCD) {}
    void *map(uint32_t, const RenderRange *) override {
        mapCount++;
        int left = mapsLeft.load();
        if (left == 0) {
            return nullptr;
        }
        if (left > 0) {
            mapsLeft--;
        }
        return bytes.data();
    }
    void unmap(uint32_t, const RenderRange *written) override {
        if (written != nullptr) {
            writtenRanges.push_back(*written);
        }
    }
    std::unique_ptr<RenderBufferFormattedView> createFormattedView(RenderFormat format) override {
        return std::make_unique<FakeBufferView>(format);
    }
    void setName(const std::string &n) override { name = n; }
    uint64_t deviceAddress() const override { return 0; }
};

struct FakeTextureView : RenderTextureView {
    RenderTextureViewDesc desc;
    explicit FakeTextureView(const RenderTextureViewDesc &desc) : desc(desc) {}
};

struct FakeTexture : RenderTexture {
    RenderTextureDesc desc;
    bool hadClearValue = false;
    RenderClearValue clearValue;
    std::string name;
    int viewCount = 0;

    explicit FakeTexture(const RenderTextureDesc &d) : desc(d) {
        if (d.optimizedClearValue != nullptr) {
            hadClearValue = true;
            clearValue = *d.optimizedClearValue;
        }
        desc.optimizedClearValue = nullptr;
    }
    std::unique_ptr<RenderTextureView> createView(const RenderTextureViewDesc &d) override {
        viewCount++;
        return std::make_unique<FakeTextureView>(d);
    }
    void setName(const std::string &n) override { name = n; }
};

struct FakeDescriptorSet : RenderDescriptorSet {
    struct TextureBinding {
        uint32_t index;
        const RenderTexture *texture;
        RenderTextureLayout layout;
    };
    std::vector<RenderDescriptorRange> ranges;
    std::vector<TextureBinding> textures;

    explicit FakeDescriptorSet(const RenderDescriptorSetDesc &desc)
        : ranges(desc.descriptorRanges, desc.descriptorRanges + desc.descriptorRangesCount) {}
    void setBuffer(uint32_t, const RenderBuffer *, uint64_t, const RenderBufferStructuredView *,
                   const RenderBufferFormattedView *) override {}
    void setTexture(uint32_t index, const RenderTexture *texture, RenderTextureLayout layout,
                    const RenderTextureView *) override {
        textures.push_back({index, texture, layout});
    }
    void setSampler(uint32_t, const RenderSampler *) override {}
    void setAccelerationStructure(uint32_t, const RenderAccelerationStructure *) override {}
};

struct FakeFramebuffer : RenderFramebuffer {
    std::vector<const RenderTexture *> colors;
    const RenderTexture *depth = nullptr;
    bool readOnlyDepth = false;
    explicit FakeFramebuffer(const RenderFramebufferDesc &desc)
        : colors(desc.colorAttachments, desc.colorAttachments + desc.colorAttachmentsCount),
          depth(desc.depthAttachment), readOnlyDepth(desc.depthAttachmentReadOnly) {}
    uint32_t width() const override { return 0; }
    uint32_t height() const override { return 0; }
};

// One recorded call: its name and the values a test looks at.
struct RecordedCommand {
    std::string name;
    RenderBarrierStages stages = 0;
    std::vector<RenderBufferBarrier> bufferBarriers;
    std::vector<RenderTextureBarrier> textureBarriers;
    const void *object = nullptr;
    uint64_t dstOffset = 0, srcOffset = 0, size = 0;
    const RenderBuffer *dst = nullptr;
    const RenderBuffer *src = nullptr;
    std::vector<uint8_t> push;
    RenderViewport viewport;
    RenderRect rect;
    RenderColor color;
    float depth = 0.0f;
    uint32_t counts[3] = {};
};

struct FakeCommandList : RenderCommandList {
    std::vector<RecordedCommand> commands;

    RecordedCommand &add(const char *name) {
        commands.push_back({});
        commands.back().name = name;
        return commands.back();
    }
    std::vector<const RecordedCommand *> named(const std::string &name) const {
        std::vector<const RecordedCommand *> out;
        for (const RecordedCommand &c : commands) {
            if (c.name == name) {
                out.push_back(&c);
            }
        }
        return out;
    }

    void begin() override { commands.clear(); }
    void end() override {}
    void resourceBarriers(RenderBarrierStages stages, const RenderBufferBarrier *b, uint32_t bc,
                          const RenderTextureBarrier *t, uint32_t tc) override {
        RecordedCommand &c = add("resourceBarriers");
        c.stages = stages;
        c.bufferBarriers.assign(b, b + bc);
        c.textureBarriers.assign(t, t + tc);
    }
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override {
        RecordedCommand &c = add("dispatch");
        c.counts[0] = x;
        c.counts[1] = y;
        c.counts[2] = z;
    }
    void traceRays(uint32_t, uint32_t, uint32_t, RenderBufferReference, const RenderShaderBindingGroupsInfo &) override {}
    void draw(uint32_t v, uint32_t i, uint32_t, uint32_t) override {
        RecordedCommand &c = add("draw");
        c.counts[0] = v;
        c.counts[1] = i;
    }
    void drawIndexed(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override { add("drawIndexed"); }
    void setPipeline(const RenderPipeline *p) override { add("setPipeline").object = p; }
    void setComputePipelineLayout(const RenderPipelineLayout *l) override { add("setComputePipelineLayout").object = l; }
    void setComputePushConstants(uint32_t, const void *data, uint32_t, uint32_t size) override {
        add("setComputePushConstants").push.assign((const uint8_t *)data, (const uint8_t *)data + size);
    }
    void setComputeDescriptorSet(RenderDescriptorSet *s, uint32_t) override { add("setComputeDescriptorSet").object = s; }
    void setGraphicsPipelineLayout(const RenderPipelineLayout *l) override {
        add("setGraphicsPipelineLayout").object = l;
    }
    void setGraphicsPushConstants(uint32_t, const void *data, uint32_t, uint32_t size) override {
        add("setGraphicsPushConstants").push.assign((const uint8_t *)data, (const uint8_t *)data + size);
    }
    void setGraphicsDescriptorSet(RenderDescriptorSet *s, uint32_t) override {
        add("setGraphicsDescriptorSet").object = s;
    }
    void setGraphicsDirectView(RenderBufferReference, uint32_t) override {}
    void setRaytracingPipelineLayout(const RenderPipelineLayout *) override {}
    void setRaytracingPushConstants(uint32_t, const void *, uint32_t, uint32_t) override {}
    void setRaytracingDescriptorSet(RenderDescriptorSet *, uint32_t) override {}
    void setIndexBuffer(const RenderIndexBufferView *) override {}
    void setVertexBuffers(uint32_t, const RenderVertexBufferView *, uint32_t, const RenderInputSlot *) override {
        add("setVertexBuffers");
    }
    void setViewports(const RenderViewport *v, uint32_t) override { add("setViewports").viewport = *v; }
    void setScissors(const RenderRect *r, uint32_t) override { add("setScissors").rect = *r; }
    void setFramebuffer(const RenderFramebuffer *f) override { add("setFramebuffer").object = f; }
    void setDepthBias(float, float, float) override {}
    void clearColor(uint32_t, RenderColor color, const RenderRect *, uint32_t) override {
        add("clearColor").color = color;
    }
    void clearDepth(bool, bool, float value, uint32_t, const RenderRect *, uint32_t) override {
        add("clearDepth").depth = value;
    }
    void copyBufferRegion(RenderBufferReference dst, RenderBufferReference src, uint64_t size) override {
        RecordedCommand &c = add("copyBufferRegion");
        c.dst = dst.ref;
        c.dstOffset = dst.offset;
        c.src = src.ref;
        c.srcOffset = src.offset;
        c.size = size;
    }
    void copyTextureRegion(const RenderTextureCopyLocation &, const RenderTextureCopyLocation &, uint32_t, uint32_t,
                           uint32_t, const RenderBox *) override {
        add("copyTextureRegion");
    }
    void copyBuffer(const RenderBuffer *, const RenderBuffer *) override { add("copyBuffer"); }
    void copyTexture(const RenderTexture *, const RenderTexture *) override { add("copyTexture"); }
    void resolveTexture(const RenderTexture *, const RenderTexture *) override { add("resolveTexture"); }
    void resolveTextureRegion(const RenderTexture *, uint32_t, uint32_t, const RenderTexture *, const RenderRect *r,
                              RenderResolveMode) override {
        add("resolveTextureRegion").rect = *r;
    }
    void buildBottomLevelAS(const RenderAccelerationStructure *, RenderBufferReference,
                            const RenderBottomLevelASBuildInfo &) override {}
    void buildTopLevelAS(const RenderAccelerationStructure *, RenderBufferReference, RenderBufferReference,
                         const RenderTopLevelASBuildInfo &) override {}
    void discardTexture(const RenderTexture *) override {}
    void resetQueryPool(const RenderQueryPool *, uint32_t, uint32_t) override {}
    void writeTimestamp(const RenderQueryPool *, uint32_t) override {}
};

struct FakeFence : RenderCommandFence {};

struct FakeQueue : RenderCommandQueue {
    std::unique_ptr<RenderCommandList> createCommandList() override { return std::make_unique<FakeCommandList>(); }
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc &) override { return nullptr; }
    void submit(RenderCommandList **, uint32_t, RenderCommandSemaphore **, uint32_t, RenderCommandSemaphore **,
                uint32_t, RenderCommandFence *) override {}
    void waitForFence(RenderCommandFence *) override {}
};

class FakeDevice : public RenderDevice {
public:
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    std::mutex mutex;
    std::vector<FakeBuffer *> buffers;
    std::vector<FakeTexture *> textures;
    std::vector<FakeFramebuffer *> framebuffers;
    std::vector<FakeDescriptorSet *> descriptorSets;
    // Buffer creations refused (null) from this count on; negative for never.
    int nullBuffersFrom = -1;
    // Upload buffers made from now on map this many times, then fail.
    int uploadMapsAllowed = -1;
    int bufferCreations = 0;

    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc &desc) override {
        auto set = std::make_unique<FakeDescriptorSet>(desc);
        std::lock_guard<std::mutex> lock(mutex);
        descriptorSets.push_back(set.get());
        return set;
    }
    std::unique_ptr<RenderShader> createShader(const void *, uint64_t, const char *, RenderShaderFormat) override {
        return nullptr;
    }
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc &) override { return nullptr; }
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc &) override { return nullptr; }
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc &) override {
        return nullptr;
    }
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc &,
                                                             const RenderPipeline *) override {
        return nullptr;
    }
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType) override {
        return std::make_unique<FakeQueue>();
    }
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc &desc) override {
        std::lock_guard<std::mutex> lock(mutex);
        const int index = bufferCreations++;
        if (nullBuffersFrom >= 0 && index >= nullBuffersFrom) {
            return nullptr;
        }
        auto buffer = std::make_unique<FakeBuffer>(desc);
        if (desc.heapType == RenderHeapType::UPLOAD) {
            buffer->mapsLeft = uploadMapsAllowed;
        }
        buffers.push_back(buffer.get());
        return buffer;
    }
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc &desc) override {
        auto texture = std::make_unique<FakeTexture>(desc);
        std::lock_guard<std::mutex> lock(mutex);
        textures.push_back(texture.get());
        return texture;
    }
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc &) override {
        return nullptr;
    }
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc &) override { return nullptr; }
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc &) override {
        return nullptr;
    }
    std::unique_ptr<RenderCommandFence> createCommandFence() override { return std::make_unique<FakeFence>(); }
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override { return nullptr; }
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc &desc) override {
        auto framebuffer = std::make_unique<FakeFramebuffer>(desc);
        std::lock_guard<std::mutex> lock(mutex);
        framebuffers.push_back(framebuffer.get());
        return framebuffer;
    }
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t) override { return nullptr; }
    void prepareBottomLevelBuild(RenderBottomLevelASBuildInfo &, const RenderBottomLevelASMesh *, uint32_t, bool,
                                 bool) override {}
    void prepareTopLevelBuild(RenderTopLevelASBuildInfo &, const RenderTopLevelASInstance *, uint32_t, bool,
                              bool) override {}
    void prepareShaderBindingTable(RenderShaderBindingTableInfo &, const RenderShaderBindingGroups &,
                                   const RenderPipeline *, RenderDescriptorSet **, uint32_t) override {}
    const RenderDeviceCapabilities &getCapabilities() const override { return capabilities; }
    const RenderDeviceDescription &getDescription() const override { return description; }
    RenderSampleCounts supportedSampleCounts(RenderFormat) const override { return 0xF; }
    bool reservedQueryA() const override { return false; }
    bool reservedQueryB() const override { return false; }
};

// A two-image swap chain that counts acquires and presents. Out of date (as
// a window gone to another size leaves a chain) it refuses acquires and
// presents until it is made again.
struct FakeSwapChain : RenderSwapChain {
    std::atomic<int> acquires{0};
    std::atomic<int> presents{0};
    std::atomic<int> shown{0};    // presents taken
    std::atomic<int> resizes{0};
    std::atomic<bool> zeroSized{false};
    std::atomic<bool> outOfDate{false};
    // Goes out of date at the next present, after that present's acquire.
    std::atomic<bool> outOfDateAtPresent{false};
    FakeTexture images[2] = {
        FakeTexture(RenderTextureDesc::ColorTarget(320, 240, RenderFormat::B8G8R8A8_UNORM)),
        FakeTexture(RenderTextureDesc::ColorTarget(320, 240, RenderFormat::B8G8R8A8_UNORM))};
    uint32_t next = 0;
    // The size it reports; its images stay 320 x 240.
    uint32_t reportedWidth = 320;
    uint32_t reportedHeight = 240;

    bool present(uint32_t, RenderCommandSemaphore**, uint32_t) override {
        presents++;
        if (outOfDateAtPresent.exchange(false)) {
            outOfDate = true;
        }
        if (outOfDate) {
            return false;
        }
        shown++;
        return true;
    }
    void waitForPresent() override {}
    bool resize() override {
        resizes++;
        if (zeroSized.load()) {
            return false;
        }
        outOfDate = false;
        return true;
    }
    bool needsResize() const override { return false; }
    void setVsync(bool) override {}
    bool vsyncEnabled() const override { return true; }
    uint32_t width() const override { return zeroSized ? 0 : reportedWidth; }
    uint32_t height() const override { return zeroSized ? 0 : reportedHeight; }
    RenderTexture* texture(uint32_t i) override { return &images[i]; }
    uint32_t textureCount() const override { return 2; }
    bool acquireImage(RenderCommandSemaphore*, uint32_t* index) override {
        acquires++;
        if (outOfDate) {
            return false;
        }
        *index = next++ % 2;
        return true;
    }
    RenderWindow window() const override { return {}; }
    bool isZeroSized() const override { return zeroSized; }
    uint32_t refreshRate() const override { return 0; }
};

} // namespace Ilvo::test
