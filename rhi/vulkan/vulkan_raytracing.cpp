// Acceleration-structure build preparation and shader binding tables.
#include "vulkan_backend.h"

#include <cstring>

namespace cresk {

namespace {

uint64_t roundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

uint64_t bufferAddress(const RenderBufferReference &ref) {
    return ref.ref != nullptr ? ref.ref->deviceAddress() + ref.offset : 0;
}

static_assert(sizeof(VkAccelerationStructureGeometryKHR) == 96, "geometry records are 96 bytes");
static_assert(sizeof(VkAccelerationStructureInstanceKHR) == 64, "instance records are 64 bytes");

} // namespace

VkIndexType vulkanGeometryIndexType(RenderFormat format) {
    // Acceleration-structure geometry takes 16- and 32-bit indices only, with
    // or without the uint8 index extension.
    switch (format) {
    case RenderFormat::R32_UINT: return VK_INDEX_TYPE_UINT32;
    case RenderFormat::R16_UINT: return VK_INDEX_TYPE_UINT16;
    default: return VK_INDEX_TYPE_MAX_ENUM;
    }
}

void VulkanDevice::prepareBottomLevelBuild(RenderBottomLevelASBuildInfo &buildInfo,
                                           const RenderBottomLevelASMesh *meshes, uint32_t meshCount,
                                           bool preferFastBuild, bool preferFastTrace) {
    thread_local std::vector<uint32_t> primitiveCounts;
    // The geometry records, then each mesh's triangle count: the build needs
    // one range per geometry.
    buildInfo.buildData.resize((sizeof(VkAccelerationStructureGeometryKHR) + sizeof(uint32_t)) * meshCount);
    primitiveCounts.resize(meshCount);
    uint32_t primitiveTotal = 0;
    for (uint32_t i = 0; i < meshCount; i++) {
        const RenderBottomLevelASMesh &mesh = meshes[i];
        VkAccelerationStructureGeometryKHR geometry{};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
        geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        VkAccelerationStructureGeometryTrianglesDataKHR &triangles = geometry.geometry.triangles;
        triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        triangles.vertexFormat = toVk(mesh.vertexFormat);
        triangles.vertexData.deviceAddress = bufferAddress(mesh.vertexBuffer);
        triangles.vertexStride = mesh.vertexStride;
        triangles.maxVertex = mesh.vertexCount > 0 ? mesh.vertexCount - 1 : 0;
        const bool indexed = mesh.indexBuffer.ref != nullptr;
        if (indexed) {
            triangles.indexType = vulkanGeometryIndexType(mesh.indexFormat);
            triangles.indexData.deviceAddress = bufferAddress(mesh.indexBuffer);
        } else {
            triangles.indexType = VK_INDEX_TYPE_NONE_KHR;
        }
        geometry.flags = VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR;
        if (mesh.isOpaque) {
            geometry.flags |= VK_GEOMETRY_OPAQUE_BIT_KHR;
        }
        std::memcpy(buildInfo.buildData.data() + i * sizeof(geometry), &geometry, sizeof(geometry));
        primitiveCounts[i] = (indexed ? mesh.indexCount : mesh.vertexCount) / 3;
        primitiveTotal += primitiveCounts[i];
    }
    if (meshCount > 0) {
        std::memcpy(buildInfo.buildData.data() + meshCount * sizeof(VkAccelerationStructureGeometryKHR),
                    primitiveCounts.data(), sizeof(uint32_t) * meshCount);
    }
    buildInfo.meshCount = meshCount;
    buildInfo.primitiveCount = primitiveTotal;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = 0;
    buildInfo.accelerationStructureSize = 0;
    if (!capabilities.raytracing) {
        return;
    }
    VkAccelerationStructureBuildGeometryInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    info.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    info.flags = (preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0) |
                 (preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0);
    info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    info.geometryCount = meshCount;
    info.pGeometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR *>(buildInfo.buildData.data());
    VkAccelerationStructureBuildSizesInfoKHR sizes{};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &info,
                                            primitiveCounts.data(), &sizes);
    buildInfo.scratchSize = roundUp(sizes.buildScratchSize, 256);
    buildInfo.accelerationStructureSize = roundUp(sizes.accelerationStructureSize, 256);
}

void VulkanDevice::prepareTopLevelBuild(RenderTopLevelASBuildInfo &buildInfo, const RenderTopLevelASInstance *instances,
                                        uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) {
    buildInfo.instancesBufferData.resize(sizeof(VkAccelerationStructureInstanceKHR) * instanceCount);
    for (uint32_t i = 0; i < instanceCount; i++) {
        const RenderTopLevelASInstance &instance = instances[i];
        VkAccelerationStructureInstanceKHR record{};
        std::memcpy(record.transform.matrix, instance.transform, sizeof(record.transform.matrix));
        record.instanceCustomIndex = instance.instanceID & 0xFFFFFF;
        record.mask = instance.instanceMask & 0xFF;
        record.instanceShaderBindingTableRecordOffset = instance.instanceContributionToHitGroupIndex & 0xFFFFFF;
        record.flags = instance.cullDisable ? VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR : 0;
        record.accelerationStructureReference = bufferAddress(instance.bottomLevelAS);
        std::memcpy(buildInfo.instancesBufferData.data() + i * sizeof(record), &record, sizeof(record));
    }
    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = 0;
    buildInfo.accelerationStructureSize = 0;
    if (!capabilities.raytracing) {
        return;
    }
    VkAccelerationStructureGeometryKHR geometry{};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    VkAccelerationStructureBuildGeometryInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    info.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    info.flags = (preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0) |
                 (preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0);
    info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    info.geometryCount = 1;
    info.pGeometries = &geometry;
    VkAccelerationStructureBuildSizesInfoKHR sizes{};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &info,
                                            &instanceCount, &sizes);
    buildInfo.scratchSize = roundUp(sizes.buildScratchSize, 256);
    buildInfo.accelerationStructureSize = roundUp(sizes.accelerationStructureSize, 256);
}

bool vulkanBottomLevelRanges(const RenderBottomLevelASBuildInfo &buildInfo,
                             std::vector<VkAccelerationStructureBuildRangeInfoKHR> &ranges) {
    ranges.clear();
    const size_t geometryBytes = sizeof(VkAccelerationStructureGeometryKHR) * size_t(buildInfo.meshCount);
    if (buildInfo.buildData.size() != geometryBytes + sizeof(uint32_t) * size_t(buildInfo.meshCount)) {
        return false;
    }
    ranges.resize(buildInfo.meshCount);
    for (uint32_t i = 0; i < buildInfo.meshCount; i++) {
        uint32_t count;
        std::memcpy(&count, buildInfo.buildData.data() + geometryBytes + sizeof(uint32_t) * i, sizeof(count));
        ranges[i] = VkAccelerationStructureBuildRangeInfoKHR{};
        ranges[i].primitiveCount = count;
    }
    return true;
}

uint32_t vulkanShaderBindingStride(uint32_t handleSize, uint32_t handleAlignment, uint32_t baseAlignment) {
    uint64_t stride = handleSize;
    if (handleAlignment > 0) stride = roundUp(stride, handleAlignment);
    if (baseAlignment > 0) stride = roundUp(stride, baseAlignment);
    return static_cast<uint32_t>(stride);
}

void vulkanLayoutShaderBindingTable(const uint8_t *handles, uint32_t handleCount, uint32_t handleSize,
                                    uint32_t stride, const RenderShaderBindingGroups &groups,
                                    RenderShaderBindingTableInfo &tableInfo) {
    const RenderShaderBindingGroup *in[4] = {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable};
    RenderShaderBindingGroupInfo *out[4] = {&tableInfo.groups.rayGen, &tableInfo.groups.miss,
                                            &tableInfo.groups.hitGroup, &tableInfo.groups.callable};
    uint64_t total = 0;
    for (int g = 0; g < 4; g++) {
        *out[g] = RenderShaderBindingGroupInfo{};
        if (in[g]->pipelineProgramsCount > 0) {
            out[g]->offset = total;
            out[g]->size = uint64_t(stride) * in[g]->pipelineProgramsCount;
            out[g]->stride = stride;
            total += out[g]->size;
        }
    }
    tableInfo.tableBufferData.assign(roundUp(total, 256), 0);
    for (int g = 0; g < 4; g++) {
        for (uint32_t p = 0; p < in[g]->pipelineProgramsCount; p++) {
            const uint32_t program = in[g]->pipelinePrograms[p].programIndex;
            if (program >= handleCount) {
                continue; // not a group of this pipeline: the record stays zero
            }
            std::memcpy(tableInfo.tableBufferData.data() + out[g]->offset + uint64_t(p) * stride,
                        handles + uint64_t(program) * handleSize, handleSize);
        }
    }
}

} // namespace cresk

namespace cresk {

VkShaderStageFlagBits vulkanRaytracingStage(RenderRaytracingPipelineLibrarySymbolType type) {
    switch (type) {
    case RenderRaytracingPipelineLibrarySymbolType::RAYGEN: return VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    case RenderRaytracingPipelineLibrarySymbolType::MISS: return VK_SHADER_STAGE_MISS_BIT_KHR;
    case RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT: return VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    case RenderRaytracingPipelineLibrarySymbolType::ANY_HIT: return VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
    case RenderRaytracingPipelineLibrarySymbolType::INTERSECTION: return VK_SHADER_STAGE_INTERSECTION_BIT_KHR;
    case RenderRaytracingPipelineLibrarySymbolType::CALLABLE: return VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    default: return static_cast<VkShaderStageFlagBits>(0);
    }
}

void vulkanBuildRaytracingPipelineInfo(const RenderRaytracingPipelineDesc &desc, VulkanRaytracingPipelineInfo &info) {
    info = VulkanRaytracingPipelineInfo{};
    // Shared constant arrays sized up front so that every symbol's info can
    // point at its own slice.
    size_t totalConstants = 0;
    size_t totalSymbols = 0;
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        for (uint32_t s = 0; s < desc.libraries[l].symbolsCount; s++) {
            totalConstants += desc.libraries[l].symbols[s].specConstantsCount;
            totalSymbols++;
        }
    }
    info.specEntries.reserve(totalConstants);
    info.specData.reserve(totalConstants);
    info.specInfos.reserve(totalSymbols);
    info.entryNames.reserve(totalSymbols);
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary &library = desc.libraries[l];
        const auto *shader = static_cast<const VulkanShader *>(library.shader);
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol &symbol = library.symbols[s];
            const std::string importName = symbol.importName != nullptr ? symbol.importName : "";
            const std::string name = symbol.exportName != nullptr ? symbol.exportName : importName;
            const uint32_t stageIndex = static_cast<uint32_t>(info.stages.size());
            if (symbol.type == RenderRaytracingPipelineLibrarySymbolType::RAYGEN ||
                symbol.type == RenderRaytracingPipelineLibrarySymbolType::MISS) {
                VkRayTracingShaderGroupCreateInfoKHR group{};
                group.sType = VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR;
                group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR;
                group.generalShader = stageIndex;
                group.closestHitShader = VK_SHADER_UNUSED_KHR;
                group.anyHitShader = VK_SHADER_UNUSED_KHR;
                group.intersectionShader = VK_SHADER_UNUSED_KHR;
                info.nameProgramMap[name] = RenderPipelineProgram{static_cast<uint32_t>(info.groups.size())};
                info.groups.push_back(group);
            }
            const VkSpecializationInfo *spec = nullptr;
            if (symbol.specConstantsCount > 0) {
                const size_t first = info.specEntries.size();
                for (uint32_t j = 0; j < symbol.specConstantsCount; j++) {
                    info.specEntries.push_back({symbol.specConstants[j].index, 4 * j, 4});
                    info.specData.push_back(symbol.specConstants[j].value);
                }
                VkSpecializationInfo si{};
                si.mapEntryCount = symbol.specConstantsCount;
                si.pMapEntries = info.specEntries.data() + first;
                si.dataSize = 4 * size_t(symbol.specConstantsCount);
                si.pData = info.specData.data() + first;
                info.specInfos.push_back(si);
                spec = &info.specInfos.back();
            }
            info.entryNames.push_back(importName);
            VkPipelineShaderStageCreateInfo stage{};
            stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stage.stage = vulkanRaytracingStage(symbol.type);
            stage.module = shader != nullptr ? shader->vk : VK_NULL_HANDLE;
            stage.pName = info.entryNames.back().c_str();
            stage.pSpecializationInfo = spec;
            info.stageIndices[name] = stageIndex;
            info.stages.push_back(stage);
        }
    }
    auto lookup = [&](const char *name) -> uint32_t {
        if (name == nullptr) {
            return VK_SHADER_UNUSED_KHR;
        }
        auto it = info.stageIndices.find(name);
        // A name that is no symbol of the pipeline leaves the slot unused.
        return it != info.stageIndices.end() ? it->second : VK_SHADER_UNUSED_KHR;
    };
    for (uint32_t h = 0; h < desc.hitGroupsCount; h++) {
        const RenderRaytracingPipelineHitGroup &hitGroup = desc.hitGroups[h];
        VkRayTracingShaderGroupCreateInfoKHR group{};
        group.sType = VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR;
        group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR;
        group.generalShader = VK_SHADER_UNUSED_KHR;
        group.closestHitShader = lookup(hitGroup.closestHitName);
        group.anyHitShader = lookup(hitGroup.anyHitName);
        group.intersectionShader = lookup(hitGroup.intersectionName);
        if (hitGroup.hitGroupName != nullptr) {
            info.nameProgramMap[hitGroup.hitGroupName] = RenderPipelineProgram{static_cast<uint32_t>(info.groups.size())};
        }
        info.groups.push_back(group);
    }
}

VulkanRaytracingPipeline::VulkanRaytracingPipeline(VulkanDevice *device, const RenderRaytracingPipelineDesc &desc)
    : VulkanPipeline(device, Type::RAYTRACING) {
    const auto *layout = static_cast<const VulkanPipelineLayout *>(desc.pipelineLayout);
    descriptorSetCount = layout != nullptr ? static_cast<uint32_t>(layout->descriptorSetLayouts.size()) : 0;
    VulkanRaytracingPipelineInfo info;
    vulkanBuildRaytracingPipelineInfo(desc, info);
    nameProgramMap = info.nameProgramMap;
    if (!device->capabilities.raytracing) {
        // Without ray tracing the entry point is not there to call.
        vulkanReportError("vkCreateRayTracingPipelinesKHR", VK_ERROR_FEATURE_NOT_PRESENT);
        return;
    }
    VkRayTracingPipelineCreateInfoKHR createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR;
    createInfo.stageCount = static_cast<uint32_t>(info.stages.size());
    createInfo.pStages = info.stages.data();
    createInfo.groupCount = static_cast<uint32_t>(info.groups.size());
    createInfo.pGroups = info.groups.data();
    createInfo.maxPipelineRayRecursionDepth = desc.maxRecursionDepth;
    createInfo.layout = layout != nullptr ? layout->vk : VK_NULL_HANDLE;
    VkResult res = vkCreateRayTracingPipelinesKHR(device->vk, VK_NULL_HANDLE, VK_NULL_HANDLE, 1, &createInfo, nullptr,
                                                  &vk);
    if (res != VK_SUCCESS) {
        vulkanReportError("vkCreateRayTracingPipelinesKHR", res);
        vk = VK_NULL_HANDLE;
        return;
    }
    groupCount = createInfo.groupCount;
}

RenderPipelineProgram VulkanRaytracingPipeline::programByName(const std::string &name) const {
    auto it = nameProgramMap.find(name);
    return it != nameProgramMap.end() ? it->second : RenderPipelineProgram{VulkanUnknownProgram};
}

std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc &desc,
                                                                       const RenderPipeline *) {
    return std::make_unique<VulkanRaytracingPipeline>(this, desc);
}

void VulkanDevice::prepareShaderBindingTable(RenderShaderBindingTableInfo &tableInfo,
                                             const RenderShaderBindingGroups &groups, const RenderPipeline *pipeline,
                                             RenderDescriptorSet **, uint32_t) {
    const auto *rt = static_cast<const VulkanRaytracingPipeline *>(pipeline);
    if (rt == nullptr || rt->type != VulkanPipeline::Type::RAYTRACING || rt->vk == VK_NULL_HANDLE || rt->groupCount == 0 ||
        !capabilities.raytracing) {
        return;
    }
    thread_local std::vector<uint8_t> handles;
    const uint32_t handleSize = rtPipelineProperties.shaderGroupHandleSize;
    handles.resize(size_t(handleSize) * rt->groupCount);
    VkResult res = vkGetRayTracingShaderGroupHandlesKHR(vk, rt->vk, 0, rt->groupCount, handles.size(), handles.data());
    if (res != VK_SUCCESS) {
        vulkanReportError("vkGetRayTracingShaderGroupHandlesKHR", res);
        return;
    }
    const uint32_t stride = vulkanShaderBindingStride(handleSize, rtPipelineProperties.shaderGroupHandleAlignment,
                                                      rtPipelineProperties.shaderGroupBaseAlignment);
    vulkanLayoutShaderBindingTable(handles.data(), rt->groupCount, handleSize, stride, groups, tableInfo);
}

} // namespace cresk
