#include "render/ilvo_light_gatherer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace Ilvo {
namespace {

RSPLightSource light(uint8_t r, uint8_t g, uint8_t b, int8_t x, int8_t y, int8_t z, uint8_t point = 0) {
    RSPLightSource l{};
    l.bytes[0] = r;
    l.bytes[1] = g;
    l.bytes[2] = b;
    l.bytes[3] = point;
    l.bytes[4] = r;
    l.bytes[5] = g;
    l.bytes[6] = b;
    l.bytes[8] = uint8_t(x);
    l.bytes[9] = uint8_t(y);
    l.bytes[10] = uint8_t(z);
    return l;
}

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(LightGatherer, LightsOfOneDirectionMerge) {
    const RSPLightSource table[] = {light(255, 0, 0, 0, 127, 0), light(0, 255, 0, 0, 127, 0)};
    LightGatherer gatherer;
    gatherer.addLight(table, 0, false);
    gatherer.addLight(table, 1, false);
    ASSERT_EQ(gatherer.lights().size(), 1u);
    const LightGatherer::GatheredLight &g = gatherer.lights()[0];
    EXPECT_EQ(g.weight, 2.0f);
    EXPECT_EQ(g.weightedColor[0], 1.0f);
    EXPECT_EQ(g.weightedColor[1], 1.0f);
    EXPECT_EQ(g.weightedColor[2], 0.0f);
    EXPECT_EQ(g.direction[1], 1.0f);

    LightDescription out{};
    gatherer.estimateAmbient(out, 2.0f, 100.0f);
    EXPECT_EQ(out.diffuseColor[0], 1.0f); // 0.5 x intensity 2
    EXPECT_EQ(out.diffuseColor[1], 1.0f);
    EXPECT_EQ(out.diffuseColor[2], 0.0f);
    EXPECT_EQ(out.direction[1], 1.0f);
    EXPECT_EQ(out.position[1], 100.0f);
    EXPECT_EQ(out.specularColor[0], 0.5f);
    EXPECT_EQ(out.pointRadius, 1.0f);
}

TEST(LightGatherer, DifferentDirectionsStaySeparateAndTheHeaviestWins) {
    const RSPLightSource table[] = {light(100, 0, 0, 127, 0, 0), light(0, 0, 200, -127, 0, 0),
                                    light(0, 0, 200, 0, 0, -127)};
    LightGatherer gatherer;
    for (uint32_t i = 0; i < 3; i++) {
        gatherer.addLight(table, i, false);
    }
    ASSERT_EQ(gatherer.lights().size(), 3u);
    LightDescription out{};
    gatherer.estimateAmbient(out, 1.0f, 10.0f);
    // Lights 1 and 2 weigh the same: the first is taken.
    EXPECT_EQ(out.direction[0], -1.0f);
    EXPECT_EQ(out.direction[2], 0.0f);
    EXPECT_FLOAT_EQ(out.diffuseColor[2], 200.0f / 255.0f);
}

TEST(LightGatherer, DefaultsWithoutUsableLights) {
    const RSPLightSource black[] = {light(0, 0, 0, 0, 127, 0)};
    for (bool withBlack : {false, true}) {
        SCOPED_TRACE(withBlack);
        LightGatherer gatherer;
        if (withBlack) {
            gatherer.addLight(black, 0, false);
            ASSERT_EQ(gatherer.lights().size(), 1u);
        }
        LightDescription out{};
        gatherer.estimateAmbient(out, 1.5f, 25000.0f);
        EXPECT_EQ(bits(out.diffuseColor[0]), bits(0.8f * 1.5f));
        EXPECT_EQ(bits(out.diffuseColor[1]), bits(0.7f * 1.5f));
        EXPECT_EQ(bits(out.diffuseColor[2]), bits(0.6f * 1.5f));
        EXPECT_EQ(out.direction[0], 0.5f);
        EXPECT_EQ(out.direction[1], 1.0f);
        EXPECT_EQ(out.direction[2], 0.0f);
        const float length = std::sqrt(0.5f * 0.5f + 1.0f);
        EXPECT_EQ(bits(out.position[0]), bits(0.5f / length * 25000.0f));
        EXPECT_EQ(bits(out.position[1]), bits(1.0f / length * 25000.0f));
        // The fixed values of the record.
        EXPECT_EQ(bits(out.attenuationRadius), 0x51BA43B7u);
        EXPECT_EQ(out.pointRadius, 250.0f);
        EXPECT_EQ(out.spotFalloffCosine, 1.0f);
        EXPECT_EQ(out.spotMaxCosine, 1.0f);
        EXPECT_EQ(out.shadowOffset, 0.0f);
        EXPECT_EQ(out.attenuationExponent, 1.0f);
        EXPECT_EQ(bits(out.flickerIntensity), 0u);
        EXPECT_EQ(out.groupBits, 1u);
    }
}

TEST(LightGatherer, PointLightsAreSkippedOnRequest) {
    const RSPLightSource table[] = {light(255, 255, 255, 0, 127, 0, 8)};
    LightGatherer gatherer;
    gatherer.addLight(table, 0, true);
    EXPECT_TRUE(gatherer.lights().empty());
    gatherer.addLight(table, 0, false);
    EXPECT_EQ(gatherer.lights().size(), 1u);
}

TEST(LightGatherer, AmbientColoursSumAndResetClears) {
    const RSPLightSource table[] = {light(255, 51, 0, 0, 0, 0), light(0, 51, 255, 0, 0, 0)};
    LightGatherer gatherer;
    gatherer.addAmbientColor(table, 0);
    gatherer.addAmbientColor(table, 1);
    EXPECT_EQ(gatherer.ambientCount(), 2u);
    EXPECT_EQ(gatherer.ambientSum()[0], 1.0f);
    EXPECT_EQ(bits(gatherer.ambientSum()[1]), bits(0.2f + 0.2f));
    EXPECT_EQ(gatherer.ambientSum()[2], 1.0f);
    EXPECT_EQ(gatherer.ambientSum()[3], 0.0f);
    gatherer.addLight(table, 0, false);
    gatherer.reset();
    EXPECT_EQ(gatherer.ambientCount(), 0u);
    EXPECT_EQ(gatherer.ambientSum()[0], 0.0f);
    EXPECT_TRUE(gatherer.lights().empty());
}

TEST(LightGatherer, DirectionsAreSignedBytes) {
    const RSPLightSource table[] = {light(10, 10, 10, -127, 64, 0)};
    LightGatherer gatherer;
    gatherer.addLight(table, 0, false);
    ASSERT_EQ(gatherer.lights().size(), 1u);
    EXPECT_EQ(gatherer.lights()[0].direction[0], -1.0f);
    EXPECT_EQ(bits(gatherer.lights()[0].direction[1]), bits(64.0f / 127.0f));
}

TEST(LightGatherer, AZeroDirectionGivesNoNaN) {
    const RSPLightSource table[] = {light(255, 255, 255, 0, 0, 0)};
    LightGatherer gatherer;
    gatherer.addLight(table, 0, false);
    LightDescription out{};
    gatherer.estimateAmbient(out, 1.0f, 10.0f);
    EXPECT_FALSE(std::isnan(out.position[0]));
    EXPECT_EQ(out.position[0], 0.0f);
}

} // namespace
} // namespace Ilvo
