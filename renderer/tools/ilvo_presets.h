#pragma once
// Presets: named bundles of rendering settings the user attaches to draw
// calls. A draw-call preset selects calls by what they sample and how they are
// combined and names a material; a material names a light preset; a scene
// preset carries ambient-light and tone-mapping settings. Each kind reads and
// writes one JSON object; the parsing lives in one translation unit.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "render/ilvo_draw_call.h"
#include "render/ilvo_projection.h"
#include "render/ilvo_light_description.h"

namespace Ilvo {

// What identifies a draw call for matching: the workload's draw-call node.
using DrawCallKey = DrawCallNode;

// Slots follow the call's tile numbering; a skipped tile leaves its slot 0.
inline DrawCallKey makeDrawCallKey(const DrawCall& call, const DrawData& drawData) {
    return DrawCallNode(call, drawData);
}

// XXH3-64 of the key's 88-byte image (its 84 bytes of fields, then 4 zero bytes).
uint64_t drawCallKeyHash(const DrawCallKey& key);

struct PresetBase {
    virtual ~PresetBase() = default;
    // Throws the JSON library's type or range errors on a badly typed member;
    // the preset is then left as it was. False when a required member is missing.
    virtual bool readJson(const nlohmann::json& json) = 0;
    virtual bool writeJson(nlohmann::json& json) const = 0;

    bool enabled = true;

protected:
    PresetBase() = default;
    PresetBase(const PresetBase&) = default;
    PresetBase& operator=(const PresetBase&) = default;
    void readBase(const nlohmann::json& json);
    void writeBase(nlohmann::json& json) const;
};

// Colours of the scene preset keep a fourth lane no form carries.
struct PresetVector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    friend bool operator==(const PresetVector4&, const PresetVector4&) = default;
};

struct PresetScene : PresetBase {
    bool estimateAmbientLight = true;
    float ambientLightIntensity = 0.03f;
    PresetVector4 ambientBaseColor{0.03f, 0.03f, 0.03f, 0.0f};
    PresetVector4 ambientNoGIColor{0.03f, 0.03f, 0.03f, 0.0f};
    PresetVector4 eyeLightDiffuseColor{0.008f, 0.008f, 0.008f, 0.0f};
    PresetVector4 eyeLightSpecularColor{0.004f, 0.004f, 0.004f, 0.0f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;

    bool readJson(const nlohmann::json& json) override;
    bool writeJson(nlohmann::json& json) const override;
};

struct PresetMaterial : PresetBase {
    MaterialDescription description;
    std::string lightPresetName;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;

    bool readJson(const nlohmann::json& json) override;
    bool writeJson(nlohmann::json& json) const override;
};

struct LightEntry {
    LightDescription description{};
    bool enabled = true;
};

struct PresetLights : PresetBase {
    std::map<std::string, LightEntry> lights;

    // Merges into the current lights; a later entry of a name wins.
    bool readJson(const nlohmann::json& json) override;
    bool writeJson(nlohmann::json& json) const override;
};

// Which parts of a key a draw-call preset compares.
struct DrawCallMask {
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    // Bits over the draw attributes: 7 Combine, 8 Texture, 9 OtherMode, 11 GeometryMode.
    uint64_t attribute = 0;
};

struct PresetDrawCall : PresetBase {
    DrawCallKey key;
    DrawCallMask mask;
    std::string materialPresetName;

    bool readJson(const nlohmann::json& json) override;
    bool writeJson(nlohmann::json& json) const override;
    bool matches(const DrawCallKey& callKey) const;
};

template <typename Preset> struct PresetLibrary {
    std::map<std::string, Preset> presets;
};

using PresetMaterialLibrary = PresetLibrary<PresetMaterial>;
using PresetLightsLibrary = PresetLibrary<PresetLights>;
using PresetSceneLibrary = PresetLibrary<PresetScene>;

// The draw-call presets with the cache of which materials apply to a key.
struct PresetDrawCallLibrary : PresetLibrary<PresetDrawCall> {
    struct MaterialRange {
        const uint32_t* first = nullptr;
        const uint32_t* last = nullptr;
        const uint32_t* begin() const { return first; }
        const uint32_t* end() const { return last; }
        size_t size() const { return static_cast<size_t>(last - first); }
        bool empty() const { return first == last; }
    };

    // Indices into materials, to apply in order; served from the cache once a
    // key has been seen. The range stays valid until the next lookup.
    MaterialRange findMaterials(const DrawCallKey& key, const PresetMaterialLibrary& materialLibrary);
    // Forgets every answer and material copy (after either library changed).
    void clearCache();

    // Copies of the material presets, in the order they were first needed.
    std::vector<PresetMaterial> materials;
    std::unordered_map<std::string, uint32_t> materialIndices;
    // Per evaluated key hash, its material indices in the order added.
    std::unordered_map<uint64_t, std::vector<uint32_t>> answers;
};

// Safe loading on the frame thread: a badly typed preset file leaves the
// target untouched and returns false instead of throwing.
template <typename Preset> bool loadPreset(const nlohmann::json& json, Preset& preset);
bool parsePresetJson(const std::string& text, nlohmann::json& out);

} // namespace Ilvo
