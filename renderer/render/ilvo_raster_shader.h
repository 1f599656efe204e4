// Raster pipelines: the uber shader (one program pair for every render state,
// in eight fixed-function variants plus three post-blend noise pipelines)
// and specialised shaders made for one exact render state.
#pragma once

#include "cresk/rhi.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Ilvo {

struct BuiltinShaders;
struct SpirvShader;
class HlslCompiler;

// The render state of a raster shader, compared and hashed as its 20 bytes.
struct ShaderKey {
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t flags = 0;

    // XXH3-64, seed 0, over the 20 bytes.
    uint64_t hash() const;
    bool operator==(const ShaderKey &other) const;
};
static_assert(sizeof(ShaderKey) == 20);

// The push constants of every raster draw (32 bytes, the first 20 used).
struct RasterParams {
    float screenScale[2];
    float screenOffset[2];
    uint32_t renderIndex;
    uint32_t padding[3];
};
static_assert(sizeof(RasterParams) == 32);

struct ShaderSource {
    std::string vertexShader;
    std::string pixelShader;
};

// The interface's multisampling description, with the console renderer's
// sample positions.
struct MultisamplingConfig : cresk::RenderMultisampling {
    MultisamplingConfig() = default;
    MultisamplingConfig(uint32_t sampleCount, bool sampleLocationsSupported);
    bool multisampled() const { return sampleCount >= 2; }
};

struct RasterPipelineCreation {
    cresk::RenderDevice *device = nullptr;
    const cresk::RenderPipelineLayout *pipelineLayout = nullptr;
    const cresk::RenderShader *vertexShader = nullptr;
    const cresk::RenderShader *pixelShader = nullptr;
    bool alphaBlending = false;
    bool culling = false;
    bool noDepthClip = false;
    bool depthTest = false;
    bool depthWrite = false;
    bool alphaAdd = false;
    bool highPrecisionColor = false;
    std::vector<cresk::RenderSpecConstant> specConstants;
    MultisamplingConfig multisampling;
};

// The fixed-function options a key asks for.
struct RasterPipelineOptions {
    bool alphaBlending = false;
    bool culling = false;
    bool noDepthClip = false;
    bool depthTest = false;
    bool depthWrite = false;
    bool alphaAdd = false;
    bool highPrecisionColor = false;
    bool operator==(const RasterPipelineOptions &) const = default;
};

RasterPipelineOptions rasterPipelineOptions(const ShaderKey &key);

// The description createRasterPipeline hands to the device (for tests).
cresk::RenderGraphicsPipelineDesc rasterPipelineDesc(const RasterPipelineCreation &creation);
// Null or an object without a pipeline when the device refuses it.
std::unique_ptr<cresk::RenderPipeline> createRasterPipeline(const RasterPipelineCreation &creation);

// The variants each of the uber shader's pipeline threads creates, in order.
std::vector<std::vector<uint32_t>> uberVariantLists(uint32_t threadCount);

class UberShader {
public:
    static constexpr uint32_t VariantCount = 8;

    UberShader(cresk::RenderDevice *device, cresk::RenderShaderFormat format, const MultisamplingConfig &multisampling,
               const BuiltinShaders *library, uint32_t threadCount);
    ~UberShader();
    UberShader(const UberShader &) = delete;
    UberShader &operator=(const UberShader &) = delete;

    // Builds every variant no pipeline thread has begun on the calling
    // thread, then joins the threads.
    void waitForPipelines();
    // Variants not yet begun are never built: for the end, where nothing
    // will draw with them. A build in progress still finishes.
    void abandonPipelines();
    bool pipelinesAbandoned() const { return abandoned.load(); }
    cresk::RenderPipeline *getPipeline(bool depthTest, bool depthWrite, bool alphaAdd) const;
    cresk::RenderPipeline *postBlendNoisePipeline(uint32_t number) const; // 1, 2 or 3
    const cresk::RenderPipelineLayout *rasterLayout() const { return layout.get(); }

private:
    void runThread(uint32_t k);
    // Builds the variant unless another builder began it; false once the
    // variants are abandoned.
    bool buildVariant(uint32_t index);

    // Eight variants, then post-blend noise pipelines 1, 2 and 3.
    std::unique_ptr<cresk::RenderPipeline> pipelines[VariantCount + 3];
    // Guards variant 0, the abandon and which variants were begun.
    std::mutex variantZeroMutex;
    std::condition_variable variantZeroCondition;
    bool variantZeroDone = false;
    bool begun[VariantCount] = {};
    std::atomic<bool> abandoned{false};
    bool threadsJoined = true;
    std::unique_ptr<cresk::RenderPipelineLayout> layout;
    // The creation of each variant, by index, and the indices of each thread.
    std::vector<RasterPipelineCreation> creations;
    std::vector<std::vector<uint32_t>> threadLists;
    std::vector<std::thread> threads;
    std::unique_ptr<cresk::RenderShader> vertexShader;
    std::unique_ptr<cresk::RenderShader> pixelShader;
};

// The raster pipeline layout: 32 bytes of push constants, then the render
// data, texture, texture and framebuffer sets.
std::unique_ptr<cresk::RenderPipelineLayout> createRasterPipelineLayout(cresk::RenderDevice *device,
                                                                        const BuiltinShaders *library);

// Module slots of the shader cache's ten parsed SPIR-V modules.
enum RasterModuleSlot : uint32_t {
    RasterModuleVertex = 0,
    RasterModuleVertexFlat = 1,
    RasterModulePixel = 2,
    RasterModulePixelMS = 3,
    RasterModulePixelFlat = 8,
    RasterModulePixelFlatMS = 9,
    RasterModuleSlotCount = 10,
};

// The embedded words of a module slot; null for the empty slots 4 to 7.
const uint32_t *rasterModuleWords(uint32_t slot, uint64_t *byteSize);

class SpecializedShader {
public:
    // Raises std::runtime_error when the programs cannot be built (a failed
    // specialisation or compilation); nothing reaches the device then.
    SpecializedShader(cresk::RenderDevice *device, const ShaderKey &key, const cresk::RenderPipelineLayout *layout,
                      cresk::RenderShaderFormat format, const MultisamplingConfig &multisampling,
                      HlslCompiler *compiler, const SpirvShader *modules);
    ~SpecializedShader();
    SpecializedShader(const SpecializedShader &) = delete;
    SpecializedShader &operator=(const SpecializedShader &) = delete;

    static ShaderSource generateSource(const ShaderKey &key);

    ShaderKey key;
    cresk::RenderDevice *device = nullptr;
    std::unique_ptr<cresk::RenderPipeline> pipeline;
};

} // namespace Ilvo
