#include "tools/ilvo_presets.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "vesk/config/config.h"

namespace Ilvo {

using nlohmann::json;

namespace {

[[noreturn]] void outOfRange(const json& value) {
    throw json::out_of_range::create(406, "number does not fit the field", &value);
}

const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void requireObject(const json& value) {
    if (!value.is_object()) {
        throw json::type_error::create(302, std::string("type must be object, but is ") + value.type_name(), &value);
    }
}

bool readBool(const json& object, const char* key, bool fallback) {
    const json* v = member(object, key);
    return v == nullptr ? fallback : v->get<bool>();
}

// Any number or a boolean; strings, arrays, objects and null are type errors.
// A number past a float's range is refused: it would be written back as null,
// and the saved library would no longer load.
float toFloat(const json& v) {
    if (v.is_number() && std::fabs(v.get<double>()) > double(std::numeric_limits<float>::max())) {
        outOfRange(v);
    }
    return v.get<float>();
}

float readFloat(const json& object, const char* key, float fallback) {
    const json* v = member(object, key);
    return v == nullptr ? fallback : toFloat(*v);
}

// Numbers outside [0, max] are refused rather than wrapped.
uint64_t toUnsigned(const json& v, uint64_t max) {
    switch (v.type()) {
    case json::value_t::number_unsigned: {
        const uint64_t u = v.get<uint64_t>();
        if (u > max) {
            outOfRange(v);
        }
        return u;
    }
    case json::value_t::number_integer: {
        const int64_t i = v.get<int64_t>();
        if (i < 0 || static_cast<uint64_t>(i) > max) {
            outOfRange(v);
        }
        return static_cast<uint64_t>(i);
    }
    case json::value_t::number_float: {
        const double d = v.get<double>();
        // 2^64 as a double; max is 2^32 - 1 or 2^64 - 1.
        const double limit = max == std::numeric_limits<uint64_t>::max() ? 18446744073709551616.0 : double(max) + 1.0;
        if (!(d >= 0.0 && d < limit)) {
            outOfRange(v);
        }
        return static_cast<uint64_t>(d);
    }
    default: return v.get<uint64_t>(); // booleans 0 or 1; anything else throws
    }
}

uint32_t readU32(const json& object, const char* key, uint32_t fallback) {
    const json* v = member(object, key);
    return v == nullptr ? fallback : static_cast<uint32_t>(toUnsigned(*v, 0xFFFFFFFFu));
}

uint64_t readU64(const json& object, const char* key, uint64_t fallback) {
    const json* v = member(object, key);
    return v == nullptr ? fallback : toUnsigned(*v, std::numeric_limits<uint64_t>::max());
}

std::string readString(const json& object, const char* key) {
    const json* v = member(object, key);
    return v == nullptr ? std::string() : v->get<std::string>();
}

// A vector is an array of at least n numbers; extra elements are ignored.
void readVector(const json& object, const char* key, float* out, int n, const float* fallback) {
    const json* v = member(object, key);
    if (v == nullptr) {
        for (int i = 0; i < n; i++) {
            out[i] = fallback[i];
        }
        return;
    }
    for (int i = 0; i < n; i++) {
        out[i] = toFloat(v->at(static_cast<size_t>(i)));
    }
}

json vectorJson(const float* v, int n) {
    json a = json::array();
    for (int i = 0; i < n; i++) {
        a.push_back(static_cast<double>(v[i]));
    }
    return a;
}

void readVector4(const json& object, const char* key, PresetVector4& out) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    float v[3];
    readVector(object, key, v, 3, zero);
    out.x = v[0];
    out.y = v[1];
    out.z = v[2];
}

json vector4Json(const PresetVector4& v) {
    const float lanes[3] = {v.x, v.y, v.z};
    return vectorJson(lanes, 3);
}

void putFloat(json& j, const char* key, float value) { j[key] = static_cast<double>(value); }

// Reads into a copy and keeps it unless the read threw, so a badly typed
// member never leaves a half-read preset behind.
template <typename Preset, typename Read> bool readFresh(Preset& preset, const json& value, Read read) {
    Preset fresh = preset;
    const bool ok = read(fresh, value);
    preset = std::move(fresh);
    return ok;
}

MaterialDescription readMaterialDescription(const json& d) {
    requireObject(d);
    MaterialDescription m{};
    const float one3[3] = {1.0f, 1.0f, 1.0f};
    const float zero4[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    m.rspLightDiffuseMix = readFloat(d, "rspLightDiffuseMix", 0.0f);
    m.ignoreNormalFactor = readFloat(d, "ignoreNormalFactor", 0.0f);
    m.uvDetailScale = readFloat(d, "uvDetailScale", 0.0f);
    m.reflectionFactor = readFloat(d, "reflectionFactor", 0.0f);
    m.reflectionFresnelFactor = readFloat(d, "reflectionFresnelFactor", 0.0f);
    m.roughnessFactor = readFloat(d, "roughnessFactor", 0.0f);
    m.refractionFactor = readFloat(d, "refractionFactor", 0.0f);
    m.shadowCatcherFactor = readFloat(d, "shadowCatcherFactor", 0.0f);
    readVector(d, "specularColor", m.specularColor, 3, one3);
    m.specularExponent = readFloat(d, "specularExponent", 1.0f);
    m.solidAlphaMultiplier = readFloat(d, "solidAlphaMultiplier", 1.0f);
    m.shadowAlphaMultiplier = readFloat(d, "shadowAlphaMultiplier", 1.0f);
    m.depthOrderBias = readFloat(d, "depthOrderBias", 0.0f);
    m.depthDecalBias = readFloat(d, "depthDecalBias", 0.0f);
    m.shadowRayBias = readFloat(d, "shadowRayBias", 0.0f);
    readVector(d, "selfLight", m.selfLight, 3, zero4);
    m.lightGroupMaskBits = readU32(d, "lightGroupMaskBits", 0);
    readVector(d, "diffuseColorMix", m.diffuseColorMix, 4, zero4);
    m.enabledAttributes = readU32(d, "enabledAttributes", 0);
    return m;
}

json materialDescriptionJson(const MaterialDescription& m) {
    json d = json::object();
    putFloat(d, "rspLightDiffuseMix", m.rspLightDiffuseMix);
    putFloat(d, "ignoreNormalFactor", m.ignoreNormalFactor);
    putFloat(d, "uvDetailScale", m.uvDetailScale);
    putFloat(d, "reflectionFactor", m.reflectionFactor);
    putFloat(d, "reflectionFresnelFactor", m.reflectionFresnelFactor);
    putFloat(d, "roughnessFactor", m.roughnessFactor);
    putFloat(d, "refractionFactor", m.refractionFactor);
    putFloat(d, "shadowCatcherFactor", m.shadowCatcherFactor);
    d["specularColor"] = vectorJson(m.specularColor, 3);
    putFloat(d, "specularExponent", m.specularExponent);
    putFloat(d, "solidAlphaMultiplier", m.solidAlphaMultiplier);
    putFloat(d, "shadowAlphaMultiplier", m.shadowAlphaMultiplier);
    putFloat(d, "depthOrderBias", m.depthOrderBias);
    putFloat(d, "depthDecalBias", m.depthDecalBias);
    putFloat(d, "shadowRayBias", m.shadowRayBias);
    d["selfLight"] = vectorJson(m.selfLight, 3);
    d["lightGroupMaskBits"] = m.lightGroupMaskBits;
    d["diffuseColorMix"] = vectorJson(m.diffuseColorMix, 4);
    d["enabledAttributes"] = m.enabledAttributes;
    return d;
}

LightDescription readLightDescription(const json& d) {
    requireObject(d);
    LightDescription l{};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const float down[3] = {0.0f, -10.0f, 0.0f};
    const float one[3] = {1.0f, 1.0f, 1.0f};
    const float half[3] = {0.5f, 0.5f, 0.5f};
    readVector(d, "position", l.position, 3, zero);
    readVector(d, "direction", l.direction, 3, down);
    readVector(d, "diffuseColor", l.diffuseColor, 3, one);
    l.attenuationRadius = readFloat(d, "attenuationRadius", 500.0f);
    l.pointRadius = readFloat(d, "pointRadius", 5.0f);
    l.spotFalloffCosine = readFloat(d, "spotFalloffCosine", 1.0f);
    l.spotMaxCosine = readFloat(d, "spotMaxCosine", 1.0f);
    readVector(d, "specularColor", l.specularColor, 3, half);
    l.shadowOffset = readFloat(d, "shadowOffset", 5.0f);
    l.attenuationExponent = readFloat(d, "attenuationExponent", 1.0f);
    l.flickerIntensity = readFloat(d, "flickerIntensity", 0.0f);
    l.groupBits = readU32(d, "groupBits", 1);
    return l;
}

json lightDescriptionJson(const LightDescription& l) {
    json d = json::object();
    d["position"] = vectorJson(l.position, 3);
    d["direction"] = vectorJson(l.direction, 3);
    d["diffuseColor"] = vectorJson(l.diffuseColor, 3);
    putFloat(d, "attenuationRadius", l.attenuationRadius);
    putFloat(d, "pointRadius", l.pointRadius);
    putFloat(d, "spotFalloffCosine", l.spotFalloffCosine);
    putFloat(d, "spotMaxCosine", l.spotMaxCosine);
    d["specularColor"] = vectorJson(l.specularColor, 3);
    putFloat(d, "shadowOffset", l.shadowOffset);
    putFloat(d, "attenuationExponent", l.attenuationExponent);
    putFloat(d, "flickerIntensity", l.flickerIntensity);
    d["groupBits"] = l.groupBits;
    return d;
}

DrawCallKey readKey(const json& k) {
    requireObject(k);
    DrawCallKey key;
    if (member(k, "textureHashes") != nullptr) {
        // The older hash list is not read; every slot takes the all-ones hash.
        for (uint64_t& h : key.tmemHashes) {
            h = 0xFFFFFFFFFFFFFFFFull;
        }
    } else if (const json* hashes = member(k, "tmemHashes")) {
        if (!hashes->is_array()) {
            throw json::type_error::create(302, std::string("type must be array, but is ") + hashes->type_name(),
                                           hashes);
        }
        const size_t n = std::min<size_t>(hashes->size(), 8);
        for (size_t i = 0; i < n; i++) {
            key.tmemHashes[i] = toUnsigned((*hashes)[i], std::numeric_limits<uint64_t>::max());
        }
    }
    if (const json* combine = member(k, "combine")) {
        const uint64_t both = toUnsigned(*combine, std::numeric_limits<uint64_t>::max());
        key.combineL = static_cast<uint32_t>(both);
        key.combineH = static_cast<uint32_t>(both >> 32);
    } else {
        key.combineL = readU32(k, "combineL", 0);
        key.combineH = readU32(k, "combineH", 0);
    }
    key.otherModeL = readU32(k, "otherModeL", 0);
    key.otherModeH = readU32(k, "otherModeH", 0);
    key.geometryMode = readU32(k, "geometryMode", 0);
    return key;
}

json keyJson(const DrawCallKey& key) {
    json k = json::object();
    json hashes = json::array();
    for (uint64_t h : key.tmemHashes) {
        hashes.push_back(h);
    }
    k["tmemHashes"] = std::move(hashes);
    k["combineL"] = key.combineL;
    k["combineH"] = key.combineH;
    k["otherModeL"] = key.otherModeL;
    k["otherModeH"] = key.otherModeH;
    k["geometryMode"] = key.geometryMode;
    return k;
}

DrawCallMask readMask(const json& m) {
    requireObject(m);
    DrawCallMask mask;
    mask.otherModeL = readU32(m, "otherModeL", 0);
    mask.otherModeH = readU32(m, "otherModeH", 0);
    mask.geometryMode = readU32(m, "geometryMode", 0);
    mask.attribute = readU64(m, "attribute", 0);
    return mask;
}

int32_t readI32(const json& object, const char* key) {
    const json* v = member(object, key);
    if (v == nullptr) {
        return 0;
    }
    if (v->is_number_float() || v->is_number_integer() || v->is_number_unsigned()) {
        const double d = v->get<double>();
        if (!(d >= -2147483648.0 && d < 2147483648.0)) {
            outOfRange(*v);
        }
        return v->is_number_float() ? static_cast<int32_t>(d) : static_cast<int32_t>(v->get<int64_t>());
    }
    return v->get<int32_t>();
}

// Finds a hash in slots 0..7, stopping at the first empty slot.
bool holds(const uint64_t (&list)[8], uint64_t hash) {
    for (uint64_t h : list) {
        if (h == 0) {
            return false;
        }
        if (h == hash) {
            return true;
        }
    }
    return false;
}

} // namespace

uint64_t drawCallKeyHash(const DrawCallKey& key) {
    uint8_t image[88] = {};
    std::memcpy(image, key.tmemHashes, 64);
    const uint32_t words[5] = {key.combineL, key.combineH, key.otherModeL, key.otherModeH, key.geometryMode};
    std::memcpy(image + 64, words, 20);
    return XXH3_64bits(image, sizeof(image));
}

void PresetBase::readBase(const json& value) {
    requireObject(value);
    enabled = readBool(value, "enabled", false);
}

void PresetBase::writeBase(json& value) const {
    if (!value.is_object()) {
        value = json::object();
    }
    value["enabled"] = enabled;
}

bool PresetScene::readJson(const json& value) {
    return readFresh(*this, value, [](PresetScene& s, const json& j) {
        s.readBase(j);
        s.estimateAmbientLight = readBool(j, "estimateAmbientLight", true);
        s.ambientLightIntensity = readFloat(j, "ambientLightIntensity", 0.03f);
        readVector4(j, "ambientBaseColor", s.ambientBaseColor);
        readVector4(j, "ambientNoGIColor", s.ambientNoGIColor);
        readVector4(j, "eyeLightDiffuseColor", s.eyeLightDiffuseColor);
        readVector4(j, "eyeLightSpecularColor", s.eyeLightSpecularColor);
        s.giDiffuseStrength = readFloat(j, "giDiffuseStrength", 0.0f);
        s.giBackgroundStrength = readFloat(j, "giBackgroundStrength", 0.0f);
        s.tonemapExposure = readFloat(j, "tonemapExposure", 0.0f);
        s.tonemapWhite = readFloat(j, "tonemapWhite", 0.0f);
        s.tonemapBlack = readFloat(j, "tonemapBlack", 0.0f);
        s.minLuminance = readFloat(j, "minLuminance", 0.0f);
        s.luminanceRange = readFloat(j, "luminanceRange", 0.0f);
        s.lumaUpdateTime = readFloat(j, "lumaUpdateTime", 0.0f);
        return true;
    });
}

bool PresetScene::writeJson(json& value) const {
    writeBase(value);
    value["estimateAmbientLight"] = estimateAmbientLight;
    putFloat(value, "ambientLightIntensity", ambientLightIntensity);
    value["ambientBaseColor"] = vector4Json(ambientBaseColor);
    value["ambientNoGIColor"] = vector4Json(ambientNoGIColor);
    value["eyeLightDiffuseColor"] = vector4Json(eyeLightDiffuseColor);
    value["eyeLightSpecularColor"] = vector4Json(eyeLightSpecularColor);
    putFloat(value, "giDiffuseStrength", giDiffuseStrength);
    putFloat(value, "giBackgroundStrength", giBackgroundStrength);
    putFloat(value, "tonemapExposure", tonemapExposure);
    putFloat(value, "tonemapWhite", tonemapWhite);
    putFloat(value, "tonemapBlack", tonemapBlack);
    putFloat(value, "minLuminance", minLuminance);
    putFloat(value, "luminanceRange", luminanceRange);
    putFloat(value, "lumaUpdateTime", lumaUpdateTime);
    return true;
}

bool PresetMaterial::readJson(const json& value) {
    return readFresh(*this, value, [](PresetMaterial& m, const json& j) {
        m.readBase(j);
        const json* d = member(j, "description");
        if (d == nullptr) {
            return false;
        }
        m.description = readMaterialDescription(*d);
        m.lightPresetName = readString(j, "lightPresetName");
        m.lightPrimColorTint = readFloat(j, "lightPrimColorTint", 0.0f);
        m.lightPrimAlphaAttenuation = readFloat(j, "lightPrimAlphaAttenuation", 0.0f);
        m.lightEnvColorTint = readFloat(j, "lightEnvColorTint", 0.0f);
        m.lightEnvAlphaAttenuation = readFloat(j, "lightEnvAlphaAttenuation", 0.0f);
        m.lightScale = readFloat(j, "lightScale", 1.0f);
        m.interpolationEnabled = readBool(j, "interpolationEnabled", true);
        return true;
    });
}

bool PresetMaterial::writeJson(json& value) const {
    writeBase(value);
    value["description"] = materialDescriptionJson(description);
    value["lightPresetName"] = lightPresetName;
    putFloat(value, "lightPrimColorTint", lightPrimColorTint);
    putFloat(value, "lightPrimAlphaAttenuation", lightPrimAlphaAttenuation);
    putFloat(value, "lightEnvColorTint", lightEnvColorTint);
    putFloat(value, "lightEnvAlphaAttenuation", lightEnvAlphaAttenuation);
    putFloat(value, "lightScale", lightScale);
    value["interpolationEnabled"] = interpolationEnabled;
    return true;
}

bool PresetLights::readJson(const json& value) {
    return readFresh(*this, value, [](PresetLights& p, const json& j) {
        p.readBase(j);
        const json* list = member(j, "lights");
        if (list == nullptr) {
            return false;
        }
        // A "lights" that is not an array, or an entry missing a member, is refused whole.
        if (!list->is_array()) {
            throw json::type_error::create(302, std::string("type must be array, but is ") + list->type_name(), list);
        }
        for (const json& element : *list) {
            requireObject(element);
            const std::string name = element.at("name").get<std::string>();
            if (name.empty()) {
                continue;
            }
            LightEntry entry;
            entry.description = readLightDescription(element.at("description"));
            entry.enabled = element.at("enabled").get<bool>();
            p.lights[name] = entry;
        }
        return true;
    });
}

bool PresetLights::writeJson(json& value) const {
    writeBase(value);
    if (lights.empty()) {
        return true;
    }
    json list = json::array();
    for (const auto& [name, entry] : lights) {
        json e = json::object();
        e["name"] = name;
        e["description"] = lightDescriptionJson(entry.description);
        e["enabled"] = entry.enabled;
        list.push_back(std::move(e));
    }
    value["lights"] = std::move(list);
    return true;
}

bool PresetDrawCall::readJson(const json& value) {
    return readFresh(*this, value, [](PresetDrawCall& p, const json& j) {
        p.readBase(j);
        if (const json* filter = member(j, "filter")) {
            p.key = readKey(*filter);
            p.mask.otherModeL = 0xFFFFFFFFu;
            p.mask.otherModeH = 0xFFFFFFFFu;
            p.mask.geometryMode = 0xFFFFFFFFu;
            p.mask.attribute = static_cast<uint64_t>(static_cast<int64_t>(readI32(*filter, "enabledAttributes")));
        } else {
            const json* k = member(j, "key");
            p.key = k != nullptr ? readKey(*k) : DrawCallKey();
            const json* m = member(j, "mask");
            p.mask = m != nullptr ? readMask(*m) : DrawCallMask();
        }
        p.materialPresetName = readString(j, "materialPresetName");
        return true;
    });
}

bool PresetDrawCall::writeJson(json& value) const {
    writeBase(value);
    value["key"] = keyJson(key);
    json m = json::object();
    m["otherModeL"] = mask.otherModeL;
    m["otherModeH"] = mask.otherModeH;
    m["geometryMode"] = mask.geometryMode;
    m["attribute"] = mask.attribute;
    value["mask"] = std::move(m);
    value["materialPresetName"] = materialPresetName;
    return true;
}

bool PresetDrawCall::matches(const DrawCallKey& call) const {
    const uint64_t a = mask.attribute;
    if (a & (uint64_t(1) << 8)) {
        for (uint64_t h : key.tmemHashes) {
            if (h != 0 && !holds(call.tmemHashes, h)) {
                return false;
            }
        }
        for (uint64_t h : call.tmemHashes) {
            if (h != 0 && !holds(key.tmemHashes, h)) {
                return false;
            }
        }
    }
    if ((a & (uint64_t(1) << 7)) && key.combineL != call.combineL && key.combineH != call.combineH) {
        return false;
    }
    if ((a & (uint64_t(1) << 9)) &&
        (((call.otherModeL ^ key.otherModeL) & mask.otherModeL) != 0 ||
         ((call.otherModeH ^ key.otherModeH) & mask.otherModeH) != 0)) {
        return false;
    }
    if ((a & (uint64_t(1) << 11)) && ((call.geometryMode ^ key.geometryMode) & mask.geometryMode) != 0) {
        return false;
    }
    return true;
}

PresetDrawCallLibrary::MaterialRange PresetDrawCallLibrary::findMaterials(const DrawCallKey& key,
                                                                          const PresetMaterialLibrary& library) {
    const uint64_t h = drawCallKeyHash(key);
    auto found = answers.find(h);
    if (found == answers.end()) {
        std::vector<uint32_t> indices;
        for (const auto& [name, preset] : presets) {
            if (!preset.enabled || !preset.matches(key)) {
                continue;
            }
            auto material = library.presets.find(preset.materialPresetName);
            if (material == library.presets.end()) {
                continue;
            }
            auto known = materialIndices.find(preset.materialPresetName);
            if (known != materialIndices.end()) {
                indices.push_back(known->second);
                continue;
            }
            const uint32_t index = static_cast<uint32_t>(materials.size());
            materials.push_back(material->second);
            materialIndices.emplace(preset.materialPresetName, index);
            indices.push_back(index);
        }
        found = answers.emplace(h, std::move(indices)).first;
    }
    const std::vector<uint32_t>& list = found->second;
    return MaterialRange{list.data(), list.data() + list.size()};
}

void PresetDrawCallLibrary::clearCache() {
    materials.clear();
    materialIndices.clear();
    answers.clear();
}

template <typename Preset> bool loadPreset(const json& value, Preset& preset) {
    try {
        return preset.readJson(value);
    } catch (const std::exception&) {
        return false;
    }
}

template bool loadPreset<PresetScene>(const json&, PresetScene&);
template bool loadPreset<PresetMaterial>(const json&, PresetMaterial&);
template bool loadPreset<PresetLights>(const json&, PresetLights&);
template bool loadPreset<PresetDrawCall>(const json&, PresetDrawCall&);

bool parsePresetJson(const std::string& text, json& out) { return vesk::config::parse_json_bounded(text, out); }

} // namespace Ilvo
