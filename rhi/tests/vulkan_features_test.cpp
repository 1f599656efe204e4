// Features taken where offered: the checks as pure code, and the refusals on
// the device with the feature described as missing.
#include "vulkan_fixture.h"

#include "triangle_vert.h"

namespace cresk {
namespace {

using test::VulkanTest;

TEST(VulkanFeatures, StorageFormatsNeedTheExtendedFeature) {
    VkPhysicalDeviceFeatures none{}, extended{};
    extended.shaderStorageImageExtendedFormats = VK_TRUE;
    struct Case {
        RenderFormat format;
        bool extendedOnly;
    };
    const Case cases[] = {
        {RenderFormat::R8_UINT, true},           {RenderFormat::R16G16B16A16_UNORM, true},
        {RenderFormat::R8G8B8A8_UNORM, false},   {RenderFormat::R32_UINT, false},
        {RenderFormat::R16G16B16A16_FLOAT, false}, {RenderFormat::R8_UNORM, true},
    };
    for (const auto &c : cases) {
        const VkFormat format = toVk(c.format);
        EXPECT_EQ(vulkanIsExtendedStorageFormat(format), c.extendedOnly) << format;
        EXPECT_EQ(vulkanCheckStorageFormat(format, none).empty(), !c.extendedOnly) << format;
        EXPECT_EQ(vulkanCheckStorageFormat(format, extended), "") << format;
    }
}

TEST(VulkanFeatures, DualSourceBlendingAndAnisotropy) {
    VkPhysicalDeviceFeatures none{}, all{};
    all.dualSrcBlend = VK_TRUE;
    all.samplerAnisotropy = VK_TRUE;
    RenderGraphicsPipelineDesc desc;
    desc.renderTargetCount = 2;
    desc.renderTargetBlend[1].blendEnabled = true;
    desc.renderTargetBlend[1].dstBlend = RenderBlend::INV_SRC1_ALPHA;
    EXPECT_NE(vulkanCheckBlending(desc, none).find("render target 1"), std::string::npos);
    EXPECT_EQ(vulkanCheckBlending(desc, all), "");
    desc.renderTargetBlend[1].blendEnabled = false; // factors of a blend that is off are not used
    EXPECT_EQ(vulkanCheckBlending(desc, none), "");

    RenderSamplerDesc sampler;
    sampler.anisotropyEnabled = true;
    sampler.maxAnisotropy = 16;
    struct Case {
        const VkPhysicalDeviceFeatures *features;
        float limit;
        VulkanAnisotropy expected;
    };
    const Case cases[] = {{&all, 16.0f, {true, 16.0f}}, {&all, 8.0f, {true, 8.0f}}, {&none, 16.0f, {false, 1.0f}}};
    for (const auto &c : cases) {
        const VulkanAnisotropy got = vulkanSamplerAnisotropy(sampler, *c.features, c.limit);
        EXPECT_EQ(got.enabled, c.expected.enabled);
        EXPECT_EQ(got.maximum, c.expected.maximum);
    }
    sampler.anisotropyEnabled = false;
    EXPECT_FALSE(vulkanSamplerAnisotropy(sampler, all, 16.0f).enabled);
}

TEST(VulkanFeatures, BoundlessTextureSets) {
    VkPhysicalDeviceDescriptorIndexingFeatures features{};
    features.descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
    VkPhysicalDeviceDescriptorIndexingProperties properties{};
    properties.maxDescriptorSetUpdateAfterBindSampledImages = 16384;
    properties.maxPerStageDescriptorUpdateAfterBindSampledImages = 16384;
    using T = RenderDescriptorRangeType;
    EXPECT_EQ(vulkanCheckBoundlessRange(T::TEXTURE, 8192, true, features, properties), "");
    EXPECT_NE(vulkanCheckBoundlessRange(T::TEXTURE, 8192, false, features, properties), "");
    EXPECT_NE(vulkanCheckBoundlessRange(T::TEXTURE, 20000, true, features, properties), "");
    EXPECT_NE(vulkanCheckBoundlessRange(T::READ_WRITE_TEXTURE, 8, true, features, properties), "");
    EXPECT_NE(vulkanCheckBoundlessRange(T::ACCELERATION_STRUCTURE, 1, true, features, properties), "");

    // The raster layouts' two texture arrays of 8192 each.
    RenderDescriptorSetBuilder textures;
    textures.begin();
    textures.addTexture(0, 8192);
    textures.end(true, 8192);
    RenderPipelineLayoutBuilder layout;
    layout.begin();
    layout.addDescriptorSet(textures);
    layout.addDescriptorSet(textures);
    layout.end();
    EXPECT_EQ(vulkanCheckBoundlessLayout(layout.pipelineLayoutDesc, properties), "");
    properties.maxPerStageDescriptorUpdateAfterBindSampledImages = 8192;
    EXPECT_NE(vulkanCheckBoundlessLayout(layout.pipelineLayoutDesc, properties).find("16384"), std::string::npos);
}

// Two 8192-texture sets with update-after-bind, where the device has them.
TEST_F(VulkanTest, TwoBoundlessTextureSetsWhereOffered) {
    RenderDescriptorSetBuilder textures;
    textures.begin();
    textures.addTexture(0, 8192);
    textures.end(true, 8192);
    RenderPipelineLayoutBuilder builder;
    builder.begin();
    builder.addDescriptorSet(textures);
    builder.addDescriptorSet(textures);
    builder.end();
    if (device->getCapabilities().maxBoundlessTextures >= 16384) {
        auto layout = builder.create(device.get());
        EXPECT_NE(static_cast<VulkanPipelineLayout *>(layout.get())->vk, VK_NULL_HANDLE);
        auto set = textures.create(device.get());
        EXPECT_NE(static_cast<VulkanDescriptorSet *>(set.get())->vk, VK_NULL_HANDLE);
    }
    // Without descriptor indexing the same request is refused, and said so.
    recreate({VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME});
    if (device == nullptr) return;
    ASSERT_FALSE(device->getCapabilities().descriptorIndexing);
    EXPECT_EQ(device->getCapabilities().maxBoundlessTextures, 0u);
    testing::internal::CaptureStderr();
    auto set = textures.create(device.get());
    auto layout = builder.create(device.get());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<VulkanDescriptorSet *>(set.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(static_cast<VulkanPipelineLayout *>(layout.get())->vk, VK_NULL_HANDLE);
    EXPECT_NE(err.find("Descriptor set layout refused: a boundless range needs descriptor indexing"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Pipeline layout refused"), std::string::npos) << err;
}

// Dual-source blending, depth clamp, extended storage formats and anisotropy
// on a device described as not offering them.
TEST_F(VulkanTest, FeaturesNotOfferedAreRefusedOrReduced) {
    VkPhysicalDeviceFeatures &features = vulkanDevice()->enabledFeatures;
    const VkPhysicalDeviceFeatures real = features;
    features.dualSrcBlend = VK_FALSE;
    features.depthClamp = VK_FALSE;
    features.shaderStorageImageExtendedFormats = VK_FALSE;
    features.samplerAnisotropy = VK_FALSE;

    RenderPipelineLayoutDesc layoutDesc;
    auto layout = device->createPipelineLayout(layoutDesc);
    auto vs = device->createShader(k_triangle_vert, sizeof(k_triangle_vert), "main", RenderShaderFormat::SPIRV);
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vs.get();
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetBlend[0].blendEnabled = true;
    desc.renderTargetBlend[0].srcBlend = RenderBlend::SRC1_COLOR;
    testing::internal::CaptureStderr();
    auto dualSource = device->createGraphicsPipeline(desc);
    desc.renderTargetBlend[0] = RenderBlendDesc();
    desc.depthClipEnabled = false;
    auto clamped = device->createGraphicsPipeline(desc);
    auto storage = device->createTexture(
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8_UINT, RenderTextureFlag::STORAGE));
    auto rgba16 = device->createTexture(
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R16G16B16A16_UNORM, RenderTextureFlag::STORAGE));
    RenderSamplerDesc samplerDesc;
    samplerDesc.anisotropyEnabled = true;
    samplerDesc.maxAnisotropy = 16;
    auto sampler = device->createSampler(samplerDesc);
    const std::string err = testing::internal::GetCapturedStderr();
    features = real;

    EXPECT_EQ(static_cast<VulkanPipeline *>(dualSource.get())->vk, VK_NULL_HANDLE);
    EXPECT_NE(err.find("Pipeline refused: render target 0 blends with a second source"), std::string::npos) << err;
    EXPECT_NE(static_cast<VulkanPipeline *>(clamped.get())->vk, VK_NULL_HANDLE);
    EXPECT_NE(err.find("Depth clamp is not offered by this device"), std::string::npos) << err;
    EXPECT_EQ(storage, nullptr);
    EXPECT_EQ(rgba16, nullptr);
    EXPECT_NE(err.find("need extended storage formats"), std::string::npos) << err;
    EXPECT_NE(static_cast<VulkanSampler *>(sampler.get())->vk, VK_NULL_HANDLE);
    EXPECT_NE(err.find("Sampler anisotropy 16 is not offered by this device: filtering without anisotropy"),
              std::string::npos)
        << err;

    // Offered here: the same requests are taken as they stand.
    if (real.dualSrcBlend && real.shaderStorageImageExtendedFormats) {
        testing::internal::CaptureStderr();
        auto r8 = device->createTexture(
            RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8_UINT, RenderTextureFlag::STORAGE));
        const std::string none = testing::internal::GetCapturedStderr();
        EXPECT_NE(static_cast<VulkanTexture *>(r8.get())->vk, VK_NULL_HANDLE) << none;
        EXPECT_TRUE(device->getCapabilities().dualSourceBlending);
        EXPECT_TRUE(device->getCapabilities().storageImageExtendedFormats);
    }
}

} // namespace
} // namespace cresk
