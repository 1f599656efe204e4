#pragma once
// The inspector's editor record for each preset library: its text fields and
// the results of its file dialogs. The draw-call editor also takes a draw call
// from the debugger as its working preset.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "tools/ilvo_presets.h"

namespace Ilvo {

template <typename Preset, typename Library> struct PresetLibraryInspector {
    struct FileDialogResults {
        std::mutex mutex;
        std::u16string loadPath;
        std::u16string savePath;
    };

    char newPresetText[32] = "New preset name";
    char deletePresetText[32] = "Delete preset";
    std::string firstText;
    std::string secondText;
    // Room for a 256-character preset name and its terminator.
    char nameBuffer[257] = {};
    std::shared_ptr<FileDialogResults> fileDialogResults = std::make_shared<FileDialogResults>();
};

struct DrawCallPresetEditor : PresetLibraryInspector<PresetDrawCall, PresetDrawCallLibrary> {
    char windowTitle[32] = "Draw call library";
    PresetDrawCall workingPreset;
    bool callSelected = false;
    // The window named windowTitle is to be un-collapsed and focused when it
    // is next drawn.
    bool focusRequested = false;

    // Makes the working preset select exactly this call: every mode bit and
    // every attribute compared.
    void selectCall(const DrawCallKey& key);
};

struct LightsPresetEditor : PresetLibraryInspector<PresetLights, PresetLightsLibrary> {
    std::string lightName;
    uint64_t word = 0;
};

using MaterialPresetEditor = PresetLibraryInspector<PresetMaterial, PresetMaterialLibrary>;
using ScenePresetEditor = PresetLibraryInspector<PresetScene, PresetSceneLibrary>;

} // namespace Ilvo
