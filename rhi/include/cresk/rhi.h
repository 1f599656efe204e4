// The render hardware interface: formats, enumerations, description records and
// the abstract GPU classes every back end implements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace cresk {

// ---------------------------------------------------------------------------
// Formats and enumerations
// ---------------------------------------------------------------------------

enum class RenderFormat : uint32_t {
    UNKNOWN = 0,
    R32G32B32A32_TYPELESS, R32G32B32A32_FLOAT, R32G32B32A32_UINT, R32G32B32A32_SINT,
    R32G32B32_TYPELESS, R32G32B32_FLOAT, R32G32B32_UINT, R32G32B32_SINT,
    R16G16B16A16_TYPELESS, R16G16B16A16_FLOAT, R16G16B16A16_UNORM, R16G16B16A16_UINT,
    R16G16B16A16_SNORM, R16G16B16A16_SINT,
    R32G32_TYPELESS, R32G32_FLOAT, R32G32_UINT, R32G32_SINT,
    R8G8B8A8_TYPELESS, R8G8B8A8_UNORM, R8G8B8A8_UINT, R8G8B8A8_SNORM, R8G8B8A8_SINT,
    B8G8R8A8_UNORM,
    R16G16_TYPELESS, R16G16_FLOAT, R16G16_UNORM, R16G16_UINT, R16G16_SNORM, R16G16_SINT,
    R32_TYPELESS, D32_FLOAT, D32_FLOAT_S8X24_UINT, R32_FLOAT, R32_UINT, R32_SINT,
    R8G8_TYPELESS, R8G8_UNORM, R8G8_UINT, R8G8_SNORM, R8G8_SINT,
    R16_TYPELESS, R16_FLOAT, D16_UNORM, R16_UNORM, R16_UINT, R16_SNORM, R16_SINT,
    R8_TYPELESS, R8_UNORM, R8_UINT, R8_SNORM, R8_SINT,
    BC1_TYPELESS, BC1_UNORM, BC1_UNORM_SRGB,
    BC2_TYPELESS, BC2_UNORM, BC2_UNORM_SRGB,
    BC3_TYPELESS, BC3_UNORM, BC3_UNORM_SRGB,
    BC4_TYPELESS, BC4_UNORM, BC4_SNORM,
    BC5_TYPELESS, BC5_UNORM, BC5_SNORM,
    BC6H_TYPELESS, BC6H_UF16, BC6H_SF16,
    BC7_TYPELESS, BC7_UNORM, BC7_UNORM_SRGB,
};

constexpr uint32_t RenderFormatCount = 75;

// Bytes per texel, or per 4x4 block for the block-compressed formats; 1 for
// UNKNOWN and anything out of range.
uint32_t formatElementSize(RenderFormat format);
bool formatIsBlockCompressed(RenderFormat format);
bool formatIsDepth(RenderFormat format);

enum class RenderTextureDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D, TEXTURE_2D, TEXTURE_3D };
enum class RenderTextureViewDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D, TEXTURE_2D, TEXTURE_3D, TEXTURE_CUBE };
enum class RenderHeapType : uint32_t { UNKNOWN = 0, DEFAULT, UPLOAD, READBACK, GPU_UPLOAD };
enum class RenderTextureArrangement : uint32_t { UNKNOWN = 0, ROW_MAJOR };
enum class RenderTextureLayout : uint32_t {
    UNKNOWN = 0, GENERAL, SHADER_READ, COLOR_WRITE, DEPTH_WRITE, DEPTH_READ,
    COPY_SOURCE, COPY_DEST, RESOLVE_SOURCE, RESOLVE_DEST, PRESENT,
};
enum class RenderBufferAccess : uint32_t { UNKNOWN = 0, READ, WRITE };
enum class RenderSwizzle : uint8_t { IDENTITY = 0, ZERO, ONE, R, G, B, A };
enum class RenderTextureCopyType : uint32_t { UNKNOWN = 0, SUBRESOURCE, PLACED_FOOTPRINT };
enum class RenderAccelerationStructureType : uint32_t { UNKNOWN = 0, TOP_LEVEL, BOTTOM_LEVEL };
enum class RenderDeviceType : uint32_t { UNKNOWN = 0, INTEGRATED, DISCRETE, VIRTUAL, CPU };

// Bit sets are plain masks; the names live in a namespace each so that
// combinations stay integers.
using RenderBufferFlags = uint32_t;
namespace RenderBufferFlag {
enum Bits : uint32_t {
    VERTEX = 0x1, INDEX = 0x2, STORAGE = 0x4, CONSTANT = 0x8, FORMATTED = 0x10,
    ACCELERATION_STRUCTURE = 0x20, ACCELERATION_STRUCTURE_INPUT = 0x40,
    ACCELERATION_STRUCTURE_SCRATCH = 0x80, SHADER_BINDING_TABLE = 0x100, UNORDERED_ACCESS = 0x200,
};
}
using RenderTextureFlags = uint32_t;
namespace RenderTextureFlag {
enum Bits : uint32_t { RENDER_TARGET = 0x1, DEPTH_TARGET = 0x2, STORAGE = 0x4, UNORDERED_ACCESS = 0x8, CUBE = 0x10 };
}
using RenderBarrierStages = uint32_t;
namespace RenderBarrierStage {
enum Bits : uint32_t { NONE = 0, GRAPHICS = 0x1, COMPUTE = 0x2, COPY = 0x4 };
}
using RenderSampleCounts = uint32_t;
namespace RenderSampleCount {
enum Bits : uint32_t { COUNT_1 = 0x1, COUNT_2 = 0x2, COUNT_4 = 0x4, COUNT_8 = 0x8, COUNT_16 = 0x10, COUNT_32 = 0x20, COUNT_64 = 0x40 };
}

enum class RenderFilter : uint32_t { UNKNOWN = 0, NEAREST, LINEAR };
enum class RenderMipmapMode : uint32_t { UNKNOWN = 0, NEAREST, LINEAR };
enum class RenderTextureAddressMode : uint32_t { UNKNOWN = 0, WRAP, MIRROR, CLAMP, BORDER, MIRROR_ONCE };
enum class RenderBorderColor : uint32_t { UNKNOWN = 0, TRANSPARENT_BLACK, OPAQUE_BLACK, OPAQUE_WHITE };
enum class RenderComparisonFunction : uint32_t {
    UNKNOWN = 0, NEVER, LESS, EQUAL, LESS_EQUAL, GREATER, NOT_EQUAL, GREATER_EQUAL, ALWAYS,
};
enum class RenderShaderVisibility : uint32_t { UNKNOWN = 0, ALL, VERTEX, GEOMETRY, PIXEL };
enum class RenderPrimitiveTopology : uint32_t {
    UNKNOWN = 0, POINT_LIST, LINE_LIST, LINE_STRIP, TRIANGLE_LIST, TRIANGLE_STRIP, TRIANGLE_FAN,
};
enum class RenderCullMode : uint32_t { UNKNOWN = 0, NONE, FRONT, BACK };
enum class RenderFrontFace : uint32_t { UNKNOWN = 0, CLOCKWISE, COUNTER_CLOCKWISE };
enum class RenderBlend : uint32_t {
    UNKNOWN = 0, ZERO, ONE, SRC_COLOR, INV_SRC_COLOR, SRC_ALPHA, INV_SRC_ALPHA, DEST_ALPHA,
    INV_DEST_ALPHA, DEST_COLOR, INV_DEST_COLOR, SRC_ALPHA_SAT, BLEND_FACTOR, INV_BLEND_FACTOR,
    SRC1_COLOR, INV_SRC1_COLOR, SRC1_ALPHA, INV_SRC1_ALPHA,
};
enum class RenderBlendOperation : uint32_t { UNKNOWN = 0, ADD, SUBTRACT, REV_SUBTRACT, MIN, MAX };
enum class RenderLogicOperation : uint32_t {
    UNKNOWN = 0, CLEAR, SET, COPY, COPY_INVERTED, NOOP, INVERT, AND, NAND, OR, NOR, XOR, EQUIV,
    AND_REVERSE, AND_INVERTED, OR_REVERSE, OR_INVERTED,
};
enum class RenderStencilOp : uint32_t {
    UNKNOWN = 0, KEEP, ZERO, REPLACE, INCREMENT_AND_CLAMP, DECREMENT_AND_CLAMP, INVERT,
    INCREMENT_AND_WRAP, DECREMENT_AND_WRAP,
};
enum class RenderInputSlotClassification : uint32_t { UNKNOWN = 0, PER_VERTEX_DATA, PER_INSTANCE_DATA };
enum class RenderResolveMode : uint32_t { MIN = 0, MAX, AVERAGE };
using RenderColorWriteEnables = uint8_t;
namespace RenderColorWriteEnable {
enum Bits : uint8_t { RED = 0x1, GREEN = 0x2, BLUE = 0x4, ALPHA = 0x8, ALL = 0xF };
}

enum class RenderShaderFormat : uint32_t { UNKNOWN = 0, DXIL, SPIRV };
using RenderShaderStageFlags = uint32_t;
namespace RenderShaderStageFlag {
enum Bits : uint32_t {
    VERTEX = 0x1, GEOMETRY = 0x2, PIXEL = 0x4, COMPUTE = 0x8, RAYGEN = 0x10, ANY_HIT = 0x20,
    CLOSEST_HIT = 0x40, MISS = 0x80, CALLABLE = 0x200,
};
}
enum class RenderDescriptorRangeType : uint32_t {
    UNKNOWN = 0, CONSTANT_BUFFER, FORMATTED_BUFFER, READ_WRITE_FORMATTED_BUFFER, TEXTURE,
    READ_WRITE_TEXTURE, SAMPLER, STRUCTURED_BUFFER, READ_WRITE_STRUCTURED_BUFFER,
    BYTE_ADDRESS_BUFFER, READ_WRITE_BYTE_ADDRESS_BUFFER, ACCELERATION_STRUCTURE,
};
enum class RenderRootDescriptorType : uint32_t { UNKNOWN = 0, CONSTANT_BUFFER, SHADER_RESOURCE, UNORDERED_ACCESS };
enum class RenderRaytracingPipelineLibrarySymbolType : uint32_t {
    UNKNOWN = 0, RAYGEN, MISS, CLOSEST_HIT, ANY_HIT, INTERSECTION, CALLABLE,
};
enum class RenderCommandListType : uint32_t { UNKNOWN = 0, DIRECT, COMPUTE, COPY };

// ---------------------------------------------------------------------------
// Description records
// ---------------------------------------------------------------------------

struct RenderBuffer;
struct RenderBufferFormattedView;
struct RenderTexture;
struct RenderTextureView;
struct RenderSampler;
struct RenderShader;
struct RenderPipelineLayout;
struct RenderPipeline;
struct RenderDescriptorSet;
struct RenderAccelerationStructure;
struct RenderCommandList;
struct RenderCommandQueue;
struct RenderCommandFence;
struct RenderCommandSemaphore;
struct RenderSwapChain;
struct RenderFramebuffer;
struct RenderQueryPool;
struct RenderPool;
struct RenderDevice;

// On Linux the native handle is the SDL_Window pointer.
struct RenderWindow {
    void *window = nullptr;
};

struct RenderBufferReference {
    const RenderBuffer *ref = nullptr;
    uint64_t offset = 0;
    RenderBufferReference() = default;
    RenderBufferReference(const RenderBuffer *ref, uint64_t offset = 0) : ref(ref), offset(offset) {}
};

struct RenderRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

struct RenderColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

struct RenderClearValue {
    RenderFormat format = RenderFormat::UNKNOWN;
    union {
        RenderColor color;
        struct {
            float depth;
            uint8_t stencil;
        };
    };
    RenderClearValue() : color() {}
};

struct RenderRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct RenderBox {
    int32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 0;
};

struct RenderViewport {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, minDepth = 0.0f, maxDepth = 1.0f;
};

struct RenderMultisamplingLocation {
    int8_t x = 0, y = 0;
};

struct RenderMultisampling {
    uint32_t sampleCount = 1;
    RenderMultisamplingLocation sampleLocations[16] = {};
    bool sampleLocationsEnabled = false;
};

struct RenderSpecConstant {
    uint32_t index = 0;
    uint32_t value = 0;
};

struct RenderComponentMapping {
    RenderSwizzle r = RenderSwizzle::IDENTITY, g = RenderSwizzle::IDENTITY;
    RenderSwizzle b = RenderSwizzle::IDENTITY, a = RenderSwizzle::IDENTITY;
};

struct RenderBufferStructuredView {
    uint32_t structureByteStride = 0;
    uint32_t firstElement = 0;
};

struct RenderPipelineProgram {
    uint32_t programIndex = 0;
};

struct RenderBufferDesc {
    uint64_t size = 0;
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    RenderBufferFlags flags = 0;
    bool committed = false;

    static RenderBufferDesc DefaultBuffer(uint64_t size, RenderBufferFlags flags = 0) {
        return {size, RenderHeapType::DEFAULT, flags, false};
    }
    static RenderBufferDesc UploadBuffer(uint64_t size, RenderBufferFlags flags = 0) {
        return {size, RenderHeapType::UPLOAD, flags, false};
    }
    static RenderBufferDesc ReadbackBuffer(uint64_t size, RenderBufferFlags flags = 0) {
        return {size, RenderHeapType::READBACK, flags, false};
    }
};

struct RenderTextureDesc {
    RenderTextureDimension dimension = RenderTextureDimension::UNKNOWN;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t mipLevels = 1;
    uint32_t arraySize = 1;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureArrangement textureArrangement = RenderTextureArrangement::UNKNOWN;
    const RenderClearValue *optimizedClearValue = nullptr;
    RenderTextureFlags flags = 0;
    bool committed = false;

    static RenderTextureDesc Texture2D(uint32_t width, uint32_t height, uint32_t mipLevels, RenderFormat format,
                                       RenderTextureFlags flags = 0) {
        RenderTextureDesc d;
        d.dimension = RenderTextureDimension::TEXTURE_2D;
        d.width = width;
        d.height = height;
        d.mipLevels = mipLevels;
        d.format = format;
        d.flags = flags;
        return d;
    }
    static RenderTextureDesc ColorTarget(uint32_t width, uint32_t height, RenderFormat format,
                                         uint32_t sampleCount = 1) {
        RenderTextureDesc d = Texture2D(width, height, 1, format, RenderTextureFlag::RENDER_TARGET);
        d.multisampling.sampleCount = sampleCount;
        return d;
    }
    static RenderTextureDesc DepthTarget(uint32_t width, uint32_t height, RenderFormat format,
                                         uint32_t sampleCount = 1) {
        RenderTextureDesc d = Texture2D(width, height, 1, format, RenderTextureFlag::DEPTH_TARGET);
        d.multisampling.sampleCount = sampleCount;
        return d;
    }
};

struct RenderTextureViewDesc {
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    uint32_t mipLevels = 0xFFFFFFFFu;
    uint32_t mipSlice = 0;
    uint32_t arraySize = 0xFFFFFFFFu;
    uint32_t arrayIndex = 0;
    RenderComponentMapping componentMapping;
};

// The (first level, level count, first layer, layer count) a view covers on a
// texture with the given levels and layers; counts are clamped to what remains.
struct RenderViewRange {
    uint32_t firstMip, mipCount, firstLayer, layerCount;
};
RenderViewRange clampViewRange(const RenderTextureViewDesc &view, uint32_t textureMipLevels,
                               uint32_t textureArraySize);

struct RenderSamplerDesc {
    RenderFilter minFilter = RenderFilter::LINEAR;
    RenderFilter magFilter = RenderFilter::LINEAR;
    RenderMipmapMode mipmapMode = RenderMipmapMode::LINEAR;
    RenderTextureAddressMode addressU = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressV = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressW = RenderTextureAddressMode::WRAP;
    float mipLODBias = 0.0f;
    uint32_t maxAnisotropy = 16;
    bool anisotropyEnabled = false;
    RenderComparisonFunction comparisonFunc = RenderComparisonFunction::LESS_EQUAL;
    bool comparisonEnabled = false;
    RenderBorderColor borderColor = RenderBorderColor::OPAQUE_BLACK;
    float minLOD = 0.0f;
    float maxLOD = 1000.0f;
    RenderShaderVisibility shaderVisibility = RenderShaderVisibility::ALL;
};

struct RenderPoolDesc {
    RenderHeapType heapType = RenderHeapType::DEFAULT;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
    bool useLinearAlgorithm = false;
    bool allowOnlyBuffers = false;
};

struct RenderAccelerationStructureDesc {
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    RenderBufferReference buffer;
    uint64_t size = 0;
};

struct RenderDescriptorRange {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    uint32_t binding = 0;
    const RenderSampler **immutableSampler = nullptr;
};

struct RenderDescriptorSetDesc {
    const RenderDescriptorRange *descriptorRanges = nullptr;
    uint32_t descriptorRangesCount = 0;
    bool lastRangeIsBoundless = false;
    uint32_t boundlessRangeSize = 0;
};

struct RenderPushConstantRange {
    uint32_t binding = 0;
    uint32_t set = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    RenderShaderStageFlags stageFlags = 0;
};

struct RenderRootDescriptorDesc {
    uint32_t binding = 0;
    uint32_t set = 0;
    RenderRootDescriptorType type = RenderRootDescriptorType::UNKNOWN;
};

struct RenderPipelineLayoutDesc {
    const RenderPushConstantRange *pushConstantRanges = nullptr;
    uint32_t pushConstantRangesCount = 0;
    const RenderDescriptorSetDesc *descriptorSetDescs = nullptr;
    uint32_t descriptorSetDescsCount = 0;
    const RenderRootDescriptorDesc *rootDescriptorDescs = nullptr;
    uint32_t rootDescriptorDescsCount = 0;
    bool isLocal = false;
    bool allowInputLayout = false;
};

struct RenderComputePipelineDesc {
    const RenderPipelineLayout *pipelineLayout = nullptr;
    const RenderShader *computeShader = nullptr;
    const RenderSpecConstant *specConstants = nullptr;
    uint32_t specConstantsCount = 0;
    // The group size the shader declares; back ends that need it up front
    // take it from here.
    uint32_t threadGroupSizeX = 1;
    uint32_t threadGroupSizeY = 1;
    uint32_t threadGroupSizeZ = 1;
};

struct RenderInputSlot {
    uint32_t index = 0;
    uint32_t stride = 0;
    RenderInputSlotClassification classification = RenderInputSlotClassification::PER_VERTEX_DATA;
};

struct RenderInputElement {
    const char *semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t slotIndex = 0;
    uint32_t alignedByteOffset = 0;
};

struct RenderBlendDesc {
    bool blendEnabled = false;
    RenderBlend srcBlend = RenderBlend::ONE;
    RenderBlend dstBlend = RenderBlend::ZERO;
    RenderBlendOperation blendOp = RenderBlendOperation::ADD;
    RenderBlend srcBlendAlpha = RenderBlend::ONE;
    RenderBlend dstBlendAlpha = RenderBlend::ZERO;
    RenderBlendOperation blendOpAlpha = RenderBlendOperation::ADD;
    RenderColorWriteEnables renderTargetWriteMask = RenderColorWriteEnable::ALL;
};

struct RenderStencilFaceDesc {
    RenderStencilOp passOp = RenderStencilOp::KEEP;
    RenderStencilOp failOp = RenderStencilOp::KEEP;
    RenderStencilOp depthFailOp = RenderStencilOp::KEEP;
    RenderComparisonFunction compareFunction = RenderComparisonFunction::ALWAYS;
};

struct RenderGraphicsPipelineDesc {
    const RenderPipelineLayout *pipelineLayout = nullptr;
    const RenderShader *vertexShader = nullptr;
    const RenderShader *geometryShader = nullptr;
    const RenderShader *pixelShader = nullptr;
    RenderComparisonFunction depthFunction = RenderComparisonFunction::LESS;
    bool depthClipEnabled = true;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool dynamicDepthBiasEnabled = false;
    bool depthEnabled = false;
    bool depthWriteEnabled = false;
    bool stencilEnabled = false;
    uint32_t stencilReadMask = 0xFF;
    uint32_t stencilWriteMask = 0xFF;
    uint32_t stencilReference = 0;
    RenderStencilFaceDesc stencilFrontFace;
    RenderStencilFaceDesc stencilBackFace;
    RenderMultisampling multisampling;
    bool alphaToCoverageEnabled = false;
    RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    RenderCullMode cullMode = RenderCullMode::NONE;
    RenderFrontFace frontFace = RenderFrontFace::CLOCKWISE;
    RenderFormat renderTargetFormat[8] = {};
    RenderBlendDesc renderTargetBlend[8] = {};
    uint32_t renderTargetCount = 0;
    bool logicOpEnabled = false;
    RenderLogicOperation logicOp = RenderLogicOperation::NOOP;
    RenderFormat depthTargetFormat = RenderFormat::UNKNOWN;
    const RenderInputSlot *inputSlots = nullptr;
    uint32_t inputSlotsCount = 0;
    const RenderInputElement *inputElements = nullptr;
    uint32_t inputElementsCount = 0;
    const RenderSpecConstant *specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderRaytracingPipelineLibrarySymbol {
    const char *importName = nullptr;
    RenderRaytracingPipelineLibrarySymbolType type = RenderRaytracingPipelineLibrarySymbolType::UNKNOWN;
    const char *exportName = nullptr;
    const RenderSpecConstant *specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderRaytracingPipelineLibrary {
    const RenderShader *shader = nullptr;
    const RenderRaytracingPipelineLibrarySymbol *symbols = nullptr;
    uint32_t symbolsCount = 0;
};

struct RenderRaytracingPipelineHitGroup {
    const char *hitGroupName = nullptr;
    const char *closestHitName = nullptr;
    const char *anyHitName = nullptr;
    const char *intersectionName = nullptr;
};

struct RenderRaytracingPipelineDesc {
    const RenderRaytracingPipelineLibrary *libraries = nullptr;
    uint32_t librariesCount = 0;
    const RenderRaytracingPipelineHitGroup *hitGroups = nullptr;
    uint32_t hitGroupsCount = 0;
    const RenderPipelineLayout *pipelineLayout = nullptr;
    uint32_t maxPayloadSize = 0;
    uint32_t maxAttributeSize = 0;
    uint32_t maxRecursionDepth = 1;
    bool stateUpdateEnabled = false;
};

struct RenderFramebufferDesc {
    const RenderTexture **colorAttachments = nullptr;
    const RenderTextureView **colorAttachmentViews = nullptr;
    uint32_t colorAttachmentsCount = 0;
    const RenderTexture *depthAttachment = nullptr;
    const RenderTextureView *depthAttachmentView = nullptr;
    bool depthAttachmentReadOnly = false;
};

struct RenderSwapChainDesc {
    RenderWindow renderWindow;
    RenderFormat format = RenderFormat::B8G8R8A8_UNORM;
    uint32_t textureCount = 2;
    bool presentWait = false;
    uint32_t maxFrameLatency = 1;
};

struct RenderBufferBarrier {
    RenderBuffer *buffer = nullptr;
    RenderBufferAccess accessBits = RenderBufferAccess::UNKNOWN;
};

struct RenderTextureBarrier {
    RenderTexture *texture = nullptr;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

struct RenderVertexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
};

struct RenderIndexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
};

struct RenderTextureCopyLocation {
    const RenderTexture *texture = nullptr;
    const RenderBuffer *buffer = nullptr;
    RenderTextureCopyType type = RenderTextureCopyType::UNKNOWN;
    union {
        struct {
            uint32_t index;
            uint32_t arrayIndex;
        } subresource;
        struct {
            RenderFormat format;
            uint32_t width;
            uint32_t height;
            uint32_t depth;
            uint32_t rowWidth;
            uint64_t offset;
        } placedFootprint;
    };

    RenderTextureCopyLocation() : placedFootprint{} {}

    static RenderTextureCopyLocation Subresource(const RenderTexture *texture, uint32_t index = 0,
                                                 uint32_t arrayIndex = 0) {
        RenderTextureCopyLocation l;
        l.texture = texture;
        l.type = RenderTextureCopyType::SUBRESOURCE;
        l.subresource.index = index;
        l.subresource.arrayIndex = arrayIndex;
        return l;
    }
    static RenderTextureCopyLocation PlacedFootprint(const RenderBuffer *buffer, RenderFormat format,
                                                     uint32_t width, uint32_t height, uint32_t depth,
                                                     uint32_t rowWidth, uint64_t offset = 0) {
        RenderTextureCopyLocation l;
        l.buffer = buffer;
        l.type = RenderTextureCopyType::PLACED_FOOTPRINT;
        l.placedFootprint.format = format;
        l.placedFootprint.width = width;
        l.placedFootprint.height = height;
        l.placedFootprint.depth = depth;
        l.placedFootprint.rowWidth = rowWidth;
        l.placedFootprint.offset = offset;
        return l;
    }
};

struct RenderShaderBindingGroupInfo {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t stride = 0;
    uint32_t startIndex = 0;
};

struct RenderShaderBindingGroupsInfo {
    RenderShaderBindingGroupInfo rayGen;
    RenderShaderBindingGroupInfo miss;
    RenderShaderBindingGroupInfo hitGroup;
    RenderShaderBindingGroupInfo callable;
};

struct RenderBottomLevelASMesh {
    RenderBufferReference indexBuffer;
    RenderBufferReference vertexBuffer;
    RenderFormat indexFormat = RenderFormat::UNKNOWN;
    RenderFormat vertexFormat = RenderFormat::UNKNOWN;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    bool isOpaque = false;
};

struct RenderBottomLevelASBuildInfo {
    uint32_t meshCount = 0;
    uint32_t primitiveCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
    std::vector<uint8_t> buildData;
};

struct RenderTopLevelASInstance {
    RenderBufferReference bottomLevelAS;
    uint32_t instanceID = 0;
    uint32_t instanceMask = 0xFF;
    uint32_t instanceContributionToHitGroupIndex = 0;
    bool cullDisable = false;
    float transform[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

struct RenderTopLevelASBuildInfo {
    std::vector<uint8_t> instancesBufferData;
    uint32_t instanceCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
};

struct RenderShaderBindingGroup {
    const RenderPipelineProgram *pipelinePrograms = nullptr;
    uint32_t pipelineProgramsCount = 0;
};

struct RenderShaderBindingGroups {
    RenderShaderBindingGroup rayGen;
    RenderShaderBindingGroup miss;
    RenderShaderBindingGroup hitGroup;
    RenderShaderBindingGroup callable;
};

struct RenderShaderBindingTableInfo {
    std::vector<uint8_t> tableBufferData;
    RenderShaderBindingGroupsInfo groups;
};

struct RenderInterfaceCapabilities {
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
};

struct RenderDeviceDescription {
    std::string name = "Unknown";
    RenderDeviceType type = RenderDeviceType::UNKNOWN;
    uint32_t vendor = 0;
    uint64_t driverVersion = 0;
    uint64_t dedicatedVideoMemory = 0;
};

struct RenderDeviceCapabilities {
    bool geometryShader = false;
    bool raytracing = false;
    bool raytracingStateUpdate = false;
    bool sampleLocations = false;
    bool descriptorIndexing = false;
    bool scalarBlockLayout = false;
    bool bufferDeviceAddress = false;
    bool samplerMirrorClampToEdge = false;
    bool presentWait = false;
    bool displayTiming = false;
    uint64_t maxTextureSize = 0;
    bool preferHDR = false;
    bool uma = false;
    bool gpuUploadHeap = false;
    // resolveTextureRegion takes a source rectangle and a destination offset.
    bool regionResolve = false;
    // Features taken where offered; asking for one that is not offered is
    // refused with a message (or, for depth clamp and anisotropy, reduced).
    bool dualSourceBlending = false;
    bool depthClamp = false;
    uint32_t maxSamplerAnisotropy = 0; // 0: no anisotropic filtering
    // Storage images of the extended formats (R8_UINT, R16G16B16A16_UNORM, ...).
    bool storageImageExtendedFormats = false;
    // Sampled images all boundless update-after-bind ranges of one pipeline
    // layout may hold together (0: no boundless ranges).
    uint32_t maxBoundlessTextures = 0;
};

// Checks a texture description that comes from outside (texture packs,
// configuration) against what the device can take. Returns an empty string
// when it is acceptable, else why not.
std::string checkTextureDesc(const RenderTextureDesc &desc, const RenderDeviceCapabilities &capabilities);

// Composes a descriptor-set description and keeps the storage it points into.
// Moving keeps the description valid; copying would leave it pointing into
// the original, so builders are not copied.
struct RenderDescriptorSetBuilder {
    std::list<std::vector<const RenderSampler *>> samplerPointerStore;
    std::vector<RenderDescriptorRange> descriptorRanges;
    RenderDescriptorSetDesc descriptorSetDesc;
    // Set by begin, cleared by end.
    bool open = false;
    uint32_t descriptorCount = 0;

    RenderDescriptorSetBuilder() = default;
    RenderDescriptorSetBuilder(const RenderDescriptorSetBuilder &) = delete;
    RenderDescriptorSetBuilder &operator=(const RenderDescriptorSetBuilder &) = delete;
    RenderDescriptorSetBuilder(RenderDescriptorSetBuilder &&) = default;
    RenderDescriptorSetBuilder &operator=(RenderDescriptorSetBuilder &&) = default;

    void begin();
    uint32_t addRange(RenderDescriptorRangeType type, uint32_t binding, uint32_t count = 1);
    uint32_t addConstantBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addFormattedBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteFormattedBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addTexture(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteTexture(uint32_t binding, uint32_t count = 1);
    uint32_t addSampler(uint32_t binding, uint32_t count = 1);
    uint32_t addStructuredBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteStructuredBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addByteAddressBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addReadWriteByteAddressBuffer(uint32_t binding, uint32_t count = 1);
    uint32_t addAccelerationStructure(uint32_t binding, uint32_t count = 1);
    uint32_t addImmutableSampler(uint32_t binding, const RenderSampler *const *samplers, uint32_t count = 1);
    void end(bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);
    std::unique_ptr<RenderDescriptorSet> create(RenderDevice *device) const;
};

// Composes a pipeline-layout description from push-constant ranges and
// descriptor-set descriptions. Every added set is deep-copied (its ranges and
// their immutable-sampler arrays), so the sources may go away after adding.
struct RenderPipelineLayoutBuilder {
    std::vector<RenderPushConstantRange> pushConstantRanges;
    std::vector<RenderRootDescriptorDesc> rootDescriptorDescs;
    std::list<std::vector<const RenderSampler *>> samplerPointerStore;
    std::list<std::vector<RenderDescriptorRange>> descriptorRangeStore;
    std::vector<RenderDescriptorSetDesc> descriptorSetDescs;
    RenderPipelineLayoutDesc pipelineLayoutDesc;

    RenderPipelineLayoutBuilder() = default;
    RenderPipelineLayoutBuilder(const RenderPipelineLayoutBuilder &) = delete;
    RenderPipelineLayoutBuilder &operator=(const RenderPipelineLayoutBuilder &) = delete;
    RenderPipelineLayoutBuilder(RenderPipelineLayoutBuilder &&) = default;
    RenderPipelineLayoutBuilder &operator=(RenderPipelineLayoutBuilder &&) = default;

    void begin(bool isLocal = false, bool allowInputLayout = false);
    void addPushConstant(uint32_t binding, uint32_t set, uint32_t offset, uint32_t size,
                         RenderShaderStageFlags stageFlags);
    void addRootDescriptor(uint32_t binding, uint32_t set, RenderRootDescriptorType type);
    // Returns the index of the new set (0 for the first).
    uint32_t addDescriptorSet(const RenderDescriptorSetDesc &desc);
    uint32_t addDescriptorSet(const RenderDescriptorSetBuilder &builder);
    void end();
    std::unique_ptr<RenderPipelineLayout> create(RenderDevice *device) const;
};

// ---------------------------------------------------------------------------
// Abstract classes
// ---------------------------------------------------------------------------

struct RenderBufferFormattedView {
    virtual ~RenderBufferFormattedView() = default;
};

struct RenderBuffer {
    virtual ~RenderBuffer() = default;
    virtual void *map(uint32_t subresource = 0, const RenderRange *readRange = nullptr) = 0;
    virtual void unmap(uint32_t subresource = 0, const RenderRange *writtenRange = nullptr) = 0;
    virtual std::unique_ptr<RenderBufferFormattedView> createFormattedView(RenderFormat format) = 0;
    virtual void setName(const std::string &name) = 0;
    virtual uint64_t deviceAddress() const = 0;
};

struct RenderTextureView {
    virtual ~RenderTextureView() = default;
};

struct RenderTexture {
    virtual ~RenderTexture() = default;
    virtual std::unique_ptr<RenderTextureView> createView(const RenderTextureViewDesc &desc) = 0;
    virtual void setName(const std::string &name) = 0;
};

struct RenderAccelerationStructure {
    virtual ~RenderAccelerationStructure() = default;
};

struct RenderSampler {
    virtual ~RenderSampler() = default;
};

struct RenderShader {
    virtual ~RenderShader() = default;
    virtual void reserved() = 0;
};

struct RenderPipelineLayout {
    virtual ~RenderPipelineLayout() = default;
};

struct RenderPipeline {
    virtual ~RenderPipeline() = default;
    virtual void setName(const std::string &name) const = 0;
    virtual RenderPipelineProgram programByName(const std::string &name) const = 0;
};

struct RenderDescriptorSet {
    virtual ~RenderDescriptorSet() = default;
    virtual void setBuffer(uint32_t descriptorIndex, const RenderBuffer *buffer, uint64_t bufferSize = 0,
                           const RenderBufferStructuredView *structuredView = nullptr,
                           const RenderBufferFormattedView *formattedView = nullptr) = 0;
    virtual void setTexture(uint32_t descriptorIndex, const RenderTexture *texture, RenderTextureLayout textureLayout,
                            const RenderTextureView *textureView = nullptr) = 0;
    virtual void setSampler(uint32_t descriptorIndex, const RenderSampler *sampler) = 0;
    virtual void setAccelerationStructure(uint32_t descriptorIndex,
                                          const RenderAccelerationStructure *accelerationStructure) = 0;
};

struct RenderPool {
    virtual ~RenderPool() = default;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc &desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc &desc) = 0;
};

struct RenderFramebuffer {
    virtual ~RenderFramebuffer() = default;
    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;
};

struct RenderQueryPool {
    virtual ~RenderQueryPool() = default;
    virtual void queryResults() = 0;
    virtual const uint64_t *results() const = 0;
    virtual uint32_t count() const = 0;
};

struct RenderCommandFence {
    virtual ~RenderCommandFence() = default;
};

struct RenderCommandSemaphore {
    virtual ~RenderCommandSemaphore() = default;
};

struct RenderCommandList {
    virtual ~RenderCommandList() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void resourceBarriers(RenderBarrierStages stages, const RenderBufferBarrier *bufferBarriers,
                                  uint32_t bufferBarriersCount, const RenderTextureBarrier *textureBarriers,
                                  uint32_t textureBarriersCount) = 0;
    virtual void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) = 0;
    virtual void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                           const RenderShaderBindingGroupsInfo &shaderBindingGroupsInfo) = 0;
    virtual void draw(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                      uint32_t startInstanceLocation) = 0;
    virtual void drawIndexed(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                             int32_t baseVertexLocation, uint32_t startInstanceLocation) = 0;
    virtual void setPipeline(const RenderPipeline *pipeline) = 0;
    virtual void setComputePipelineLayout(const RenderPipelineLayout *pipelineLayout) = 0;
    virtual void setComputePushConstants(uint32_t rangeIndex, const void *data, uint32_t offset = 0,
                                         uint32_t size = 0) = 0;
    virtual void setComputeDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsPipelineLayout(const RenderPipelineLayout *pipelineLayout) = 0;
    virtual void setGraphicsPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset = 0,
                                          uint32_t size = 0) = 0;
    virtual void setGraphicsDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsDirectView(RenderBufferReference view, uint32_t rootDescriptorIndex) = 0;
    virtual void setRaytracingPipelineLayout(const RenderPipelineLayout *pipelineLayout) = 0;
    virtual void setRaytracingPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset = 0,
                                            uint32_t size = 0) = 0;
    virtual void setRaytracingDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) = 0;
    virtual void setIndexBuffer(const RenderIndexBufferView *view) = 0;
    virtual void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView *views, uint32_t viewCount,
                                  const RenderInputSlot *inputSlots) = 0;
    virtual void setViewports(const RenderViewport *viewports, uint32_t count) = 0;
    virtual void setScissors(const RenderRect *scissorRects, uint32_t count) = 0;
    virtual void setFramebuffer(const RenderFramebuffer *framebuffer) = 0;
    virtual void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) = 0;
    virtual void clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect *clearRects = nullptr,
                            uint32_t clearRectsCount = 0) = 0;
    virtual void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                            const RenderRect *clearRects = nullptr, uint32_t clearRectsCount = 0) = 0;
    virtual void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) = 0;
    virtual void copyTextureRegion(const RenderTextureCopyLocation &dstLocation,
                                   const RenderTextureCopyLocation &srcLocation, uint32_t dstX = 0, uint32_t dstY = 0,
                                   uint32_t dstZ = 0, const RenderBox *srcBox = nullptr) = 0;
    virtual void copyBuffer(const RenderBuffer *dstBuffer, const RenderBuffer *srcBuffer) = 0;
    virtual void copyTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) = 0;
    virtual void resolveTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) = 0;
    virtual void resolveTextureRegion(const RenderTexture *dstTexture, uint32_t dstX, uint32_t dstY,
                                      const RenderTexture *srcTexture, const RenderRect *srcRect,
                                      RenderResolveMode resolveMode) = 0;
    virtual void buildBottomLevelAS(const RenderAccelerationStructure *dstAccelerationStructure,
                                    RenderBufferReference scratchBuffer,
                                    const RenderBottomLevelASBuildInfo &buildInfo) = 0;
    virtual void buildTopLevelAS(const RenderAccelerationStructure *dstAccelerationStructure,
                                 RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                 const RenderTopLevelASBuildInfo &buildInfo) = 0;
    virtual void discardTexture(const RenderTexture *texture) = 0;
    virtual void resetQueryPool(const RenderQueryPool *queryPool, uint32_t queryFirstIndex, uint32_t queryCount) = 0;
    virtual void writeTimestamp(const RenderQueryPool *queryPool, uint32_t queryIndex) = 0;
};

struct RenderSwapChain {
    virtual ~RenderSwapChain() = default;
    virtual bool present(uint32_t textureIndex, RenderCommandSemaphore **waitSemaphores,
                         uint32_t waitSemaphoreCount) = 0;
    virtual void waitForPresent() = 0;
    virtual bool resize() = 0;
    virtual bool needsResize() const = 0;
    virtual void setVsync(bool enabled) = 0;
    virtual bool vsyncEnabled() const = 0;
    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;
    virtual RenderTexture *texture(uint32_t textureIndex) = 0;
    virtual uint32_t textureCount() const = 0;
    virtual bool acquireImage(RenderCommandSemaphore *signalSemaphore, uint32_t *textureIndex) = 0;
    virtual RenderWindow window() const = 0;
    virtual bool isZeroSized() const = 0;
    virtual uint32_t refreshRate() const = 0;
};

struct RenderCommandQueue {
    virtual ~RenderCommandQueue() = default;
    virtual std::unique_ptr<RenderCommandList> createCommandList() = 0;
    virtual std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc &desc) = 0;
    virtual void submit(RenderCommandList **commandLists, uint32_t commandListCount,
                        RenderCommandSemaphore **waitSemaphores, uint32_t waitSemaphoreCount,
                        RenderCommandSemaphore **signalSemaphores, uint32_t signalSemaphoreCount,
                        RenderCommandFence *signalFence = nullptr) = 0;
    virtual void waitForFence(RenderCommandFence *fence) = 0;
};

struct RenderDevice {
    virtual ~RenderDevice() = default;
    virtual std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc &desc) = 0;
    virtual std::unique_ptr<RenderShader> createShader(const void *data, uint64_t size, const char *entryPointName,
                                                       RenderShaderFormat format) = 0;
    virtual std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc &desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc &desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc &desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc &desc,
                                                                     const RenderPipeline *previousPipeline) = 0;
    virtual std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) = 0;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc &desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc &desc) = 0;
    virtual std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc &desc) = 0;
    virtual std::unique_ptr<RenderPool> createPool(const RenderPoolDesc &desc) = 0;
    virtual std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc &desc) = 0;
    virtual std::unique_ptr<RenderCommandFence> createCommandFence() = 0;
    virtual std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() = 0;
    virtual std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc &desc) = 0;
    virtual std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) = 0;
    virtual void prepareBottomLevelBuild(RenderBottomLevelASBuildInfo &buildInfo, const RenderBottomLevelASMesh *meshes,
                                         uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) = 0;
    virtual void prepareTopLevelBuild(RenderTopLevelASBuildInfo &buildInfo, const RenderTopLevelASInstance *instances,
                                      uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) = 0;
    virtual void prepareShaderBindingTable(RenderShaderBindingTableInfo &tableInfo,
                                           const RenderShaderBindingGroups &groups, const RenderPipeline *pipeline,
                                           RenderDescriptorSet **descriptorSets, uint32_t descriptorSetCount) = 0;
    virtual const RenderDeviceCapabilities &getCapabilities() const = 0;
    virtual const RenderDeviceDescription &getDescription() const = 0;
    virtual RenderSampleCounts supportedSampleCounts(RenderFormat format) const = 0;
    virtual bool reservedQueryA() const = 0;
    virtual bool reservedQueryB() const = 0;
};

struct RenderInterface {
    virtual ~RenderInterface() = default;
    virtual std::unique_ptr<RenderDevice> createDevice(const std::string &preferredDeviceName = std::string()) = 0;
    virtual const std::vector<std::string> &getDeviceNames() const = 0;
    virtual const RenderInterfaceCapabilities &getCapabilities() const = 0;
};

// Factories: null when the API cannot be loaded or its instance or factory
// cannot be created.
std::unique_ptr<RenderInterface> createVulkanInterface();
std::unique_ptr<RenderInterface> createD3D12Interface();

} // namespace cresk
