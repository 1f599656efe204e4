#include "hle/placeholder_rdp_view.h"

#include "hle/ilvo_state.h"

namespace Ilvo {

void readRDPDrawInputs(const RDP& rdp, RDPDrawInputs& out) {
    out = RDPDrawInputs{};
    out.otherModeL = rdp.otherModeLow;
    out.otherModeH = rdp.otherModeHigh;
    out.scissor = rdp.scissor;
}

void markImagesChanged(RDP& rdp) { rdp.depthImageChanged = true; }

} // namespace Ilvo
