// A replacement DDS file: its header and the upload layout of its levels.
#include <algorithm>
#include <bit>
#include <string>

#include "textures/ilvo_texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ilvo::DDSDescriptor descriptor;
    std::string problem;
    if (!Ilvo::readDDSHeader(data, size, descriptor, &problem)) {
        if (problem.empty()) {
            __builtin_trap(); // a refused header says why
        }
        return 0;
    }
    Ilvo::DDSUploadPlan plan;
    if (Ilvo::planDDSUpload(descriptor, size, plan, &problem)) {
        // Every level the plan reads lies inside the file, and the texture it
        // makes is one a device takes: levels that halve down to the largest
        // side, a 1-D image one texel high, blocks in 2-D images only.
        const bool blocks = descriptor.blockWidth > 1;
        if (plan.sourceEnd > size || !problem.empty() ||
            plan.levelCount > uint32_t(std::bit_width(std::max(plan.width, plan.height))) ||
            (descriptor.dimension == Ilvo::DDSDimension::Texture1D && plan.height != 1) ||
            (blocks && (descriptor.dimension == Ilvo::DDSDimension::Texture1D ||
                        descriptor.dimension == Ilvo::DDSDimension::Texture3D))) {
            __builtin_trap();
        }
    } else if (problem.empty()) {
        // A refusal says why.
        __builtin_trap();
    }
    (void)Ilvo::dxgiToRenderFormat(descriptor.format);
    return 0;
}
