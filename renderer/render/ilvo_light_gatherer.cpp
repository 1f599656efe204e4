#include "render/ilvo_light_gatherer.h"

#include <cmath>
#include <cstring>

namespace Ilvo {

namespace {

void lightColor(const RSPLightSource& light, float out[3]) {
    for (int i = 0; i < 3; i++) {
        out[i] = float(light.bytes[i]) / 255.0f;
    }
}

} // namespace

void LightGatherer::reset() {
    gathered.clear();
    secondList.clear();
    std::memset(ambient, 0, sizeof(ambient));
    ambientCounter = 0;
}

void LightGatherer::addAmbientColor(const RSPLightSource* lightTable, uint32_t lightIndex) {
    if (lightTable == nullptr) {
        return;
    }
    float c[3];
    lightColor(lightTable[lightIndex], c);
    for (int i = 0; i < 3; i++) {
        ambient[i] += c[i];
    }
    ambientCounter++;
}

void LightGatherer::addLight(const RSPLightSource* lightTable, uint32_t lightIndex, bool skipPointLights) {
    if (lightTable == nullptr) {
        return;
    }
    const RSPLightSource& light = lightTable[lightIndex];
    if (skipPointLights && light.bytes[3] != 0) {
        return;
    }
    float c[3];
    lightColor(light, c);
    const float w = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    float d[3];
    for (int i = 0; i < 3; i++) {
        d[i] = float(int8_t(light.bytes[8 + i])) / 127.0f;
    }
    for (GatheredLight& g : gathered) {
        if (g.direction[0] == d[0] && g.direction[1] == d[1] && g.direction[2] == d[2]) {
            for (int i = 0; i < 3; i++) {
                g.weightedColor[i] += c[i] * w;
            }
            g.weight += w;
            return;
        }
    }
    GatheredLight g{};
    for (int i = 0; i < 3; i++) {
        g.direction[i] = d[i];
        g.weightedColor[i] = c[i] * w;
    }
    g.weight = w;
    gathered.push_back(g);
}

void LightGatherer::estimateAmbient(LightDescription& out, float intensity, float distance) const {
    float e[3] = {0.8f, 0.7f, 0.6f};
    float f[3] = {0.5f, 1.0f, 0.0f};
    const GatheredLight* strongest = nullptr;
    for (const GatheredLight& g : gathered) {
        if (g.weight > 0.0f && (strongest == nullptr || g.weight > strongest->weight)) {
            strongest = &g;
        }
    }
    if (strongest != nullptr) {
        for (int i = 0; i < 3; i++) {
            e[i] = strongest->weightedColor[i] / strongest->weight;
            f[i] = strongest->direction[i];
        }
    }
    const float length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (int i = 0; i < 3; i++) {
        out.position[i] = length > 0.0f ? f[i] / length * distance : 0.0f;
        out.direction[i] = f[i];
        out.diffuseColor[i] = e[i] * intensity;
        out.specularColor[i] = e[i] * intensity * 0.5f;
    }
    out.attenuationRadius = 1.0e11f;
    out.pointRadius = distance * 0.01f;
    out.spotFalloffCosine = 1.0f;
    out.spotMaxCosine = 1.0f;
    out.shadowOffset = 0.0f;
    out.attenuationExponent = 1.0f;
    out.flickerIntensity = 0.0f;
    out.groupBits = 1;
}

} // namespace Ilvo
