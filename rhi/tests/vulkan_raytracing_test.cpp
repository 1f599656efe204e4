// Ray-tracing pipeline descriptions built as pure code.
#include "vulkan_fixture.h"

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

} // namespace
} // namespace cresk
