#include <gtest/gtest.h>

#include "core/ilvo_graphics_settings.h"

using Ilvo::RuntimeGraphicsSettings;
using UC = Ilvo::UserConfiguration;

namespace {

TEST(IlvoGraphicsSettings, ResolutionAndDownsampling) {
    struct Case {
        int32_t res, ds;
        UC::Resolution resolution;
        double multiplier;
        int32_t downsample;
    };
    const Case cases[] = {
        {0, 4, UC::Resolution::Manual, 4.0, 4},
        {0, 0, UC::Resolution::Manual, 1.0, 1},
        {1, 2, UC::Resolution::Manual, 4.0, 2},
        {1, 0, UC::Resolution::Manual, 2.0, 1},
        {2, 4, UC::Resolution::WindowIntegerScale, 7.5, 1}, // multiplier left as it was
        {9, 2, UC::Resolution::WindowIntegerScale, 7.5, 1},
        // Factors above the largest choice are Off.
        {1, 2147483647, UC::Resolution::Manual, 2.0, 1},
        {0, 1000000, UC::Resolution::Manual, 1.0, 1},
        {0, 5, UC::Resolution::Manual, 1.0, 1},
    };
    for (const Case& c : cases) {
        UC config;
        config.resolutionMultiplier = 7.5;
        RuntimeGraphicsSettings s;
        s.res_option = c.res;
        s.ds_option = c.ds;
        Ilvo::applyGraphicsSettings(s, config);
        EXPECT_EQ(config.resolution, c.resolution) << c.res << "/" << c.ds;
        EXPECT_EQ(config.resolutionMultiplier, c.multiplier) << c.res << "/" << c.ds;
        EXPECT_EQ(config.downsampleMultiplier, c.downsample) << c.res << "/" << c.ds;
    }
}

TEST(IlvoGraphicsSettings, AspectColourAndRates) {
    RuntimeGraphicsSettings s;
    s.hr_option = 1;
    s.ar_option = 1;
    s.msaa_option = 2;
    s.rr_option = 2;
    s.rr_manual_value = 144;
    s.hpfb_option = 1;
    UC c;
    Ilvo::applyGraphicsSettings(s, c);
    EXPECT_EQ(c.extAspectRatio, UC::AspectRatio::Manual);
    EXPECT_EQ(c.extAspectTarget, 16.0 / 9.0); // double precision, unlike the default
    EXPECT_EQ(c.aspectRatio, UC::AspectRatio::Expand);
    EXPECT_EQ(c.antialiasing, UC::Antialiasing::MSAA4X);
    EXPECT_EQ(c.refreshRate, UC::RefreshRate::Manual);
    EXPECT_EQ(c.refreshRateTarget, 144);
    EXPECT_EQ(c.internalColorFormat, UC::InternalColorFormat::High);
    EXPECT_EQ(c.displayBuffering, UC::DisplayBuffering::Triple);

    const std::pair<int32_t, UC::AspectRatio> hr[] = {
        {0, UC::AspectRatio::Original}, {2, UC::AspectRatio::Expand}, {5, UC::AspectRatio::Original}};
    for (auto [option, expected] : hr) {
        s.hr_option = option;
        Ilvo::applyGraphicsSettings(s, c);
        EXPECT_EQ(c.extAspectRatio, expected) << option;
    }
    const std::pair<int32_t, UC::InternalColorFormat> hpfb[] = {{0, UC::InternalColorFormat::Automatic},
                                                                {1, UC::InternalColorFormat::High},
                                                                {2, UC::InternalColorFormat::Standard}};
    for (auto [option, expected] : hpfb) {
        s.hpfb_option = option;
        Ilvo::applyGraphicsSettings(s, c);
        EXPECT_EQ(c.internalColorFormat, expected) << option;
    }
}

TEST(IlvoGraphicsSettings, ApiAndDeveloperModeAreLeftAlone) {
    RuntimeGraphicsSettings s;
    s.api_option = 1;
    s.developer_mode = 1;
    UC c;
    Ilvo::applyGraphicsSettings(s, c);
    EXPECT_EQ(c.graphicsAPI, UC::GraphicsAPI::Automatic);
    EXPECT_FALSE(c.developerMode);
}

TEST(IlvoGraphicsSettings, ApiNumberings) {
    const std::pair<int32_t, UC::GraphicsAPI> from[] = {{0, UC::GraphicsAPI::Automatic},
                                                        {1, UC::GraphicsAPI::D3D12},
                                                        {2, UC::GraphicsAPI::Vulkan},
                                                        {3, UC::GraphicsAPI::Metal},
                                                        {7, UC::GraphicsAPI::Automatic}};
    for (auto [option, api] : from) {
        EXPECT_EQ(Ilvo::graphicsAPIFromRuntime(option), api) << option;
    }
    EXPECT_EQ(Ilvo::runtimeGraphicsAPI(UC::GraphicsAPI::D3D12), 1);
    EXPECT_EQ(Ilvo::runtimeGraphicsAPI(UC::GraphicsAPI::Vulkan), 2);
    EXPECT_EQ(Ilvo::runtimeGraphicsAPI(UC::GraphicsAPI::Metal), 3);
    EXPECT_EQ(Ilvo::runtimeGraphicsAPI(UC::GraphicsAPI::Automatic), 0);
    EXPECT_EQ(Ilvo::runtimeGraphicsAPI(static_cast<UC::GraphicsAPI>(4)), -1);
}

TEST(IlvoGraphicsSettings, ResolutionChangeIsResOrAspectOrSamplesOrDownsampling) {
    const RuntimeGraphicsSettings base;
    EXPECT_FALSE(Ilvo::resolutionSettingsChanged(base, base));
    RuntimeGraphicsSettings s = base;
    s.api_option = 2;
    s.wm_option = 1;
    s.rr_option = 1;
    EXPECT_FALSE(Ilvo::resolutionSettingsChanged(base, s));
    for (int32_t RuntimeGraphicsSettings::*field : {&RuntimeGraphicsSettings::res_option,
                                                     &RuntimeGraphicsSettings::ar_option,
                                                     &RuntimeGraphicsSettings::msaa_option,
                                                     &RuntimeGraphicsSettings::ds_option}) {
        RuntimeGraphicsSettings changed = base;
        changed.*field += 1;
        EXPECT_TRUE(Ilvo::resolutionSettingsChanged(base, changed));
    }
}

} // namespace
