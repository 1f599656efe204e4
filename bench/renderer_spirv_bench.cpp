// Specialising a raster module of about 280 KB: 2,600 branches on
// specialisation constants, as the shader compile threads do for every new
// render state. Goal: far below what an optimising compiler takes; the same
// run measures SPIRV-Tools' optimiser doing the same job (set the values,
// freeze them, fold, remove dead branches and code) as the reference.

#include <benchmark/benchmark.h>

#include <spirv-tools/libspirv.h>
#include <spirv-tools/optimizer.hpp>

#include <string>
#include <unordered_map>
#include <vector>

#include "ilvo_spirv.h"

namespace {

constexpr int branchCount = 2600;

std::vector<uint32_t> buildModule() {
    std::string text = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %out
OpExecutionMode %main OriginUpperLeft
OpName %main "main"
OpDecorate %out Location 0
OpDecorate %sc0 SpecId 0
OpDecorate %sc1 SpecId 1
%void = OpTypeVoid
%fn = OpTypeFunction %void
%int = OpTypeInt 32 1
%bool = OpTypeBool
%float = OpTypeFloat 32
%ptr = OpTypePointer Output %float
%out = OpVariable %ptr Output
%sc0 = OpSpecConstant %int 0
%sc1 = OpSpecConstant %int 0
%one = OpConstant %float 1
%two = OpConstant %float 2
)";
    for (int k = 0; k < 16; k++) {
        text += "%k" + std::to_string(k) + " = OpConstant %int " + std::to_string(k) + "\n";
    }
    text += "%main = OpFunction %void None %fn\n%entry = OpLabel\n";
    for (int k = 0; k < branchCount; k++) {
        const std::string n = std::to_string(k);
        text += "%s" + n + " = OpIAdd %int %sc0 %sc1\n";
        text += "%c" + n + " = OpIEqual %bool %s" + n + " %k" + std::to_string(k % 16) + "\n";
        text += "OpSelectionMerge %m" + n + " None\nOpBranchConditional %c" + n + " %t" + n + " %m" + n + "\n";
        text += "%t" + n + " = OpLabel\n%v" + n + " = OpFMul %float %one %two\nOpStore %out %v" + n + "\n";
        text += "OpBranch %m" + n + "\n%m" + n + " = OpLabel\n";
    }
    text += "OpReturn\nOpFunctionEnd\n";

    spv_context context = spvContextCreate(SPV_ENV_UNIVERSAL_1_6);
    spv_binary binary = nullptr;
    spv_diagnostic diagnostic = nullptr;
    std::vector<uint32_t> words;
    if (spvTextToBinary(context, text.c_str(), text.size(), &binary, &diagnostic) == SPV_SUCCESS) {
        words.assign(binary->code, binary->code + binary->wordCount);
    }
    spvDiagnosticDestroy(diagnostic);
    spvBinaryDestroy(binary);
    spvContextDestroy(context);
    return words;
}

const std::vector<uint32_t> &module() {
    static const std::vector<uint32_t> words = buildModule();
    return words;
}

void BM_ParseOnce(benchmark::State &state) {
    const auto &words = module();
    for (auto _ : state) {
        Ilvo::SpirvShader shader;
        benchmark::DoNotOptimize(shader.parse(words.data(), words.size() * 4));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * words.size() * 4));
}
BENCHMARK(BM_ParseOnce)->Unit(benchmark::kMillisecond);

void BM_Specialize(benchmark::State &state) {
    const auto &words = module();
    Ilvo::SpirvShader shader;
    if (!shader.parse(words.data(), words.size() * 4)) {
        state.SkipWithError("parse failed");
        return;
    }
    std::vector<uint8_t> out;
    uint32_t k = 0;
    for (auto _ : state) {
        const Ilvo::SpirvSpecConstant constants[] = {{0, {k % 16}}, {1, {0}}};
        benchmark::DoNotOptimize(shader.specialize(constants, 2, out, true));
        k++;
    }
    state.counters["module_KB"] = static_cast<double>(words.size() * 4) / 1024.0;
    state.counters["output_KB"] = static_cast<double>(out.size()) / 1024.0;
}
BENCHMARK(BM_Specialize)->Unit(benchmark::kMillisecond);

void BM_ReferenceOptimizer(benchmark::State &state) {
    const auto &words = module();
    uint32_t k = 0;
    for (auto _ : state) {
        spvtools::Optimizer optimizer(SPV_ENV_UNIVERSAL_1_6);
        std::unordered_map<uint32_t, std::string> values = {{0, std::to_string(k % 16)}, {1, "0"}};
        optimizer.RegisterPass(spvtools::CreateSetSpecConstantDefaultValuePass(values));
        optimizer.RegisterPass(spvtools::CreateFreezeSpecConstantValuePass());
        optimizer.RegisterPass(spvtools::CreateFoldSpecConstantOpAndCompositePass());
        optimizer.RegisterPass(spvtools::CreateCCPPass());
        optimizer.RegisterPass(spvtools::CreateDeadBranchElimPass());
        optimizer.RegisterPass(spvtools::CreateAggressiveDCEPass());
        std::vector<uint32_t> out;
        benchmark::DoNotOptimize(optimizer.Run(words.data(), words.size(), &out));
        k++;
    }
}
BENCHMARK(BM_ReferenceOptimizer)->Unit(benchmark::kMillisecond);

} // namespace
