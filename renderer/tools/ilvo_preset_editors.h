#pragma once
// The inspector's editor record for each preset library: its text fields and
// the results of its file dialogs, and the window that lists, creates,
// deletes, edits, loads and saves the library's presets. The draw-call
// editor also takes a draw call from the debugger as its working preset.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tools/ilvo_presets.h"

namespace Ilvo {

// Library files hold one JSON object: preset name -> the preset's form.
// Loading replaces the library only when every entry reads; otherwise the
// library is left as it was and error says which entry failed. Thousands of
// presets take a few megabytes: a larger file, or one nested deeper than any
// file the program reads, is refused while it is read.
constexpr uint64_t maxPresetLibrarySize = 16ull << 20;
template <typename Library> bool loadPresetLibrary(Library& library, const std::filesystem::path& path,
                                                   std::string& error);
template <typename Library> bool savePresetLibrary(const Library& library, const std::filesystem::path& path,
                                                   std::string& error);

// A new preset of the kind with the defaults its JSON form reads when a key
// is missing (draw-call and scene presets: as constructed).
template <typename Preset> Preset newPreset();

template <typename Preset, typename Library> struct PresetLibraryInspector {
    struct FileDialogResults {
        std::mutex mutex;
        // The chooser's paths as the system named the files (any bytes).
        std::filesystem::path loadPath;
        std::filesystem::path savePath;
    };

    char newPresetText[32] = "New preset name";
    char deletePresetText[32] = "Delete preset";
    // The last load or save message, and the name of the preset being edited.
    std::string firstText;
    std::string secondText;
    // Room for a 256-character preset name and its terminator.
    char nameBuffer[257] = {};
    std::shared_ptr<FileDialogResults> fileDialogResults = std::make_shared<FileDialogResults>();

    // Adds a preset under the name in nameBuffer; false (and nothing added)
    // for an empty or taken name.
    bool addPreset(Library& library, const Preset& preset);
    // Removes the preset being edited; false when there is none.
    bool deletePreset(Library& library);
    // Runs the loads and saves the file dialogs asked for; true when the
    // library changed.
    bool applyFileDialogResults(Library& library);
    // One frame of the editor window (an ImGui frame must be open); extra
    // draws more controls for the preset edited. True when the library changed.
    bool inspect(const char* title, Library& library, const std::function<bool(Preset&)>& extra = {});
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
    // The window, with the working preset above the library; true when the
    // library changed.
    bool inspect(PresetDrawCallLibrary& library);
};

struct LightsPresetEditor : PresetLibraryInspector<PresetLights, PresetLightsLibrary> {
    // The name of the next light to add, and the number of lights added.
    std::string lightName;
    uint64_t word = 0;

    // Adds a light named lightName with the values its form reads when a key
    // is missing; false for an empty or taken name.
    bool addLight(PresetLights& preset);
    bool inspect(const char* title, PresetLightsLibrary& library);
};

using MaterialPresetEditor = PresetLibraryInspector<PresetMaterial, PresetMaterialLibrary>;
using ScenePresetEditor = PresetLibraryInspector<PresetScene, PresetSceneLibrary>;

// The four editor windows of the display-list state's libraries. A change of
// the draw-call or material library forgets the material answers found so far.
struct PresetEditorSet {
    PresetDrawCallLibrary& drawCalls;
    PresetMaterialLibrary& materials;
    PresetLightsLibrary& lights;
    PresetSceneLibrary& scenes;
    DrawCallPresetEditor& drawCallEditor;
    MaterialPresetEditor& materialEditor;
    LightsPresetEditor& lightsEditor;
    ScenePresetEditor& sceneEditor;
};
void inspectPresetEditors(PresetEditorSet editors);

} // namespace Ilvo
