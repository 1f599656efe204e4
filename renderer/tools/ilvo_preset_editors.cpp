#include "tools/ilvo_preset_editors.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "core/ilvo_file_dialog.h"
#include "vesk/config/config.h"
#include "vesk/files/regular_file.h"
#include "vesk/printable_text.h"

namespace Ilvo {

using json = nlohmann::json;

void DrawCallPresetEditor::selectCall(const DrawCallKey& key) {
    workingPreset.key = key;
    workingPreset.mask.otherModeL = 0xFFFFFFFFu;
    workingPreset.mask.otherModeH = 0xFFFFFFFFu;
    workingPreset.mask.geometryMode = 0xFFFFFFFFu;
    workingPreset.mask.attribute = 0xFFFFFFFFFFFFFFFFull;
    callSelected = true;
    focusRequested = true;
}

// ---- library files ------------------------------------------------------------

template <typename Preset> Preset newPreset() { return Preset(); }

template <> PresetMaterial newPreset<PresetMaterial>() {
    PresetMaterial preset;
    preset.readJson(json{{"enabled", true}, {"description", json::object()}});
    return preset;
}

template PresetDrawCall newPreset<PresetDrawCall>();
template PresetLights newPreset<PresetLights>();
template PresetScene newPreset<PresetScene>();

template <typename Library> bool loadPresetLibrary(Library& library, const std::filesystem::path& path,
                                                   std::string& error) {
    json document;
    vesk::FileOpen found = vesk::FileOpen::Absent;
    const bool read = vesk::config::read_json_file(path, document, maxPresetLibrarySize, true, &found);
    if (found == vesk::FileOpen::NotAFile) {
        error = vesk::printable(path.string()) + " " + vesk::is_not_a_file(path) + ".";
        return false;
    }
    if (found != vesk::FileOpen::Opened) {
        error = "Cannot open " + vesk::printable(path.string()) + ".";
        return false;
    }
    if (!read || !document.is_object()) {
        error = vesk::printable(path.string()) + " is not a preset library (a JSON object of presets).";
        return false;
    }
    decltype(library.presets) presets;
    for (auto it = document.begin(); it != document.end(); ++it) {
        auto preset = newPreset<typename decltype(library.presets)::mapped_type>();
        if (it.key().empty() || !it.value().is_object() || !loadPreset(it.value(), preset)) {
            error = "The preset \"" +
                    vesk::printable(vesk::config::excerpt(it.key(), vesk::config::max_token_excerpt_bytes)) + "\" in " +
                    vesk::printable(path.string()) +
                    " cannot be read; the library was not changed.";
            return false;
        }
        presets.emplace(it.key(), std::move(preset));
    }
    library.presets = std::move(presets);
    error.clear();
    return true;
}

template <typename Library> bool savePresetLibrary(const Library& library, const std::filesystem::path& path,
                                                   std::string& error) {
    json document = json::object();
    for (const auto& [name, preset] : library.presets) {
        json entry;
        preset.writeJson(entry);
        document[name] = std::move(entry);
    }
    const std::string text = document.dump(4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
        error = "Cannot write " + vesk::printable(path.string()) + ".";
        return false;
    }
    error.clear();
    return true;
}

// ---- editing ------------------------------------------------------------------

template <typename Preset, typename Library>
bool PresetLibraryInspector<Preset, Library>::addPreset(Library& library, const Preset& preset) {
    const std::string name(nameBuffer, strnlen(nameBuffer, sizeof(nameBuffer) - 1));
    if (name.empty() || library.presets.count(name) != 0) {
        firstText = name.empty() ? "A preset needs a name." : "A preset named \"" + name + "\" exists already.";
        return false;
    }
    library.presets.emplace(name, preset);
    secondText = name;
    firstText.clear();
    return true;
}

template <typename Preset, typename Library>
bool PresetLibraryInspector<Preset, Library>::deletePreset(Library& library) {
    if (library.presets.erase(secondText) == 0) {
        return false;
    }
    secondText.clear();
    return true;
}

template <typename Preset, typename Library>
bool PresetLibraryInspector<Preset, Library>::applyFileDialogResults(Library& library) {
    std::filesystem::path load, save;
    {
        std::lock_guard lock(fileDialogResults->mutex);
        std::swap(load, fileDialogResults->loadPath);
        std::swap(save, fileDialogResults->savePath);
    }
    bool changed = false;
    std::string error;
    if (!load.empty()) {
        const std::filesystem::path& path = load;
        if (loadPresetLibrary(library, path, error)) {
            changed = true;
            firstText = "Loaded " + vesk::printable(path.string()) + ".";
            if (library.presets.count(secondText) == 0) {
                secondText.clear();
            }
        } else {
            firstText = error;
        }
    }
    if (!save.empty()) {
        const std::filesystem::path& path = save;
        firstText = savePresetLibrary(library, path, error) ? "Saved " + vesk::printable(path.string()) + "." : error;
    }
    return changed;
}

namespace {

const std::vector<FileDialogFilter>& libraryFilters() {
    static const std::vector<FileDialogFilter> filters{FileDialogFilter("Preset library", "json")};
    return filters;
}

// A text field over a string, through a fixed buffer.
bool inputString(const char* label, std::string& value) {
    char buffer[257] = {};
    std::strncpy(buffer, value.c_str(), sizeof(buffer) - 1);
    if (ImGui::InputText(label, buffer, sizeof(buffer))) {
        value = buffer;
        return true;
    }
    return false;
}

bool inputHex32(const char* label, uint32_t& value) {
    return ImGui::InputScalar(label, ImGuiDataType_U32, &value, nullptr, nullptr, "%08X",
                              ImGuiInputTextFlags_CharsHexadecimal);
}

bool inputHex64(const char* label, uint64_t& value) {
    return ImGui::InputScalar(label, ImGuiDataType_U64, &value, nullptr, nullptr, "%016llX",
                              ImGuiInputTextFlags_CharsHexadecimal);
}

bool attributeBit(const char* label, uint64_t& bits, int n) {
    bool on = (bits >> n & 1) != 0;
    if (ImGui::Checkbox(label, &on)) {
        bits = on ? bits | (uint64_t(1) << n) : bits & ~(uint64_t(1) << n);
        return true;
    }
    return false;
}

bool editFields(PresetDrawCall& p) {
    bool changed = ImGui::Checkbox("Enabled", &p.enabled);
    changed |= inputString("Material preset", p.materialPresetName);
    if (ImGui::TreeNode("Key")) {
        for (int i = 0; i < 8; i++) {
            char label[32];
            std::snprintf(label, sizeof(label), "Texture hash %d", i);
            changed |= inputHex64(label, p.key.tmemHashes[i]);
        }
        changed |= inputHex32("Combine low", p.key.combineL);
        changed |= inputHex32("Combine high", p.key.combineH);
        changed |= inputHex32("Other mode low", p.key.otherModeL);
        changed |= inputHex32("Other mode high", p.key.otherModeH);
        changed |= inputHex32("Geometry mode", p.key.geometryMode);
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Compared")) {
        changed |= attributeBit("Textures", p.mask.attribute, 8);
        changed |= attributeBit("Combine", p.mask.attribute, 7);
        changed |= attributeBit("Other mode", p.mask.attribute, 9);
        changed |= attributeBit("Geometry mode", p.mask.attribute, 11);
        changed |= inputHex32("Other mode low bits", p.mask.otherModeL);
        changed |= inputHex32("Other mode high bits", p.mask.otherModeH);
        changed |= inputHex32("Geometry mode bits", p.mask.geometryMode);
        ImGui::TreePop();
    }
    return changed;
}

// A material property with its enabling bit.
bool materialFloat(const char* label, float& value, uint32_t& enabled, int n) {
    ImGui::PushID(n);
    bool on = (enabled >> n & 1) != 0;
    bool changed = ImGui::Checkbox("##on", &on);
    if (changed) {
        enabled = on ? enabled | (1u << n) : enabled & ~(1u << n);
    }
    ImGui::SameLine();
    changed |= ImGui::InputFloat(label, &value);
    ImGui::PopID();
    return changed;
}

bool materialVector(const char* label, float* value, int lanes, uint32_t& enabled, int n) {
    ImGui::PushID(n);
    bool on = (enabled >> n & 1) != 0;
    bool changed = ImGui::Checkbox("##on", &on);
    if (changed) {
        enabled = on ? enabled | (1u << n) : enabled & ~(1u << n);
    }
    ImGui::SameLine();
    changed |= lanes == 3 ? ImGui::InputFloat3(label, value) : ImGui::InputFloat4(label, value);
    ImGui::PopID();
    return changed;
}

bool editFields(PresetMaterial& p) {
    bool changed = ImGui::Checkbox("Enabled", &p.enabled);
    MaterialDescription& d = p.description;
    uint32_t& e = d.enabledAttributes;
    if (ImGui::TreeNode("Surface")) {
        changed |= materialFloat("Light diffuse mix", d.rspLightDiffuseMix, e, 17);
        changed |= materialFloat("Ignore normal", d.ignoreNormalFactor, e, 0);
        changed |= materialFloat("UV detail scale", d.uvDetailScale, e, 1);
        changed |= materialFloat("Reflection", d.reflectionFactor, e, 2);
        changed |= materialFloat("Reflection Fresnel", d.reflectionFresnelFactor, e, 3);
        changed |= materialFloat("Roughness", d.roughnessFactor, e, 4);
        changed |= materialFloat("Refraction", d.refractionFactor, e, 5);
        changed |= materialFloat("Shadow catcher", d.shadowCatcherFactor, e, 6);
        changed |= materialVector("Specular colour", d.specularColor, 3, e, 7);
        changed |= materialFloat("Specular exponent", d.specularExponent, e, 8);
        changed |= materialFloat("Solid alpha multiplier", d.solidAlphaMultiplier, e, 9);
        changed |= materialFloat("Shadow alpha multiplier", d.shadowAlphaMultiplier, e, 10);
        changed |= materialFloat("Depth order bias", d.depthOrderBias, e, 11);
        changed |= materialFloat("Depth decal bias", d.depthDecalBias, e, 18);
        changed |= materialFloat("Shadow ray bias", d.shadowRayBias, e, 13);
        changed |= materialVector("Self light", d.selfLight, 3, e, 14);
        ImGui::PushID(15);
        bool on = (e >> 15 & 1) != 0;
        if (ImGui::Checkbox("##on", &on)) {
            e = on ? e | (1u << 15) : e & ~(1u << 15);
            changed = true;
        }
        ImGui::SameLine();
        changed |= inputHex32("Light group mask", d.lightGroupMaskBits);
        ImGui::PopID();
        changed |= materialVector("Diffuse colour mix", d.diffuseColorMix, 4, e, 16);
        ImGui::TreePop();
    }
    changed |= inputString("Light preset", p.lightPresetName);
    changed |= ImGui::InputFloat("Light prim colour tint", &p.lightPrimColorTint);
    changed |= ImGui::InputFloat("Light prim alpha attenuation", &p.lightPrimAlphaAttenuation);
    changed |= ImGui::InputFloat("Light env colour tint", &p.lightEnvColorTint);
    changed |= ImGui::InputFloat("Light env alpha attenuation", &p.lightEnvAlphaAttenuation);
    changed |= ImGui::InputFloat("Light scale", &p.lightScale);
    changed |= ImGui::Checkbox("Interpolation", &p.interpolationEnabled);
    return changed;
}

bool editLight(LightEntry& light) {
    LightDescription& l = light.description;
    bool changed = ImGui::Checkbox("Enabled", &light.enabled);
    changed |= ImGui::InputFloat3("Position", l.position);
    changed |= ImGui::InputFloat3("Direction", l.direction);
    changed |= ImGui::InputFloat3("Diffuse colour", l.diffuseColor);
    changed |= ImGui::InputFloat("Attenuation radius", &l.attenuationRadius);
    changed |= ImGui::InputFloat("Point radius", &l.pointRadius);
    changed |= ImGui::InputFloat("Spot falloff cosine", &l.spotFalloffCosine);
    changed |= ImGui::InputFloat("Spot max cosine", &l.spotMaxCosine);
    changed |= ImGui::InputFloat3("Specular colour", l.specularColor);
    changed |= ImGui::InputFloat("Shadow offset", &l.shadowOffset);
    changed |= ImGui::InputFloat("Attenuation exponent", &l.attenuationExponent);
    changed |= ImGui::InputFloat("Flicker intensity", &l.flickerIntensity);
    changed |= inputHex32("Group bits", l.groupBits);
    return changed;
}

bool editFields(PresetLights& p) {
    bool changed = ImGui::Checkbox("Enabled", &p.enabled);
    std::string removed;
    for (auto& [name, light] : p.lights) {
        if (ImGui::TreeNode(name.c_str())) {
            changed |= editLight(light);
            if (ImGui::Button("Delete light")) {
                removed = name;
            }
            ImGui::TreePop();
        }
    }
    if (!removed.empty()) {
        p.lights.erase(removed);
        changed = true;
    }
    return changed;
}

bool editFields(PresetScene& p) {
    bool changed = ImGui::Checkbox("Enabled", &p.enabled);
    changed |= ImGui::Checkbox("Estimate ambient light", &p.estimateAmbientLight);
    changed |= ImGui::InputFloat("Ambient light intensity", &p.ambientLightIntensity);
    changed |= ImGui::InputFloat3("Ambient base colour", &p.ambientBaseColor.x);
    changed |= ImGui::InputFloat3("Ambient colour without GI", &p.ambientNoGIColor.x);
    changed |= ImGui::InputFloat3("Eye light diffuse colour", &p.eyeLightDiffuseColor.x);
    changed |= ImGui::InputFloat3("Eye light specular colour", &p.eyeLightSpecularColor.x);
    changed |= ImGui::InputFloat("GI diffuse strength", &p.giDiffuseStrength);
    changed |= ImGui::InputFloat("GI background strength", &p.giBackgroundStrength);
    changed |= ImGui::InputFloat("Tone map exposure", &p.tonemapExposure);
    changed |= ImGui::InputFloat("Tone map white", &p.tonemapWhite);
    changed |= ImGui::InputFloat("Tone map black", &p.tonemapBlack);
    changed |= ImGui::InputFloat("Minimum luminance", &p.minLuminance);
    changed |= ImGui::InputFloat("Luminance range", &p.luminanceRange);
    changed |= ImGui::InputFloat("Luminance update time", &p.lumaUpdateTime);
    return changed;
}

} // namespace

bool LightsPresetEditor::addLight(PresetLights& preset) {
    if (lightName.empty() || preset.lights.count(lightName) != 0) {
        return false;
    }
    preset.readJson(json{{"enabled", preset.enabled},
                         {"lights", json::array({{{"name", lightName},
                                                  {"description", json::object()},
                                                  {"enabled", true}}})}});
    word++;
    return true;
}

bool LightsPresetEditor::inspect(const char* title, PresetLightsLibrary& library) {
    return PresetLibraryInspector::inspect(title, library, [this](PresetLights& preset) {
        ImGui::Separator();
        inputString("Light name", lightName);
        ImGui::SameLine();
        return ImGui::Button("Add light") && addLight(preset);
    });
}

template <typename Preset, typename Library>
bool PresetLibraryInspector<Preset, Library>::inspect(const char* title, Library& library,
                                                      const std::function<bool(Preset&)>& extra) {
    bool changed = applyFileDialogResults(library);
    if (!ImGui::Begin(title)) {
        ImGui::End();
        return changed;
    }
    if (ImGui::Button("Load library")) {
        std::weak_ptr<FileDialogResults> results = fileDialogResults;
        FileDialog::openFile(libraryFilters(), [results](const std::filesystem::path& path) {
            if (auto r = results.lock(); r && !path.empty()) {
                std::lock_guard lock(r->mutex);
                r->loadPath = path;
            }
        });
    }
    ImGui::SameLine();
    if (ImGui::Button("Save library")) {
        std::weak_ptr<FileDialogResults> results = fileDialogResults;
        FileDialog::saveFile(libraryFilters(), [results](const std::filesystem::path& path) {
            if (auto r = results.lock(); r && !path.empty()) {
                std::lock_guard lock(r->mutex);
                r->savePath = path;
            }
        });
    }
    if (!firstText.empty()) {
        ImGui::TextWrapped("%s", firstText.c_str());
    }
    ImGui::Separator();
    for (const auto& entry : library.presets) {
        if (ImGui::Selectable(entry.first.c_str(), entry.first == secondText)) {
            secondText = entry.first;
        }
    }
    ImGui::Separator();
    ImGui::InputText("##name", nameBuffer, sizeof(nameBuffer));
    ImGui::SameLine();
    if (ImGui::Button(newPresetText)) {
        changed |= addPreset(library, newPreset<Preset>());
    }
    auto edited = library.presets.find(secondText);
    if (edited != library.presets.end()) {
        ImGui::Separator();
        ImGui::Text("%s", edited->first.c_str());
        ImGui::PushID(edited->first.c_str());
        changed |= editFields(edited->second);
        if (extra) {
            changed |= extra(edited->second);
        }
        ImGui::PopID();
        if (ImGui::Button(deletePresetText)) {
            changed |= deletePreset(library);
        }
    }
    ImGui::End();
    return changed;
}

bool DrawCallPresetEditor::inspect(PresetDrawCallLibrary& library) {
    if (focusRequested) {
        ImGui::SetWindowCollapsed(windowTitle, false);
        ImGui::SetWindowFocus(windowTitle);
        focusRequested = false;
    }
    bool changed = false;
    if (callSelected) {
        // The selected call, above the library: named and added as a preset.
        if (ImGui::Begin(windowTitle)) {
            if (ImGui::TreeNodeEx("Selected call", ImGuiTreeNodeFlags_DefaultOpen)) {
                ImGui::PushID("working");
                editFields(workingPreset);
                ImGui::PopID();
                if (ImGui::Button("Add as preset")) {
                    changed |= addPreset(library, workingPreset);
                }
                ImGui::TreePop();
            }
        }
        ImGui::End();
    }
    changed |= PresetLibraryInspector::inspect(windowTitle, library);
    return changed;
}

void inspectPresetEditors(PresetEditorSet e) {
    bool materialsChanged = e.drawCallEditor.inspect(e.drawCalls);
    materialsChanged |= e.materialEditor.inspect("Material library", e.materials);
    // Materials name light presets by name when they are applied: no cache.
    e.lightsEditor.inspect("Light library", e.lights);
    e.sceneEditor.inspect("Scene library", e.scenes);
    if (materialsChanged) {
        e.drawCalls.clearCache();
    }
}

template struct PresetLibraryInspector<PresetDrawCall, PresetDrawCallLibrary>;
template struct PresetLibraryInspector<PresetMaterial, PresetMaterialLibrary>;
template struct PresetLibraryInspector<PresetLights, PresetLightsLibrary>;
template struct PresetLibraryInspector<PresetScene, PresetSceneLibrary>;

template bool loadPresetLibrary(PresetDrawCallLibrary&, const std::filesystem::path&, std::string&);
template bool loadPresetLibrary(PresetMaterialLibrary&, const std::filesystem::path&, std::string&);
template bool loadPresetLibrary(PresetLightsLibrary&, const std::filesystem::path&, std::string&);
template bool loadPresetLibrary(PresetSceneLibrary&, const std::filesystem::path&, std::string&);
template bool savePresetLibrary(const PresetDrawCallLibrary&, const std::filesystem::path&, std::string&);
template bool savePresetLibrary(const PresetMaterialLibrary&, const std::filesystem::path&, std::string&);
template bool savePresetLibrary(const PresetLightsLibrary&, const std::filesystem::path&, std::string&);
template bool savePresetLibrary(const PresetSceneLibrary&, const std::filesystem::path&, std::string&);

} // namespace Ilvo
