// A replacement DDS file: its header and the upload layout of its levels.
#include "textures/ilvo_texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ilvo::DDSDescriptor descriptor;
    if (!Ilvo::readDDSHeader(data, size, descriptor)) {
        return 0;
    }
    Ilvo::DDSUploadPlan plan;
    if (Ilvo::planDDSUpload(descriptor, size, plan)) {
        // Every level the plan reads lies inside the file.
        if (plan.sourceEnd > size) {
            __builtin_trap();
        }
    }
    (void)Ilvo::dxgiToRenderFormat(descriptor.format);
    return 0;
}
