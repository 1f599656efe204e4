#pragma once
// SPIR-V fixtures as assembly text, assembled and validated by SPIRV-Tools.

#include <gtest/gtest.h>

#include <spirv-tools/libspirv.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Ilvo::test {

// Numeric ids ("%12") keep their numbers, so expected modules can be written
// with the same ids as the input.
inline std::vector<uint32_t> assemble(const std::string &text) {
    spv_context context = spvContextCreate(SPV_ENV_UNIVERSAL_1_6);
    spv_binary binary = nullptr;
    spv_diagnostic diagnostic = nullptr;
    const spv_result_t result = spvTextToBinaryWithOptions(context, text.c_str(), text.size(),
                                                           SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS, &binary,
                                                           &diagnostic);
    std::vector<uint32_t> words;
    if (result == SPV_SUCCESS) {
        words.assign(binary->code, binary->code + binary->wordCount);
    } else {
        ADD_FAILURE() << "assembly failed: " << (diagnostic ? diagnostic->error : "?") << "\n" << text;
    }
    spvDiagnosticDestroy(diagnostic);
    spvBinaryDestroy(binary);
    spvContextDestroy(context);
    return words;
}

// Empty when the module is valid, else the validator's message.
inline std::string validate(const uint32_t *words, size_t count) {
    spv_context context = spvContextCreate(SPV_ENV_UNIVERSAL_1_6);
    spv_diagnostic diagnostic = nullptr;
    spv_const_binary_t binary{words, count};
    const spv_result_t result = spvValidate(context, &binary, &diagnostic);
    std::string message;
    if (result != SPV_SUCCESS) {
        message = diagnostic ? diagnostic->error : "invalid";
        if (message.empty()) {
            message = "invalid";
        }
    }
    spvDiagnosticDestroy(diagnostic);
    spvContextDestroy(context);
    return message;
}

inline std::string validate(const std::vector<uint8_t> &bytes) {
    return validate(reinterpret_cast<const uint32_t *>(bytes.data()), bytes.size() / 4);
}

inline std::string disassemble(const std::vector<uint8_t> &bytes) {
    spv_context context = spvContextCreate(SPV_ENV_UNIVERSAL_1_6);
    spv_text text = nullptr;
    spv_diagnostic diagnostic = nullptr;
    std::string out;
    if (spvBinaryToText(context, reinterpret_cast<const uint32_t *>(bytes.data()), bytes.size() / 4,
                        SPV_BINARY_TO_TEXT_OPTION_NO_HEADER, &text, &diagnostic) == SPV_SUCCESS) {
        out.assign(text->str, text->length);
    }
    spvTextDestroy(text);
    spvDiagnosticDestroy(diagnostic);
    spvContextDestroy(context);
    return out;
}

inline std::vector<uint32_t> wordsOf(const std::vector<uint8_t> &bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Captures what a call prints on the standard error stream.
template <class F> std::string stderrOf(F &&f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

} // namespace Ilvo::test
