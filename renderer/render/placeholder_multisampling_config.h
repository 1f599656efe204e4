#pragma once
// The raster shaders' multisampling: sample count and custom sample
// positions. Least form until the raster shaders land.

#include "cresk/rhi.h"

namespace Ilvo {

struct MultisamplingConfig {
    uint32_t sampleCount = 1;
    cresk::RenderMultisamplingLocation sampleLocations[16] = {};
    bool sampleLocationsEnabled = false;

    cresk::RenderMultisampling desc() const {
        cresk::RenderMultisampling m;
        m.sampleCount = sampleCount;
        for (int i = 0; i < 16; i++) {
            m.sampleLocations[i] = sampleLocations[i];
        }
        m.sampleLocationsEnabled = sampleLocationsEnabled;
        return m;
    }
};

} // namespace Ilvo
