// Preset records and their JSON forms, the draw-call match rule and the
// cached material lookup.

#include <gtest/gtest.h>

#include <cstring>

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "tools/ilvo_presets.h"

namespace {

using nlohmann::json;
using namespace Ilvo;

bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

bool sameKey(const DrawCallKey& a, const DrawCallKey& b) {
    return sameBits(a.tmemHashes, b.tmemHashes, sizeof(a.tmemHashes)) && a.combineL == b.combineL &&
           a.combineH == b.combineH && a.otherModeL == b.otherModeL && a.otherModeH == b.otherModeH &&
           a.geometryMode == b.geometryMode;
}

template <typename Preset> Preset roundTrip(const Preset& preset) {
    json j;
    EXPECT_TRUE(preset.writeJson(j));
    // Through text, as a file would carry it.
    const json parsed = json::parse(j.dump());
    Preset back;
    back.enabled = !preset.enabled;
    EXPECT_TRUE(back.readJson(parsed));
    return back;
}

TEST(Presets, SceneRoundTrip) {
    PresetScene s;
    s.enabled = false;
    s.estimateAmbientLight = false;
    s.ambientLightIntensity = 0.125f;
    s.ambientBaseColor = {0.5f, 0.25f, 2.0f, 0.0f};
    s.ambientNoGIColor = {1.0f, 2.0f, 3.0f, 0.0f};
    s.eyeLightDiffuseColor = {0.1f, 0.2f, 0.3f, 0.0f};
    s.eyeLightSpecularColor = {4.0f, 5.0f, 6.0f, 0.0f};
    s.giDiffuseStrength = 3.5f;
    s.giBackgroundStrength = -1.0f;
    s.tonemapExposure = 0.7f;
    s.tonemapWhite = 9.0f;
    s.tonemapBlack = 0.01f;
    s.minLuminance = 0.6f;
    s.luminanceRange = 2.0f;
    s.lumaUpdateTime = 0.2f;
    const PresetScene b = roundTrip(s);
    EXPECT_EQ(b.enabled, false);
    EXPECT_EQ(b.estimateAmbientLight, false);
    EXPECT_TRUE(sameBits(&b.ambientLightIntensity, &s.ambientLightIntensity, 4));
    EXPECT_EQ(b.ambientBaseColor, s.ambientBaseColor);
    EXPECT_EQ(b.ambientNoGIColor, s.ambientNoGIColor);
    EXPECT_EQ(b.eyeLightDiffuseColor, s.eyeLightDiffuseColor);
    EXPECT_EQ(b.eyeLightSpecularColor, s.eyeLightSpecularColor);
    const float* from = &s.giDiffuseStrength;
    const float* to = &b.giDiffuseStrength;
    EXPECT_TRUE(sameBits(from, to, 8 * sizeof(float)));
}

TEST(Presets, AnEmptySceneObjectReadsTheKeyMissingDefaults) {
    PresetScene s;
    ASSERT_TRUE(s.readJson(json::object()));
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.estimateAmbientLight);
    EXPECT_EQ(s.ambientLightIntensity, 0.03f);
    for (const PresetVector4* v : {&s.ambientBaseColor, &s.ambientNoGIColor, &s.eyeLightDiffuseColor,
                                   &s.eyeLightSpecularColor}) {
        EXPECT_EQ(v->x, 0.0f);
        EXPECT_EQ(v->y, 0.0f);
        EXPECT_EQ(v->z, 0.0f);
    }
    for (float f : {s.giDiffuseStrength, s.giBackgroundStrength, s.tonemapExposure, s.tonemapWhite, s.tonemapBlack,
                    s.minLuminance, s.luminanceRange, s.lumaUpdateTime}) {
        EXPECT_EQ(f, 0.0f);
    }
    // A new preset has its own values.
    EXPECT_EQ(PresetScene().tonemapExposure, 0.35f);
}

TEST(Presets, WrittenKeysAreInAlphabeticalOrder) {
    json j;
    PresetScene().writeJson(j);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.size(), 15u);
    EXPECT_EQ(j.dump().substr(0, 20), "{\"ambientBaseColor\":");
}

TEST(Presets, MaterialRoundTripAndMissingDescription) {
    PresetMaterial m;
    m.description.rspLightDiffuseMix = 0.5f;
    m.description.specularColor[1] = 0.25f;
    m.description.selfLight[2] = 3.0f;
    m.description.lightGroupMaskBits = 0xF0F0F0F0u;
    m.description.diffuseColorMix[3] = 0.75f;
    m.description.depthDecalBias = 0.02f;
    m.description.enabledAttributes = 0x40101u;
    m.lightPresetName = "lamp";
    m.lightPrimColorTint = 0.1f;
    m.lightEnvAlphaAttenuation = 0.3f;
    m.lightScale = 2.5f;
    m.interpolationEnabled = false;
    const PresetMaterial b = roundTrip(m);
    EXPECT_EQ(b.description, m.description);
    EXPECT_EQ(b.lightPresetName, "lamp");
    EXPECT_EQ(b.lightPrimColorTint, 0.1f);
    EXPECT_EQ(b.lightEnvAlphaAttenuation, 0.3f);
    EXPECT_EQ(b.lightScale, 2.5f);
    EXPECT_FALSE(b.interpolationEnabled);

    // Without "description" the read is refused, but "enabled" was taken.
    PresetMaterial kept = m;
    kept.enabled = false;
    EXPECT_FALSE(kept.readJson(json{{"enabled", true}, {"lightScale", 9.0}}));
    EXPECT_TRUE(kept.enabled);
    EXPECT_EQ(kept.lightScale, 2.5f);

    // An empty description reads its key-missing defaults.
    PresetMaterial d;
    ASSERT_TRUE(d.readJson(json{{"description", json::object()}}));
    EXPECT_EQ(d.description.specularColor[0], 1.0f);
    EXPECT_EQ(d.description.specularExponent, 1.0f);
    EXPECT_EQ(d.description.solidAlphaMultiplier, 1.0f);
    EXPECT_EQ(d.description.uvDetailScale, 0.0f);
    EXPECT_EQ(d.lightScale, 1.0f);
    EXPECT_TRUE(d.interpolationEnabled);
}

TEST(Presets, LightsRoundTripMergeAndEmptyNames) {
    PresetLights p;
    LightEntry lamp;
    lamp.description.position[0] = 10.0f;
    lamp.description.groupBits = 6;
    lamp.description.flickerIntensity = 0.5f;
    lamp.enabled = false;
    p.lights["lamp"] = lamp;
    p.lights["a"] = LightEntry{};
    const PresetLights b = roundTrip(p);
    ASSERT_EQ(b.lights.size(), 2u);
    EXPECT_EQ(b.lights.begin()->first, "a");
    const LightEntry& back = b.lights.at("lamp");
    EXPECT_TRUE(sameBits(&back.description, &lamp.description, sizeof(LightDescription)));
    EXPECT_FALSE(back.enabled);

    const json twice = json::parse(R"({"lights": [
        {"name": "x", "description": {"pointRadius": 1.0}, "enabled": true},
        {"name": "", "description": {}, "enabled": true},
        {"name": "x", "description": {"pointRadius": 2.0}, "enabled": false}]})");
    PresetLights merged;
    merged.lights["kept"] = LightEntry{};
    ASSERT_TRUE(merged.readJson(twice));
    ASSERT_EQ(merged.lights.size(), 2u);
    EXPECT_EQ(merged.lights.at("x").description.pointRadius, 2.0f);
    EXPECT_EQ(merged.lights.at("x").description.attenuationRadius, 500.0f);
    EXPECT_EQ(merged.lights.at("x").description.direction[1], -10.0f);
    EXPECT_EQ(merged.lights.at("x").description.groupBits, 1u);
    EXPECT_FALSE(merged.lights.at("x").enabled);

    // No lights: written without "lights", so the read back refuses it.
    PresetLights none;
    json j;
    none.writeJson(j);
    EXPECT_FALSE(j.contains("lights"));
    PresetLights back2;
    EXPECT_FALSE(back2.readJson(j));
}

TEST(Presets, DrawCallRoundTrip) {
    PresetDrawCall p;
    for (int i = 0; i < 8; i++) {
        p.key.tmemHashes[i] = 0xF000000000000000ull + uint64_t(i);
    }
    p.key.combineL = 1;
    p.key.combineH = 0xFFFFFFFFu;
    p.key.otherModeL = 3;
    p.key.otherModeH = 4;
    p.key.geometryMode = 5;
    p.mask = {6, 7, 8, 0xFFFFFFFFFFFFFFFFull};
    p.materialPresetName = "metal";
    const PresetDrawCall b = roundTrip(p);
    EXPECT_TRUE(sameKey(b.key, p.key));
    EXPECT_EQ(b.mask.otherModeL, 6u);
    EXPECT_EQ(b.mask.otherModeH, 7u);
    EXPECT_EQ(b.mask.geometryMode, 8u);
    EXPECT_EQ(b.mask.attribute, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(b.materialPresetName, "metal");
}

TEST(Presets, KeyFormHashListsAndTheCombinedWord) {
    struct Case {
        const char* text;
        uint64_t hashes[8];
        uint32_t combineL, combineH;
    } cases[] = {
        {R"({"tmemHashes": [1, 2, 3]})", {1, 2, 3, 0, 0, 0, 0, 0}, 0, 0},
        {R"({"tmemHashes": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
        {R"({"textureHashes": [5], "tmemHashes": [1]})", {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull}, 0, 0},
        {R"({"combine": 8589934593, "combineL": 7, "combineH": 7})", {}, 1, 2},
        {R"({"combineL": 7, "combineH": 8})", {}, 7, 8},
        {R"({})", {}, 0, 0},
    };
    for (const Case& c : cases) {
        PresetDrawCall p;
        ASSERT_TRUE(p.readJson(json{{"key", json::parse(c.text)}})) << c.text;
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(p.key.tmemHashes[i], c.hashes[i]) << c.text << " slot " << i;
        }
        EXPECT_EQ(p.key.combineL, c.combineL) << c.text;
        EXPECT_EQ(p.key.combineH, c.combineH) << c.text;
    }
}

TEST(Presets, TheLegacyFilterForm) {
    PresetDrawCall p;
    ASSERT_TRUE(p.readJson(json::parse(R"({"filter": {"enabledAttributes": 384}})")));
    EXPECT_TRUE(sameKey(p.key, DrawCallKey()));
    EXPECT_EQ(p.mask.otherModeL, 0xFFFFFFFFu);
    EXPECT_EQ(p.mask.otherModeH, 0xFFFFFFFFu);
    EXPECT_EQ(p.mask.geometryMode, 0xFFFFFFFFu);
    EXPECT_EQ(p.mask.attribute, 0x180u);
    json j;
    p.writeJson(j);
    EXPECT_TRUE(j.contains("key"));
    EXPECT_TRUE(j.contains("mask"));
    EXPECT_FALSE(j.contains("filter"));

    // A negative attribute word is sign-extended.
    ASSERT_TRUE(p.readJson(json::parse(R"({"filter": {"enabledAttributes": -1}})")));
    EXPECT_EQ(p.mask.attribute, 0xFFFFFFFFFFFFFFFFull);
}

TEST(Presets, BadMembersThrowAndLeaveThePreviousPreset) {
    struct Case {
        const char* text;
        bool range; // a range error rather than a type error
    } cases[] = {
        {R"({"enabled": 1})", false},
        {R"({"tonemapWhite": 3.0, "tonemapExposure": "bright"})", false},
        {R"({"tonemapWhite": 3.0, "ambientBaseColor": [1, 2]})", true},
        {R"({"ambientBaseColor": 5})", false},
        {R"({"minLuminance": null})", false},
        {R"([1, 2])", false},
    };
    for (const Case& c : cases) {
        PresetScene s;
        s.tonemapWhite = 1.25f;
        const json j = json::parse(c.text);
        if (c.range) {
            EXPECT_THROW(s.readJson(j), json::out_of_range) << c.text;
        } else {
            EXPECT_THROW(s.readJson(j), json::type_error) << c.text;
        }
        EXPECT_EQ(s.tonemapWhite, 1.25f) << c.text;
        EXPECT_TRUE(s.enabled) << c.text;
        EXPECT_FALSE(loadPreset(j, s)) << c.text;
        EXPECT_EQ(s.tonemapWhite, 1.25f) << c.text;
    }
    // Booleans count as numbers for floats.
    PresetScene s;
    ASSERT_TRUE(s.readJson(json::parse(R"({"tonemapWhite": true})")));
    EXPECT_EQ(s.tonemapWhite, 1.0f);
}

TEST(Presets, UnsignedWordsOutsideTheirWidthAreRefused) {
    const char* bad[] = {
        R"({"key": {"combineL": 4294967296}})",
        R"({"key": {"otherModeH": -1}})",
        R"({"key": {"geometryMode": 1e12}})",
        R"({"key": {"tmemHashes": [-5]}})",
        R"({"mask": {"attribute": 1e30}})",
        R"({"filter": {"enabledAttributes": 4294967295}})",
    };
    for (const char* text : bad) {
        PresetDrawCall p;
        p.materialPresetName = "before";
        EXPECT_THROW(p.readJson(json::parse(text)), json::out_of_range) << text;
        EXPECT_EQ(p.materialPresetName, "before") << text;
    }
    PresetDrawCall p;
    ASSERT_TRUE(p.readJson(json::parse(R"({"key": {"combineL": 4294967295, "combineH": 2.0}})")));
    EXPECT_EQ(p.key.combineL, 0xFFFFFFFFu);
    EXPECT_EQ(p.key.combineH, 2u);
}

TEST(Presets, ABadFileTextIsRefused) {
    json j = json::object();
    EXPECT_FALSE(parsePresetJson("{\"enabled\": tru", j));
    EXPECT_TRUE(j.empty());
    EXPECT_TRUE(parsePresetJson("{\"enabled\": true}", j));
    EXPECT_TRUE(j.at("enabled").get<bool>());
}

// Matching.

DrawCallKey keyWithHashes(std::initializer_list<uint64_t> hashes) {
    DrawCallKey k;
    int i = 0;
    for (uint64_t h : hashes) {
        k.tmemHashes[i++] = h;
    }
    return k;
}

PresetDrawCall texturePreset(std::initializer_list<uint64_t> hashes) {
    PresetDrawCall p;
    p.key = keyWithHashes(hashes);
    p.mask.attribute = 1u << 8;
    return p;
}

TEST(PresetMatching, TextureHashesStopAtTheFirstEmptySlot) {
    const uint64_t A = 0xAAAA, B = 0xBBBB;
    const DrawCallKey gap = keyWithHashes({A, 0, B});
    const DrawCallKey both = keyWithHashes({A, B});
    EXPECT_FALSE(texturePreset({B}).matches(gap));
    EXPECT_FALSE(texturePreset({A}).matches(gap));
    EXPECT_FALSE(texturePreset({A, B}).matches(gap));
    EXPECT_TRUE(texturePreset({A, B}).matches(both));
    EXPECT_TRUE(texturePreset({B, A}).matches(both));
    EXPECT_FALSE(texturePreset({A}).matches(both));
    EXPECT_TRUE(texturePreset({}).matches(DrawCallKey()));
}

TEST(PresetMatching, CombineIsAnOrOfTheTwoWords) {
    PresetDrawCall p;
    p.mask.attribute = 1u << 7;
    p.key.combineL = 1;
    p.key.combineH = 2;
    struct Case {
        uint32_t l, h;
        bool match;
    } cases[] = {{1, 2, true}, {1, 9, true}, {5, 2, true}, {5, 9, false}};
    for (const Case& c : cases) {
        DrawCallKey k;
        k.combineL = c.l;
        k.combineH = c.h;
        EXPECT_EQ(p.matches(k), c.match) << c.l << " " << c.h;
    }
}

TEST(PresetMatching, ModesCompareUnderTheirMasks) {
    PresetDrawCall p;
    p.mask.attribute = (1u << 9) | (1u << 11);
    p.mask.otherModeL = 0x00F0;
    p.mask.otherModeH = 0x0F00;
    p.mask.geometryMode = 0x1;
    p.key.otherModeL = 0x0030;
    p.key.otherModeH = 0x0500;
    p.key.geometryMode = 0x1;
    DrawCallKey k;
    k.otherModeL = 0xFF3F;
    k.otherModeH = 0xF5FF;
    k.geometryMode = 0xFFFF;
    EXPECT_TRUE(p.matches(k));
    k.otherModeH = 0xF4FF;
    EXPECT_FALSE(p.matches(k));
    k.otherModeH = 0xF5FF;
    k.geometryMode = 0xFFFE;
    EXPECT_FALSE(p.matches(k));
    // Without the attribute bits nothing is compared.
    p.mask.attribute = 1u << 3;
    EXPECT_TRUE(p.matches(k));
}

struct LibraryBench {
    PresetDrawCallLibrary drawCalls;
    PresetMaterialLibrary materials;
    DrawCallKey key = keyWithHashes({0x1234});

    LibraryBench() {
        PresetMaterial shiny;
        shiny.description.specularExponent = 9.0f;
        shiny.enabled = false; // a material's own flag is not looked at
        materials.presets["shiny"] = shiny;
        PresetMaterial matte;
        matte.description.specularExponent = 2.0f;
        materials.presets["matte"] = matte;
    }
    PresetDrawCall& add(const std::string& name, const std::string& material) {
        PresetDrawCall& p = drawCalls.presets[name];
        p.materialPresetName = material;
        return p;
    }
    std::vector<uint32_t> find() {
        std::vector<uint32_t> out;
        for (uint32_t i : drawCalls.findMaterials(key, materials)) {
            out.push_back(i);
        }
        return out;
    }
};

TEST(MaterialLookup, AnEmptyLibraryAnswersNothingButRemembersTheKey) {
    LibraryBench b;
    EXPECT_TRUE(b.find().empty());
    EXPECT_EQ(b.drawCalls.answers.count(drawCallKeyHash(b.key)), 1u);
    EXPECT_TRUE(b.drawCalls.materials.empty());
}

TEST(MaterialLookup, AMissingMaterialGivesNothing) {
    LibraryBench b;
    b.add("p", "nowhere");
    EXPECT_TRUE(b.find().empty());
    EXPECT_TRUE(b.drawCalls.materials.empty());
}

TEST(MaterialLookup, OneMaterialNamedTwiceGivesItsIndexTwiceAndOneCopy) {
    LibraryBench b;
    b.add("a", "shiny");
    b.add("b", "matte");
    b.add("c", "shiny");
    EXPECT_EQ(b.find(), (std::vector<uint32_t>{0, 1, 0}));
    ASSERT_EQ(b.drawCalls.materials.size(), 2u);
    EXPECT_EQ(b.drawCalls.materials[0].description.specularExponent, 9.0f);
    EXPECT_EQ(b.drawCalls.materialIndices.at("matte"), 1u);
}

TEST(MaterialLookup, ADisabledPresetNeverContributes) {
    LibraryBench b;
    b.add("a", "shiny").enabled = false;
    b.add("b", "matte");
    EXPECT_EQ(b.find(), std::vector<uint32_t>{0});
    EXPECT_EQ(b.drawCalls.materials[0].description.specularExponent, 2.0f);
}

TEST(MaterialLookup, TheSecondQueryComesFromTheCache) {
    LibraryBench b;
    b.add("a", "shiny");
    EXPECT_EQ(b.find(), std::vector<uint32_t>{0});
    // The presets change, the answer for a seen key does not.
    b.drawCalls.presets.clear();
    EXPECT_EQ(b.find(), std::vector<uint32_t>{0});
    EXPECT_EQ(b.drawCalls.answers.size(), 1u);
    // Another key is worked out afresh.
    b.key.combineL = 1;
    EXPECT_TRUE(b.find().empty());
    b.drawCalls.clearCache();
    b.key.combineL = 0;
    EXPECT_TRUE(b.find().empty());
}

TEST(MaterialLookup, TheKeyHashCoversEveryFieldAndFourZeroBytes) {
    DrawCallKey k = keyWithHashes({1, 2, 3, 4, 5, 6, 7, 8});
    k.combineL = 9;
    k.combineH = 10;
    k.otherModeL = 11;
    k.otherModeH = 12;
    k.geometryMode = 13;
    const uint64_t h = drawCallKeyHash(k);
    for (uint32_t* word : {&k.combineL, &k.combineH, &k.otherModeL, &k.otherModeH, &k.geometryMode}) {
        DrawCallKey changed = k;
        const size_t offset = reinterpret_cast<uint8_t*>(word) - reinterpret_cast<uint8_t*>(&k);
        *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&changed) + offset) ^= 1;
        EXPECT_NE(drawCallKeyHash(changed), h);
    }
    DrawCallKey changed = k;
    changed.tmemHashes[7] ^= 1;
    EXPECT_NE(drawCallKeyHash(changed), h);

    // The image laid out by hand: eight hashes, five words, four zero bytes.
    uint8_t image[88] = {};
    for (int i = 0; i < 8; i++) {
        const uint64_t v = uint64_t(i + 1);
        std::memcpy(image + 8 * i, &v, 8);
    }
    for (int i = 0; i < 5; i++) {
        const uint32_t v = uint32_t(9 + i);
        std::memcpy(image + 64 + 4 * i, &v, 4);
    }
    EXPECT_EQ(h, XXH3_64bits(image, sizeof(image)));
}

} // namespace
