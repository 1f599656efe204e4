#include "cresk/rhi.h"

#include <algorithm>
#include <bit>

namespace cresk {

namespace {

// Bytes per element, indexed by RenderFormat.
constexpr uint8_t kElementSizes[RenderFormatCount] = {
    1,                  // UNKNOWN
    16, 16, 16, 16,     // R32G32B32A32
    12, 12, 12, 12,     // R32G32B32
    8, 8, 8, 8, 8, 8,   // R16G16B16A16
    8, 8, 8, 8,         // R32G32
    4, 4, 4, 4, 4,      // R8G8B8A8
    4,                  // B8G8R8A8_UNORM
    4, 4, 4, 4, 4, 4,   // R16G16
    4, 4, 8, 4, 4, 4,   // R32_TYPELESS, D32_FLOAT, D32_FLOAT_S8X24_UINT, R32_*
    2, 2, 2, 2, 2,      // R8G8
    2, 2, 2, 2, 2, 2, 2, // R16 and D16
    1, 1, 1, 1, 1,      // R8
    8, 8, 8,            // BC1
    16, 16, 16,         // BC2
    16, 16, 16,         // BC3
    8, 8, 8,            // BC4
    16, 16, 16,         // BC5
    16, 16, 16,         // BC6H
    16, 16, 16,         // BC7
};

} // namespace

uint32_t formatElementSize(RenderFormat format) {
    auto index = static_cast<uint32_t>(format);
    return index < RenderFormatCount ? kElementSizes[index] : 1;
}

bool formatIsBlockCompressed(RenderFormat format) {
    auto index = static_cast<uint32_t>(format);
    return index >= static_cast<uint32_t>(RenderFormat::BC1_TYPELESS) &&
           index <= static_cast<uint32_t>(RenderFormat::BC7_UNORM_SRGB);
}

bool formatIsDepth(RenderFormat format) {
    return format == RenderFormat::D32_FLOAT || format == RenderFormat::D32_FLOAT_S8X24_UINT ||
           format == RenderFormat::D16_UNORM;
}

RenderViewRange clampViewRange(const RenderTextureViewDesc &view, uint32_t textureMipLevels,
                               uint32_t textureArraySize) {
    RenderViewRange r{};
    r.firstMip = view.mipSlice;
    r.mipCount = view.mipSlice < textureMipLevels ? std::min(view.mipLevels, textureMipLevels - view.mipSlice) : 0;
    r.firstLayer = view.arrayIndex;
    r.layerCount =
        view.arrayIndex < textureArraySize ? std::min(view.arraySize, textureArraySize - view.arrayIndex) : 0;
    return r;
}

std::string checkTextureDesc(const RenderTextureDesc &desc, const RenderDeviceCapabilities &capabilities) {
    if (static_cast<uint32_t>(desc.format) == 0 || static_cast<uint32_t>(desc.format) >= RenderFormatCount) {
        return "unknown texture format " + std::to_string(static_cast<uint32_t>(desc.format));
    }
    if (desc.dimension == RenderTextureDimension::UNKNOWN ||
        static_cast<uint32_t>(desc.dimension) > static_cast<uint32_t>(RenderTextureDimension::TEXTURE_3D)) {
        return "unknown texture dimension";
    }
    if (desc.width == 0 || desc.height == 0 || desc.depth == 0 || desc.arraySize == 0 || desc.mipLevels == 0) {
        return "texture size, depth, array size and mip count must not be zero";
    }
    const uint64_t limit = capabilities.maxTextureSize;
    uint64_t largest = std::max<uint64_t>(desc.width, desc.height);
    if (desc.dimension == RenderTextureDimension::TEXTURE_3D) {
        largest = std::max<uint64_t>(largest, desc.depth);
    } else if (desc.depth != 1) {
        return "only 3D textures have a depth other than 1";
    }
    if (limit != 0 && largest > limit) {
        return "texture size " + std::to_string(largest) + " exceeds the device limit " + std::to_string(limit);
    }
    if (desc.arraySize > 0xFFFF || desc.depth > 0xFFFF) {
        return "texture array size or depth too large";
    }
    const uint32_t maxMips = std::bit_width(static_cast<uint32_t>(largest));
    if (desc.mipLevels > maxMips) {
        return "texture has " + std::to_string(desc.mipLevels) + " mip levels, at most " + std::to_string(maxMips) +
               " fit";
    }
    if (formatIsBlockCompressed(desc.format) && desc.dimension == RenderTextureDimension::TEXTURE_1D) {
        return "block-compressed formats need a 2D texture";
    }
    const uint32_t samples = desc.multisampling.sampleCount;
    if (samples == 0 || samples > 64 || !std::has_single_bit(samples)) {
        return "invalid sample count";
    }
    if (samples > 1 && (desc.mipLevels != 1 || desc.dimension != RenderTextureDimension::TEXTURE_2D)) {
        return "multisampled textures are 2D with one mip level";
    }
    if (desc.dimension == RenderTextureDimension::TEXTURE_3D && desc.arraySize != 1) {
        return "3D textures have an array size of 1";
    }
    if ((desc.flags & RenderTextureFlag::CUBE) && (desc.arraySize % 6 != 0 || desc.width != desc.height)) {
        return "cube textures need square faces and a multiple of 6 layers";
    }
    return {};
}

void RenderDescriptorSetBuilder::begin() {
    samplerPointerStore.clear();
    descriptorRanges.clear();
    descriptorSetDesc = RenderDescriptorSetDesc();
    open = true;
    descriptorCount = 0;
}

uint32_t RenderDescriptorSetBuilder::addRange(RenderDescriptorRangeType type, uint32_t binding, uint32_t count) {
    RenderDescriptorRange range;
    range.type = type;
    range.count = count;
    range.binding = binding;
    descriptorRanges.push_back(range);
    // Kept current so that a range added after end cannot leave the
    // description pointing at storage the vector has given up.
    descriptorSetDesc.descriptorRanges = descriptorRanges.data();
    descriptorSetDesc.descriptorRangesCount = static_cast<uint32_t>(descriptorRanges.size());
    const uint32_t first = descriptorCount;
    descriptorCount += count;
    return first;
}

uint32_t RenderDescriptorSetBuilder::addConstantBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::CONSTANT_BUFFER, binding, count);
}
uint32_t RenderDescriptorSetBuilder::addFormattedBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::FORMATTED_BUFFER, binding, count);
}
uint32_t RenderDescriptorSetBuilder::addReadWriteFormattedBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER, binding, count);
}
uint32_t RenderDescriptorSetBuilder::addTexture(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::TEXTURE, binding, count);
}
uint32_t RenderDescriptorSetBuilder::addReadWriteTexture(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_TEXTURE, binding, count);
}
uint32_t RenderDescriptorSetBuilder::addSampler(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::SAMPLER, binding, count);
}
uint32_t RenderDescriptorSetBuilder::addStructuredBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::STRUCTURED_BUFFER, binding, count);
}
uint32_t RenderDescriptorSetBuilder::addReadWriteStructuredBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, binding, count);
}
uint32_t RenderDescriptorSetBuilder::addByteAddressBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER, binding, count);
}
uint32_t RenderDescriptorSetBuilder::addReadWriteByteAddressBuffer(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER, binding, count);
}
uint32_t RenderDescriptorSetBuilder::addAccelerationStructure(uint32_t binding, uint32_t count) {
    return addRange(RenderDescriptorRangeType::ACCELERATION_STRUCTURE, binding, count);
}

uint32_t RenderDescriptorSetBuilder::addImmutableSampler(uint32_t binding, const RenderSampler *const *samplers,
                                                         uint32_t count) {
    samplerPointerStore.emplace_back(samplers, samplers + count);
    const uint32_t first = addRange(RenderDescriptorRangeType::SAMPLER, binding, count);
    descriptorRanges.back().immutableSampler = samplerPointerStore.back().data();
    return first;
}

void RenderDescriptorSetBuilder::end(bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    descriptorSetDesc.descriptorRanges = descriptorRanges.data();
    descriptorSetDesc.descriptorRangesCount = static_cast<uint32_t>(descriptorRanges.size());
    descriptorSetDesc.lastRangeIsBoundless = lastRangeIsBoundless;
    descriptorSetDesc.boundlessRangeSize = boundlessRangeSize;
    open = false;
}

std::unique_ptr<RenderDescriptorSet> RenderDescriptorSetBuilder::create(RenderDevice *device) const {
    return device->createDescriptorSet(descriptorSetDesc);
}

void RenderPipelineLayoutBuilder::begin(bool isLocal, bool allowInputLayout) {
    pushConstantRanges.clear();
    rootDescriptorDescs.clear();
    samplerPointerStore.clear();
    descriptorRangeStore.clear();
    descriptorSetDescs.clear();
    pipelineLayoutDesc = RenderPipelineLayoutDesc();
    pipelineLayoutDesc.isLocal = isLocal;
    pipelineLayoutDesc.allowInputLayout = allowInputLayout;
}

void RenderPipelineLayoutBuilder::addPushConstant(uint32_t binding, uint32_t set, uint32_t offset, uint32_t size,
                                                  RenderShaderStageFlags stageFlags) {
    RenderPushConstantRange range;
    range.binding = binding;
    range.set = set;
    range.offset = offset;
    range.size = size;
    range.stageFlags = stageFlags;
    pushConstantRanges.push_back(range);
}

void RenderPipelineLayoutBuilder::addRootDescriptor(uint32_t binding, uint32_t set, RenderRootDescriptorType type) {
    RenderRootDescriptorDesc desc;
    desc.binding = binding;
    desc.set = set;
    desc.type = type;
    rootDescriptorDescs.push_back(desc);
}

uint32_t RenderPipelineLayoutBuilder::addDescriptorSet(const RenderDescriptorSetDesc &desc) {
    auto &ranges = descriptorRangeStore.emplace_back();
    if (desc.descriptorRanges != nullptr) {
        ranges.assign(desc.descriptorRanges, desc.descriptorRanges + desc.descriptorRangesCount);
    }
    for (auto &range : ranges) {
        if (range.immutableSampler != nullptr) {
            auto &samplers = samplerPointerStore.emplace_back(range.immutableSampler,
                                                              range.immutableSampler + range.count);
            range.immutableSampler = samplers.data();
        }
    }
    RenderDescriptorSetDesc copy = desc;
    copy.descriptorRanges = ranges.empty() ? nullptr : ranges.data();
    copy.descriptorRangesCount = static_cast<uint32_t>(ranges.size());
    descriptorSetDescs.push_back(copy);
    return static_cast<uint32_t>(descriptorSetDescs.size() - 1);
}

uint32_t RenderPipelineLayoutBuilder::addDescriptorSet(const RenderDescriptorSetBuilder &builder) {
    return addDescriptorSet(builder.descriptorSetDesc);
}

void RenderPipelineLayoutBuilder::end() {
    pipelineLayoutDesc.pushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    pipelineLayoutDesc.pushConstantRangesCount = static_cast<uint32_t>(pushConstantRanges.size());
    pipelineLayoutDesc.rootDescriptorDescs = rootDescriptorDescs.empty() ? nullptr : rootDescriptorDescs.data();
    pipelineLayoutDesc.rootDescriptorDescsCount = static_cast<uint32_t>(rootDescriptorDescs.size());
    pipelineLayoutDesc.descriptorSetDescs = descriptorSetDescs.empty() ? nullptr : descriptorSetDescs.data();
    pipelineLayoutDesc.descriptorSetDescsCount = static_cast<uint32_t>(descriptorSetDescs.size());
}

std::unique_ptr<RenderPipelineLayout> RenderPipelineLayoutBuilder::create(RenderDevice *device) const {
    return device->createPipelineLayout(pipelineLayoutDesc);
}

} // namespace cresk
