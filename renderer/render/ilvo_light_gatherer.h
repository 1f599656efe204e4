#pragma once
// Gathers the RSP lights of a frame, merging lights of one direction, and
// estimates one scene light from them at the end of the frame.

#include <cstdint>
#include <vector>

#include "render/ilvo_light_description.h"

namespace Ilvo {

// One RSP light source in console byte order: colour r, g, b, a point-light
// byte, a second colour copy, then signed direction x, y, z.
struct RSPLightSource {
    uint8_t bytes[16];
};

class LightGatherer {
public:
    struct GatheredLight {
        float direction[4];
        float weightedColor[4];
        float weight;
    };

    void reset();
    // The light table is the RSP state's, 16 bytes per light.
    void addAmbientColor(const RSPLightSource* lightTable, uint32_t lightIndex);
    void addLight(const RSPLightSource* lightTable, uint32_t lightIndex, bool skipPointLights);
    void estimateAmbient(LightDescription& out, float intensity, float distance) const;

    const std::vector<GatheredLight>& lights() const { return gathered; }
    const float* ambientSum() const { return ambient; }
    uint32_t ambientCount() const { return ambientCounter; }

private:
    std::vector<GatheredLight> gathered;
    std::vector<GatheredLight> secondList;
    float ambient[4] = {};
    uint32_t ambientCounter = 0;
};

} // namespace Ilvo
