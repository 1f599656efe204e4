#include "render/ilvo_raster_shader.h"

#include "render/ilvo_shader_compiler.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "shaders/ilvo_descriptor_sets.h"
#include "spirv/ilvo_spirv.h"
#include "ilvo_shader_code.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace Ilvo {

using namespace cresk;

uint64_t ShaderKey::hash() const {
    return XXH3_64bits(this, sizeof(ShaderKey));
}

bool ShaderKey::operator==(const ShaderKey &other) const {
    return std::memcmp(this, &other, sizeof(ShaderKey)) == 0;
}

MultisamplingConfig::MultisamplingConfig(uint32_t count, bool sampleLocationsSupported) {
    // Multisampling is only used where the device takes custom positions.
    if (!sampleLocationsSupported) {
        sampleCount = 1;
        return;
    }
    sampleCount = count;
    if (count < 2) {
        return;
    }
    sampleLocationsEnabled = true;
    static const int8_t two[2][2] = {{2, 2}, {6, 6}};
    static const int8_t four[4][2] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
    static const int8_t eight[8][2] = {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}};
    const int8_t(*table)[2] = nullptr;
    uint32_t n = 0;
    if (count == 2) {
        table = two;
        n = 2;
    } else if (count == 4) {
        table = four;
        n = 4;
    } else if (count == 8) {
        table = eight;
        n = 8;
    }
    for (uint32_t i = 0; i < n; i++) {
        sampleLocations[i] = {table[i][0], table[i][1]};
    }
}

namespace {

constexpr uint32_t CYCLE_COPY = 2;

uint32_t cycleType(const ShaderKey &key) {
    return (key.omH >> 20) & 3;
}

// A blender cycle's inputs: P, A, M, B; cycle 0 is the first.
struct BlenderCycle {
    uint32_t p, a, m, b;
};

BlenderCycle blenderCycle(uint32_t omL, int cycle) {
    const uint32_t shift = cycle == 0 ? 18 : 16;
    return {(omL >> (shift + 12)) & 3, (omL >> (shift + 8)) & 3, (omL >> (shift + 4)) & 3, (omL >> shift) & 3};
}

bool blendsPlain(const BlenderCycle &c) {
    return c.p == 1;
}

bool blendsFull(const BlenderCycle &c) {
    return (c.p == 1 && c.a != 3) || (c.m == 1 && c.b != 3);
}

bool alphaBlendingOf(const ShaderKey &key) {
    const uint32_t cycles = cycleType(key);
    if (cycles != 0 && cycles != 1) {
        return false;
    }
    const bool forceBlend = (key.omL & 0x4000) != 0;
    const BlenderCycle first = blenderCycle(key.omL, 0);
    if (cycles == 1) {
        const BlenderCycle second = blenderCycle(key.omL, 1);
        if (forceBlend ? blendsFull(second) : blendsPlain(second)) {
            return true;
        }
        return blendsFull(first);
    }
    return forceBlend ? blendsFull(first) : blendsPlain(first);
}

const RenderInputSlot inputSlots[3] = {
    {0, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
    {1, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
    {2, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
};

const RenderInputElement inputElements[3] = {
    {"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
    {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
    {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0},
};

const ShaderCode &uberPixelCode(bool multisampled) {
    return multisampled ? shader_code::rasterUberMSPS : shader_code::rasterUberPS;
}

std::unique_ptr<RenderShader> createShader(RenderDevice *device, const ShaderCode &code, RenderShaderFormat format) {
    if (format == RenderShaderFormat::SPIRV) {
        return device->createShader(code.spirv, code.spirvSize, code.entryPoint, format);
    }
    return device->createShader(code.dxil, code.dxilSize, code.entryPoint, format);
}

} // namespace

RasterPipelineOptions rasterPipelineOptions(const ShaderKey &key) {
    RasterPipelineOptions o;
    if (cycleType(key) == CYCLE_COPY) {
        o.alphaBlending = false;
        o.culling = false;
        o.depthTest = false;
        o.depthWrite = false;
    } else {
        o.culling = (key.flags & (1u << 2)) != 0;
        o.depthTest = (key.omL & 0x10) != 0 && ((key.omL >> 10) & 3) != 3;
        o.depthWrite = (key.omL & 0x20) != 0;
        o.alphaBlending = alphaBlendingOf(key);
    }
    o.noDepthClip = (key.flags & (1u << 1)) != 0;
    o.alphaAdd = (key.omL & 0x100) != 0;
    o.highPrecisionColor = (key.flags & (1u << 29)) != 0;
    return o;
}

RenderGraphicsPipelineDesc rasterPipelineDesc(const RasterPipelineCreation &c) {
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = c.pipelineLayout;
    desc.vertexShader = c.vertexShader;
    desc.pixelShader = c.pixelShader;
    desc.geometryShader = nullptr;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = c.culling ? RenderCullMode::FRONT : RenderCullMode::NONE;
    desc.frontFace = RenderFrontFace::CLOCKWISE;
    desc.depthEnabled = c.depthTest || c.depthWrite;
    desc.depthFunction = c.depthTest ? RenderComparisonFunction::LESS : RenderComparisonFunction::ALWAYS;
    desc.depthWriteEnabled = c.depthWrite;
    desc.depthClipEnabled = !c.noDepthClip;
    desc.depthBias = 0;
    desc.stencilEnabled = false;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = builtinColorTargetFormat(c.highPrecisionColor);
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    RenderBlendDesc &blend = desc.renderTargetBlend[0];
    blend.blendEnabled = c.alphaBlending || c.alphaAdd;
    // The pixel programs give the colour without memory as it is and one
    // minus memory's weight: the sum holds at any weight up to one.
    blend.srcBlend = RenderBlend::ONE;
    blend.dstBlend = c.alphaBlending ? RenderBlend::INV_SRC1_COLOR : RenderBlend::ZERO;
    blend.blendOp = RenderBlendOperation::ADD;
    blend.srcBlendAlpha = RenderBlend::ONE;
    blend.dstBlendAlpha = c.alphaAdd ? RenderBlend::ONE : RenderBlend::ZERO;
    blend.blendOpAlpha = RenderBlendOperation::ADD;
    blend.renderTargetWriteMask = RenderColorWriteEnable::ALL;
    desc.alphaToCoverageEnabled = false;
    desc.logicOpEnabled = false;
    desc.multisampling = c.multisampling;
    desc.inputSlots = inputSlots;
    desc.inputSlotsCount = 3;
    desc.inputElements = inputElements;
    desc.inputElementsCount = 3;
    desc.specConstants = c.specConstants.empty() ? nullptr : c.specConstants.data();
    desc.specConstantsCount = uint32_t(c.specConstants.size());
    return desc;
}

std::unique_ptr<RenderPipeline> createRasterPipeline(const RasterPipelineCreation &c) {
    return c.device->createGraphicsPipeline(rasterPipelineDesc(c));
}

std::vector<std::vector<uint32_t>> uberVariantLists(uint32_t threadCount) {
    const uint32_t count = std::max<uint32_t>(threadCount, 1);
    const uint32_t n = std::min<uint32_t>(count, 8);
    std::vector<std::vector<uint32_t>> lists(n);
    uint32_t j = 0;
    for (uint32_t i = 0; i < UberShader::VariantCount; i++) {
        lists[j].push_back(i);
        j = (j + 1) % count;
    }
    return lists;
}

std::unique_ptr<RenderPipelineLayout> createRasterPipelineLayout(RenderDevice *device, const BuiltinShaders *library) {
    FramebufferRendererDescriptorCommonSet renderData(library, device->getCapabilities().raytracing);
    TextureArrayDescriptorSet textures(nullptr, 8192);
    FramebufferRendererDescriptorFramebufferSet framebuffer;
    RenderPipelineLayoutBuilder builder;
    builder.begin(false, true);
    builder.addPushConstant(0, 0, 0, sizeof(RasterParams), RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL);
    builder.addDescriptorSet(renderData);
    builder.addDescriptorSet(textures);
    builder.addDescriptorSet(textures);
    builder.addDescriptorSet(framebuffer);
    builder.end();
    return builder.create(device);
}

UberShader::UberShader(RenderDevice *device, RenderShaderFormat format, const MultisamplingConfig &multisampling,
                       const BuiltinShaders *library, uint32_t threadCount) {
    if (format != RenderShaderFormat::SPIRV && format != RenderShaderFormat::DXIL) {
        return;
    }
    vertexShader = createShader(device, shader_code::rasterUberVS, format);
    pixelShader = createShader(device, uberPixelCode(multisampling.multisampled()), format);
    layout = createRasterPipelineLayout(device, library);
    const bool highPrecision = library->usesHDR != 0;

    creations.resize(VariantCount);
    for (uint32_t i = 0; i < VariantCount; i++) {
        RasterPipelineCreation &c = creations[i];
        c.device = device;
        c.pipelineLayout = layout.get();
        c.vertexShader = vertexShader.get();
        c.pixelShader = pixelShader.get();
        c.alphaBlending = true;
        c.culling = false;
        c.noDepthClip = true;
        c.depthTest = (i & 1) != 0;
        c.depthWrite = (i & 2) != 0;
        c.alphaAdd = (i & 4) != 0;
        c.highPrecisionColor = highPrecision;
        c.multisampling = multisampling;
    }
    threadLists = uberVariantLists(threadCount);

    threadsJoined = false;
    try {
        for (uint32_t k = 0; k < threadLists.size(); k++) {
            threads.emplace_back(&UberShader::runThread, this, k);
        }
    } catch (...) {
        // Threads already started must not outlive a failed construction.
        abandonPipelines();
        for (std::thread &t : threads) {
            t.join();
        }
        throw;
    }

    static const ShaderCode *noise[3] = {&shader_code::postBlendNoise1PS, &shader_code::postBlendNoise2PS,
                                         &shader_code::postBlendNoise3PS};
    for (uint32_t n = 0; n < 3; n++) {
        std::unique_ptr<RenderShader> noiseShader = createShader(device, *noise[n], format);
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertexShader.get();
        desc.pixelShader = noiseShader.get();
        desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
        desc.cullMode = RenderCullMode::NONE;
        desc.frontFace = RenderFrontFace::CLOCKWISE;
        desc.depthEnabled = false;
        desc.depthWriteEnabled = false;
        desc.depthClipEnabled = false;
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = builtinColorTargetFormat(highPrecision);
        desc.depthTargetFormat = RenderFormat::D32_FLOAT;
        RenderBlendDesc &blend = desc.renderTargetBlend[0];
        blend.blendEnabled = true;
        blend.srcBlend = RenderBlend::ONE;
        blend.dstBlend = RenderBlend::ONE;
        blend.blendOp = n == 0 ? RenderBlendOperation::ADD : RenderBlendOperation::REV_SUBTRACT;
        blend.srcBlendAlpha = RenderBlend::ZERO;
        blend.dstBlendAlpha = RenderBlend::ONE;
        blend.blendOpAlpha = RenderBlendOperation::ADD;
        desc.multisampling = multisampling;
        desc.inputSlots = inputSlots;
        desc.inputSlotsCount = 3;
        desc.inputElements = inputElements;
        desc.inputElementsCount = 3;
        pipelines[VariantCount + n] = device->createGraphicsPipeline(desc);
    }
}

void UberShader::runThread(uint32_t k) {
    // At the priority of the thread that made the shader: a frame, a
    // multisampling change or the end that waits for a build in progress
    // could not raise a lowered thread again without privileges, and a busy
    // machine gives a lowered thread next to no time. The thread count
    // leaves the threads that draw and present their cores.
    for (uint32_t index : threadLists[k]) {
        if (!buildVariant(index)) {
            return;
        }
    }
}

bool UberShader::buildVariant(uint32_t index) {
    {
        std::unique_lock<std::mutex> lock(variantZeroMutex);
        // Variant 0 comes first, whoever builds it.
        if (index != 0) {
            variantZeroCondition.wait(lock, [this] { return variantZeroDone || abandoned.load(); });
        }
        if (abandoned.load()) {
            return false;
        }
        if (begun[index]) {
            return true;
        }
        begun[index] = true;
    }
    // Built outside the lock, so that an abandon never waits on it.
    std::unique_ptr<RenderPipeline> pipeline = createRasterPipeline(creations[index]);
    if (index != 0) {
        pipelines[index] = std::move(pipeline);
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(variantZeroMutex);
        pipelines[0] = std::move(pipeline);
        variantZeroDone = true;
    }
    variantZeroCondition.notify_all();
    return true;
}

void UberShader::waitForPipelines() {
    if (threadsJoined) {
        return;
    }
    for (std::thread &t : threads) {
        if (t.get_id() == std::this_thread::get_id() || !t.joinable()) {
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        }
    }
    // The waiter builds what no thread has begun, at its own priority:
    // variant 0 first, then from the ends of the threads' lists, which they
    // would come to last.
    if (buildVariant(0)) {
        for (uint32_t index = VariantCount; index-- > 1;) {
            if (!buildVariant(index)) {
                break;
            }
        }
    }
    for (std::thread &t : threads) {
        t.join();
    }
    threads.clear();
    threadLists.clear();
    creations.clear();
    vertexShader.reset();
    pixelShader.reset();
    threadsJoined = true;
}

void UberShader::abandonPipelines() {
    {
        // Under the mutex, so that a thread between its check and its wait
        // cannot miss the wake-up, and no variant begins once this returns.
        std::lock_guard<std::mutex> lock(variantZeroMutex);
        abandoned = true;
    }
    variantZeroCondition.notify_all();
}

RenderPipeline *UberShader::getPipeline(bool depthTest, bool depthWrite, bool alphaAdd) const {
    return pipelines[uint32_t(depthTest) + 2 * uint32_t(depthWrite) + 4 * uint32_t(alphaAdd)].get();
}

RenderPipeline *UberShader::postBlendNoisePipeline(uint32_t number) const {
    if (number < 1 || number > 3) {
        return nullptr;
    }
    return pipelines[VariantCount + number - 1].get();
}

UberShader::~UberShader() {
    // A quit while the pipelines still build (a slow machine, a software
    // driver) must not wait for every variant.
    abandonPipelines();
    waitForPipelines();
    vertexShader.reset();
    pixelShader.reset();
    layout.reset();
    for (auto &pipeline : pipelines) {
        pipeline.reset();
    }
}

const uint32_t *rasterModuleWords(uint32_t slot, uint64_t *byteSize) {
    const ShaderCode *code = nullptr;
    switch (slot) {
    case RasterModuleVertex: code = &shader_code::rasterSpecVS; break;
    case RasterModuleVertexFlat: code = &shader_code::rasterSpecFlatVS; break;
    case RasterModulePixel: code = &shader_code::rasterSpecPS; break;
    case RasterModulePixelMS: code = &shader_code::rasterSpecMSPS; break;
    case RasterModulePixelFlat: code = &shader_code::rasterSpecFlatPS; break;
    case RasterModulePixelFlatMS: code = &shader_code::rasterSpecFlatMSPS; break;
    default: break;
    }
    if (byteSize != nullptr) {
        *byteSize = code != nullptr ? code->spirvSize : 0;
    }
    return code != nullptr ? code->spirv : nullptr;
}

namespace {

// Per compile thread, kept between shaders.
struct SpecializationScratch {
    std::vector<SpirvSpecConstant> constants;
    std::vector<uint8_t> vertexBytes;
    std::vector<uint8_t> pixelBytes;
};

thread_local SpecializationScratch scratch;

} // namespace

SpecializedShader::SpecializedShader(RenderDevice *device, const ShaderKey &key, const RenderPipelineLayout *layout,
                                     RenderShaderFormat format, const MultisamplingConfig &multisampling,
                                     HlslCompiler *compiler, const SpirvShader *modules)
    : key(key), device(device) {
    std::unique_ptr<RenderShader> vs;
    std::unique_ptr<RenderShader> ps;
    const bool noFlat = (key.flags & (1u << 3)) != 0;
    if (format == RenderShaderFormat::SPIRV) {
        if (scratch.constants.size() != 5) {
            scratch.constants.assign(5, SpirvSpecConstant{});
            for (uint32_t i = 0; i < 5; i++) {
                scratch.constants[i].specId = i;
                scratch.constants[i].values.assign(1, 0);
            }
        }
        const uint32_t values[5] = {key.omL, key.omH, key.ccL, key.ccH, key.flags};
        for (uint32_t i = 0; i < 5; i++) {
            scratch.constants[i].values[0] = values[i];
        }
        const uint32_t vertexSlot = noFlat ? RasterModuleVertex : RasterModuleVertexFlat;
        const uint32_t pixelSlot = (noFlat ? RasterModulePixel : RasterModulePixelFlat) + (multisampling.multisampled() ? 1 : 0);
        if (modules[vertexSlot].wordCount == 0 || modules[pixelSlot].wordCount == 0) {
            throw std::runtime_error("A raster module slot holds no parsed module.");
        }
        if (!modules[vertexSlot].specialize(scratch.constants.data(), 5, scratch.vertexBytes, true)) {
            throw std::runtime_error("The raster vertex module could not be specialised.");
        }
        if (!modules[pixelSlot].specialize(scratch.constants.data(), 5, scratch.pixelBytes, true)) {
            throw std::runtime_error("The raster pixel module could not be specialised.");
        }
        // Nothing but a whole module goes to the driver.
        auto wholeModule = [](const std::vector<uint8_t> &bytes) {
            uint32_t magic = 0;
            if (bytes.size() < 20 || bytes.size() % 4 != 0) return false;
            std::memcpy(&magic, bytes.data(), 4);
            return magic == 0x07230203u;
        };
        if (!wholeModule(scratch.vertexBytes) || !wholeModule(scratch.pixelBytes)) {
            throw std::runtime_error("A specialised raster module is not a whole SPIR-V module.");
        }
        vs = device->createShader(scratch.vertexBytes.data(), scratch.vertexBytes.size(), "VSMain", format);
        ps = device->createShader(scratch.pixelBytes.data(), scratch.pixelBytes.size(), "PSMain", format);
    } else if (format == RenderShaderFormat::DXIL) {
        if (compiler == nullptr) {
            throw std::runtime_error("No shader compiler for the DXIL path.");
        }
        const ShaderSource source = generateSource(key);
        std::unique_ptr<ShaderBlob> vertexEntry;
        std::unique_ptr<ShaderBlob> pixelEntry;
        compiler->compile(source.vertexShader, L"VSMain", L"lib_6_3", uint32_t(format), vertexEntry);
        compiler->compile(source.pixelShader, L"PSMain", L"lib_6_3", uint32_t(format), pixelEntry);
        // The embedded DXIL libraries are not part of this build.
        std::unique_ptr<ShaderBlob> vertexLibrary = compiler->createBlobFromPinned(nullptr, 0);
        std::unique_ptr<ShaderBlob> pixelLibrary = compiler->createBlobFromPinned(nullptr, 0);
        const ShaderBlob *vertexBlobs[2] = {vertexEntry.get(), vertexLibrary.get()};
        const ShaderBlob *pixelBlobs[2] = {pixelEntry.get(), pixelLibrary.get()};
        const wchar_t *vertexNames[2] = {L"RasterVSEntry", L"RasterVSLibrary"};
        const wchar_t *pixelNames[2] = {L"RasterPSEntry", L"RasterPSLibrary"};
        std::unique_ptr<ShaderBlob> vertexLinked;
        std::unique_ptr<ShaderBlob> pixelLinked;
        compiler->link(L"VSMain", L"vs_6_3", vertexBlobs, vertexNames, 2, vertexLinked);
        compiler->link(L"PSMain", L"ps_6_3", pixelBlobs, pixelNames, 2, pixelLinked);
        if (vertexLinked == nullptr || pixelLinked == nullptr) {
            throw std::runtime_error("The raster shaders could not be linked.");
        }
        vs = device->createShader(vertexLinked->data(), vertexLinked->size(), "VSMain", format);
        ps = device->createShader(pixelLinked->data(), pixelLinked->size(), "PSMain", format);
    } else {
        return;
    }

    const RasterPipelineOptions o = rasterPipelineOptions(key);
    RasterPipelineCreation c;
    c.device = device;
    c.pipelineLayout = layout;
    c.vertexShader = vs.get();
    c.pixelShader = ps.get();
    c.alphaBlending = o.alphaBlending;
    c.culling = o.culling;
    c.noDepthClip = o.noDepthClip;
    c.depthTest = o.depthTest;
    c.depthWrite = o.depthWrite;
    c.alphaAdd = o.alphaAdd;
    c.highPrecisionColor = o.highPrecisionColor;
    c.multisampling = multisampling;
    pipeline = createRasterPipeline(c);
}

SpecializedShader::~SpecializedShader() = default;

ShaderSource SpecializedShader::generateSource(const ShaderKey &key) {
    static const char prelude[] = "uint select_uint(bool cond, uint val1, uint val2) {\n"
                                  "    return select(cond, val1, val2);\n"
                                  "}\n"
                                  "int select_int(bool cond, int val1, int val2) {\n"
                                  "    return select(cond, val1, val2);\n"
                                  "}\n"
                                  " typedef uint RenderFlags;\n"
                                  "    struct RenderParams {\n"
                                  "        uint ccL;\n"
                                  "        uint ccH;\n"
                                  "        uint omL;\n"
                                  "        uint omH;\n"
                                  "        RenderFlags flags;\n"
                                  "    };\n"
                                  "\n";
    std::string params = "RenderParams rp;";
    params += "rp.omL = " + std::to_string(key.omL) + "U;";
    params += "rp.omH = " + std::to_string(key.omH) + "U;";
    params += "rp.ccL = " + std::to_string(key.ccL) + "U;";
    params += "rp.ccH = " + std::to_string(key.ccH) + "U;";
    params += "rp.flags = " + std::to_string(key.flags) + ";";
    const std::string head = std::string(prelude) + "RenderParams getRenderParams() {" + params + "; return rp; }";
    const bool noFlat = (key.flags & (1u << 3)) != 0;

    ShaderSource source;
    source.vertexShader = head;
    source.vertexShader +=
        "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out float4, out "
        "float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in float2 iUV : TEXCOORD,   in "
        "float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV : TEXCOORD,   out float4 "
        "oSmoothColor : COLOR0";
    source.vertexShader += noFlat ? ") { float4 oFlatColor;" : ", out float4 oFlatColor : COLOR1) {";
    source.vertexShader += "   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, "
                           "oFlatColor);}";

    source.pixelShader = head;
    source.pixelShader += "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out "
                          "float4);[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 "
                          "vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0";
    if (!noFlat) {
        source.pixelShader += ", nointerpolation in float4 vertexFlatColor : COLOR1";
    }
    source.pixelShader += ", out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {";
    if (noFlat) {
        source.pixelShader += "float4 vertexFlatColor = vertexSmoothColor;";
    }
    source.pixelShader += "   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), "
                          "vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, false, resultColor, "
                          "resultAlpha)) discard;   pixelColor = resultColor;   pixelAlpha = resultAlpha;}";
    return source;
}

} // namespace Ilvo
