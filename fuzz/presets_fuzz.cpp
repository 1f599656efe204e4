// A preset library file the inspector loads, read as each kind of library.
// A library that loads saves to a file that loads again as the same presets,
// and draw calls find their materials in it.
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
    const std::filesystem::path input = vesk_fuzz::write_input("library.json", data, size);
    Ilvo::PresetSceneLibrary scenes;
    Ilvo::PresetLightsLibrary lights;
    Ilvo::PresetMaterialLibrary materials;
    Ilvo::PresetDrawCallLibrary drawCalls;
    (void)loadAndCheck(input, scenes);
    (void)loadAndCheck(input, lights);
    (void)loadAndCheck(input, materials);
    if (!loadAndCheck(input, drawCalls)) {
        return 0;
    }
    // Each preset's own key, and a call with nothing set.
    std::vector<Ilvo::DrawCallKey> keys{Ilvo::DrawCallKey()};
    for (const auto& [name, preset] : drawCalls.presets) {
        keys.push_back(preset.key);
    }
    for (const Ilvo::DrawCallKey& key : keys) {
        const auto found = drawCalls.findMaterials(key, materials);
        const std::vector<uint32_t> first(found.begin(), found.end());
        const auto cached = drawCalls.findMaterials(key, materials);
        if (std::vector<uint32_t>(cached.begin(), cached.end()) != first) {
            __builtin_trap();
        }
        for (uint32_t index : first) {
            if (index >= drawCalls.materials.size()) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
