// The renderer's HLSL compiler: a thin wrapper with a fixed set of arguments
// per target. Here it sits on the system's HLSL front end (shaderc), which
// produces SPIR-V; DXIL output and the DXIL linker do not exist on this
// platform, and asking for them fails the way a missing compiler does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ilvo {

// Compiled code or source text; pinned blobs borrow their bytes.
class ShaderBlob {
public:
    static std::unique_ptr<ShaderBlob> owning(std::vector<uint8_t> bytes);
    static std::unique_ptr<ShaderBlob> pinned(const void *data, size_t size);
    const uint8_t *data() const { return pinnedData != nullptr ? pinnedData : owned.data(); }
    size_t size() const { return pinnedData != nullptr ? pinnedSize : owned.size(); }

private:
    std::vector<uint8_t> owned;
    const uint8_t *pinnedData = nullptr;
    size_t pinnedSize = 0;
};

// What one compiler call reports: a status (0 success, else a failure code),
// the result blob and the compiler's messages.
struct ShaderCompileResult {
    uint32_t status = 0;
    std::unique_ptr<ShaderBlob> result;
    bool hasErrors = false;
    std::string errors;
};

class HlslCompiler {
public:
    static constexpr uint32_t FormatDXIL = 1;
    static constexpr uint32_t FormatSPIRV = 2;

    HlslCompiler();
    ~HlslCompiler();
    HlslCompiler(const HlslCompiler &) = delete;
    HlslCompiler &operator=(const HlslCompiler &) = delete;

    // The arguments a compilation for this target profile and format takes.
    static std::vector<std::wstring> arguments(const std::wstring &target, uint32_t format);

    // Compiles text; the output is left untouched when nothing was compiled.
    // A failed compilation raises std::runtime_error ("Shader compilation error: ...").
    void compile(const std::string &text, const std::wstring &entry, const std::wstring &target, uint32_t format,
                 std::unique_ptr<ShaderBlob> &out);
    // Links libraries into one shader. No linker exists here: the failure is
    // reported on the error stream and the output left untouched.
    void link(const std::wstring &entry, const std::wstring &target, const ShaderBlob *const *blobs,
              const wchar_t *const *names, uint32_t count, std::unique_ptr<ShaderBlob> &out);
    // Returns on success, raises std::runtime_error otherwise.
    static void checkResult(const ShaderCompileResult &result);

    std::unique_ptr<ShaderBlob> createBlobFromPinned(const void *data, size_t size) const;
    bool available() const { return compiler != nullptr; }

private:
    void *compiler = nullptr; // shaderc_compiler_t
};

} // namespace Ilvo
