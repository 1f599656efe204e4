// Shaders, pipeline layouts, render passes, pipelines, framebuffers and query pools.
#include "vulkan_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cresk {

// ---------------------------------------------------------------------------
// Shaders and layouts
// ---------------------------------------------------------------------------

uint32_t vulkanMaxSpirvVersion(uint32_t apiVersion) {
    const uint32_t major = VK_API_VERSION_MAJOR(apiVersion);
    const uint32_t minor = VK_API_VERSION_MINOR(apiVersion);
    if (major > 1 || minor >= 3) {
        return 0x00010600u;
    }
    if (minor == 2) {
        return 0x00010500u;
    }
    if (minor == 1) {
        return 0x00010300u;
    }
    return 0x00010000u;
}

std::string vulkanCheckSpirv(const void *data, uint64_t size, uint32_t maxVersion) {
    constexpr uint32_t kMagic = 0x07230203u;
    constexpr uint32_t kSwappedMagic = 0x03022307u;
    constexpr uint64_t kHeaderBytes = 5 * 4;
    char text[128];
    if (data == nullptr || size == 0) {
        return "no SPIR-V code";
    }
    if (size % 4 != 0) {
        std::snprintf(text, sizeof(text), "SPIR-V size %llu is not a multiple of 4",
                      static_cast<unsigned long long>(size));
        return text;
    }
    if (size < kHeaderBytes) {
        std::snprintf(text, sizeof(text), "SPIR-V size %llu is shorter than the 20-byte header",
                      static_cast<unsigned long long>(size));
        return text;
    }
    uint32_t header[2];
    std::memcpy(header, data, sizeof(header));
    if (header[0] == kSwappedMagic) {
        return "SPIR-V magic number is byte-swapped (module of the other byte order)";
    }
    if (header[0] != kMagic) {
        std::snprintf(text, sizeof(text), "SPIR-V magic number 0x%08X is not 0x07230203", header[0]);
        return text;
    }
    const uint32_t version = header[1];
    if ((version & 0xFF0000FFu) != 0 || version < 0x00010000u || version > maxVersion) {
        std::snprintf(text, sizeof(text), "SPIR-V version 0x%08X is not supported (at most %u.%u)", version,
                      (maxVersion >> 16) & 0xFF, (maxVersion >> 8) & 0xFF);
        return text;
    }
    return {};
}

VulkanShader::VulkanShader(VulkanDevice *device, const void *data, uint64_t size, const char *entryPointName,
                           RenderShaderFormat format)
    : device(device), format(format) {
    if (entryPointName != nullptr) {
        this->entryPointName = entryPointName;
    }
    // Malformed SPIR-V is undefined behaviour for the driver: refuse it here.
    const uint32_t apiVersion = std::min(device->renderInterface->appInfo.apiVersion,
                                         device->physicalDeviceProperties.apiVersion);
    const std::string problem = vulkanCheckSpirv(data, size, vulkanMaxSpirvVersion(apiVersion));
    if (!problem.empty()) {
        std::fprintf(stderr, "Shader refused: %s.\n", problem.c_str());
        this->entryPointName.clear();
        return;
    }
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = size;
    info.pCode = static_cast<const uint32_t *>(data);
    VkResult res = vkCreateShaderModule(device->vk, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateShaderModule", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanShader::~VulkanShader() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyShaderModule(device->vk, vk, nullptr);
    }
}

VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice *device, const RenderPipelineLayoutDesc &desc)
    : device(device) {
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange &r = desc.pushConstantRanges[i];
        pushConstantRanges.push_back({toVkStages(r.stageFlags), r.offset, r.size});
    }
    thread_local std::vector<VkDescriptorSetLayout> setLayouts;
    setLayouts.clear();
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        descriptorSetLayouts.push_back(std::make_unique<VulkanDescriptorSetLayout>(device, desc.descriptorSetDescs[i]));
        setLayouts.push_back(descriptorSetLayouts.back()->vk);
        if (setLayouts.back() == VK_NULL_HANDLE) {
            std::fprintf(stderr, "Pipeline layout refused: the layout of set %u could not be made.\n", i);
            return;
        }
    }
    const std::string problem = vulkanCheckBoundlessLayout(desc, device->indexingProperties);
    if (!problem.empty()) {
        std::fprintf(stderr, "Pipeline layout refused: %s.\n", problem.c_str());
        return;
    }
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = static_cast<uint32_t>(setLayouts.size());
    info.pSetLayouts = setLayouts.empty() ? nullptr : setLayouts.data();
    info.pushConstantRangeCount = static_cast<uint32_t>(pushConstantRanges.size());
    info.pPushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    VkResult res = vkCreatePipelineLayout(device->vk, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreatePipelineLayout", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanPipelineLayout::~VulkanPipelineLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device->vk, vk, nullptr);
    }
}

VkRenderPass VulkanRenderPass::create(VulkanDevice *device, const VkFormat *colorFormats, uint32_t colorFormatCount,
                                      VkFormat depthFormat, VkSampleCountFlagBits sampleCount) {
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorReferences;
    attachments.clear();
    colorReferences.clear();
    for (uint32_t i = 0; i < colorFormatCount; i++) {
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        VkAttachmentDescription a{};
        a.format = colorFormats[i];
        a.samples = sampleCount;
        a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        a.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments.push_back(a);
    }
    VkAttachmentReference depthReference{colorFormatCount, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    const bool hasDepth = depthFormat != VK_FORMAT_UNDEFINED;
    if (hasDepth) {
        VkAttachmentDescription a{};
        a.format = depthFormat;
        a.samples = sampleCount;
        a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        a.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        attachments.push_back(a);
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = colorFormatCount;
    subpass.pColorAttachments = colorReferences.empty() ? nullptr : colorReferences.data();
    subpass.pDepthStencilAttachment = hasDepth ? &depthReference : nullptr;
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<uint32_t>(attachments.size());
    info.pAttachments = attachments.empty() ? nullptr : attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkResult res = vkCreateRenderPass(device->vk, &info, nullptr, &renderPass);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateRenderPass", res);
        return VK_NULL_HANDLE;
    }
    return renderPass;
}

void VulkanRenderPass::destroy(VulkanDevice *device, VkRenderPass renderPass) {
    if (device != nullptr && device->vk != VK_NULL_HANDLE && renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
}

VulkanDevice *vulkanDevice(RenderDevice *device) { return dynamic_cast<VulkanDevice *>(device); }

VulkanNativeDevice vulkanNativeDevice(RenderDevice *device) {
    VulkanNativeDevice out;
    const VulkanDevice *vulkan = vulkanDevice(device);
    if (vulkan == nullptr) {
        return out;
    }
    out.instance = vulkan->renderInterface->vk;
    out.physicalDevice = vulkan->physicalDevice;
    out.device = vulkan->vk;
    out.getInstanceProcAddr = vkGetInstanceProcAddr;
    out.apiVersion = vulkan->renderInterface->appInfo.apiVersion;
    return out;
}

VulkanNativeSwapChain vulkanNativeSwapChain(RenderSwapChain *swapChain) {
    VulkanNativeSwapChain out;
    const auto *vulkan = dynamic_cast<VulkanSwapChain *>(swapChain);
    if (vulkan == nullptr || vulkan->commandQueue == nullptr) {
        return out;
    }
    out.format = vulkan->pickedSurfaceFormat.format;
    out.queueFamilyIndex = vulkan->commandQueue->familyIndex;
    if (vulkan->commandQueue->queue != nullptr) {
        out.queue = vulkan->commandQueue->queue->vk;
        out.queueMutex = vulkan->commandQueue->queue->mutex.get();
    }
    out.imageCount = vulkan->textureCount_;
    return out;
}

// ---------------------------------------------------------------------------
// State tables
// ---------------------------------------------------------------------------

VkBlendFactor toVk(RenderBlend blend) {
    switch (blend) {
    case RenderBlend::ZERO: return VK_BLEND_FACTOR_ZERO;
    case RenderBlend::ONE: return VK_BLEND_FACTOR_ONE;
    case RenderBlend::SRC_COLOR: return VK_BLEND_FACTOR_SRC_COLOR;
    case RenderBlend::INV_SRC_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case RenderBlend::SRC_ALPHA: return VK_BLEND_FACTOR_SRC_ALPHA;
    case RenderBlend::INV_SRC_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case RenderBlend::DEST_ALPHA: return VK_BLEND_FACTOR_DST_ALPHA;
    case RenderBlend::INV_DEST_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case RenderBlend::DEST_COLOR: return VK_BLEND_FACTOR_DST_COLOR;
    case RenderBlend::INV_DEST_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case RenderBlend::SRC_ALPHA_SAT: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    case RenderBlend::BLEND_FACTOR: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case RenderBlend::INV_BLEND_FACTOR: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    case RenderBlend::SRC1_COLOR: return VK_BLEND_FACTOR_SRC1_COLOR;
    case RenderBlend::INV_SRC1_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
    case RenderBlend::SRC1_ALPHA: return VK_BLEND_FACTOR_SRC1_ALPHA;
    case RenderBlend::INV_SRC1_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
    default: return VK_BLEND_FACTOR_MAX_ENUM;
    }
}

VkBlendOp toVk(RenderBlendOperation operation) {
    const uint32_t v = static_cast<uint32_t>(operation);
    return (v >= 1 && v <= 5) ? static_cast<VkBlendOp>(v - 1) : VK_BLEND_OP_MAX_ENUM;
}

VkLogicOp toVk(RenderLogicOperation operation) {
    switch (operation) {
    case RenderLogicOperation::CLEAR: return VK_LOGIC_OP_CLEAR;
    case RenderLogicOperation::SET: return VK_LOGIC_OP_SET;
    case RenderLogicOperation::COPY: return VK_LOGIC_OP_COPY;
    case RenderLogicOperation::COPY_INVERTED: return VK_LOGIC_OP_COPY_INVERTED;
    case RenderLogicOperation::NOOP: return VK_LOGIC_OP_NO_OP;
    case RenderLogicOperation::INVERT: return VK_LOGIC_OP_INVERT;
    case RenderLogicOperation::AND: return VK_LOGIC_OP_AND;
    case RenderLogicOperation::NAND: return VK_LOGIC_OP_NAND;
    case RenderLogicOperation::OR: return VK_LOGIC_OP_OR;
    case RenderLogicOperation::NOR: return VK_LOGIC_OP_NOR;
    case RenderLogicOperation::XOR: return VK_LOGIC_OP_XOR;
    case RenderLogicOperation::EQUIV: return VK_LOGIC_OP_EQUIVALENT;
    case RenderLogicOperation::AND_REVERSE: return VK_LOGIC_OP_AND_REVERSE;
    case RenderLogicOperation::AND_INVERTED: return VK_LOGIC_OP_AND_INVERTED;
    case RenderLogicOperation::OR_REVERSE: return VK_LOGIC_OP_OR_REVERSE;
    case RenderLogicOperation::OR_INVERTED: return VK_LOGIC_OP_OR_INVERTED;
    default: return VK_LOGIC_OP_MAX_ENUM;
    }
}

VkStencilOp toVk(RenderStencilOp operation) {
    const uint32_t v = static_cast<uint32_t>(operation);
    return (v >= 1 && v <= 8) ? static_cast<VkStencilOp>(v - 1) : VK_STENCIL_OP_MAX_ENUM;
}

VkCullModeFlags toVk(RenderCullMode mode) {
    switch (mode) {
    case RenderCullMode::NONE: return VK_CULL_MODE_NONE;
    case RenderCullMode::FRONT: return VK_CULL_MODE_FRONT_BIT;
    case RenderCullMode::BACK: return VK_CULL_MODE_BACK_BIT;
    default: return VK_CULL_MODE_FLAG_BITS_MAX_ENUM;
    }
}

VkPrimitiveTopology toVk(RenderPrimitiveTopology topology) {
    switch (topology) {
    case RenderPrimitiveTopology::POINT_LIST: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case RenderPrimitiveTopology::LINE_LIST: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case RenderPrimitiveTopology::LINE_STRIP: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case RenderPrimitiveTopology::TRIANGLE_LIST: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case RenderPrimitiveTopology::TRIANGLE_STRIP: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case RenderPrimitiveTopology::TRIANGLE_FAN: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN;
    default: return VK_PRIMITIVE_TOPOLOGY_MAX_ENUM;
    }
}

bool vulkanPrimitiveRestart(RenderPrimitiveTopology topology) {
    return topology == RenderPrimitiveTopology::LINE_STRIP || topology == RenderPrimitiveTopology::TRIANGLE_STRIP;
}

VulkanDepthBias vulkanDepthBias(const RenderGraphicsPipelineDesc &desc) {
    if (desc.dynamicDepthBiasEnabled) {
        return {true, 0.0f, 0.0f, 0.0f};
    }
    // "Not 0.0" holds for NaN as well.
    const bool any = desc.depthBias != 0 || !(desc.depthBiasClamp == 0.0f) || !(desc.slopeScaledDepthBias == 0.0f);
    if (!any) {
        return {false, 0.0f, 0.0f, 0.0f};
    }
    return {true, static_cast<float>(desc.depthBias), desc.depthBiasClamp, desc.slopeScaledDepthBias};
}

uint32_t vulkanViewportCount(const RenderGraphicsPipelineDesc &desc, uint32_t maxViewports) {
    const uint32_t wanted = std::max(desc.renderTargetCount, 1u);
    return std::min(wanted, std::max(maxViewports, 1u));
}

float vulkanSampleLocation(int8_t coordinate, float rangeMin, float rangeMax) {
    return (static_cast<float>(coordinate) + 8.0f) * (rangeMax - rangeMin) / 15.0f + rangeMin;
}

void vulkanFillSampleLocations(const RenderMultisampling &multisampling, float rangeMin, float rangeMax,
                               VulkanSampleLocations &out) {
    const uint32_t count = std::min(multisampling.sampleCount, 16u);
    for (uint32_t i = 0; i < count; i++) {
        out.locations[i] = {vulkanSampleLocation(multisampling.sampleLocations[i].x, rangeMin, rangeMax),
                            vulkanSampleLocation(multisampling.sampleLocations[i].y, rangeMin, rangeMax)};
    }
    out.info = VkSampleLocationsInfoEXT{};
    out.info.sType = VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT;
    out.info.sampleLocationsPerPixel = static_cast<VkSampleCountFlagBits>(multisampling.sampleCount);
    out.info.sampleLocationGridSize = {1, 1};
    out.info.sampleLocationsCount = count;
    out.info.pSampleLocations = out.locations;
}

bool vulkanBarrierNeedsSampleLocations(const RenderTextureDesc &desc, const RenderDeviceCapabilities &capabilities) {
    // The same condition under which the image was created compatible.
    return (desc.flags & RenderTextureFlag::DEPTH_TARGET) && desc.multisampling.sampleLocationsEnabled &&
           capabilities.sampleLocations;
}

// ---------------------------------------------------------------------------
// Pipelines
// ---------------------------------------------------------------------------

namespace {

struct SpecConstants {
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> data;
    VkSpecializationInfo info{};

    SpecConstants(const RenderSpecConstant *constants, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            entries.push_back({constants[i].index, 4 * i, 4});
            data.push_back(constants[i].value);
        }
        info.mapEntryCount = count;
        info.pMapEntries = entries.data();
        info.dataSize = 4 * size_t(count);
        info.pData = data.data();
    }
    const VkSpecializationInfo *get() const { return entries.empty() ? nullptr : &info; }
};

const char *entryName(const RenderShader *shader) {
    const auto *vs = static_cast<const VulkanShader *>(shader);
    return vs->entryPointName.empty() ? "main" : vs->entryPointName.c_str();
}

} // namespace

VulkanPipeline::~VulkanPipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

VulkanComputePipeline::VulkanComputePipeline(VulkanDevice *device, const RenderComputePipelineDesc &desc)
    : VulkanPipeline(device, Type::COMPUTE) {
    SpecConstants spec(desc.specConstants, desc.specConstantsCount);
    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = desc.computeShader ? static_cast<const VulkanShader *>(desc.computeShader)->vk : VK_NULL_HANDLE;
    info.stage.pName = desc.computeShader ? entryName(desc.computeShader) : "main";
    info.stage.pSpecializationInfo = spec.get();
    info.layout = desc.pipelineLayout ? static_cast<const VulkanPipelineLayout *>(desc.pipelineLayout)->vk
                                      : VK_NULL_HANDLE;
    VkResult res = vkCreateComputePipelines(device->vk, VK_NULL_HANDLE, 1, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateComputePipelines", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanGraphicsPipeline::VulkanGraphicsPipeline(VulkanDevice *device, const RenderGraphicsPipelineDesc &desc)
    : VulkanPipeline(device, Type::GRAPHICS) {
    const std::string problem = vulkanCheckBlending(desc, device->enabledFeatures);
    if (!problem.empty()) {
        std::fprintf(stderr, "Pipeline refused: %s.\n", problem.c_str());
        return;
    }
    thread_local std::vector<VkPipelineShaderStageCreateInfo> stages;
    thread_local std::vector<VkVertexInputBindingDescription> bindings;
    thread_local std::vector<VkVertexInputAttributeDescription> attributes;
    thread_local std::vector<VkPipelineColorBlendAttachmentState> blendAttachments;
    thread_local std::vector<VkDynamicState> dynamicStates;
    thread_local std::vector<VkFormat> targetFormats;
    stages.clear();
    bindings.clear();
    attributes.clear();
    blendAttachments.clear();
    dynamicStates.clear();
    targetFormats.clear();

    SpecConstants spec(desc.specConstants, desc.specConstantsCount);
    auto addStage = [&](const RenderShader *shader, VkShaderStageFlagBits stage) {
        if (shader == nullptr) {
            return;
        }
        VkPipelineShaderStageCreateInfo s{};
        s.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        s.stage = stage;
        s.module = static_cast<const VulkanShader *>(shader)->vk;
        s.pName = entryName(shader);
        s.pSpecializationInfo = spec.get();
        stages.push_back(s);
    };
    addStage(desc.vertexShader, VK_SHADER_STAGE_VERTEX_BIT);
    addStage(desc.geometryShader, VK_SHADER_STAGE_GEOMETRY_BIT);
    addStage(desc.pixelShader, VK_SHADER_STAGE_FRAGMENT_BIT);

    for (uint32_t i = 0; i < desc.inputSlotsCount; i++) {
        const RenderInputSlot &slot = desc.inputSlots[i];
        VkVertexInputRate rate = slot.classification == RenderInputSlotClassification::PER_VERTEX_DATA
                                     ? VK_VERTEX_INPUT_RATE_VERTEX
                                 : slot.classification == RenderInputSlotClassification::PER_INSTANCE_DATA
                                     ? VK_VERTEX_INPUT_RATE_INSTANCE
                                     : VK_VERTEX_INPUT_RATE_MAX_ENUM;
        bindings.push_back({slot.index, slot.stride, rate});
    }
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement &e = desc.inputElements[i];
        attributes.push_back({e.location, e.slotIndex, toVk(e.format), e.alignedByteOffset});
    }
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
    vertexInput.pVertexBindingDescriptions = bindings.empty() ? nullptr : bindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.empty() ? nullptr : attributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssembly.topology = toVk(desc.primitiveTopology);
    inputAssembly.primitiveRestartEnable = vulkanPrimitiveRestart(desc.primitiveTopology);

    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = vulkanViewportCount(desc, device->maxViewports);
    viewportCount = viewport.viewportCount;
    viewport.scissorCount = viewport.viewportCount;

    const VulkanDepthBias bias = vulkanDepthBias(desc);
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.depthClampEnable = !desc.depthClipEnabled && device->enabledFeatures.depthClamp;
    if (!desc.depthClipEnabled && !device->enabledFeatures.depthClamp) {
        std::fprintf(stderr, "Depth clamp is not offered by this device: the pipeline clips depth instead.\n");
    }
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = toVk(desc.cullMode);
    raster.frontFace = desc.frontFace == RenderFrontFace::COUNTER_CLOCKWISE ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                            : VK_FRONT_FACE_CLOCKWISE;
    raster.depthBiasEnable = bias.enabled;
    raster.depthBiasConstantFactor = bias.constant;
    raster.depthBiasClamp = bias.clamp;
    raster.depthBiasSlopeFactor = bias.slope;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount);
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
    VkPipelineSampleLocationsStateCreateInfoEXT locations{};
    locations.sType = VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT;
    VulkanSampleLocations pipelineLocations;
    if (desc.multisampling.sampleLocationsEnabled && device->capabilities.sampleLocations) {
        vulkanFillSampleLocations(desc.multisampling, device->sampleLocationProperties.sampleLocationCoordinateRange[0],
                                  device->sampleLocationProperties.sampleLocationCoordinateRange[1],
                                  pipelineLocations);
        locations.sampleLocationsEnable = VK_TRUE;
        locations.sampleLocationsInfo = pipelineLocations.info;
        multisample.pNext = &locations;
    }

    const uint32_t targetCount = std::min(desc.renderTargetCount, 8u);
    for (uint32_t i = 0; i < targetCount; i++) {
        const RenderBlendDesc &b = desc.renderTargetBlend[i];
        VkPipelineColorBlendAttachmentState a{};
        a.blendEnable = b.blendEnabled;
        a.srcColorBlendFactor = toVk(b.srcBlend);
        a.dstColorBlendFactor = toVk(b.dstBlend);
        a.colorBlendOp = toVk(b.blendOp);
        a.srcAlphaBlendFactor = toVk(b.srcBlendAlpha);
        a.dstAlphaBlendFactor = toVk(b.dstBlendAlpha);
        a.alphaBlendOp = toVk(b.blendOpAlpha);
        a.colorWriteMask = b.renderTargetWriteMask;
        blendAttachments.push_back(a);
    }
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.logicOpEnable = desc.logicOpEnabled;
    blend.logicOp = desc.logicOpEnabled ? toVk(desc.logicOp) : VK_LOGIC_OP_COPY;
    blend.attachmentCount = static_cast<uint32_t>(blendAttachments.size());
    blend.pAttachments = blendAttachments.empty() ? nullptr : blendAttachments.data();

    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depthStencil.depthTestEnable = desc.depthEnabled;
    depthStencil.depthWriteEnable = desc.depthWriteEnabled;
    depthStencil.depthCompareOp = toVk(desc.depthFunction);
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 1.0f;
    depthStencil.stencilTestEnable = desc.stencilEnabled;
    auto face = [&](const RenderStencilFaceDesc &f) {
        VkStencilOpState s{};
        s.failOp = toVk(f.failOp);
        s.passOp = toVk(f.passOp);
        s.depthFailOp = toVk(f.depthFailOp);
        s.compareOp = toVk(f.compareFunction);
        s.compareMask = desc.stencilReadMask;
        s.writeMask = desc.stencilWriteMask;
        s.reference = desc.stencilReference;
        return s;
    };
    depthStencil.front = face(desc.stencilFrontFace);
    depthStencil.back = face(desc.stencilBackFace);

    dynamicStates.push_back(VK_DYNAMIC_STATE_VIEWPORT);
    dynamicStates.push_back(VK_DYNAMIC_STATE_SCISSOR);
    if (desc.dynamicDepthBiasEnabled) {
        dynamicStates.push_back(VK_DYNAMIC_STATE_DEPTH_BIAS);
    }
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = static_cast<uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();

    for (uint32_t i = 0; i < targetCount; i++) {
        targetFormats.push_back(toVk(desc.renderTargetFormat[i]));
    }
    renderPass = VulkanRenderPass::create(device, targetFormats.data(), targetCount, toVk(desc.depthTargetFormat),
                                          static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount));
    if (renderPass == VK_NULL_HANDLE) {
        return;
    }

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = desc.pipelineLayout ? static_cast<const VulkanPipelineLayout *>(desc.pipelineLayout)->vk
                                      : VK_NULL_HANDLE;
    info.renderPass = renderPass;
    info.subpass = 0;
    VkResult res = vkCreateGraphicsPipelines(device->vk, VK_NULL_HANDLE, 1, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateGraphicsPipelines", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanGraphicsPipeline::~VulkanGraphicsPipeline() {
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Framebuffers and query pools
// ---------------------------------------------------------------------------

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice *device, const RenderFramebufferDesc &desc)
    : device(device), depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    thread_local std::vector<VkImageView> views;
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorReferences;
    views.clear();
    attachments.clear();
    colorReferences.clear();
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const VulkanTextureView *view = desc.colorAttachmentViews != nullptr
                                            ? static_cast<const VulkanTextureView *>(desc.colorAttachmentViews[i])
                                            : nullptr;
        const VulkanTexture *texture;
        VkImageView imageView;
        RenderFormat format;
        if (view != nullptr) {
            texture = view->texture;
            imageView = view->vk;
            format = view->desc.format;
        } else {
            texture = static_cast<const VulkanTexture *>(desc.colorAttachments[i]);
            if (texture == nullptr) {
                // A texture the device refused is none.
                std::fprintf(stderr, "Framebuffer refused: attachment %u was refused.\n", i);
                return;
            }
            imageView = texture->imageView;
            format = texture->desc.format;
        }
        colorAttachments.push_back(texture);
        views.push_back(imageView);
        if (i == 0) {
            width_ = texture->desc.width;
            height_ = texture->desc.height;
        }
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        VkAttachmentDescription a{};
        a.format = toVk(format);
        a.samples = static_cast<VkSampleCountFlagBits>(texture->desc.multisampling.sampleCount);
        a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        a.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments.push_back(a);
    }
    VkAttachmentReference depthReference{};
    const bool hasDepth = desc.depthAttachment != nullptr || desc.depthAttachmentView != nullptr;
    if (hasDepth) {
        RenderTextureViewDesc viewDesc;
        VkImageView imageView;
        if (desc.depthAttachmentView != nullptr) {
            const auto *view = static_cast<const VulkanTextureView *>(desc.depthAttachmentView);
            depthAttachment = view->texture;
            imageView = view->vk;
            viewDesc = view->desc;
        } else {
            depthAttachment = static_cast<const VulkanTexture *>(desc.depthAttachment);
            imageView = depthAttachment->imageView;
            viewDesc.format = depthAttachment->desc.format;
            const auto dim = depthAttachment->desc.dimension;
            viewDesc.dimension = dim == RenderTextureDimension::TEXTURE_1D   ? RenderTextureViewDimension::TEXTURE_1D
                                 : dim == RenderTextureDimension::TEXTURE_2D ? RenderTextureViewDimension::TEXTURE_2D
                                 : dim == RenderTextureDimension::TEXTURE_3D ? RenderTextureViewDimension::TEXTURE_3D
                                                                             : RenderTextureViewDimension::UNKNOWN;
        }
        if (viewDesc.format == RenderFormat::D32_FLOAT_S8X24_UINT) {
            depthAttachmentView =
                std::make_unique<VulkanTextureView>(const_cast<VulkanTexture *>(depthAttachment), viewDesc);
            imageView = depthAttachmentView->vk;
        }
        views.push_back(imageView);
        if (desc.colorAttachmentsCount == 0) {
            width_ = depthAttachment->desc.width;
            height_ = depthAttachment->desc.height;
        }
        const VkImageLayout layout = depthAttachmentReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                             : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depthReference = {desc.colorAttachmentsCount, layout};
        const bool none = depthAttachmentReadOnly && device->loadStoreOpNoneSupported;
        VkAttachmentDescription a{};
        a.format = toVk(viewDesc.format);
        a.samples = static_cast<VkSampleCountFlagBits>(depthAttachment->desc.multisampling.sampleCount);
        a.loadOp = none ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = none ? VK_ATTACHMENT_STORE_OP_NONE : VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = a.loadOp;
        a.stencilStoreOp = a.storeOp;
        a.initialLayout = layout;
        a.finalLayout = layout;
        attachments.push_back(a);
    }
    for (size_t i = 0; i < views.size(); i++) {
        if (views[i] == VK_NULL_HANDLE) {
            std::fprintf(stderr, "Framebuffer refused: attachment %zu was refused.\n", i);
            return;
        }
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorReferences.size());
    subpass.pColorAttachments = colorReferences.empty() ? nullptr : colorReferences.data();
    subpass.pDepthStencilAttachment = hasDepth ? &depthReference : nullptr;
    VkRenderPassCreateInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = static_cast<uint32_t>(attachments.size());
    passInfo.pAttachments = attachments.empty() ? nullptr : attachments.data();
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    VkResult res = vkCreateRenderPass(device->vk, &passInfo, nullptr, &renderPass);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateRenderPass", res);
        renderPass = VK_NULL_HANDLE;
        return;
    }
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = renderPass;
    info.attachmentCount = static_cast<uint32_t>(views.size());
    info.pAttachments = views.empty() ? nullptr : views.data();
    info.width = width_;
    info.height = height_;
    info.layers = 1;
    res = vkCreateFramebuffer(device->vk, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateFramebuffer", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanFramebuffer::~VulkanFramebuffer() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFramebuffer(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
    depthAttachmentView.reset();
}

uint64_t vulkanTimestampMultiplier(float timestampPeriod) {
    return static_cast<uint64_t>(static_cast<double>(timestampPeriod) * 65536.0);
}

uint64_t vulkanTimestampToNanoseconds(uint64_t ticks, uint64_t multiplier) {
    const unsigned __int128 product = static_cast<unsigned __int128>(ticks) * multiplier;
    return static_cast<uint64_t>(product >> 16);
}

VulkanQueryPool::VulkanQueryPool(VulkanDevice *device, uint32_t queryCount) : device(device) {
    VkQueryPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = queryCount;
    VkResult res = vkCreateQueryPool(device->vk, &info, nullptr, &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateQueryPool", res);
        vk = VK_NULL_HANDLE;
        return;
    }
    results_.assign(queryCount, 0);
}

VulkanQueryPool::~VulkanQueryPool() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyQueryPool(device->vk, vk, nullptr);
    }
}

void VulkanQueryPool::queryResults() {
    if (vk == VK_NULL_HANDLE || results_.empty()) {
        return;
    }
    // Read into scratch so that results which are not ready yet leave the
    // previous values in place rather than raw or partial ticks.
    thread_local std::vector<uint64_t> ticks;
    ticks.resize(results_.size());
    VkResult res = vkGetQueryPoolResults(device->vk, vk, 0, count(), sizeof(uint64_t) * ticks.size(), ticks.data(),
                                         sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkGetQueryPoolResults", res);
        return;
    }
    const uint64_t multiplier = vulkanTimestampMultiplier(device->physicalDeviceProperties.limits.timestampPeriod);
    for (size_t i = 0; i < ticks.size(); i++) {
        results_[i] = vulkanTimestampToNanoseconds(ticks[i], multiplier);
    }
}

// ---------------------------------------------------------------------------
// Device factories
// ---------------------------------------------------------------------------

std::unique_ptr<RenderShader> VulkanDevice::createShader(const void *data, uint64_t size, const char *entryPointName,
                                                         RenderShaderFormat format) {
    return std::make_unique<VulkanShader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc &desc) {
    return std::make_unique<VulkanPipelineLayout>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc &desc) {
    return std::make_unique<VulkanComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc &desc) {
    return std::make_unique<VulkanGraphicsPipeline>(this, desc);
}

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc &desc) {
    return std::make_unique<VulkanFramebuffer>(this, desc);
}

std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount) {
    return std::make_unique<VulkanQueryPool>(this, queryCount);
}

} // namespace cresk
