// The built-in programs against the pipeline table: descriptor indices of the
// set classes, and every compiled program's resources, push constants, entry
// point and group size read back from its SPIR-V.
#include "shaders/ilvo_builtin_shaders.h"
#include "shaders/ilvo_descriptor_sets.h"
#include "ilvo_shader_code.h"
#include "shaders/ilvo_shader_constants.h"

#include <gtest/gtest.h>
#include <spirv_cross/spirv_cross_c.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ilvo {
namespace {

using cresk::RenderDescriptorRangeType;
using T = cresk::RenderDescriptorRangeType;

TEST(DescriptorSets, IndicesCountEarlierDescriptors) {
    VideoInterfaceDescriptorSet vi(nullptr, nullptr);
    EXPECT_EQ(vi.gInput, 0u);
    EXPECT_EQ(vi.gSampler, 1u);
    EXPECT_EQ(vi.gBloomSmall, 2u);
    EXPECT_EQ(vi.gBloomLarge, 3u);
    EXPECT_EQ(vi.gBloomSampler, 4u);
    EXPECT_EQ(vi.descriptorSet, nullptr);
    EXPECT_FALSE(vi.open);
    ASSERT_EQ(vi.descriptorSetDesc.descriptorRangesCount, 5u);
    EXPECT_EQ(vi.descriptorSetDesc.descriptorRanges[1].type, T::SAMPLER);
    EXPECT_EQ(vi.descriptorSetDesc.descriptorRanges[1].binding, 2u);
    EXPECT_NE(vi.descriptorSetDesc.descriptorRanges[1].immutableSampler, nullptr);
    EXPECT_FALSE(vi.descriptorSetDesc.lastRangeIsBoundless);

    BuiltinShaders shaders(false, false);
    RaytracingComposeDescriptorSet compose(&shaders);
    EXPECT_EQ(compose.descriptorSetDesc.descriptorRanges[0].binding, 0u);
    EXPECT_EQ(compose.descriptorSetDesc.descriptorRanges[0].type, T::SAMPLER);
    EXPECT_EQ(compose.gSampler, 0u);
    EXPECT_EQ(compose.gTransparent, 7u);

    RSPProcessDescriptorSet process;
    EXPECT_EQ(process.srcPos, 0u);
    EXPECT_EQ(process.rspViewportVector, 12u);
    EXPECT_EQ(process.dstCol, 20u);
}

TEST(DescriptorSets, CommonSetLeavesOutTheAccelerationStructure) {
    BuiltinShaders shaders(false, false);
    for (bool raytracing : {false, true}) {
        FramebufferRendererDescriptorCommonSet set(&shaders, raytracing);
        const auto &desc = set.descriptorSetDesc;
        ASSERT_EQ(desc.descriptorRangesCount, raytracing ? 67u : 66u);
        std::vector<uint32_t> bindings;
        for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
            bindings.push_back(desc.descriptorRanges[i].binding);
        }
        // Bindings 1 to 67 in order, 26 only with ray tracing.
        std::vector<uint32_t> expected;
        for (uint32_t b = 1; b <= 67; b++) {
            if (b != 26 || raytracing) expected.push_back(b);
        }
        EXPECT_EQ(bindings, expected);
        const auto &after25 = desc.descriptorRanges[25];
        EXPECT_EQ(desc.descriptorRanges[24].binding, 25u);
        EXPECT_EQ(after25.binding, raytracing ? 26u : 27u);
        EXPECT_EQ(after25.type, raytracing ? T::ACCELERATION_STRUCTURE : T::BYTE_ADDRESS_BUFFER);
        EXPECT_EQ(set.gTLAS, raytracing ? 25u : 0u);
        for (uint32_t i = 6; i < 24; i++) {
            EXPECT_EQ(desc.descriptorRanges[i].type, T::SAMPLER) << i;
            EXPECT_NE(desc.descriptorRanges[i].immutableSampler, nullptr) << i;
        }
        EXPECT_EQ(set.gLinearWrapWrapSampler, 6u);
        EXPECT_EQ(set.gNearestClampClampSampler, 23u);
        EXPECT_EQ(set.RtParams, 24u);
        EXPECT_EQ(set.gShadingPosition, set.readWriteTextures[1]);
        EXPECT_EQ(set.gFilteredIndirectLight, set.readWriteTextures[21]);
        EXPECT_EQ(desc.descriptorRanges[desc.descriptorRangesCount - 1].type, T::TEXTURE);
    }
}

TEST(DescriptorSets, TextureArrayIsBoundless) {
    TextureArrayDescriptorSet set(nullptr, 100);
    EXPECT_EQ(set.boundlessSize, 100u);
    ASSERT_EQ(set.descriptorSetDesc.descriptorRangesCount, 1u);
    EXPECT_EQ(set.descriptorSetDesc.descriptorRanges[0].count, 8192u);
    EXPECT_TRUE(set.descriptorSetDesc.lastRangeIsBoundless);
    EXPECT_EQ(set.descriptorSetDesc.boundlessRangeSize, 100u);
    EXPECT_EQ(set.gTextures, 0u);
    EXPECT_EQ(set.gTMEM, 0u);
}

// ---------------------------------------------------------------------------
// Reflection
// ---------------------------------------------------------------------------

// shared_ptr keeps each class's own destructor: the classes have no virtual ones.
using SetList = std::vector<std::shared_ptr<DescriptorSetClass>>;

struct ProgramRow {
    const char *name;
    const ShaderCode *code;
    char stage; // 'c' compute, 'p' pixel, 'v' vertex
    uint32_t pushSize;
    uint32_t group[3];
    std::function<SetList(const BuiltinShaders *)> sets;
};

template <typename... Sets> std::function<SetList(const BuiltinShaders *)> sets() {
    return [](const BuiltinShaders *) {
        SetList list;
        (list.push_back(std::make_shared<Sets>()), ...);
        return list;
    };
}

template <typename Set> std::shared_ptr<DescriptorSetClass> withShaders(const BuiltinShaders *shaders) {
    return std::make_shared<Set>(shaders);
}

std::function<SetList(const BuiltinShaders *)> one(std::shared_ptr<DescriptorSetClass> (*make)(const BuiltinShaders *)) {
    return [make](const BuiltinShaders *shaders) {
        SetList list;
        list.push_back(make(shaders));
        return list;
    };
}

SetList videoInterfaceSets(const BuiltinShaders *) {
    SetList list;
    list.push_back(std::make_shared<VideoInterfaceDescriptorSet>(nullptr, nullptr));
    return list;
}

SetList visualizationSets(const BuiltinShaders *shaders) {
    SetList list;
    list.push_back(std::make_shared<FramebufferRendererDescriptorCommonSet>(shaders, true));
    list.push_back(std::make_shared<TextureArrayDescriptorSet>(nullptr, 0));
    list.push_back(std::make_shared<TextureArrayDescriptorSet>(nullptr, 0));
    list.push_back(std::make_shared<FramebufferRendererDescriptorFramebufferSet>());
    return list;
}

std::vector<ProgramRow> programTable() {
    namespace s = shader_code;
    using FbIn = FbChangesInputDescriptorSet;
    using FbOut = FbChangesOutputDescriptorSet;
    using WrOut = FbWriteOutputDescriptorSet;
    using WrIn = FbWriteInputDescriptorSet;
    using ZTest = RSPVertexTestZDescriptorSet;
    using FbSet = FramebufferRendererDescriptorFramebufferSet;
    return {
        {"fullscreen", &s::fullscreenVS, 'v', 0, {0, 0, 0}, sets<>()},
        {"bicubicScaling", &s::bicubicScalingCS, 'c', 16, {8, 8, 1}, one(withShaders<BicubicDescriptorSet>)},
        {"boxFilter", &s::boxFilterCS, 'c', 24, {8, 8, 1}, sets<FilterDescriptorSet>()},
        {"bloomFilter", &s::bloomFilterCS, 'c', 24, {8, 8, 1}, sets<FilterDescriptorSet>()},
        {"raytracingCompose", &s::raytracingComposePS, 'p', 0, {}, one(withShaders<RaytracingComposeDescriptorSet>)},
        {"idle", &s::idleCS, 'c', 0, {1, 1, 1}, sets<>()},
        {"fbChangesClear", &s::fbChangesClearCS, 'c', 0, {1, 1, 1}, sets<FbChangesClearDescriptorSet>()},
        {"fbChangesCompare", &s::fbChangesCompareCS, 'c', 36, {8, 8, 1}, sets<FbIn, FbOut>()},
        {"fbChangesFull", &s::fbChangesFullCS, 'c', 36, {8, 8, 1}, sets<FbIn, FbOut>()},
        {"fbReinterpret", &s::fbReinterpretCS, 'c', 68, {8, 8, 1}, sets<FbReinterpretDescriptorSet>()},
        {"fbWriteColor", &s::fbWriteColorCS, 'c', 36, {8, 8, 1}, sets<WrOut, WrIn>()},
        {"fbWriteDepth", &s::fbWriteDepthCS, 'c', 36, {8, 8, 1}, sets<WrOut, WrIn>()},
        {"fbWriteDepthMS", &s::fbWriteDepthMSCS, 'c', 36, {8, 8, 1}, sets<WrOut, WrIn>()},
        {"textureFilter", &s::textureFilterCS, 'c', 16, {8, 8, 1}, one(withShaders<TextureFilterDescriptorSet>)},
        {"histogramAverage", &s::histogramAverageCS, 'c', 20, {8, 8, 1}, sets<HistogramAverageDescriptorSet>()},
        {"histogramClear", &s::histogramClearCS, 'c', 0, {8, 8, 1}, sets<HistogramClearDescriptorSet>()},
        {"histogramSet", &s::histogramSetCS, 'c', 4, {1, 1, 1}, sets<HistogramSetDescriptorSet>()},
        {"luminanceHistogram", &s::luminanceHistogramCS, 'c', 16, {8, 8, 1}, sets<LuminanceHistogramDescriptorSet>()},
        {"rspModify", &s::rspModifyCS, 'c', 4, {64, 1, 1}, sets<RSPModifyDescriptorSet>()},
        {"rspProcess", &s::rspProcessCS, 'c', 16, {64, 1, 1}, sets<RSPProcessDescriptorSet>()},
        {"rspSmoothNormal", &s::rspSmoothNormalCS, 'c', 8, {64, 1, 1}, sets<RSPSmoothNormalDescriptorSet>()},
        {"rspWorld", &s::rspWorldCS, 'c', 16, {64, 1, 1}, sets<RSPWorldDescriptorSet>()},
        {"rspVertexTestZ", &s::rspVertexTestZCS, 'c', 24, {1, 1, 1}, sets<ZTest, FbSet>()},
        {"rspVertexTestZMS", &s::rspVertexTestZMSCS, 'c', 24, {1, 1, 1}, sets<ZTest, FbSet>()},
        {"textureCopy", &s::textureCopyPS, 'p', 16, {}, sets<TextureCopyDescriptorSet>()},
        {"textureResolve2x", &s::textureResolve2xPS, 'p', 16, {}, sets<TextureCopyDescriptorSet>()},
        {"textureResolve4x", &s::textureResolve4xPS, 'p', 16, {}, sets<TextureCopyDescriptorSet>()},
        {"textureResolve8x", &s::textureResolve8xPS, 'p', 16, {}, sets<TextureCopyDescriptorSet>()},
        {"textureDecode", &s::textureDecodeCS, 'c', 32, {8, 8, 1}, sets<TextureDecodeDescriptorSet>()},
        {"videoInterface", &s::videoInterfacePS, 'p', 40, {}, videoInterfaceSets},
        {"videoInterfacePixelScaling", &s::videoInterfacePixelScalingPS, 'p', 40, {}, videoInterfaceSets},
        {"fbChangesDrawColor", &s::fbChangesDrawColorPS, 'p', 8, {}, sets<FbChangesDrawDescriptorSet>()},
        {"fbChangesDrawDepth", &s::fbChangesDrawDepthPS, 'p', 8, {}, sets<FbChangesDrawDescriptorSet>()},
        {"copyColorToDepth", &s::copyColorToDepthPS, 'p', 4, {}, sets<RenderTargetCopyDescriptorSet>()},
        {"copyColorToDepthMS2x", &s::copyColorToDepthMS2xPS, 'p', 4, {}, sets<RenderTargetCopyDescriptorSet>()},
        {"copyColorToDepthMS4x", &s::copyColorToDepthMS4xPS, 'p', 4, {}, sets<RenderTargetCopyDescriptorSet>()},
        {"copyColorToDepthMS8x", &s::copyColorToDepthMS8xPS, 'p', 4, {}, sets<RenderTargetCopyDescriptorSet>()},
        {"copyDepthToColor", &s::copyDepthToColorPS, 'p', 4, {}, sets<RenderTargetCopyDescriptorSet>()},
        {"copyDepthToColorMS2x", &s::copyDepthToColorMS2xPS, 'p', 4, {}, sets<RenderTargetCopyDescriptorSet>()},
        {"copyDepthToColorMS4x", &s::copyDepthToColorMS4xPS, 'p', 4, {}, sets<RenderTargetCopyDescriptorSet>()},
        {"copyDepthToColorMS8x", &s::copyDepthToColorMS8xPS, 'p', 4, {}, sets<RenderTargetCopyDescriptorSet>()},
        {"postProcess", &s::postProcessPS, 'p', 0, {}, one(withShaders<PostProcessDescriptorSet>)},
        {"raytracingVisualization", &s::raytracingVisualizationPS, 'p', 0, {}, visualizationSets},
    };
}

// What a shader resource is, in the layout's terms; storage buffers are told
// apart only by whether the program may write them.
enum class Kind { ConstantBuffer, FormattedBuffer, ReadWriteFormattedBuffer, Texture, ReadWriteTexture, Sampler,
                  ReadOnlyStorage, ReadWriteStorage, AccelerationStructure };

Kind kindOf(RenderDescriptorRangeType type) {
    switch (type) {
    case T::CONSTANT_BUFFER: return Kind::ConstantBuffer;
    case T::FORMATTED_BUFFER: return Kind::FormattedBuffer;
    case T::READ_WRITE_FORMATTED_BUFFER: return Kind::ReadWriteFormattedBuffer;
    case T::TEXTURE: return Kind::Texture;
    case T::READ_WRITE_TEXTURE: return Kind::ReadWriteTexture;
    case T::SAMPLER: return Kind::Sampler;
    case T::STRUCTURED_BUFFER:
    case T::BYTE_ADDRESS_BUFFER: return Kind::ReadOnlyStorage;
    case T::READ_WRITE_STRUCTURED_BUFFER:
    case T::READ_WRITE_BYTE_ADDRESS_BUFFER: return Kind::ReadWriteStorage;
    default: return Kind::AccelerationStructure;
    }
}

struct Reflected {
    uint32_t set, binding;
    Kind kind;
    std::string name;
};

struct Reflection {
    std::vector<Reflected> resources;
    uint32_t pushSize = 0;
    std::string entryPoint;
    SpvExecutionModel model = SpvExecutionModelMax;
    uint32_t group[3] = {0, 0, 0};
};

Reflection reflect(const ShaderCode &code) {
    Reflection out;
    spvc_context context = nullptr;
    EXPECT_EQ(spvc_context_create(&context), SPVC_SUCCESS);
    spvc_parsed_ir ir = nullptr;
    EXPECT_EQ(spvc_context_parse_spirv(context, code.spirv, code.spirvSize / 4, &ir), SPVC_SUCCESS);
    spvc_compiler compiler = nullptr;
    EXPECT_EQ(spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler),
              SPVC_SUCCESS);
    spvc_resources resources = nullptr;
    spvc_compiler_create_shader_resources(compiler, &resources);
    auto each = [&](spvc_resource_type type, auto classify) {
        const spvc_reflected_resource *list = nullptr;
        size_t count = 0;
        spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
        for (size_t i = 0; i < count; i++) {
            Reflected r;
            r.set = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
            r.binding = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
            r.kind = classify(list[i]);
            r.name = list[i].name;
            out.resources.push_back(r);
        }
    };
    auto isBuffer = [&](const spvc_reflected_resource &r) {
        return spvc_type_get_image_dimension(spvc_compiler_get_type_handle(compiler, r.type_id)) == SpvDimBuffer;
    };
    each(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, [](auto &) { return Kind::ConstantBuffer; });
    each(SPVC_RESOURCE_TYPE_SEPARATE_IMAGE,
         [&](auto &r) { return isBuffer(r) ? Kind::FormattedBuffer : Kind::Texture; });
    each(SPVC_RESOURCE_TYPE_STORAGE_IMAGE,
         [&](auto &r) { return isBuffer(r) ? Kind::ReadWriteFormattedBuffer : Kind::ReadWriteTexture; });
    each(SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, [](auto &) { return Kind::Sampler; });
    each(SPVC_RESOURCE_TYPE_ACCELERATION_STRUCTURE, [](auto &) { return Kind::AccelerationStructure; });
    each(SPVC_RESOURCE_TYPE_STORAGE_BUFFER, [&](const spvc_reflected_resource &r) {
        const bool readOnly =
            spvc_compiler_has_member_decoration(compiler, r.base_type_id, 0, SpvDecorationNonWritable) ||
            spvc_compiler_has_decoration(compiler, r.id, SpvDecorationNonWritable);
        return readOnly ? Kind::ReadOnlyStorage : Kind::ReadWriteStorage;
    });
    const spvc_reflected_resource *push = nullptr;
    size_t pushCount = 0;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_PUSH_CONSTANT, &push, &pushCount);
    if (pushCount == 1) {
        size_t size = 0;
        spvc_compiler_get_declared_struct_size(compiler, spvc_compiler_get_type_handle(compiler, push[0].base_type_id),
                                               &size);
        out.pushSize = static_cast<uint32_t>(size);
    }
    const spvc_entry_point *entries = nullptr;
    size_t entryCount = 0;
    spvc_compiler_get_entry_points(compiler, &entries, &entryCount);
    if (entryCount == 1) {
        out.entryPoint = entries[0].name;
        out.model = entries[0].execution_model;
        spvc_compiler_set_entry_point(compiler, entries[0].name, entries[0].execution_model);
        for (uint32_t i = 0; i < 3; i++) {
            out.group[i] = spvc_compiler_get_execution_mode_argument_by_index(compiler, SpvExecutionModeLocalSize, i);
        }
    }
    spvc_context_destroy(context);
    return out;
}

TEST(ShaderLibrary, ProgramsMatchTheirLayouts) {
    BuiltinShaders shaders(false, false);
    for (const ProgramRow &row : programTable()) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.code->spirv, nullptr);
        ASSERT_GT(row.code->spirvSize, 20u);
        EXPECT_EQ(row.code->spirv[0], 0x07230203u);
        EXPECT_EQ(row.code->spirv[1], 0x00010000u) << "SPIR-V 1.0";
        EXPECT_EQ(row.code->dxil, nullptr);
        const Reflection r = reflect(*row.code);
        const SpvExecutionModel model = row.stage == 'c'   ? SpvExecutionModelGLCompute
                                        : row.stage == 'p' ? SpvExecutionModelFragment
                                                           : SpvExecutionModelVertex;
        const char *entry = row.stage == 'c' ? "CSMain" : row.stage == 'p' ? "PSMain" : "VSMain";
        EXPECT_EQ(r.model, model);
        EXPECT_EQ(r.entryPoint, entry);
        EXPECT_STREQ(row.code->entryPoint, entry);
        // A program that reads nothing of its block declares none.
        if (r.pushSize != 0 || row.pushSize == 0) {
            EXPECT_EQ(r.pushSize, row.pushSize);
        }
        if (row.stage == 'c') {
            EXPECT_EQ(r.group[0], row.group[0]);
            EXPECT_EQ(r.group[1], row.group[1]);
            EXPECT_EQ(r.group[2], row.group[2]);
        }
        const SetList layout = row.sets(&shaders);
        EXPECT_EQ(r.resources.empty(), layout.empty());
        for (const Reflected &res : r.resources) {
            SCOPED_TRACE(res.name);
            ASSERT_LT(res.set, layout.size());
            const auto &desc = layout[res.set]->descriptorSetDesc;
            const cresk::RenderDescriptorRange *found = nullptr;
            for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
                if (desc.descriptorRanges[i].binding == res.binding) found = &desc.descriptorRanges[i];
            }
            ASSERT_NE(found, nullptr) << "binding " << res.binding << " of set " << res.set;
            EXPECT_EQ(int(kindOf(found->type)), int(res.kind)) << "binding " << res.binding;
        }
    }
}

// The member offsets of a program's push-constant block, or of its constant
// buffer when it has none.
std::vector<uint32_t> blockOffsets(const ShaderCode &code) {
    std::vector<uint32_t> offsets;
    spvc_context context = nullptr;
    spvc_context_create(&context);
    spvc_parsed_ir ir = nullptr;
    spvc_context_parse_spirv(context, code.spirv, code.spirvSize / 4, &ir);
    spvc_compiler compiler = nullptr;
    spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler);
    spvc_resources resources = nullptr;
    spvc_compiler_create_shader_resources(compiler, &resources);
    const spvc_reflected_resource *list = nullptr;
    size_t count = 0;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_PUSH_CONSTANT, &list, &count);
    if (count == 0) {
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    }
    if (count > 0) {
        spvc_type type = spvc_compiler_get_type_handle(compiler, list[0].base_type_id);
        for (unsigned i = 0; i < spvc_type_get_num_member_types(type); i++) {
            unsigned offset = 0;
            spvc_compiler_type_struct_member_offset(compiler, type, i, &offset);
            offsets.push_back(offset);
        }
    }
    spvc_context_destroy(context);
    return offsets;
}

#define OFF(type, member) uint32_t(offsetof(type, member))

TEST(ShaderLibrary, BlocksMatchTheProcessorSideRecords) {
    namespace s = shader_code;
    struct Row {
        const char *name;
        const ShaderCode *code;
        std::vector<uint32_t> offsets;
    };
    const std::vector<uint32_t> fbCommon = {OFF(FbCommonCB, offset), OFF(FbCommonCB, resolution), OFF(FbCommonCB, fmt),
                                            OFF(FbCommonCB, siz), OFF(FbCommonCB, ditherPattern),
                                            OFF(FbCommonCB, ditherRandomSeed), OFF(FbCommonCB, usesHDR)};
    const std::vector<uint32_t> rspFrame = {OFF(RSPProcessCB, vertexStart), OFF(RSPProcessCB, vertexCount),
                                            OFF(RSPProcessCB, prevFrameWeight), OFF(RSPProcessCB, curFrameWeight)};
    const std::vector<uint32_t> textureCopy = {OFF(TextureCopyCB, uvScroll), OFF(TextureCopyCB, uvScale)};
    const Row rows[] = {
        {"fbChangesCompare", &s::fbChangesCompareCS, fbCommon},
        {"fbWriteColor", &s::fbWriteColorCS, fbCommon},
        {"fbWriteDepthMS", &s::fbWriteDepthMSCS, fbCommon},
        {"fbReinterpret", &s::fbReinterpretCS,
         {OFF(FbReinterpretCB, resolution), OFF(FbReinterpretCB, sampleScale), OFF(FbReinterpretCB, srcSiz),
          OFF(FbReinterpretCB, srcFmt), OFF(FbReinterpretCB, dstSiz), OFF(FbReinterpretCB, dstFmt),
          OFF(FbReinterpretCB, tlutFormat), OFF(FbReinterpretCB, ditherPattern),
          OFF(FbReinterpretCB, ditherRandomSeed), OFF(FbReinterpretCB, ditherOffset), OFF(FbReinterpretCB, usesHDR),
          OFF(FbReinterpretCB, palette), OFF(FbReinterpretCB, pixelScale), OFF(FbReinterpretCB, imageWidth)}},
        {"fbChangesDrawColor", &s::fbChangesDrawColorPS, {OFF(FbChangesDrawCommonCB, Resolution)}},
        {"copyColorToDepth", &s::copyColorToDepthPS, {OFF(RenderTargetCopyCB, usesHDR)}},
        {"rspProcess", &s::rspProcessCS, rspFrame},
        {"rspWorld", &s::rspWorldCS, rspFrame},
        {"rspModify", &s::rspModifyCS, {OFF(RSPModifyCB, modifyCount)}},
        {"rspVertexTestZ", &s::rspVertexTestZCS,
         {OFF(RSPVertexTestZCB, resolutionScale), OFF(RSPVertexTestZCB, vertexIndex),
          OFF(RSPVertexTestZCB, srcIndexStart), OFF(RSPVertexTestZCB, dstIndexStart),
          OFF(RSPVertexTestZCB, indexCount)}},
        {"rspSmoothNormal", &s::rspSmoothNormalCS,
         {OFF(RSPSmoothNormalCB, indexStart), OFF(RSPSmoothNormalCB, indexCount)}},
        {"textureDecode", &s::textureDecodeCS,
         {OFF(TextureDecodeCB, Resolution), OFF(TextureDecodeCB, fmt), OFF(TextureDecodeCB, siz),
          OFF(TextureDecodeCB, address), OFF(TextureDecodeCB, stride), OFF(TextureDecodeCB, tlut),
          OFF(TextureDecodeCB, palette)}},
        {"textureCopy", &s::textureCopyPS, textureCopy},
        {"textureResolve4x", &s::textureResolve4xPS, textureCopy},
        {"boxFilter", &s::boxFilterCS,
         {OFF(BoxFilterCB, Resolution), OFF(BoxFilterCB, ResolutionScale), OFF(BoxFilterCB, Misalignment)}},
        {"bicubicScaling", &s::bicubicScalingCS, {OFF(BicubicCB, InputResolution), OFF(BicubicCB, OutputResolution)}},
        {"textureFilter", &s::textureFilterCS, {OFF(TextureCB, TextureSize), OFF(TextureCB, TexelSize)}},
        {"luminanceHistogram", &s::luminanceHistogramCS,
         {OFF(LuminanceHistogramCB, inputWidth), OFF(LuminanceHistogramCB, inputHeight),
          OFF(LuminanceHistogramCB, minLuminance), OFF(LuminanceHistogramCB, oneOverLuminanceRange)}},
        {"histogramAverage", &s::histogramAverageCS,
         {OFF(HistogramAverageCB, pixelCount), OFF(HistogramAverageCB, minLuminance),
          OFF(HistogramAverageCB, luminanceRange), OFF(HistogramAverageCB, timeDelta), OFF(HistogramAverageCB, tau)}},
        {"histogramSet", &s::histogramSetCS, {OFF(HistogramSetCB, luminanceValue)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(blockOffsets(*row.code), row.offsets);
    }
    // The ray-tracing parameters: every member at its byte offset.
    const std::vector<uint32_t> rt = blockOffsets(s::postProcessPS);
    ASSERT_EQ(rt.size(), 35u);
    EXPECT_EQ(rt[10], OFF(RaytracingParams, resolution));
    EXPECT_EQ(rt[15], OFF(RaytracingParams, pixelJitter));
    EXPECT_EQ(rt[21], OFF(RaytracingParams, motionBlurStrength));
    EXPECT_EQ(rt[22], OFF(RaytracingParams, tonemapExposure));
    EXPECT_EQ(rt[31], OFF(RaytracingParams, motionBlurSamples));
    EXPECT_EQ(rt[34], OFF(RaytracingParams, visualizationMode));
    EXPECT_EQ(rt[34], 608u);
    EXPECT_EQ(blockOffsets(s::raytracingVisualizationPS), rt);
}

#undef OFF

} // namespace
} // namespace Ilvo
