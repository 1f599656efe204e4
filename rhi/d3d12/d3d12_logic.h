// The Direct3D 12 back end's platform-neutral logic: descriptor-heap
// allocation, descriptor numbering, root-parameter layout, format and
// resource-state tables and shader-record strides. The back end itself needs
// Direct3D 12 and DXGI and is not built on this platform; this logic is.
#pragma once

#include "cresk/rhi.h"

#include <map>
#include <mutex>
#include <vector>

namespace cresk {

// Best-fit allocator of contiguous descriptor slots in one heap, with merging
// of free neighbours. Safe to call from several threads.
class D3D12DescriptorHeapAllocator {
public:
    static constexpr uint32_t Failed = 0xFFFFFFFFu;

    // heapCreated false models a heap whose creation failed: nothing can be
    // allocated from it.
    D3D12DescriptorHeapAllocator(uint32_t heapSize, uint32_t descriptorHandleIncrement = 1,
                                 uint64_t cpuDescriptorHeapStart = 0, uint64_t gpuDescriptorHeapStart = 0,
                                 bool heapCreated = true);

    uint32_t allocate(uint32_t count);
    void free(uint32_t offset, uint32_t count);
    uint64_t cpuHandle(uint32_t slot) const { return cpuDescriptorHeapStart + uint64_t(slot) * descriptorHandleIncrement; }
    uint64_t gpuHandle(uint32_t slot) const { return gpuDescriptorHeapStart + uint64_t(slot) * descriptorHandleIncrement; }

    uint32_t size() const { return heapSize; }
    uint32_t freeCount() const;
    // The free blocks as (offset, count), by offset.
    std::vector<std::pair<uint32_t, uint32_t>> freeBlocks() const;

private:
    struct FreeBlock {
        uint32_t count;
        std::multimap<uint32_t, uint32_t>::iterator sizeEntry;
    };
    void record(uint32_t offset, uint32_t count);
    void erase(std::map<uint32_t, FreeBlock>::iterator it);

    uint32_t heapSize;
    uint32_t freeSize;
    uint64_t cpuDescriptorHeapStart;
    uint64_t gpuDescriptorHeapStart;
    uint32_t descriptorHandleIncrement;
    std::map<uint32_t, FreeBlock> offsetFreeBlockMap;
    std::multimap<uint32_t, uint32_t> sizeFreeBlockMap; // count -> offset
    mutable std::mutex allocationMutex;
};

// How a descriptor set's descriptors are numbered into its two heap ranges.
struct D3D12DescriptorSetLayout {
    std::vector<RenderDescriptorRangeType> descriptorTypes;
    std::vector<uint32_t> descriptorHeapIndices;
    // Descriptors of immutable-sampler ranges live in the root signature and
    // have no heap slot.
    std::vector<uint8_t> withoutSlot;
    uint32_t descriptorTypeMaxIndex = 0;
    uint32_t viewCount = 0;
    uint32_t samplerCount = 0;
    bool boundless = false;

    explicit D3D12DescriptorSetLayout(const RenderDescriptorSetDesc &desc);
};

struct D3D12HeapRange {
    uint32_t offset = 0;
    uint32_t count = 0;
};

// A descriptor set's reserved heap ranges. When a range cannot be had the set
// holds none and every write into it is dropped.
class D3D12DescriptorSetSlots {
public:
    D3D12DescriptorSetSlots(const RenderDescriptorSetDesc &desc, D3D12DescriptorHeapAllocator &viewHeap,
                            D3D12DescriptorHeapAllocator &samplerHeap);
    ~D3D12DescriptorSetSlots();
    D3D12DescriptorSetSlots(const D3D12DescriptorSetSlots &) = delete;
    D3D12DescriptorSetSlots &operator=(const D3D12DescriptorSetSlots &) = delete;

    // The absolute heap slot a write of this descriptor goes to; false when
    // nothing may be written (no range, or outside the set's own range).
    bool resolve(uint32_t descriptorIndex, bool *samplerHeap, uint32_t *slot,
                 RenderDescriptorRangeType *type) const;

    const D3D12DescriptorSetLayout &layout() const { return setLayout; }
    D3D12HeapRange viewAllocation;
    D3D12HeapRange samplerAllocation;

private:
    D3D12DescriptorSetLayout setLayout;
    D3D12DescriptorHeapAllocator &viewHeap;
    D3D12DescriptorHeapAllocator &samplerHeap;
};

// Root parameters of a pipeline layout.
enum class D3D12RootParameterType : uint32_t { TABLE = 0, CONSTANTS = 1, CBV = 2, SRV = 3, UAV = 4, UNKNOWN = 0xFF };
enum class D3D12RangeType : uint32_t { SRV = 0, UAV = 1, CBV = 2, SAMPLER = 3 };

struct D3D12TableRange {
    D3D12RangeType type;
    uint32_t count; // 0xFFFFFFFF = unbounded
    uint32_t baseRegister;
    uint32_t space;
    uint32_t offset;
};

struct D3D12RootParameter {
    explicit D3D12RootParameter(D3D12RootParameterType type) : type(type) {}
    D3D12RootParameterType type;
    uint32_t shaderRegister = 0;
    uint32_t registerSpace = 0;
    uint32_t num32BitValues = 0;
    std::vector<D3D12TableRange> ranges; // tables only
};

struct D3D12RootLayout {
    std::vector<D3D12RootParameter> parameters;
    std::vector<uint32_t> setViewRootIndices;
    std::vector<uint32_t> setSamplerRootIndices;
    std::vector<std::pair<uint32_t, RenderRootDescriptorType>> rootDescriptorRootIndicesAndTypes;
    uint32_t staticSamplerCount = 0;
    uint32_t setCount = 0;
    uint32_t rootCount = 0;
    uint32_t flags = 0; // 0x80 local root signature, 0x1 input layout

    explicit D3D12RootLayout(const RenderPipelineLayoutDesc &desc);
};

D3D12RangeType d3d12RangeType(RenderDescriptorRangeType type);

// DXGI format numbers of the RHI formats; 0xFFFFFFFF above 74.
uint32_t toDXGI(RenderFormat format);
// View formats of depth resources: depth-stencil views and shader views.
uint32_t d3d12DepthViewFormat(uint32_t dxgi);
uint32_t d3d12ShaderViewFormat(uint32_t dxgi);

// Resource states (D3D12_RESOURCE_STATES bits) a barrier moves to.
uint32_t d3d12BufferState(RenderBufferFlags flags, RenderBarrierStages stages, RenderBufferAccess access);
uint32_t d3d12TextureState(RenderTextureLayout layout, RenderBarrierStages stages, RenderTextureFlags flags);

// Graphics-pipeline pieces.
uint32_t d3d12Blend(RenderBlend blend);
// Targets past the first keep their own blend state only with independent
// blend, which is needed as soon as more than one target is used.
bool d3d12IndependentBlend(const RenderGraphicsPipelineDesc &desc);

// Colour and depth target slots of a framebuffer. A full heap fails the whole
// framebuffer (no target shifts into another's index).
class D3D12FramebufferSlots {
public:
    D3D12FramebufferSlots(uint32_t colorTargetCount, bool hasDepth, D3D12DescriptorHeapAllocator &colorHeap,
                          D3D12DescriptorHeapAllocator &depthHeap);
    ~D3D12FramebufferSlots();
    D3D12FramebufferSlots(const D3D12FramebufferSlots &) = delete;
    D3D12FramebufferSlots &operator=(const D3D12FramebufferSlots &) = delete;

    bool valid = false;
    std::vector<uint32_t> colorSlots;
    uint32_t depthSlot = D3D12DescriptorHeapAllocator::Failed;

private:
    void release();
    D3D12DescriptorHeapAllocator &colorHeap;
    D3D12DescriptorHeapAllocator &depthHeap;
};

// Shader binding tables: a 32-byte identifier plus 8 bytes per root
// parameter, rounded up to the 64-byte record alignment.
uint32_t d3d12ShaderRecordStride(uint32_t rootParameterCount);
RenderShaderBindingGroupsInfo d3d12LayoutShaderBindingTable(const RenderShaderBindingGroups &groups,
                                                            uint32_t rootParameterCount, uint64_t *totalSize);

} // namespace cresk
