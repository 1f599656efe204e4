// Formats, the descriptor-set builder and view clamping.
#include "vulkan/vulkan_backend.h"

#include <gtest/gtest.h>

namespace cresk {
namespace {

TEST(RhiFormat, ElementSizesAndVulkanFormats) {
    struct Case {
        RenderFormat format;
        uint32_t size;
        VkFormat vk;
    };
    const Case cases[] = {
        {RenderFormat::UNKNOWN, 1, VK_FORMAT_UNDEFINED},
        {RenderFormat::R32G32B32A32_TYPELESS, 16, VK_FORMAT_R32G32B32A32_SFLOAT},
        {RenderFormat::R32G32B32_UINT, 12, VK_FORMAT_R32G32B32_UINT},
        {RenderFormat::R16G16B16A16_UNORM, 8, VK_FORMAT_R16G16B16A16_UNORM},
        {RenderFormat::R8G8B8A8_TYPELESS, 4, VK_FORMAT_R8G8B8A8_UNORM},
        {RenderFormat::R8G8B8A8_UNORM, 4, VK_FORMAT_R8G8B8A8_UNORM},
        {RenderFormat::B8G8R8A8_UNORM, 4, VK_FORMAT_B8G8R8A8_UNORM},
        {RenderFormat::R32_TYPELESS, 4, VK_FORMAT_R32_SFLOAT},
        {RenderFormat::D32_FLOAT, 4, VK_FORMAT_D32_SFLOAT},
        {RenderFormat::D32_FLOAT_S8X24_UINT, 8, VK_FORMAT_D32_SFLOAT_S8_UINT},
        {RenderFormat::R32_UINT, 4, VK_FORMAT_R32_UINT},
        {RenderFormat::R8G8_SINT, 2, VK_FORMAT_R8G8_SINT},
        {RenderFormat::D16_UNORM, 2, VK_FORMAT_D16_UNORM},
        {RenderFormat::R16_TYPELESS, 2, VK_FORMAT_R16_SFLOAT},
        {RenderFormat::R8_UINT, 1, VK_FORMAT_R8_UINT},
        {RenderFormat::BC1_TYPELESS, 8, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
        {RenderFormat::BC1_UNORM_SRGB, 8, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
        {RenderFormat::BC2_UNORM_SRGB, 16, VK_FORMAT_BC2_SRGB_BLOCK},
        {RenderFormat::BC3_UNORM_SRGB, 16, VK_FORMAT_BC3_SRGB_BLOCK},
        {RenderFormat::BC4_SNORM, 8, VK_FORMAT_BC4_SNORM_BLOCK},
        {RenderFormat::BC5_TYPELESS, 16, VK_FORMAT_BC5_UNORM_BLOCK},
        {RenderFormat::BC6H_TYPELESS, 16, VK_FORMAT_BC6H_UFLOAT_BLOCK},
        {RenderFormat::BC6H_SF16, 16, VK_FORMAT_BC6H_SFLOAT_BLOCK},
        {RenderFormat::BC7_TYPELESS, 16, VK_FORMAT_BC7_UNORM_BLOCK},
        {RenderFormat::BC7_UNORM_SRGB, 16, VK_FORMAT_BC7_SRGB_BLOCK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.format));
        EXPECT_EQ(formatElementSize(c.format), c.size);
        EXPECT_EQ(toVk(c.format), c.vk);
    }
}

TEST(RhiFormat, OutOfRangeValues) {
    for (uint32_t v : {75u, 76u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(formatElementSize(static_cast<RenderFormat>(v)), 1u);
        EXPECT_EQ(toVk(static_cast<RenderFormat>(v)), VK_FORMAT_UNDEFINED);
    }
}

TEST(RhiFormat, TypelessMatchesItsSibling) {
    const std::pair<RenderFormat, RenderFormat> pairs[] = {
        {RenderFormat::R32G32B32A32_TYPELESS, RenderFormat::R32G32B32A32_FLOAT},
        {RenderFormat::R32G32B32_TYPELESS, RenderFormat::R32G32B32_FLOAT},
        {RenderFormat::R16G16B16A16_TYPELESS, RenderFormat::R16G16B16A16_FLOAT},
        {RenderFormat::R32G32_TYPELESS, RenderFormat::R32G32_FLOAT},
        {RenderFormat::R8G8B8A8_TYPELESS, RenderFormat::R8G8B8A8_UNORM},
        {RenderFormat::R16G16_TYPELESS, RenderFormat::R16G16_FLOAT},
        {RenderFormat::R32_TYPELESS, RenderFormat::R32_FLOAT},
        {RenderFormat::R8G8_TYPELESS, RenderFormat::R8G8_UNORM},
        {RenderFormat::R16_TYPELESS, RenderFormat::R16_FLOAT},
        {RenderFormat::R8_TYPELESS, RenderFormat::R8_UNORM},
        {RenderFormat::BC1_TYPELESS, RenderFormat::BC1_UNORM},
        {RenderFormat::BC2_TYPELESS, RenderFormat::BC2_UNORM},
        {RenderFormat::BC3_TYPELESS, RenderFormat::BC3_UNORM},
        {RenderFormat::BC4_TYPELESS, RenderFormat::BC4_UNORM},
        {RenderFormat::BC5_TYPELESS, RenderFormat::BC5_UNORM},
        {RenderFormat::BC6H_TYPELESS, RenderFormat::BC6H_UF16},
        {RenderFormat::BC7_TYPELESS, RenderFormat::BC7_UNORM},
    };
    for (const auto &[typeless, sibling] : pairs) {
        EXPECT_EQ(toVk(typeless), toVk(sibling));
        EXPECT_EQ(formatElementSize(typeless), formatElementSize(sibling));
    }
}

TEST(RhiFormat, EveryDefinedFormatHasAVulkanFormat) {
    for (uint32_t v = 1; v < RenderFormatCount; v++) {
        EXPECT_NE(toVk(static_cast<RenderFormat>(v)), VK_FORMAT_UNDEFINED) << v;
    }
    EXPECT_TRUE(formatIsBlockCompressed(RenderFormat::BC1_TYPELESS));
    EXPECT_TRUE(formatIsBlockCompressed(RenderFormat::BC7_UNORM_SRGB));
    EXPECT_FALSE(formatIsBlockCompressed(RenderFormat::R8_SINT));
    EXPECT_FALSE(formatIsBlockCompressed(static_cast<RenderFormat>(75)));
}

TEST(RhiEnums, OutOfRangeTranslationsAreInvalid) {
    EXPECT_EQ(toVk(static_cast<RenderTextureLayout>(11)), VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(toVk(RenderTextureLayout::RESOLVE_SOURCE), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(toVk(RenderTextureLayout::COPY_SOURCE), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(static_cast<uint32_t>(toVk(RenderFilter::UNKNOWN)), 0x7FFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(toVk(RenderComparisonFunction::UNKNOWN)), 0x7FFFFFFFu);
    EXPECT_EQ(toVk(RenderComparisonFunction::NEVER), VK_COMPARE_OP_NEVER);
    EXPECT_EQ(toVk(RenderComparisonFunction::ALWAYS), VK_COMPARE_OP_ALWAYS);
    EXPECT_EQ(toVk(static_cast<RenderSwizzle>(7)), VK_COMPONENT_SWIZZLE_IDENTITY);
    EXPECT_EQ(toVk(RenderSwizzle::A), VK_COMPONENT_SWIZZLE_A);
    EXPECT_EQ(toVk(RenderTextureAddressMode::MIRROR_ONCE), VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
}

TEST(RhiBuilder, DescriptorIndicesAcrossRanges) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    EXPECT_EQ(builder.addConstantBuffer(0), 0u);
    EXPECT_EQ(builder.addTexture(1, 8), 1u);
    EXPECT_EQ(builder.addSampler(2), 9u);
    EXPECT_EQ(builder.addReadWriteStructuredBuffer(3, 2), 10u);
    builder.end(true, 5);
    const RenderDescriptorSetDesc &desc = builder.descriptorSetDesc;
    ASSERT_EQ(desc.descriptorRangesCount, 4u);
    EXPECT_EQ(desc.descriptorRanges, builder.descriptorRanges.data());
    EXPECT_EQ(desc.descriptorRanges[1].type, RenderDescriptorRangeType::TEXTURE);
    EXPECT_EQ(desc.descriptorRanges[1].count, 8u);
    EXPECT_EQ(desc.descriptorRanges[1].binding, 1u);
    EXPECT_EQ(desc.descriptorRanges[3].type, RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER);
    EXPECT_TRUE(desc.lastRangeIsBoundless);
    EXPECT_EQ(desc.boundlessRangeSize, 5u);
    EXPECT_EQ(builder.descriptorCount, 12u);
}

TEST(RhiBuilder, ImmutableSamplersAreCopiedAndBeginStartsOver) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    const auto *a = reinterpret_cast<const RenderSampler *>(0x1000);
    const auto *b = reinterpret_cast<const RenderSampler *>(0x2000);
    {
        std::vector<const RenderSampler *> samplers = {a, b};
        EXPECT_EQ(builder.addImmutableSampler(4, samplers.data(), 2), 0u);
        samplers.assign({nullptr, nullptr});
    }
    // Later ranges must not move the samplers the first range points at.
    for (int i = 0; i < 20; i++) {
        const RenderSampler *c[] = {a};
        builder.addImmutableSampler(10 + i, c, 1);
    }
    builder.end();
    const RenderDescriptorRange &range = builder.descriptorSetDesc.descriptorRanges[0];
    EXPECT_EQ(range.type, RenderDescriptorRangeType::SAMPLER);
    ASSERT_NE(range.immutableSampler, nullptr);
    EXPECT_EQ(range.immutableSampler[0], a);
    EXPECT_EQ(range.immutableSampler[1], b);

    builder.begin();
    EXPECT_TRUE(builder.samplerPointerStore.empty());
    EXPECT_TRUE(builder.descriptorRanges.empty());
    EXPECT_EQ(builder.descriptorSetDesc.descriptorRangesCount, 0u);
    EXPECT_EQ(builder.addTexture(0), 0u);
}

TEST(RhiBuilder, OpenFlagFollowsBeginAndEnd) {
    RenderDescriptorSetBuilder builder;
    EXPECT_FALSE(builder.open);
    builder.begin();
    EXPECT_TRUE(builder.open);
    builder.addTexture(1);
    builder.end();
    EXPECT_FALSE(builder.open);
    // A range added after end still leaves a description that points at the
    // live ranges.
    for (int i = 0; i < 40; i++) {
        builder.addTexture(2 + i);
    }
    EXPECT_EQ(builder.descriptorSetDesc.descriptorRanges, builder.descriptorRanges.data());
    EXPECT_EQ(builder.descriptorSetDesc.descriptorRangesCount, 41u);
    // Moving keeps the description pointing at the moved storage.
    RenderDescriptorSetBuilder moved = std::move(builder);
    EXPECT_EQ(moved.descriptorSetDesc.descriptorRanges, moved.descriptorRanges.data());
}

// Shapes of a few built-in pipeline layouts of the renderer: a compute pass
// with two sets and a push-constant block, and a present pass whose set
// carries two immutable samplers.
struct LayoutShape {
    const char *name;
    uint32_t pushSize;
    RenderShaderStageFlags pushStage;
    std::vector<std::vector<std::pair<RenderDescriptorRangeType, uint32_t>>> sets;
};

TEST(RhiBuilder, PipelineLayoutsTakeDeepCopiesOfTheirSets) {
    using T = RenderDescriptorRangeType;
    const auto *nearestBorder = reinterpret_cast<const RenderSampler *>(0x1000);
    const auto *linearClamp = reinterpret_cast<const RenderSampler *>(0x2000);
    const LayoutShape shapes[] = {
        {"fbChangesCompare", 36, RenderShaderStageFlag::COMPUTE,
         {{{T::FORMATTED_BUFFER, 1}, {T::FORMATTED_BUFFER, 2}, {T::READ_WRITE_STRUCTURED_BUFFER, 3}},
          {{T::READ_WRITE_TEXTURE, 0}, {T::READ_WRITE_TEXTURE, 1}, {T::READ_WRITE_TEXTURE, 2}}}},
        {"videoInterfaceNearest", 36, RenderShaderStageFlag::PIXEL,
         {{{T::TEXTURE, 1}, {T::SAMPLER, 2}, {T::TEXTURE, 3}, {T::TEXTURE, 4}, {T::SAMPLER, 5}}}},
        {"idle", 0, 0, {}},
    };
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.name);
        RenderPipelineLayoutBuilder layout;
        layout.begin(false, false);
        if (shape.pushSize != 0) {
            layout.addPushConstant(0, 0, 0, shape.pushSize, shape.pushStage);
        }
        for (size_t s = 0; s < shape.sets.size(); s++) {
            // Each set's builder is gone before the layout is finished.
            auto set = std::make_unique<RenderDescriptorSetBuilder>();
            set->begin();
            for (const auto &[type, binding] : shape.sets[s]) {
                if (type == T::SAMPLER) {
                    const RenderSampler *samplers[] = {binding == 2 ? nearestBorder : linearClamp};
                    set->addImmutableSampler(binding, samplers, 1);
                } else {
                    set->addRange(type, binding);
                }
            }
            set->end();
            EXPECT_EQ(layout.addDescriptorSet(*set), s);
            set.reset();
        }
        layout.end();
        const RenderPipelineLayoutDesc &desc = layout.pipelineLayoutDesc;
        EXPECT_FALSE(desc.isLocal);
        EXPECT_FALSE(desc.allowInputLayout);
        ASSERT_EQ(desc.pushConstantRangesCount, shape.pushSize != 0 ? 1u : 0u);
        if (shape.pushSize != 0) {
            EXPECT_EQ(desc.pushConstantRanges[0].binding, 0u);
            EXPECT_EQ(desc.pushConstantRanges[0].set, 0u);
            EXPECT_EQ(desc.pushConstantRanges[0].offset, 0u);
            EXPECT_EQ(desc.pushConstantRanges[0].size, shape.pushSize);
            EXPECT_EQ(desc.pushConstantRanges[0].stageFlags, shape.pushStage);
        }
        ASSERT_EQ(desc.descriptorSetDescsCount, shape.sets.size());
        for (size_t s = 0; s < shape.sets.size(); s++) {
            const RenderDescriptorSetDesc &set = desc.descriptorSetDescs[s];
            ASSERT_EQ(set.descriptorRangesCount, shape.sets[s].size());
            EXPECT_FALSE(set.lastRangeIsBoundless);
            for (size_t r = 0; r < shape.sets[s].size(); r++) {
                const RenderDescriptorRange &range = set.descriptorRanges[r];
                EXPECT_EQ(range.type, shape.sets[s][r].first);
                EXPECT_EQ(range.binding, shape.sets[s][r].second);
                EXPECT_EQ(range.count, 1u);
                if (range.type == T::SAMPLER) {
                    ASSERT_NE(range.immutableSampler, nullptr);
                    EXPECT_EQ(range.immutableSampler[0], range.binding == 2 ? nearestBorder : linearClamp);
                } else {
                    EXPECT_EQ(range.immutableSampler, nullptr);
                }
            }
        }
    }
}

TEST(RhiBuilder, PipelineLayoutBeginStartsOverAndKeepsBoundlessSets) {
    RenderPipelineLayoutBuilder layout;
    layout.begin(true, true);
    RenderDescriptorSetBuilder textures;
    textures.begin();
    textures.addTexture(0, 8192);
    textures.end(true, 8192);
    EXPECT_EQ(layout.addDescriptorSet(textures), 0u);
    EXPECT_EQ(layout.addDescriptorSet(textures.descriptorSetDesc), 1u);
    layout.end();
    EXPECT_TRUE(layout.pipelineLayoutDesc.isLocal);
    EXPECT_TRUE(layout.pipelineLayoutDesc.allowInputLayout);
    ASSERT_EQ(layout.pipelineLayoutDesc.descriptorSetDescsCount, 2u);
    EXPECT_TRUE(layout.pipelineLayoutDesc.descriptorSetDescs[1].lastRangeIsBoundless);
    EXPECT_EQ(layout.pipelineLayoutDesc.descriptorSetDescs[1].boundlessRangeSize, 8192u);
    EXPECT_NE(layout.pipelineLayoutDesc.descriptorSetDescs[1].descriptorRanges, textures.descriptorRanges.data());

    layout.begin();
    layout.end();
    EXPECT_FALSE(layout.pipelineLayoutDesc.isLocal);
    EXPECT_EQ(layout.pipelineLayoutDesc.descriptorSetDescsCount, 0u);
    EXPECT_EQ(layout.pipelineLayoutDesc.descriptorSetDescs, nullptr);
    EXPECT_TRUE(layout.samplerPointerStore.empty());
    EXPECT_TRUE(layout.descriptorRangeStore.empty());
}

TEST(RhiView, ClampedRanges) {
    struct Case {
        uint32_t mipLevels, mipSlice, arraySize, arrayIndex;
        uint32_t textureMips, textureLayers;
        RenderViewRange expected;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 2, 0xFFFFFFFF, 0, 5, 1, {2, 3, 0, 1}},
        {1, 0, 1, 0, 5, 6, {0, 1, 0, 1}},
        {10, 1, 4, 4, 3, 6, {1, 2, 4, 2}},
        {0xFFFFFFFF, 0, 0xFFFFFFFF, 3, 1, 12, {0, 1, 3, 9}},
        {0xFFFFFFFF, 7, 0xFFFFFFFF, 0, 5, 1, {7, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        RenderTextureViewDesc view;
        view.mipLevels = c.mipLevels;
        view.mipSlice = c.mipSlice;
        view.arraySize = c.arraySize;
        view.arrayIndex = c.arrayIndex;
        const RenderViewRange r = clampViewRange(view, c.textureMips, c.textureLayers);
        EXPECT_EQ(r.firstMip, c.expected.firstMip);
        EXPECT_EQ(r.mipCount, c.expected.mipCount);
        EXPECT_EQ(r.firstLayer, c.expected.firstLayer);
        EXPECT_EQ(r.layerCount, c.expected.layerCount);
    }
}

TEST(RhiView, ViewTypes) {
    RenderTextureDesc cube = RenderTextureDesc::Texture2D(64, 64, 1, RenderFormat::R8G8B8A8_UNORM,
                                                          RenderTextureFlag::CUBE);
    cube.arraySize = 6;
    EXPECT_EQ(vulkanWholeViewType(cube), VK_IMAGE_VIEW_TYPE_2D_ARRAY);
    EXPECT_EQ(vulkanExplicitViewType(RenderTextureViewDimension::TEXTURE_CUBE, 6), VK_IMAGE_VIEW_TYPE_CUBE);
    EXPECT_EQ(vulkanExplicitViewType(RenderTextureViewDimension::TEXTURE_CUBE, 12), VK_IMAGE_VIEW_TYPE_CUBE_ARRAY);
    RenderTextureDesc line = RenderTextureDesc::Texture2D(64, 1, 1, RenderFormat::R8_UNORM);
    line.dimension = RenderTextureDimension::TEXTURE_1D;
    EXPECT_EQ(vulkanWholeViewType(line), VK_IMAGE_VIEW_TYPE_1D);
    line.arraySize = 2;
    EXPECT_EQ(vulkanWholeViewType(line), VK_IMAGE_VIEW_TYPE_1D_ARRAY);
}

TEST(RhiTextureCheck, OutsideValuesAreChecked) {
    RenderDeviceCapabilities caps;
    caps.maxTextureSize = 16384;
    auto texture = [](uint32_t w, uint32_t h, uint32_t mips) {
        return RenderTextureDesc::Texture2D(w, h, mips, RenderFormat::R8G8B8A8_UNORM);
    };
    EXPECT_EQ(checkTextureDesc(texture(1024, 512, 11), caps), "");
    EXPECT_NE(checkTextureDesc(texture(1024, 512, 12), caps), "");
    EXPECT_EQ(checkTextureDesc(texture(1, 1, 1), caps), "");
    EXPECT_NE(checkTextureDesc(texture(1, 1, 2), caps), "");
    EXPECT_EQ(checkTextureDesc(texture(16384, 4, 1), caps), "");
    EXPECT_NE(checkTextureDesc(texture(16385, 4, 1), caps), "");
    EXPECT_NE(checkTextureDesc(texture(0, 4, 1), caps), "");
    EXPECT_NE(checkTextureDesc(texture(4, 4, 0), caps), "");
    RenderTextureDesc bad = texture(4, 4, 1);
    bad.format = static_cast<RenderFormat>(200);
    EXPECT_NE(checkTextureDesc(bad, caps), "");
    bad = texture(4, 4, 1);
    bad.multisampling.sampleCount = 3;
    EXPECT_NE(checkTextureDesc(bad, caps), "");
    bad = texture(4, 4, 2);
    bad.multisampling.sampleCount = 4;
    EXPECT_NE(checkTextureDesc(bad, caps), "");
}

} // namespace
} // namespace cresk
