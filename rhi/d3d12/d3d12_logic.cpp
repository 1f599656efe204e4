#include "d3d12_logic.h"

#include <algorithm>
#include <cstdio>

namespace cresk {

namespace {

void reportNoSpace() {
    // The message has no line break of its own.
    std::fputs("Allocator was unable to find free space for the set.", stderr);
}

} // namespace

// ---------------------------------------------------------------------------
// Descriptor-heap allocator
// ---------------------------------------------------------------------------

D3D12DescriptorHeapAllocator::D3D12DescriptorHeapAllocator(uint32_t heapSize, uint32_t descriptorHandleIncrement,
                                                           uint64_t cpuStart, uint64_t gpuStart, bool heapCreated)
    : heapSize(heapSize), freeSize(heapSize), cpuDescriptorHeapStart(cpuStart), gpuDescriptorHeapStart(gpuStart),
      descriptorHandleIncrement(descriptorHandleIncrement) {
    if (heapCreated && heapSize > 0) {
        record(0, heapSize);
    }
}

void D3D12DescriptorHeapAllocator::record(uint32_t offset, uint32_t count) {
    auto [it, inserted] = offsetFreeBlockMap.emplace(offset, FreeBlock{count, {}});
    (void)inserted;
    // upper_bound keeps blocks of equal size in the order they were recorded.
    it->second.sizeEntry = sizeFreeBlockMap.insert(sizeFreeBlockMap.upper_bound(count), {count, offset});
}

void D3D12DescriptorHeapAllocator::erase(std::map<uint32_t, FreeBlock>::iterator it) {
    sizeFreeBlockMap.erase(it->second.sizeEntry);
    offsetFreeBlockMap.erase(it);
}

uint32_t D3D12DescriptorHeapAllocator::allocate(uint32_t count) {
    std::lock_guard<std::mutex> lock(allocationMutex);
    if (count == 0 || freeSize < count) {
        return Failed;
    }
    auto best = sizeFreeBlockMap.lower_bound(count);
    if (best == sizeFreeBlockMap.end()) {
        return Failed;
    }
    const uint32_t offset = best->second;
    const uint32_t size = best->first;
    erase(offsetFreeBlockMap.find(offset));
    if (size > count) {
        record(offset + count, size - count);
    }
    freeSize -= count;
    return offset;
}

void D3D12DescriptorHeapAllocator::free(uint32_t offset, uint32_t count) {
    if (count == 0 || offset == Failed) {
        return;
    }
    std::lock_guard<std::mutex> lock(allocationMutex);
    freeSize += count;
    uint32_t start = offset;
    uint32_t size = count;
    auto next = offsetFreeBlockMap.upper_bound(offset);
    if (next != offsetFreeBlockMap.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second.count == offset) {
            start = previous->first;
            size += previous->second.count;
            erase(previous);
        }
    }
    if (next != offsetFreeBlockMap.end() && next->first == start + size) {
        size += next->second.count;
        erase(next);
    }
    record(start, size);
}

uint32_t D3D12DescriptorHeapAllocator::freeCount() const {
    std::lock_guard<std::mutex> lock(allocationMutex);
    return freeSize;
}

std::vector<std::pair<uint32_t, uint32_t>> D3D12DescriptorHeapAllocator::freeBlocks() const {
    std::lock_guard<std::mutex> lock(allocationMutex);
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto &[offset, block] : offsetFreeBlockMap) {
        out.emplace_back(offset, block.count);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Descriptor sets
// ---------------------------------------------------------------------------

D3D12DescriptorSetLayout::D3D12DescriptorSetLayout(const RenderDescriptorSetDesc &desc) {
    boundless = desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0;
    const uint32_t fixedRanges = boundless ? desc.descriptorRangesCount - 1 : desc.descriptorRangesCount;
    for (uint32_t j = 0; j < fixedRanges; j++) {
        const RenderDescriptorRange &range = desc.descriptorRanges[j];
        for (uint32_t i = 0; i < range.count; i++) {
            descriptorTypes.push_back(range.type);
            if (range.type == RenderDescriptorRangeType::SAMPLER && range.immutableSampler == nullptr) {
                descriptorHeapIndices.push_back(samplerCount++);
                withoutSlot.push_back(0);
            } else if (range.type == RenderDescriptorRangeType::SAMPLER) {
                descriptorHeapIndices.push_back(viewCount);
                withoutSlot.push_back(1);
            } else {
                descriptorHeapIndices.push_back(viewCount++);
                withoutSlot.push_back(0);
            }
        }
    }
    if (boundless) {
        const RenderDescriptorRange &range = desc.descriptorRanges[desc.descriptorRangesCount - 1];
        descriptorTypes.push_back(range.type);
        withoutSlot.push_back(0);
        if (range.type == RenderDescriptorRangeType::SAMPLER && range.immutableSampler == nullptr) {
            descriptorHeapIndices.push_back(samplerCount);
            samplerCount += desc.boundlessRangeSize;
        } else {
            descriptorHeapIndices.push_back(viewCount);
            viewCount += desc.boundlessRangeSize;
        }
    }
    descriptorTypeMaxIndex = descriptorTypes.empty() ? 0 : static_cast<uint32_t>(descriptorTypes.size() - 1);
}

D3D12DescriptorSetSlots::D3D12DescriptorSetSlots(const RenderDescriptorSetDesc &desc,
                                                 D3D12DescriptorHeapAllocator &viewHeap,
                                                 D3D12DescriptorHeapAllocator &samplerHeap)
    : setLayout(desc), viewHeap(viewHeap), samplerHeap(samplerHeap) {
    if (setLayout.viewCount > 0) {
        const uint32_t offset = viewHeap.allocate(setLayout.viewCount);
        if (offset == D3D12DescriptorHeapAllocator::Failed) {
            reportNoSpace();
            return;
        }
        viewAllocation = {offset, setLayout.viewCount};
    }
    if (setLayout.samplerCount > 0) {
        const uint32_t offset = samplerHeap.allocate(setLayout.samplerCount);
        if (offset == D3D12DescriptorHeapAllocator::Failed) {
            reportNoSpace();
            return;
        }
        samplerAllocation = {offset, setLayout.samplerCount};
    }
}

D3D12DescriptorSetSlots::~D3D12DescriptorSetSlots() {
    if (viewAllocation.count > 0) {
        viewHeap.free(viewAllocation.offset, viewAllocation.count);
    }
    if (samplerAllocation.count > 0) {
        samplerHeap.free(samplerAllocation.offset, samplerAllocation.count);
    }
}

bool D3D12DescriptorSetSlots::resolve(uint32_t descriptorIndex, bool *sampler, uint32_t *slot,
                                      RenderDescriptorRangeType *type) const {
    if (setLayout.descriptorTypes.empty()) {
        return false;
    }
    const uint32_t m = std::min(descriptorIndex, setLayout.descriptorTypeMaxIndex);
    if (descriptorIndex > m && !setLayout.boundless) {
        return false; // past the last descriptor of the set
    }
    if (setLayout.withoutSlot[m]) {
        return false; // immutable samplers have no heap slot
    }
    *type = setLayout.descriptorTypes[m];
    const uint64_t relative = uint64_t(setLayout.descriptorHeapIndices[m]) + (descriptorIndex - m);
    *sampler = *type == RenderDescriptorRangeType::SAMPLER;
    const D3D12HeapRange &range = *sampler ? samplerAllocation : viewAllocation;
    // A set without its range (the heap was full) writes nothing, and no set
    // writes into another's slots.
    if (relative >= range.count) {
        return false;
    }
    *slot = range.offset + static_cast<uint32_t>(relative);
    return true;
}

// ---------------------------------------------------------------------------
// Root layouts
// ---------------------------------------------------------------------------

D3D12RangeType d3d12RangeType(RenderDescriptorRangeType type) {
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: return D3D12RangeType::CBV;
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: return D3D12RangeType::UAV;
    case RenderDescriptorRangeType::SAMPLER: return D3D12RangeType::SAMPLER;
    default: return D3D12RangeType::SRV;
    }
}

D3D12RootLayout::D3D12RootLayout(const RenderPipelineLayoutDesc &desc) : setCount(desc.descriptorSetDescsCount) {
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange &r = desc.pushConstantRanges[i];
        D3D12RootParameter p{D3D12RootParameterType::CONSTANTS};
        p.shaderRegister = r.binding;
        p.registerSpace = r.set;
        p.num32BitValues = (r.size + 3) / 4;
        parameters.push_back(std::move(p));
    }
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        const RenderDescriptorSetDesc &set = desc.descriptorSetDescs[i];
        D3D12RootParameter views{D3D12RootParameterType::TABLE};
        D3D12RootParameter samplers{D3D12RootParameterType::TABLE};
        uint32_t viewOffset = 0, samplerOffset = 0;
        for (uint32_t j = 0; j < set.descriptorRangesCount; j++) {
            const RenderDescriptorRange &range = set.descriptorRanges[j];
            const bool unbounded = set.lastRangeIsBoundless && j + 1 == set.descriptorRangesCount;
            const uint32_t count = unbounded ? 0xFFFFFFFFu : range.count;
            if (range.immutableSampler != nullptr) {
                staticSamplerCount += range.count;
            } else if (range.type == RenderDescriptorRangeType::SAMPLER) {
                samplers.ranges.push_back({D3D12RangeType::SAMPLER, count, range.binding, i, samplerOffset});
                samplerOffset += range.count;
            } else {
                views.ranges.push_back({d3d12RangeType(range.type), count, range.binding, i, viewOffset});
                viewOffset += range.count;
            }
        }
        setViewRootIndices.push_back(static_cast<uint32_t>(parameters.size()));
        if (!views.ranges.empty()) {
            parameters.push_back(std::move(views));
        }
        setSamplerRootIndices.push_back(static_cast<uint32_t>(parameters.size()));
        if (!samplers.ranges.empty()) {
            parameters.push_back(std::move(samplers));
        }
    }
    for (uint32_t i = 0; i < desc.rootDescriptorDescsCount; i++) {
        const RenderRootDescriptorDesc &r = desc.rootDescriptorDescs[i];
        rootDescriptorRootIndicesAndTypes.emplace_back(static_cast<uint32_t>(parameters.size()), r.type);
        D3D12RootParameterType type = D3D12RootParameterType::TABLE; // an unknown type stays 0
        switch (r.type) {
        case RenderRootDescriptorType::CONSTANT_BUFFER: type = D3D12RootParameterType::CBV; break;
        case RenderRootDescriptorType::SHADER_RESOURCE: type = D3D12RootParameterType::SRV; break;
        case RenderRootDescriptorType::UNORDERED_ACCESS: type = D3D12RootParameterType::UAV; break;
        default: break;
        }
        D3D12RootParameter p{type};
        p.shaderRegister = r.binding;
        p.registerSpace = r.set;
        parameters.push_back(std::move(p));
    }
    rootCount = static_cast<uint32_t>(parameters.size());
    flags = (desc.isLocal ? 0x80u : 0u) | (desc.allowInputLayout ? 0x1u : 0u);
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

uint32_t toDXGI(RenderFormat format) {
    static constexpr uint8_t table[RenderFormatCount] = {
        0,                      // UNKNOWN
        1, 2, 3, 4,             // R32G32B32A32
        5, 6, 7, 8,             // R32G32B32
        9, 10, 11, 12, 13, 14,  // R16G16B16A16
        15, 16, 17, 18,         // R32G32
        27, 28, 30, 31, 32,     // R8G8B8A8 (no sRGB variant in the RHI list)
        87,                     // B8G8R8A8_UNORM
        33, 34, 35, 36, 37, 38, // R16G16
        39, 40, 19, 41, 42, 43, // R32_TYPELESS, D32_FLOAT, D32_FLOAT_S8X24_UINT (typeless resource), R32_*
        48, 49, 50, 51, 52,     // R8G8
        53, 54, 55, 56, 57, 58, 59, // R16, D16
        60, 61, 62, 63, 64,     // R8
        70, 71, 72, 73, 74, 75, 76, 77, 78, // BC1-BC3
        79, 80, 81, 82, 83, 84, // BC4, BC5
        94, 95, 96, 97, 98, 99, // BC6H, BC7
    };
    const uint32_t index = static_cast<uint32_t>(format);
    return index < RenderFormatCount ? table[index] : 0xFFFFFFFFu;
}

uint32_t d3d12DepthViewFormat(uint32_t dxgi) { return dxgi == 19 ? 20 : dxgi; }

uint32_t d3d12ShaderViewFormat(uint32_t dxgi) {
    if (dxgi == 40) return 41;
    if (dxgi == 19) return 21;
    return dxgi;
}

uint32_t d3d12BufferState(RenderBufferFlags flags, RenderBarrierStages stages, RenderBufferAccess access) {
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE) return 0x400000;
    if (stages == RenderBarrierStage::COPY && access == RenderBufferAccess::WRITE) return 0x400;
    if (stages == RenderBarrierStage::COPY && access == RenderBufferAccess::READ) return 0x800;
    if ((flags & RenderBufferFlag::UNORDERED_ACCESS) &&
        (static_cast<uint32_t>(access) & static_cast<uint32_t>(RenderBufferAccess::WRITE))) {
        return 0x8;
    }
    if (stages == (RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE) && access == RenderBufferAccess::READ) {
        return 0xC0;
    }
    if (stages == RenderBarrierStage::GRAPHICS && access == RenderBufferAccess::READ) {
        if (flags & (RenderBufferFlag::VERTEX | RenderBufferFlag::CONSTANT)) return 0x1;
        if (flags & RenderBufferFlag::INDEX) return 0x2;
        return 0x80;
    }
    return 0;
}

uint32_t d3d12TextureState(RenderTextureLayout layout, RenderBarrierStages stages, RenderTextureFlags flags) {
    switch (layout) {
    case RenderTextureLayout::GENERAL: return (flags & RenderTextureFlag::UNORDERED_ACCESS) ? 0x8 : 0;
    case RenderTextureLayout::SHADER_READ:
        return stages == RenderBarrierStage::GRAPHICS ? 0x80 : stages == RenderBarrierStage::COMPUTE ? 0x40 : 0xC0;
    case RenderTextureLayout::COLOR_WRITE: return 0x4;
    case RenderTextureLayout::DEPTH_WRITE: return 0x10;
    case RenderTextureLayout::DEPTH_READ: return 0xE0;
    case RenderTextureLayout::COPY_SOURCE: return 0x800;
    case RenderTextureLayout::COPY_DEST: return 0x400;
    case RenderTextureLayout::RESOLVE_SOURCE: return 0x2000;
    case RenderTextureLayout::RESOLVE_DEST: return 0x1000;
    default: return 0;
    }
}

uint32_t d3d12Blend(RenderBlend blend) {
    const uint32_t v = static_cast<uint32_t>(blend);
    if (v >= 2 && v <= 11) return v;
    switch (blend) {
    case RenderBlend::BLEND_FACTOR: return 14;
    case RenderBlend::INV_BLEND_FACTOR: return 15;
    case RenderBlend::SRC1_COLOR: return 16;
    case RenderBlend::INV_SRC1_COLOR: return 17;
    case RenderBlend::SRC1_ALPHA: return 18;
    case RenderBlend::INV_SRC1_ALPHA: return 19;
    default: return 1;
    }
}

bool d3d12IndependentBlend(const RenderGraphicsPipelineDesc &desc) { return desc.renderTargetCount > 1; }

// ---------------------------------------------------------------------------
// Framebuffer slots
// ---------------------------------------------------------------------------

D3D12FramebufferSlots::D3D12FramebufferSlots(uint32_t colorTargetCount, bool hasDepth,
                                             D3D12DescriptorHeapAllocator &colorHeap,
                                             D3D12DescriptorHeapAllocator &depthHeap)
    : colorHeap(colorHeap), depthHeap(depthHeap) {
    for (uint32_t i = 0; i < colorTargetCount; i++) {
        const uint32_t slot = colorHeap.allocate(1);
        if (slot == D3D12DescriptorHeapAllocator::Failed) {
            reportNoSpace();
            release();
            return;
        }
        colorSlots.push_back(slot);
    }
    if (hasDepth) {
        depthSlot = depthHeap.allocate(1);
        if (depthSlot == D3D12DescriptorHeapAllocator::Failed) {
            reportNoSpace();
            release();
            return;
        }
    }
    valid = true;
}

void D3D12FramebufferSlots::release() {
    for (uint32_t slot : colorSlots) {
        colorHeap.free(slot, 1);
    }
    colorSlots.clear();
    if (depthSlot != D3D12DescriptorHeapAllocator::Failed) {
        depthHeap.free(depthSlot, 1);
        depthSlot = D3D12DescriptorHeapAllocator::Failed;
    }
    valid = false;
}

D3D12FramebufferSlots::~D3D12FramebufferSlots() { release(); }

// ---------------------------------------------------------------------------
// Shader binding tables
// ---------------------------------------------------------------------------

uint32_t d3d12ShaderRecordStride(uint32_t rootParameterCount) { return (8 * rootParameterCount + 95) & ~63u; }

RenderShaderBindingGroupsInfo d3d12LayoutShaderBindingTable(const RenderShaderBindingGroups &groups,
                                                            uint32_t rootParameterCount, uint64_t *totalSize) {
    const uint32_t stride = d3d12ShaderRecordStride(rootParameterCount);
    RenderShaderBindingGroupsInfo info;
    const RenderShaderBindingGroup *in[4] = {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable};
    RenderShaderBindingGroupInfo *out[4] = {&info.rayGen, &info.miss, &info.hitGroup, &info.callable};
    uint64_t total = 0;
    for (int g = 0; g < 4; g++) {
        if (in[g]->pipelineProgramsCount > 0) {
            out[g]->offset = total;
            out[g]->stride = stride;
            out[g]->size = uint64_t(stride) * in[g]->pipelineProgramsCount;
            total += out[g]->size;
        }
    }
    if (totalSize != nullptr) {
        *totalSize = total;
    }
    return info;
}

} // namespace cresk
