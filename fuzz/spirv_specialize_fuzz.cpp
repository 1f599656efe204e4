// A SPIR-V module as the specialiser takes it: parsed, then specialised with
// a few constant sets, with and without optimisation.
#include <cstring>
#include <vector>

#include "ilvo_spirv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> words((size + 3) / 4);
    if (size != 0) {
        std::memcpy(words.data(), data, size);
    }
    Ilvo::SpirvShader shader;
    if (!shader.parse(words.data(), size)) {
        return 0;
    }
    std::vector<uint8_t> out;
    const Ilvo::SpirvSpecConstant sets[][3] = {
        {{0, {0}}, {1, {1}}, {4, {0}}},
        {{0, {0xFFFFFFFF}}, {1, {0}}, {2, {7}}},
    };
    for (const auto& set : sets) {
        (void)shader.specialize(set, 3, out, true);
        (void)shader.specialize(set, 3, out, false);
    }
    return 0;
}
