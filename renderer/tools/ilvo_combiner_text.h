#pragma once
// The colour combiner's setting as readable text: (A - B) * C + D per cycle,
// each operand named and followed by the raw field it came from.

#include <cstdint>
#include <string>

namespace Ilvo {

// The combiner's inputs in the renderer's numbering.
namespace ColorCombinerInput {
enum : uint32_t {
    Combined, Texel0, Texel1, Primitive, Shade, Environment, KeyCenter, KeyScale, CombinedAlpha, Texel0Alpha,
    Texel1Alpha, PrimitiveAlpha, ShadeAlpha, EnvAlpha, LODFraction, PrimLODFraction, Noise, K4, K5, One, Zero
};
}

// The pair is the set-combine command's two words (only the low 24 bits of
// the first count). A cycle whose low byte is 0 is cycle 0, any other cycle 1.
std::string colorCombinerFormula(const uint32_t (&combine)[2], uint32_t cycle);
std::string alphaCombinerFormula(const uint32_t (&combine)[2], uint32_t cycle);
// "C_UNKNOWN" for ids above 20; the pair is not read.
std::string colorCombinerInputName(const uint32_t (&combine)[2], uint32_t input);

} // namespace Ilvo
