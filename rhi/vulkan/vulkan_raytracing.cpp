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
    buildInfo.buildData.resize(sizeof(VkAccelerationStructureGeometryKHR) * meshCount);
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
