#include "render/ilvo_shader_compiler.h"

#include <shaderc/shaderc.h>

#include <cstdio>
#include <stdexcept>

namespace Ilvo {

namespace {

// The failure code a call without an implementation reports.
constexpr uint32_t NOT_IMPLEMENTED = 0x80004001u;
constexpr uint32_t COMPILE_FAILED = 0x80004005u;

std::string narrow(const std::wstring &text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out.push_back(c < 0x80 ? char(c) : '?');
    }
    return out;
}

bool contains(const std::wstring &text, const wchar_t *part) {
    return text.find(part) != std::wstring::npos;
}

} // namespace

std::unique_ptr<ShaderBlob> ShaderBlob::owning(std::vector<uint8_t> bytes) {
    auto blob = std::make_unique<ShaderBlob>();
    blob->owned = std::move(bytes);
    return blob;
}

std::unique_ptr<ShaderBlob> ShaderBlob::pinned(const void *data, size_t size) {
    auto blob = std::make_unique<ShaderBlob>();
    blob->pinnedData = static_cast<const uint8_t *>(data);
    blob->pinnedSize = data != nullptr ? size : 0;
    return blob;
}

HlslCompiler::HlslCompiler() {
    compiler = shaderc_compiler_initialize();
    if (compiler == nullptr) {
        std::fprintf(stderr, "DxcCreateInstance(DxcCompiler) failed with error code 0x%lX.\n",
                     static_cast<unsigned long>(COMPILE_FAILED));
    }
}

HlslCompiler::~HlslCompiler() {
    if (compiler != nullptr) {
        shaderc_compiler_release(static_cast<shaderc_compiler_t>(compiler));
    }
}

std::vector<std::wstring> HlslCompiler::arguments(const std::wstring &target, uint32_t format) {
    std::vector<std::wstring> args = {L"-Qstrip_debug"};
    if (format == FormatSPIRV) {
        args.push_back(L"-spirv");
        args.push_back(L"-fvk-use-dx-layout");
        if (target.size() >= 2 && contains(target, L"vs")) {
            args.push_back(L"-fvk-invert-y");
        } else if (target.size() >= 3 && contains(target, L"lib")) {
            args.push_back(L"-fspv-target-env=vulkan1.1spirv1.4");
            args.push_back(L"-fspv-extension=SPV_KHR_ray_tracing");
        }
    } else if (format == FormatDXIL) {
        args.push_back(L"-Qstrip_reflect");
    }
    return args;
}

std::unique_ptr<ShaderBlob> HlslCompiler::createBlobFromPinned(const void *data, size_t size) const {
    return ShaderBlob::pinned(data, size);
}

void HlslCompiler::checkResult(const ShaderCompileResult &result) {
    if (result.status == 0) {
        return;
    }
    if (!result.hasErrors) {
        throw std::runtime_error("Failed to get shader compiler error");
    }
    throw std::runtime_error("Shader compilation error: " + result.errors);
}

void HlslCompiler::compile(const std::string &text, const std::wstring &entry, const std::wstring &target,
                           uint32_t format, std::unique_ptr<ShaderBlob> &out) {
    if (format != FormatDXIL && format != FormatSPIRV) {
        return;
    }
    const std::unique_ptr<ShaderBlob> source = createBlobFromPinned(text.data(), text.size());
    const std::vector<std::wstring> args = arguments(target, format);
    ShaderCompileResult result;
    if (compiler == nullptr) {
        result.status = COMPILE_FAILED;
        result.hasErrors = true;
        result.errors = "no compiler";
        checkResult(result);
    }
    if (format == FormatDXIL) {
        result.status = NOT_IMPLEMENTED;
        result.hasErrors = true;
        result.errors = "DXIL output is not available on this platform.";
        checkResult(result);
    }

    // The profile's stage; libraries have no stage of their own.
    shaderc_shader_kind kind;
    if (target.rfind(L"vs", 0) == 0) {
        kind = shaderc_vertex_shader;
    } else if (target.rfind(L"ps", 0) == 0) {
        kind = shaderc_fragment_shader;
    } else if (target.rfind(L"cs", 0) == 0) {
        kind = shaderc_compute_shader;
    } else if (target.rfind(L"gs", 0) == 0) {
        kind = shaderc_geometry_shader;
    } else {
        result.status = NOT_IMPLEMENTED;
        result.hasErrors = true;
        result.errors = "target profile " + narrow(target) + " is not available on this platform.";
        checkResult(result);
        return;
    }

    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    shaderc_compile_options_set_source_language(options, shaderc_source_language_hlsl);
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_0);
    for (const std::wstring &arg : args) {
        if (arg == L"-fvk-use-dx-layout") {
            shaderc_compile_options_set_hlsl_offsets(options, true);
        } else if (arg == L"-fvk-invert-y") {
            shaderc_compile_options_set_invert_y(options, true);
        } else if (arg == L"-fspv-target-env=vulkan1.1spirv1.4") {
            shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_1);
            shaderc_compile_options_set_target_spirv(options, shaderc_spirv_version_1_4);
        }
        // -Qstrip_debug: no debug information is generated to begin with.
    }
    // shaderc needs a source name for its messages.
    const std::string entryName = narrow(entry);
    shaderc_compilation_result_t compiled =
        shaderc_compile_into_spv(static_cast<shaderc_compiler_t>(compiler), reinterpret_cast<const char *>(source->data()),
                                 source->size(), kind, "hlsl", entryName.c_str(), options);
    shaderc_compile_options_release(options);
    if (compiled == nullptr) {
        result.status = COMPILE_FAILED;
        checkResult(result);
    }
    if (shaderc_result_get_compilation_status(compiled) != shaderc_compilation_status_success) {
        result.status = COMPILE_FAILED;
        const char *message = shaderc_result_get_error_message(compiled);
        result.hasErrors = message != nullptr;
        result.errors = message != nullptr ? message : "";
        shaderc_result_release(compiled);
        checkResult(result);
    }
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(shaderc_result_get_bytes(compiled));
    out = ShaderBlob::owning(std::vector<uint8_t>(bytes, bytes + shaderc_result_get_length(compiled)));
    shaderc_result_release(compiled);
}

void HlslCompiler::link(const std::wstring &, const std::wstring &, const ShaderBlob *const *, const wchar_t *const *,
                        uint32_t, std::unique_ptr<ShaderBlob> &) {
    std::fprintf(stderr, "DxcCreateInstance(DxcLinker) failed with error code 0x%lX.\n",
                 static_cast<unsigned long>(NOT_IMPLEMENTED));
}

} // namespace Ilvo
