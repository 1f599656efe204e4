// The preset library editors: library files written and read back, bad files
// refused without a change, presets added and removed by name, and the
// draw-call window brought forward when the debugger hands it a call.
#include "tools/ilvo_preset_editors.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "../../libvesk/tests/files/fifo_watch.h"
#include "core/ilvo_file_dialog.h"
#include "temp_dir.h"
#include "tools/ilvo_inspector.h"
#include "vesk/config/config.h"

namespace Ilvo {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PresetLibraryFiles, ALibraryWrittenOutReadsBackTheSame) {
    ilvo_test::TempDir temp;
    PresetDrawCallLibrary calls;
    PresetDrawCall call;
    call.key.combineL = 0x11;
    call.key.tmemHashes[0] = 0xABCDEF0123456789ull;
    call.mask.attribute = 0x180;
    call.materialPresetName = "shiny";
    calls.presets["b"] = call;
    calls.presets["a"] = PresetDrawCall();
    PresetLightsLibrary lights;
    PresetLights lamp;
    LightEntry light;
    light.description.attenuationRadius = 250.0f;
    light.description.groupBits = 3;
    lamp.lights["one"] = light;
    lights.presets["lamp"] = lamp;
    std::string error;
    ASSERT_TRUE(savePresetLibrary(calls, temp.path() / "calls.json", error)) << error;
    ASSERT_TRUE(savePresetLibrary(lights, temp.path() / "lights.json", error)) << error;

    // Each entry is the preset's own form under its name.
    const json saved = json::parse(read(temp.path() / "calls.json"));
    EXPECT_EQ(saved["b"]["materialPresetName"], "shiny");
    EXPECT_EQ(saved["b"]["key"]["combineL"], 0x11);
    EXPECT_EQ(saved["b"]["mask"]["attribute"], 0x180);
    EXPECT_EQ(saved["b"]["key"]["tmemHashes"][0], 0xABCDEF0123456789ull);

    PresetDrawCallLibrary callsBack;
    callsBack.presets["stale"] = PresetDrawCall();
    ASSERT_TRUE(loadPresetLibrary(callsBack, temp.path() / "calls.json", error)) << error;
    ASSERT_EQ(callsBack.presets.size(), 2u);
    EXPECT_EQ(callsBack.presets.count("stale"), 0u);
    const PresetDrawCall& b = callsBack.presets.at("b");
    EXPECT_EQ(b.key.combineL, 0x11u);
    EXPECT_EQ(b.key.tmemHashes[0], 0xABCDEF0123456789ull);
    EXPECT_EQ(b.mask.attribute, 0x180u);
    EXPECT_EQ(b.materialPresetName, "shiny");
    PresetLightsLibrary lightsBack;
    ASSERT_TRUE(loadPresetLibrary(lightsBack, temp.path() / "lights.json", error)) << error;
    EXPECT_EQ(lightsBack.presets.at("lamp").lights.at("one").description.attenuationRadius, 250.0f);
    EXPECT_EQ(lightsBack.presets.at("lamp").lights.at("one").description.groupBits, 3u);
}

TEST(PresetLibraryFiles, ABadFileIsRefusedAndTheLibraryKept) {
    ilvo_test::TempDir temp;
    PresetSceneLibrary scenes;
    PresetScene kept;
    kept.tonemapExposure = 0.9f;
    scenes.presets["kept"] = kept;
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"not JSON", "{ \"a\": ", "is not a preset library"},
        {"not an object", "[1, 2]", "is not a preset library"},
        {"a badly typed member", R"({"good": {"tonemapWhite": 2.0}, "bad": {"tonemapExposure": "high"}})",
         "The preset \"bad\""},
        {"an entry that is no object", R"({"odd": 5})", "The preset \"odd\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(temp.path() / "scenes.json", c.text);
        std::string error;
        EXPECT_FALSE(loadPresetLibrary(scenes, temp.path() / "scenes.json", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        ASSERT_EQ(scenes.presets.size(), 1u);
        EXPECT_EQ(scenes.presets.at("kept").tonemapExposure, 0.9f);
    }
    std::string error;
    EXPECT_FALSE(loadPresetLibrary(scenes, temp.path() / "missing.json", error));
    EXPECT_NE(error.find("Cannot open"), std::string::npos);
}

// A library nested past the bound (4 MB of brackets, or a member of a preset)
// or larger than the bound is refused and leaves the library as it was; at
// the bounds it loads. Damage at the start followed by megabytes is not read
// past, and a FIFO at the name is not read at all.
TEST(PresetLibraryFiles, AFileTooDeepOrTooLargeIsRefusedWhileRead) {
    ilvo_test::TempDir temp;
    const fs::path path = temp.path() / "scenes.json";
    const size_t n = vesk::config::max_json_nesting;
    // The library is the first level, the preset the second.
    const auto with_extra = [](size_t levels) {
        return R"({"day": {"tonemapWhite": 2.0, "extra": )" + std::string(levels - 2, '[') +
               std::string(levels - 2, ']') + "}}";
    };
    const auto of_size = [](uint64_t size) {
        const std::string start = R"({"day": {"tonemapWhite": 2.0, "note": ")";
        return start + std::string(size - start.size() - 3, 'x') + "\"}}";
    };
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {"4 MB of brackets", std::string(4'000'000, '['), false},
        {"a member a level past the bound", with_extra(n + 1), false},
        {"a member at the bound", with_extra(n), true},
        {"a byte past the size", of_size(maxPresetLibrarySize + 1), false},
        {"at the size", of_size(maxPresetLibrarySize), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(json::accept(c.text) || !c.loads);
        write(path, c.text);
        PresetSceneLibrary scenes;
        scenes.presets["kept"] = PresetScene();
        std::string error;
        EXPECT_EQ(loadPresetLibrary(scenes, path, error), c.loads) << error;
        if (c.loads) {
            EXPECT_EQ(scenes.presets.at("day").tonemapWhite, 2.0f);
        } else {
            EXPECT_NE(error.find("is not a preset library"), std::string::npos) << error;
            EXPECT_EQ(scenes.presets.count("kept"), 1u);
        }
    }
    // Damage at the start, then megabytes: read no further than the bound.
    write(path, std::string(n + 1, '[') + std::string(8u << 20, ' '));
    {
        PresetSceneLibrary scenes;
        std::string error;
        const uint64_t before = vesk::test::bytes_read_so_far();
        EXPECT_FALSE(loadPresetLibrary(scenes, path, error));
        EXPECT_LT(vesk::test::bytes_read_so_far() - before, 1u << 20);
    }
    // A FIFO at the name is never opened to be read, and named as what it is.
    fs::remove(path);
    vesk::test::FifoWatch watch;
    ASSERT_TRUE(watch.make(path));
    PresetSceneLibrary scenes;
    scenes.presets["kept"] = PresetScene();
    std::string error;
    EXPECT_FALSE(loadPresetLibrary(scenes, path, error));
    EXPECT_EQ(watch.waits(), 0);
    EXPECT_EQ(error, path.string() + " is a FIFO, not a file.");
    EXPECT_EQ(scenes.presets.count("kept"), 1u);
}

// A float member beyond a float's range would be saved as null, and the saved
// library would no longer load: such a file is refused, naming the preset.
// The largest float itself loads, saves and loads again.
TEST(PresetLibraryFiles, FloatsBeyondTheirRangeAreRefusedAndTheLargestRoundTrips) {
    ilvo_test::TempDir temp;
    struct Case {
        const char* text;
        bool loads;
    };
    const Case cases[] = {
        {R"({"day": {"tonemapWhite": 1e39}})", false},
        {R"({"day": {"ambientBaseColor": [0, -4e38, 0]}})", false},
        {R"({"day": {"lumaUpdateTime": 1.7976931348623157e308}})", false},
        {R"({"day": {"tonemapWhite": 3.4028234663852886e38, "tonemapBlack": -3.4028234663852886e38}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(temp.path() / "scenes.json", c.text);
        PresetSceneLibrary scenes;
        std::string error;
        ASSERT_EQ(loadPresetLibrary(scenes, temp.path() / "scenes.json", error), c.loads) << error;
        if (!c.loads) {
            EXPECT_NE(error.find("The preset \"day\""), std::string::npos) << error;
            EXPECT_TRUE(scenes.presets.empty());
            continue;
        }
        ASSERT_TRUE(savePresetLibrary(scenes, temp.path() / "saved.json", error)) << error;
        PresetSceneLibrary again;
        ASSERT_TRUE(loadPresetLibrary(again, temp.path() / "saved.json", error)) << error;
        EXPECT_EQ(again.presets.at("day").tonemapWhite, std::numeric_limits<float>::max());
        EXPECT_EQ(again.presets.at("day").tonemapBlack, -std::numeric_limits<float>::max());
    }
}

TEST(PresetLibraryFiles, AMaterialReadWithoutKeysTakesItsReadDefaults) {
    const PresetMaterial m = newPreset<PresetMaterial>();
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.description.specularExponent, 1.0f);
    EXPECT_EQ(m.description.solidAlphaMultiplier, 1.0f);
    EXPECT_EQ(m.description.specularColor[0], 1.0f);
    EXPECT_EQ(m.lightScale, 1.0f);
    EXPECT_EQ(m.description.enabledAttributes, 0u);
}

TEST(PresetEditors, PresetsAreAddedByAFreeNameAndDeleted) {
    MaterialPresetEditor editor;
    PresetMaterialLibrary library;
    EXPECT_STREQ(editor.newPresetText, "New preset name");
    EXPECT_STREQ(editor.deletePresetText, "Delete preset");
    EXPECT_FALSE(editor.addPreset(library, newPreset<PresetMaterial>())); // no name yet
    std::strcpy(editor.nameBuffer, "metal");
    EXPECT_TRUE(editor.addPreset(library, newPreset<PresetMaterial>()));
    EXPECT_FALSE(editor.addPreset(library, newPreset<PresetMaterial>())); // taken
    EXPECT_EQ(library.presets.size(), 1u);
    EXPECT_EQ(editor.secondText, "metal");
    EXPECT_TRUE(editor.deletePreset(library));
    EXPECT_TRUE(library.presets.empty());
    EXPECT_FALSE(editor.deletePreset(library));

    LightsPresetEditor lightsEditor;
    PresetLights lamp;
    EXPECT_FALSE(lightsEditor.addLight(lamp));
    lightsEditor.lightName = "key";
    EXPECT_TRUE(lightsEditor.addLight(lamp));
    EXPECT_FALSE(lightsEditor.addLight(lamp));
    ASSERT_EQ(lamp.lights.count("key"), 1u);
    // The values the light form reads when a key is missing.
    const LightDescription& l = lamp.lights.at("key").description;
    EXPECT_EQ(l.direction[1], -10.0f);
    EXPECT_EQ(l.attenuationRadius, 500.0f);
    EXPECT_EQ(l.groupBits, 1u);
    EXPECT_TRUE(lamp.lights.at("key").enabled);
}

class PresetEditorWindows : public ::testing::Test {
protected:
    void frame(const std::function<void()>& before = {}) {
        overlay.newFrame();
        if (before) {
            before();
        }
        inspectPresetEditors({drawCalls, materials, lights, scenes, drawCallEditor, materialEditor, lightsEditor,
                              sceneEditor});
        overlay.endFrame();
    }

    Inspector overlay{nullptr, nullptr, InspectorAPI::D3D12, nullptr};
    PresetDrawCallLibrary drawCalls;
    PresetMaterialLibrary materials;
    PresetLightsLibrary lights;
    PresetSceneLibrary scenes;
    DrawCallPresetEditor drawCallEditor;
    MaterialPresetEditor materialEditor;
    LightsPresetEditor lightsEditor;
    ScenePresetEditor sceneEditor;
    ilvo_test::TempDir temp;
};

TEST_F(PresetEditorWindows, AHandedOverCallOpensAndFocusesTheDrawCallWindow) {
    ImGui::GetIO().IniFilename = nullptr;
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Draw call library");
    ASSERT_NE(window, nullptr);
    // Collapsed, and another editor's window in front.
    frame([] {
        ImGui::SetWindowCollapsed("Draw call library", true);
        ImGui::SetWindowFocus("Scene library");
    });
    frame();
    ASSERT_TRUE(window->Collapsed);
    ASSERT_NE(GImGui->NavWindow, window);

    DrawCallKey key;
    key.combineL = 7;
    key.tmemHashes[0] = 0x55;
    drawCallEditor.selectCall(key);
    frame();
    EXPECT_FALSE(window->Collapsed);
    EXPECT_EQ(GImGui->NavWindow, window);
    EXPECT_FALSE(drawCallEditor.focusRequested);
    EXPECT_EQ(drawCallEditor.workingPreset.key.combineL, 7u);
    EXPECT_TRUE(drawCallEditor.workingPreset.matches(key));

    // Named, the selected call becomes a preset of the library.
    std::strcpy(drawCallEditor.nameBuffer, "this call");
    EXPECT_TRUE(drawCallEditor.addPreset(drawCalls, drawCallEditor.workingPreset));
    EXPECT_TRUE(drawCalls.presets.at("this call").matches(key));
}

TEST_F(PresetEditorWindows, AChosenFileIsLoadedAndTheMaterialAnswersForgotten) {
    ImGui::GetIO().IniFilename = nullptr;
    // One answer cached before the library changes.
    PresetMaterial shiny = newPreset<PresetMaterial>();
    materials.presets["shiny"] = shiny;
    PresetDrawCall all;
    all.materialPresetName = "shiny";
    drawCalls.presets["all"] = all;
    DrawCallKey key;
    EXPECT_EQ(drawCalls.findMaterials(key, materials).size(), 1u);
    ASSERT_FALSE(drawCalls.answers.empty());

    write(temp.path() / "calls.json", R"({"none": {"enabled": false, "materialPresetName": "shiny"}})");
    {
        std::lock_guard lock(drawCallEditor.fileDialogResults->mutex);
        drawCallEditor.fileDialogResults->loadPath = temp.path() / "calls.json";
    }
    frame();
    ASSERT_EQ(drawCalls.presets.size(), 1u);
    EXPECT_FALSE(drawCalls.presets.at("none").enabled);
    EXPECT_TRUE(drawCalls.answers.empty());
    EXPECT_TRUE(drawCalls.findMaterials(key, materials).empty());
    EXPECT_NE(drawCallEditor.firstText.find("Loaded"), std::string::npos);

    // A file of any name is read by its very bytes, and named printable.
    write(temp.path() / "calls_\xE9\xFF.json", R"({"other": {"enabled": true}})");
    {
        std::lock_guard lock(drawCallEditor.fileDialogResults->mutex);
        drawCallEditor.fileDialogResults->loadPath = temp.path() / "calls_\xE9\xFF.json";
    }
    frame();
    EXPECT_EQ(drawCalls.presets.count("other"), 1u);
    EXPECT_NE(drawCallEditor.firstText.find("calls_\\xE9\\xFF.json."), std::string::npos) << drawCallEditor.firstText;

    // Saving goes through the same record.
    {
        std::lock_guard lock(sceneEditor.fileDialogResults->mutex);
        sceneEditor.fileDialogResults->savePath = temp.path() / "scenes.json";
    }
    scenes.presets["night"] = PresetScene();
    frame();
    EXPECT_EQ(json::parse(read(temp.path() / "scenes.json"))["night"]["tonemapExposure"].get<float>(), 0.35f);
}

} // namespace
} // namespace Ilvo
