#pragma once
// One scene light as the presets and the workload's light list keep it (80
// bytes).

#include <cstdint>

namespace Ilvo {

struct LightDescription {
    float position[3];
    float direction[3];
    float diffuseColor[3];
    float attenuationRadius;
    float pointRadius;
    float spotFalloffCosine;
    float spotMaxCosine;
    float specularColor[3];
    float shadowOffset;
    float attenuationExponent;
    float flickerIntensity;
    uint32_t groupBits;
};

static_assert(sizeof(LightDescription) == 80, "a light is 20 four-byte values");

} // namespace Ilvo
