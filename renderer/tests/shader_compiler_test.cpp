// The run-time HLSL compiler: argument lists per target, SPIR-V output,
// compiler errors raised with their text, and the formats it cannot serve.
#include "render/ilvo_shader_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace Ilvo {
namespace {

using Args = std::vector<std::wstring>;

TEST(ShaderCompiler, ArgumentsFollowTheTarget) {
    EXPECT_EQ(HlslCompiler::arguments(L"vs_6_3", 2), (Args{L"-Qstrip_debug", L"-spirv", L"-fvk-use-dx-layout", L"-fvk-invert-y"}));
    EXPECT_EQ(HlslCompiler::arguments(L"lib_6_3", 2),
              (Args{L"-Qstrip_debug", L"-spirv", L"-fvk-use-dx-layout", L"-fspv-target-env=vulkan1.1spirv1.4",
                    L"-fspv-extension=SPV_KHR_ray_tracing"}));
    EXPECT_EQ(HlslCompiler::arguments(L"ps_6_3", 2), (Args{L"-Qstrip_debug", L"-spirv", L"-fvk-use-dx-layout"}));
    EXPECT_EQ(HlslCompiler::arguments(L"v", 2), (Args{L"-Qstrip_debug", L"-spirv", L"-fvk-use-dx-layout"}));
    for (const wchar_t *target : {L"vs_6_3", L"lib_6_3", L"ps_6_3"}) {
        EXPECT_EQ(HlslCompiler::arguments(target, 1), (Args{L"-Qstrip_debug", L"-Qstrip_reflect"}));
    }
    EXPECT_EQ(HlslCompiler::arguments(L"ps_6_3", 3), (Args{L"-Qstrip_debug"}));
}

const char kPixel[] = "float4 PSMain(float4 p : SV_POSITION) : SV_TARGET0 { return float4(p.xy, 0.5, 1.0); }";

uint32_t firstWord(const ShaderBlob &blob) {
    uint32_t word = 0;
    if (blob.size() >= 4) std::memcpy(&word, blob.data(), 4);
    return word;
}

TEST(ShaderCompiler, CompilesToSpirv) {
    HlslCompiler compiler;
    ASSERT_TRUE(compiler.available());
    std::unique_ptr<ShaderBlob> out;
    compiler.compile(kPixel, L"PSMain", L"ps_6_3", HlslCompiler::FormatSPIRV, out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(firstWord(*out), 0x07230203u);
    EXPECT_EQ(out->size() % 4, 0u);

    std::unique_ptr<ShaderBlob> vertex;
    compiler.compile("float4 VSMain(float4 p : POSITION) : SV_POSITION { return p; }", L"VSMain", L"vs_6_3",
                     HlslCompiler::FormatSPIRV, vertex);
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(firstWord(*vertex), 0x07230203u);
}

TEST(ShaderCompiler, ErrorsCarryTheCompilersText) {
    HlslCompiler compiler;
    std::unique_ptr<ShaderBlob> out;
    try {
        compiler.compile("float4 PSMain() : SV_TARGET0 { return undefinedName; }", L"PSMain", L"ps_6_3",
                         HlslCompiler::FormatSPIRV, out);
        FAIL() << "no error raised";
    } catch (const std::runtime_error &e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("Shader compilation error: ", 0), 0u) << message;
        EXPECT_NE(message.find("undefinedName"), std::string::npos) << message;
    }
    EXPECT_EQ(out, nullptr);
}

TEST(ShaderCompiler, CheckResult) {
    ShaderCompileResult ok;
    EXPECT_NO_THROW(HlslCompiler::checkResult(ok));
    ShaderCompileResult silent;
    silent.status = 0x80004005u;
    try {
        HlslCompiler::checkResult(silent);
        FAIL() << "no error raised";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Failed to get shader compiler error");
    }
    ShaderCompileResult failed;
    failed.status = 1;
    failed.hasErrors = true;
    failed.errors = "line 3: bad";
    try {
        HlslCompiler::checkResult(failed);
        FAIL() << "no error raised";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Shader compilation error: line 3: bad");
    }
}

TEST(ShaderCompiler, FormatsItCannotServe) {
    HlslCompiler compiler;
    std::unique_ptr<ShaderBlob> out;
    compiler.compile(kPixel, L"PSMain", L"ps_6_3", 3, out);
    EXPECT_EQ(out, nullptr);
    EXPECT_THROW(compiler.compile(kPixel, L"PSMain", L"ps_6_3", HlslCompiler::FormatDXIL, out), std::runtime_error);
    EXPECT_EQ(out, nullptr);
    // Libraries need the linker, which does not exist here.
    EXPECT_THROW(compiler.compile(kPixel, L"PSMain", L"lib_6_3", HlslCompiler::FormatSPIRV, out), std::runtime_error);
    EXPECT_EQ(out, nullptr);

    std::unique_ptr<ShaderBlob> library = compiler.createBlobFromPinned(kPixel, sizeof(kPixel));
    EXPECT_EQ(library->data(), reinterpret_cast<const uint8_t *>(kPixel));
    EXPECT_EQ(library->size(), sizeof(kPixel));
    const ShaderBlob *blobs[1] = {library.get()};
    const wchar_t *names[1] = {L"RasterPSLibrary"};
    testing::internal::CaptureStderr();
    compiler.link(L"PSMain", L"ps_6_3", blobs, names, 1, out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DxcCreateInstance(DxcLinker) failed with error code 0x80004001.\n");
    EXPECT_EQ(out, nullptr);
}

TEST(ShaderCompiler, ServesSeveralThreadsAtOnce) {
    HlslCompiler compiler;
    std::vector<std::unique_ptr<ShaderBlob>> outs(4);
    std::vector<std::thread> threads;
    for (auto &out : outs) {
        threads.emplace_back([&compiler, &out] {
            for (int i = 0; i < 3; i++) {
                out.reset();
                compiler.compile(kPixel, L"PSMain", L"ps_6_3", HlslCompiler::FormatSPIRV, out);
            }
        });
    }
    for (auto &t : threads) t.join();
    for (const auto &out : outs) {
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(firstWord(*out), 0x07230203u);
        EXPECT_EQ(out->size(), outs[0]->size());
    }
}

} // namespace
} // namespace Ilvo
