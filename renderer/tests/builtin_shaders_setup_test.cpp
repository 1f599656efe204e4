// The library's set-up against a recording device: the pipeline states of
// the table, the order of creation, layouts built from shared descriptions,
// the per-sample-count members, and set-up failing when a pipeline is missing.
#include "shaders/ilvo_builtin_shaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ilvo {
namespace {

using namespace cresk;

struct FakeShader : RenderShader {
    void reserved() override {}
};
struct FakeSampler : RenderSampler {};
struct FakeLayout : RenderPipelineLayout {};
struct FakePipeline : RenderPipeline {
    void setName(const std::string &) const override {}
    RenderPipelineProgram programByName(const std::string &) const override { return {}; }
};

struct RecordedLayout {
    uint32_t pushSize = 0;
    RenderShaderStageFlags pushStages = 0;
    std::vector<uint32_t> rangesPerSet;
    const RenderPipelineLayout *object = nullptr;
};

struct RecordedPipeline {
    bool compute = false;
    const RenderPipelineLayout *layout = nullptr;
    uint32_t group[3] = {};
    RenderFormat target = RenderFormat::UNKNOWN;
    RenderFormat depthTarget = RenderFormat::UNKNOWN;
    bool depthWrite = false;
    RenderComparisonFunction depthFunction = RenderComparisonFunction::UNKNOWN;
    bool blend = false;
    RenderBlend srcBlend = RenderBlend::UNKNOWN, dstBlend = RenderBlend::UNKNOWN;
    RenderBlend srcBlendAlpha = RenderBlend::UNKNOWN, dstBlendAlpha = RenderBlend::UNKNOWN;
    uint32_t samples = 0;
    bool hasVertexShader = false;
};

// Creates placeholder objects and records what it was asked for; the
// pipeline creation numbered failAt (counting from 0) returns nothing.
class RecordingDevice : public RenderDevice {
public:
    int failAt = -1;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    std::vector<RecordedLayout> layouts;
    std::vector<RecordedPipeline> pipelines;
    std::vector<RenderSamplerDesc> samplers;
    std::vector<uint64_t> shaderSizes;
    std::vector<std::string> entryPoints;

    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc &) override { return {}; }
    std::unique_ptr<RenderShader> createShader(const void *data, uint64_t size, const char *entry,
                                               RenderShaderFormat) override {
        shaderSizes.push_back(data == nullptr ? 0 : size);
        entryPoints.push_back(entry);
        return std::make_unique<FakeShader>();
    }
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc &desc) override {
        samplers.push_back(desc);
        return std::make_unique<FakeSampler>();
    }
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc &desc) override {
        RecordedPipeline p;
        p.compute = true;
        p.layout = desc.pipelineLayout;
        p.group[0] = desc.threadGroupSizeX;
        p.group[1] = desc.threadGroupSizeY;
        p.group[2] = desc.threadGroupSizeZ;
        return record(p);
    }
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc &desc) override {
        RecordedPipeline p;
        p.layout = desc.pipelineLayout;
        p.target = desc.renderTargetCount == 1 ? desc.renderTargetFormat[0] : RenderFormat::UNKNOWN;
        p.depthTarget = desc.depthTargetFormat;
        p.depthWrite = desc.depthEnabled && desc.depthWriteEnabled;
        p.depthFunction = desc.depthFunction;
        p.blend = desc.renderTargetBlend[0].blendEnabled;
        p.srcBlend = desc.renderTargetBlend[0].srcBlend;
        p.dstBlend = desc.renderTargetBlend[0].dstBlend;
        p.srcBlendAlpha = desc.renderTargetBlend[0].srcBlendAlpha;
        p.dstBlendAlpha = desc.renderTargetBlend[0].dstBlendAlpha;
        p.samples = desc.multisampling.sampleCount;
        p.hasVertexShader = desc.vertexShader != nullptr;
        return record(p);
    }
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc &,
                                                             const RenderPipeline *) override {
        return {};
    }
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType) override { return {}; }
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc &) override { return {}; }
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc &) override { return {}; }
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc &) override {
        return {};
    }
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc &) override { return {}; }
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc &desc) override {
        RecordedLayout l;
        if (desc.pushConstantRangesCount == 1) {
            l.pushSize = desc.pushConstantRanges[0].size;
            l.pushStages = desc.pushConstantRanges[0].stageFlags;
        }
        for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
            l.rangesPerSet.push_back(desc.descriptorSetDescs[i].descriptorRangesCount);
        }
        auto layout = std::make_unique<FakeLayout>();
        l.object = layout.get();
        layouts.push_back(l);
        return layout;
    }
    std::unique_ptr<RenderCommandFence> createCommandFence() override { return {}; }
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override { return {}; }
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc &) override { return {}; }
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t) override { return {}; }
    void prepareBottomLevelBuild(RenderBottomLevelASBuildInfo &, const RenderBottomLevelASMesh *, uint32_t, bool,
                                 bool) override {}
    void prepareTopLevelBuild(RenderTopLevelASBuildInfo &, const RenderTopLevelASInstance *, uint32_t, bool,
                              bool) override {}
    void prepareShaderBindingTable(RenderShaderBindingTableInfo &, const RenderShaderBindingGroups &,
                                   const RenderPipeline *, RenderDescriptorSet **, uint32_t) override {}
    const RenderDeviceCapabilities &getCapabilities() const override { return capabilities; }
    const RenderDeviceDescription &getDescription() const override { return description; }
    RenderSampleCounts supportedSampleCounts(RenderFormat) const override { return 0xF; }
    bool reservedQueryA() const override { return false; }
    bool reservedQueryB() const override { return false; }

private:
    std::unique_ptr<RenderPipeline> record(const RecordedPipeline &p) {
        const int index = int(pipelines.size());
        pipelines.push_back(p);
        if (index == failAt) {
            return {};
        }
        return std::make_unique<FakePipeline>();
    }
};

class FakeInterface : public RenderInterface {
public:
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> names;
    explicit FakeInterface(RenderShaderFormat format) { capabilities.shaderFormat = format; }
    std::unique_ptr<RenderDevice> createDevice(const std::string &) override { return {}; }
    const std::vector<std::string> &getDeviceNames() const override { return names; }
    const RenderInterfaceCapabilities &getCapabilities() const override { return capabilities; }
};

TEST(BuiltinShadersSetup, CreatesTheTableInOrder) {
    for (bool hdr : {false, true}) {
        SCOPED_TRACE(hdr);
        FakeInterface interface(RenderShaderFormat::SPIRV);
        RecordingDevice device;
        BuiltinShaders shaders(hdr, true);
        EXPECT_EQ(shaders.usesHDR, hdr ? 1 : 0);
        EXPECT_EQ(shaders.hardwareResolve, 1);
        ASSERT_TRUE(shaders.setup(&interface, &device));
        ASSERT_EQ(device.pipelines.size(), 26u);
        ASSERT_EQ(device.layouts.size(), 26u);
        ASSERT_EQ(device.samplers.size(), 20u);
        const RenderFormat color = hdr ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;

        struct Row {
            const char *name;
            const RenderPipeline *pipeline;
            uint32_t group[3]; // 0 for graphics
            RenderFormat target;
            bool blend;
        };
        const RenderFormat none = RenderFormat::UNKNOWN;
        const Row rows[] = {
            {"bicubicScaling", shaders.bicubicScaling.get(), {8, 8, 1}, none, false},
            {"boxFilter", shaders.boxFilter.get(), {8, 8, 1}, none, false},
            {"bloomFilter", shaders.bloomFilter.get(), {8, 8, 1}, none, false},
            {"raytracingCompose", shaders.raytracingCompose.get(), {}, RenderFormat::R32G32B32A32_FLOAT, true},
            {"idle", shaders.idle.get(), {1, 1, 1}, none, false},
            {"fbChangesClear", shaders.fbChangesClear.get(), {1, 1, 1}, none, false},
            {"fbChangesCompare", shaders.fbChangesCompare.get(), {8, 8, 1}, none, false},
            {"fbChangesFull", shaders.fbChangesFull.get(), {8, 8, 1}, none, false},
            {"fbReinterpret", shaders.fbReinterpret.get(), {8, 8, 1}, none, false},
            {"fbWriteColor", shaders.fbWriteColor.get(), {8, 8, 1}, none, false},
            {"fbWriteDepth", shaders.fbWriteDepth.get(), {8, 8, 1}, none, false},
            {"fbWriteDepthMS", shaders.fbWriteDepthMS.get(), {8, 8, 1}, none, false},
            {"textureFilter", shaders.textureFilter.get(), {8, 8, 1}, none, false},
            {"histogramAverage", shaders.histogramAverage.get(), {8, 8, 1}, none, false},
            {"histogramClear", shaders.histogramClear.get(), {8, 8, 1}, none, false},
            {"histogramSet", shaders.histogramSet.get(), {1, 1, 1}, none, false},
            {"luminanceHistogram", shaders.luminanceHistogram.get(), {8, 8, 1}, none, false},
            {"rspModify", shaders.rspModify.get(), {64, 1, 1}, none, false},
            {"rspProcess", shaders.rspProcess.get(), {64, 1, 1}, none, false},
            {"rspSmoothNormal", shaders.rspSmoothNormal.get(), {64, 1, 1}, none, false},
            {"rspWorld", shaders.rspWorld.get(), {64, 1, 1}, none, false},
            {"textureCopy", shaders.textureCopy.get(), {}, color, false},
            {"textureDecode", shaders.textureDecode.get(), {8, 8, 1}, none, false},
            {"videoInterfaceNearest", shaders.videoInterfaceNearest.get(), {}, RenderFormat::B8G8R8A8_UNORM, false},
            {"videoInterfaceLinear", shaders.videoInterfaceLinear.get(), {}, RenderFormat::B8G8R8A8_UNORM, false},
            {"videoInterfacePixelScaling", shaders.videoInterfacePixelScaling.get(), {},
             RenderFormat::B8G8R8A8_UNORM, false},
        };
        for (size_t i = 0; i < std::size(rows); i++) {
            const Row &row = rows[i];
            SCOPED_TRACE(row.name);
            const RecordedPipeline &p = device.pipelines[i];
            EXPECT_NE(row.pipeline, nullptr);
            EXPECT_EQ(p.compute, row.group[0] != 0);
            EXPECT_EQ(p.group[0], row.group[0] ? row.group[0] : 0u);
            if (p.compute) {
                EXPECT_EQ(p.group[1], row.group[1]);
                EXPECT_EQ(p.group[2], row.group[2]);
            } else {
                EXPECT_TRUE(p.hasVertexShader);
                EXPECT_EQ(p.target, row.target);
                EXPECT_EQ(p.blend, row.blend);
                EXPECT_EQ(p.samples, 1u);
                EXPECT_EQ(p.depthTarget, RenderFormat::UNKNOWN);
            }
        }
        // The alpha blend: colour by source alpha, alpha by one.
        EXPECT_EQ(device.pipelines[3].srcBlend, RenderBlend::SRC_ALPHA);
        EXPECT_EQ(device.pipelines[3].dstBlend, RenderBlend::INV_SRC_ALPHA);
        EXPECT_EQ(device.pipelines[3].srcBlendAlpha, RenderBlend::ONE);
        EXPECT_EQ(device.pipelines[3].dstBlendAlpha, RenderBlend::INV_SRC_ALPHA);

        // Layouts: push-constant sizes and stages, and separate objects for a shared description.
        EXPECT_EQ(device.layouts[0].pushSize, 16u);
        EXPECT_EQ(device.layouts[0].pushStages, RenderShaderStageFlags(RenderShaderStageFlag::COMPUTE));
        EXPECT_NE(shaders.fbChangesCompareLayout.get(), shaders.fbChangesFullLayout.get());
        EXPECT_EQ(device.pipelines[6].layout, shaders.fbChangesCompareLayout.get());
        EXPECT_EQ(device.pipelines[7].layout, shaders.fbChangesFullLayout.get());
        EXPECT_EQ(shaders.idleLayout != nullptr, true);

        // Samplers: nearest first, then linear, each in member order.
        using M = RenderTextureAddressMode;
        const M u[10] = {M::WRAP, M::WRAP, M::WRAP, M::MIRROR, M::MIRROR, M::MIRROR, M::CLAMP, M::CLAMP, M::CLAMP,
                         M::BORDER};
        const M v[10] = {M::WRAP, M::MIRROR, M::CLAMP, M::WRAP, M::MIRROR, M::CLAMP, M::WRAP, M::MIRROR, M::CLAMP,
                         M::BORDER};
        for (int i = 0; i < 20; i++) {
            const RenderSamplerDesc &s = device.samplers[i];
            const bool linear = i >= 10;
            EXPECT_EQ(s.minFilter, linear ? RenderFilter::LINEAR : RenderFilter::NEAREST) << i;
            EXPECT_EQ(s.magFilter, s.minFilter) << i;
            EXPECT_EQ(s.mipmapMode, RenderMipmapMode::LINEAR) << i;
            EXPECT_EQ(s.addressU, u[i % 10]) << i;
            EXPECT_EQ(s.addressV, v[i % 10]) << i;
            EXPECT_EQ(s.addressW, M::CLAMP) << i;
            EXPECT_EQ(s.mipLODBias, -0.25f) << i;
            EXPECT_EQ(s.anisotropyEnabled, linear) << i;
            EXPECT_EQ(s.maxAnisotropy, 16u) << i;
            EXPECT_FALSE(s.comparisonEnabled) << i;
            EXPECT_EQ(s.borderColor, RenderBorderColor::OPAQUE_BLACK) << i;
            EXPECT_EQ(s.minLOD, 0.0f) << i;
            EXPECT_EQ(s.maxLOD, 3.402823466e+38f) << i;
        }
        // Shaders: the vertex program first, every one with data and its stage's entry point.
        EXPECT_EQ(device.entryPoints.front(), "VSMain");
        for (uint64_t size : device.shaderSizes) EXPECT_GT(size, 0u);
    }
}

TEST(BuiltinShadersSetup, MultisampledStepBuildsThirteenPipelines) {
    FakeInterface interface(RenderShaderFormat::SPIRV);
    RecordingDevice device;
    device.capabilities.raytracing = false;
    BuiltinShaders shaders(false, false);
    ASSERT_TRUE(shaders.setup(&interface, &device));
    device.pipelines.clear();
    device.layouts.clear();
    RenderMultisampling four;
    four.sampleCount = 4;
    ASSERT_TRUE(shaders.setupMultisampled(&interface, &device, four));
    ASSERT_EQ(device.pipelines.size(), 13u);
    // fbChangesDrawColor, fbChangesDrawDepth, copyDepthToColor, copyDepthToColorMS, copyColorToDepth,
    // copyColorToDepthMS, postProcess, raytracingVisualization, rspVertexTestZ, rspVertexTestZMS, textureResolve,
    // textureCopyMS, textureCopyDepth.
    const uint32_t samples[13] = {4, 4, 1, 4, 1, 4, 4, 4, 0, 0, 1, 4, 4};
    const bool depth[13] = {false, true, false, false, true, true, false, false, false, false, false, false, true};
    const bool blend[13] = {false, false, false, false, false, false, true, true, false, false, false, false, false};
    for (int i = 0; i < 13; i++) {
        const RecordedPipeline &p = device.pipelines[i];
        if (p.compute) {
            EXPECT_EQ(samples[i], 0u) << i;
            EXPECT_EQ(p.group[0], 1u);
            continue;
        }
        EXPECT_EQ(p.samples, samples[i]) << i;
        EXPECT_EQ(p.depthTarget, depth[i] ? RenderFormat::D32_FLOAT : RenderFormat::UNKNOWN) << i;
        EXPECT_EQ(p.depthWrite, depth[i]) << i;
        if (depth[i]) {
            EXPECT_EQ(p.depthFunction, RenderComparisonFunction::ALWAYS) << i;
        }
        EXPECT_EQ(p.blend, blend[i]) << i;
        EXPECT_EQ(p.target, RenderFormat::R8G8B8A8_UNORM) << i;
    }
    // The MS copies are made against the single-sample layouts of their group.
    EXPECT_EQ(device.pipelines[3].layout, shaders.copyDepthToColorLayout.get());
    EXPECT_EQ(device.pipelines[5].layout, shaders.copyColorToDepthLayout.get());
    EXPECT_EQ(device.pipelines[11].layout, shaders.textureCopyMSLayout.get());
    EXPECT_EQ(device.pipelines[12].layout, shaders.textureCopyDepthLayout.get());
    EXPECT_NE(shaders.copyDepthToColorMSLayout, nullptr);
    // Without ray tracing the visualisation's set 0 has 66 ranges, then three more sets.
    const RecordedLayout *visualization = nullptr;
    for (const auto &l : device.layouts) {
        if (l.object == shaders.raytracingVisualizationLayout.get()) visualization = &l;
    }
    ASSERT_NE(visualization, nullptr);
    EXPECT_EQ(visualization->rangesPerSet, (std::vector<uint32_t>{66, 1, 1, 3}));

    // Ray tracing adds the acceleration structure.
    device.capabilities.raytracing = true;
    device.layouts.clear();
    ASSERT_TRUE(shaders.setupMultisampled(&interface, &device, four));
    for (const auto &l : device.layouts) {
        if (l.object == shaders.raytracingVisualizationLayout.get()) {
            EXPECT_EQ(l.rangesPerSet.front(), 67u);
        }
    }
}

TEST(BuiltinShadersSetup, PerCountMembersKeepTheirLastVariant) {
    FakeInterface interface(RenderShaderFormat::SPIRV);
    RecordingDevice device;
    BuiltinShaders shaders(false, false);
    ASSERT_TRUE(shaders.setup(&interface, &device));
    RenderMultisampling one;
    ASSERT_TRUE(shaders.setupMultisampled(&interface, &device, one));
    EXPECT_EQ(shaders.textureResolve, nullptr);
    EXPECT_EQ(shaders.textureCopyMS, nullptr);
    EXPECT_EQ(shaders.copyColorToDepthMS, nullptr);
    EXPECT_EQ(shaders.copyDepthToColorMSLayout, nullptr);
    RenderMultisampling four;
    four.sampleCount = 4;
    ASSERT_TRUE(shaders.setupMultisampled(&interface, &device, four));
    const RenderPipeline *resolve4 = shaders.textureResolve.get();
    ASSERT_NE(resolve4, nullptr);
    ASSERT_TRUE(shaders.setupMultisampled(&interface, &device, one));
    EXPECT_EQ(shaders.textureResolve.get(), resolve4);
    RenderMultisampling eight;
    eight.sampleCount = 8;
    ASSERT_TRUE(shaders.setupMultisampled(&interface, &device, eight));
    EXPECT_NE(shaders.textureResolve.get(), resolve4);
    // The depth copy draws into depth targets of the count: it follows it.
    const RenderPipeline *depthCopy8 = shaders.textureCopyDepth.get();
    ASSERT_NE(depthCopy8, nullptr);
    ASSERT_TRUE(shaders.setupMultisampled(&interface, &device, one));
    ASSERT_NE(shaders.textureCopyDepth, nullptr);
    EXPECT_NE(shaders.textureCopyDepth.get(), depthCopy8);
}

TEST(BuiltinShadersSetup, UnknownShaderFormatHandsNoData) {
    FakeInterface interface(RenderShaderFormat::UNKNOWN);
    RecordingDevice device;
    BuiltinShaders shaders(false, false);
    ASSERT_TRUE(shaders.setup(&interface, &device));
    for (uint64_t size : device.shaderSizes) EXPECT_EQ(size, 0u);
    device.pipelines.clear();
    RenderMultisampling four;
    four.sampleCount = 4;
    ASSERT_TRUE(shaders.setupMultisampled(&interface, &device, four));
    EXPECT_EQ(device.pipelines.size(), 8u);
    EXPECT_EQ(shaders.textureResolve, nullptr);
    EXPECT_EQ(shaders.copyColorToDepthMS, nullptr);
}

TEST(BuiltinShadersSetup, AMissingPipelineFailsTheStep) {
    for (int failAt : {0, 12, 25}) {
        SCOPED_TRACE(failAt);
        FakeInterface interface(RenderShaderFormat::SPIRV);
        RecordingDevice device;
        device.failAt = failAt;
        BuiltinShaders shaders(false, false);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(shaders.setup(&interface, &device));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("could not be created"), std::string::npos) << err;
        // The later creations still went ahead.
        EXPECT_EQ(device.pipelines.size(), 26u);
    }
    FakeInterface interface(RenderShaderFormat::SPIRV);
    RecordingDevice device;
    BuiltinShaders shaders(false, false);
    ASSERT_TRUE(shaders.setup(&interface, &device));
    device.failAt = int(device.pipelines.size()) + 7;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shaders.setupMultisampled(&interface, &device, RenderMultisampling{}));
    testing::internal::GetCapturedStderr();
}

TEST(BuiltinShadersSetup, MultisampledStepNeedsTheSamplers) {
    FakeInterface interface(RenderShaderFormat::SPIRV);
    RecordingDevice device;
    BuiltinShaders shaders(false, false);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shaders.setupMultisampled(&interface, &device, RenderMultisampling{}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("samplers"), std::string::npos);
    EXPECT_TRUE(device.pipelines.empty());
    EXPECT_TRUE(device.layouts.empty());
}

TEST(BuiltinShadersSetup, AnUnusedLibraryReleasesNothing) {
    auto shaders = std::make_unique<BuiltinShaders>(true, false);
    EXPECT_EQ(shaders->textureDecode, nullptr);
    EXPECT_EQ(shaders->linearSamplers.wrapWrap, nullptr);
    shaders.reset();
}

} // namespace
} // namespace Ilvo
