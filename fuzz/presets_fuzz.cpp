// Two preset library files the inspector loads, split at the input's first
// NUL byte: the first read as each kind of library, the second as the
// material library the first's draw calls take their materials from. A
// library that loads saves to a file that loads again as the same presets,
// and a draw call finds the materials of exactly the enabled presets that
// match it and name a material the material library holds.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tools/ilvo_preset_editors.h"

namespace {

template <typename Library> std::string savedText(const Library& library, const std::filesystem::path& path) {
    std::string error;
    if (!Ilvo::savePresetLibrary(library, path, error)) {
        __builtin_trap();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename Library> bool loadAndCheck(const std::filesystem::path& input, Library& library) {
    std::string error;
    if (!Ilvo::loadPresetLibrary(library, input, error)) {
        if (error.empty() || !library.presets.empty()) {
            __builtin_trap(); // a refusal says why and leaves the library as it was
        }
        return false;
    }
    const std::filesystem::path saved = vesk_fuzz::scratch_dir() / "saved.json";
    const std::string first = savedText(library, saved);
    Library again;
    if (!Ilvo::loadPresetLibrary(again, saved, error) || again.presets.size() != library.presets.size() ||
        savedText(again, saved) != first) {
        __builtin_trap();
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t first_size = split != nullptr ? size_t(split - data) : size;
    const std::filesystem::path input = vesk_fuzz::write_input("library.json", data, first_size);
    const std::filesystem::path material_input =
        split != nullptr ? vesk_fuzz::write_input("materials.json", split + 1, size - first_size - 1)
                         : vesk_fuzz::write_input("materials.json", data, 0);
    Ilvo::PresetSceneLibrary scenes;
    Ilvo::PresetLightsLibrary lights;
    Ilvo::PresetMaterialLibrary ownMaterials;
    Ilvo::PresetMaterialLibrary materials;
    Ilvo::PresetDrawCallLibrary drawCalls;
    (void)loadAndCheck(input, scenes);
    (void)loadAndCheck(input, lights);
    (void)loadAndCheck(input, ownMaterials);
    (void)loadAndCheck(material_input, materials);
    if (!loadAndCheck(input, drawCalls)) {
        return 0;
    }
    // Each preset's own key, and a call with nothing set.
    std::vector<Ilvo::DrawCallKey> keys{Ilvo::DrawCallKey()};
    for (const auto& [name, preset] : drawCalls.presets) {
        keys.push_back(preset.key);
    }
    for (const Ilvo::DrawCallKey& key : keys) {
        std::vector<std::string> expected;
        for (const auto& [name, preset] : drawCalls.presets) {
            if (preset.enabled && preset.matches(key) && materials.presets.count(preset.materialPresetName) != 0) {
                expected.push_back(preset.materialPresetName);
            }
        }
        const auto found = drawCalls.findMaterials(key, materials);
        const std::vector<uint32_t> first(found.begin(), found.end());
        const auto cached = drawCalls.findMaterials(key, materials);
        if (std::vector<uint32_t>(cached.begin(), cached.end()) != first || first.size() != expected.size()) {
            __builtin_trap();
        }
        for (size_t i = 0; i < first.size(); i++) {
            const auto named = drawCalls.materialIndices.find(expected[i]);
            if (first[i] >= drawCalls.materials.size() || named == drawCalls.materialIndices.end() ||
                named->second != first[i]) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
