// Ray-tracing pipeline descriptions built as pure code.
#include "vulkan_fixture.h"

#include <cstring>

#include "trace_rchit.h"
#include "trace_rgen.h"
#include "trace_rmiss.h"

namespace cresk {
namespace {

TEST(VulkanRaytracing, GroupsStagesAndProgramNames) {
    const RenderSpecConstant constants[] = {{3, 7}, {4, 9}};
    const RenderRaytracingPipelineLibrarySymbol symbols[] = {
        {"A", RenderRaytracingPipelineLibrarySymbolType::RAYGEN, nullptr, constants, 2},
        {"B", RenderRaytracingPipelineLibrarySymbolType::MISS, nullptr, nullptr, 0},
        {"M", RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT, "C", constants + 1, 1},
        {"D", RenderRaytracingPipelineLibrarySymbolType::CALLABLE, nullptr, nullptr, 0},
    };
    const RenderRaytracingPipelineLibrary library{nullptr, symbols, 4};
    const RenderRaytracingPipelineHitGroup hitGroups[] = {{"H", "C", nullptr, nullptr},
                                                          {"G", "nothing", "B", nullptr}};
    RenderRaytracingPipelineDesc desc;
    desc.libraries = &library;
    desc.librariesCount = 1;
    desc.hitGroups = hitGroups;
    desc.hitGroupsCount = 2;
    VulkanRaytracingPipelineInfo info;
    vulkanBuildRaytracingPipelineInfo(desc, info);

    ASSERT_EQ(info.stages.size(), 4u);
    EXPECT_EQ(info.stages[0].stage, VK_SHADER_STAGE_RAYGEN_BIT_KHR);
    EXPECT_EQ(info.stages[1].stage, VK_SHADER_STAGE_MISS_BIT_KHR);
    EXPECT_EQ(info.stages[2].stage, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR);
    EXPECT_EQ(info.stages[3].stage, VK_SHADER_STAGE_CALLABLE_BIT_KHR);
    EXPECT_STREQ(info.stages[2].pName, "M"); // enters the module at the import name
    ASSERT_NE(info.stages[0].pSpecializationInfo, nullptr);
    EXPECT_EQ(info.stages[0].pSpecializationInfo->mapEntryCount, 2u);
    EXPECT_EQ(info.stages[0].pSpecializationInfo->pMapEntries[1].constantID, 4u);
    EXPECT_EQ(info.stages[0].pSpecializationInfo->pMapEntries[1].offset, 4u);
    EXPECT_EQ(static_cast<const uint32_t *>(info.stages[2].pSpecializationInfo->pData)[0], 9u);
    EXPECT_EQ(info.stages[1].pSpecializationInfo, nullptr);

    ASSERT_EQ(info.groups.size(), 4u);
    EXPECT_EQ(info.groups[0].type, VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR);
    EXPECT_EQ(info.groups[0].generalShader, 0u);
    EXPECT_EQ(info.groups[1].generalShader, 1u);
    EXPECT_EQ(info.groups[2].type, VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
    EXPECT_EQ(info.groups[2].closestHitShader, 2u);
    EXPECT_EQ(info.groups[2].anyHitShader, VK_SHADER_UNUSED_KHR);
    EXPECT_EQ(info.groups[3].closestHitShader, VK_SHADER_UNUSED_KHR); // a name that is no symbol
    EXPECT_EQ(info.groups[3].anyHitShader, 1u);

    EXPECT_EQ(info.nameProgramMap.at("A").programIndex, 0u);
    EXPECT_EQ(info.nameProgramMap.at("B").programIndex, 1u);
    EXPECT_EQ(info.nameProgramMap.at("H").programIndex, 2u);
    EXPECT_EQ(info.nameProgramMap.count("C"), 0u); // closest hits are no programs
    EXPECT_EQ(info.nameProgramMap.count("D"), 0u); // nor are callables
    EXPECT_EQ(info.stageIndices.at("C"), 2u);
    EXPECT_EQ(info.stageIndices.count("M"), 0u);
}

TEST(VulkanRaytracing, StageBits) {
    EXPECT_EQ(vulkanRaytracingStage(RenderRaytracingPipelineLibrarySymbolType::INTERSECTION),
              VK_SHADER_STAGE_INTERSECTION_BIT_KHR);
    EXPECT_EQ(vulkanRaytracingStage(RenderRaytracingPipelineLibrarySymbolType::ANY_HIT), VK_SHADER_STAGE_ANY_HIT_BIT_KHR);
    EXPECT_EQ(uint32_t(vulkanRaytracingStage(RenderRaytracingPipelineLibrarySymbolType::UNKNOWN)), 0u);
    EXPECT_EQ(uint32_t(vulkanRaytracingStage(static_cast<RenderRaytracingPipelineLibrarySymbolType>(7))), 0u);
}

using test::VulkanTest;

TEST_F(VulkanTest, UnknownProgramNamesGiveTheSentinel) {
    RenderPipelineLayoutDesc layoutDesc;
    auto layout = device->createPipelineLayout(layoutDesc);
    RenderRaytracingPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    testing::internal::CaptureStderr();
    auto pipeline = device->createRaytracingPipeline(desc, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(pipeline->programByName("missing").programIndex, VulkanUnknownProgram);
    auto *rt = static_cast<VulkanRaytracingPipeline *>(pipeline.get());
    EXPECT_EQ(rt->descriptorSetCount, 0u);
    // A pipeline without groups has no table to make.
    EXPECT_EQ(rt->groupCount, 0u);
    log.take(); // an empty ray-tracing pipeline is not a valid one
    RenderShaderBindingTableInfo table;
    device->prepareShaderBindingTable(table, RenderShaderBindingGroups{}, pipeline.get(), nullptr, 0);
    EXPECT_TRUE(table.tableBufferData.empty());
}

TEST(VulkanRaytracing, BuildRangesNeedPreparedCounts) {
    RenderBottomLevelASBuildInfo info;
    info.meshCount = 2;
    info.buildData.assign(2 * sizeof(VkAccelerationStructureGeometryKHR), 0);
    std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
    EXPECT_FALSE(vulkanBottomLevelRanges(info, ranges)); // geometry records without counts
    const uint32_t counts[2] = {1, 2};
    info.buildData.resize(info.buildData.size() + sizeof(counts));
    std::memcpy(info.buildData.data() + 2 * sizeof(VkAccelerationStructureGeometryKHR), counts, sizeof(counts));
    ASSERT_TRUE(vulkanBottomLevelRanges(info, ranges));
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].primitiveCount, 1u);
    EXPECT_EQ(ranges[1].primitiveCount, 2u);
    EXPECT_EQ(ranges[1].primitiveOffset, 0u);
    info.meshCount = 3;
    EXPECT_FALSE(vulkanBottomLevelRanges(info, ranges));
}

// Two meshes in one bottom-level structure, traced: a lone triangle on the
// left (not indexed) and an indexed two-triangle quad on the right, both at
// z = 1. Each ray reports (geometry + 1) * 16 + triangle, or 0 for a miss.
TEST_F(VulkanTest, TwoMeshBottomLevelBuildIsTraced) {
    if (!device->getCapabilities().raytracing) {
        GTEST_SKIP() << "no ray tracing on this device";
    }
    auto upload = [&](const void *data, size_t size, RenderBufferFlags flags) {
        auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(size, flags));
        std::memcpy(buffer->map(), data, size);
        buffer->unmap();
        return buffer;
    };
    const float triangle[] = {-0.9f, -0.5f, 1.0f, -0.1f, -0.5f, 1.0f, -0.5f, 0.5f, 1.0f};
    const float quad[] = {0.1f, -0.5f, 1.0f, 0.9f, -0.5f, 1.0f, 0.9f, 0.5f, 1.0f, 0.1f, 0.5f, 1.0f};
    const uint32_t quadIndices[] = {0, 1, 2, 0, 2, 3};
    const RenderBufferFlags input = RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT;
    auto triangleBuffer = upload(triangle, sizeof(triangle), input);
    auto quadBuffer = upload(quad, sizeof(quad), input);
    auto indexBuffer = upload(quadIndices, sizeof(quadIndices), input);
    RenderBottomLevelASMesh meshes[2];
    meshes[0].vertexBuffer = triangleBuffer.get();
    meshes[0].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[0].vertexCount = 3;
    meshes[0].vertexStride = 12;
    meshes[0].isOpaque = true;
    meshes[1].vertexBuffer = quadBuffer.get();
    meshes[1].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[1].vertexCount = 4;
    meshes[1].vertexStride = 12;
    meshes[1].indexBuffer = indexBuffer.get();
    meshes[1].indexFormat = RenderFormat::R32_UINT;
    meshes[1].indexCount = 6;
    meshes[1].isOpaque = true;
    RenderBottomLevelASBuildInfo blasInfo;
    device->prepareBottomLevelBuild(blasInfo, meshes, 2, false, true);
    EXPECT_EQ(blasInfo.primitiveCount, 3u);
    std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
    ASSERT_TRUE(vulkanBottomLevelRanges(blasInfo, ranges));
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].primitiveCount, 1u);
    EXPECT_EQ(ranges[1].primitiveCount, 2u);
    ASSERT_GT(blasInfo.accelerationStructureSize, 0u);

    auto blasBuffer = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(blasInfo.accelerationStructureSize, RenderBufferFlag::ACCELERATION_STRUCTURE));
    auto blasScratch = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(blasInfo.scratchSize, RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH));
    RenderAccelerationStructureDesc blasDesc{RenderAccelerationStructureType::BOTTOM_LEVEL, blasBuffer.get(),
                                             blasInfo.accelerationStructureSize};
    auto blas = device->createAccelerationStructure(blasDesc);

    RenderTopLevelASInstance instance;
    instance.bottomLevelAS = blasBuffer.get();
    RenderTopLevelASBuildInfo tlasInfo;
    device->prepareTopLevelBuild(tlasInfo, &instance, 1, false, true);
    auto instances = upload(tlasInfo.instancesBufferData.data(), tlasInfo.instancesBufferData.size(), input);
    auto tlasBuffer = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(tlasInfo.accelerationStructureSize, RenderBufferFlag::ACCELERATION_STRUCTURE));
    auto tlasScratch = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(tlasInfo.scratchSize, RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH));
    RenderAccelerationStructureDesc tlasDesc{RenderAccelerationStructureType::TOP_LEVEL, tlasBuffer.get(),
                                             tlasInfo.accelerationStructureSize};
    auto tlas = device->createAccelerationStructure(tlasDesc);

    RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t sceneIndex = setBuilder.addAccelerationStructure(0);
    const uint32_t resultsIndex = setBuilder.addReadWriteStructuredBuffer(1);
    setBuilder.end();
    RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addDescriptorSet(setBuilder);
    layoutBuilder.end();
    auto layout = layoutBuilder.create(device.get());

    auto rgen = device->createShader(k_trace_rgen, sizeof(k_trace_rgen), "main", RenderShaderFormat::SPIRV);
    auto rmiss = device->createShader(k_trace_rmiss, sizeof(k_trace_rmiss), "main", RenderShaderFormat::SPIRV);
    auto rchit = device->createShader(k_trace_rchit, sizeof(k_trace_rchit), "main", RenderShaderFormat::SPIRV);
    using Symbol = RenderRaytracingPipelineLibrarySymbolType;
    const RenderRaytracingPipelineLibrarySymbol rgenSymbol{"main", Symbol::RAYGEN, "RayGen", nullptr, 0};
    const RenderRaytracingPipelineLibrarySymbol rmissSymbol{"main", Symbol::MISS, "Miss", nullptr, 0};
    const RenderRaytracingPipelineLibrarySymbol rchitSymbol{"main", Symbol::CLOSEST_HIT, "Hit", nullptr, 0};
    const RenderRaytracingPipelineLibrary libraries[] = {
        {rgen.get(), &rgenSymbol, 1}, {rmiss.get(), &rmissSymbol, 1}, {rchit.get(), &rchitSymbol, 1}};
    const RenderRaytracingPipelineHitGroup hitGroup{"HitGroup", "Hit", nullptr, nullptr};
    RenderRaytracingPipelineDesc pipelineDesc;
    pipelineDesc.libraries = libraries;
    pipelineDesc.librariesCount = 3;
    pipelineDesc.hitGroups = &hitGroup;
    pipelineDesc.hitGroupsCount = 1;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.maxPayloadSize = 4;
    pipelineDesc.maxAttributeSize = 8;
    auto pipeline = device->createRaytracingPipeline(pipelineDesc, nullptr);
    ASSERT_NE(static_cast<VulkanPipeline *>(pipeline.get())->vk, VK_NULL_HANDLE);
    const RenderPipelineProgram rayGenProgram = pipeline->programByName("RayGen");
    const RenderPipelineProgram missProgram = pipeline->programByName("Miss");
    const RenderPipelineProgram hitProgram = pipeline->programByName("HitGroup");
    RenderShaderBindingGroups groups;
    groups.rayGen = {&rayGenProgram, 1};
    groups.miss = {&missProgram, 1};
    groups.hitGroup = {&hitProgram, 1};
    RenderShaderBindingTableInfo table;
    device->prepareShaderBindingTable(table, groups, pipeline.get(), nullptr, 0);
    ASSERT_FALSE(table.tableBufferData.empty());
    auto tableBuffer =
        upload(table.tableBufferData.data(), table.tableBufferData.size(), RenderBufferFlag::SHADER_BINDING_TABLE);

    const uint32_t rays = 5;
    auto results = device->createBuffer(RenderBufferDesc::DefaultBuffer(rays * 4, RenderBufferFlag::STORAGE));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(rays * 4));
    auto set = setBuilder.create(device.get());
    set->setAccelerationStructure(sceneIndex, tlas.get());
    set->setBuffer(resultsIndex, results.get());

    auto list = queue->createCommandList();
    list->begin();
    RenderBufferBarrier buildBlas{blasBuffer.get(), RenderBufferAccess::WRITE};
    list->resourceBarriers(RenderBarrierStage::COMPUTE, &buildBlas, 1, nullptr, 0);
    list->buildBottomLevelAS(blas.get(), blasScratch.get(), blasInfo);
    RenderBufferBarrier readBlas[] = {{blasBuffer.get(), RenderBufferAccess::READ},
                                      {tlasBuffer.get(), RenderBufferAccess::WRITE}};
    list->resourceBarriers(RenderBarrierStage::COMPUTE, readBlas, 2, nullptr, 0);
    list->buildTopLevelAS(tlas.get(), tlasScratch.get(), instances.get(), tlasInfo);
    RenderBufferBarrier trace[] = {{tlasBuffer.get(), RenderBufferAccess::READ},
                                   {results.get(), RenderBufferAccess::WRITE}};
    list->resourceBarriers(RenderBarrierStage::COMPUTE, trace, 2, nullptr, 0);
    list->setPipeline(pipeline.get());
    list->setRaytracingPipelineLayout(layout.get());
    list->setRaytracingDescriptorSet(set.get(), 0);
    list->traceRays(rays, 1, 1, tableBuffer.get(), table.groups);
    RenderBufferBarrier toCopy{results.get(), RenderBufferAccess::READ};
    list->resourceBarriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
    list->copyBuffer(readback.get(), results.get());
    list->end();
    execute(list.get());
    const auto *values = static_cast<const uint32_t *>(readback->map());
    const uint32_t expected[rays] = {16, 32, 33, 0, 0};
    for (uint32_t i = 0; i < rays; i++) {
        EXPECT_EQ(values[i], expected[i]) << "ray " << i;
    }
    readback->unmap();
}

} // namespace
} // namespace cresk
