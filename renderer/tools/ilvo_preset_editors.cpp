#include "tools/ilvo_preset_editors.h"

namespace Ilvo {

void DrawCallPresetEditor::selectCall(const DrawCallKey& key) {
    workingPreset.key = key;
    workingPreset.mask.otherModeL = 0xFFFFFFFFu;
    workingPreset.mask.otherModeH = 0xFFFFFFFFu;
    workingPreset.mask.geometryMode = 0xFFFFFFFFu;
    workingPreset.mask.attribute = 0xFFFFFFFFFFFFFFFFull;
    callSelected = true;
    focusRequested = true;
}

} // namespace Ilvo
