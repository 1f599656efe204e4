// A whole start-present-stop cycle of the renderer application on lavapipe,
// in an SDL window on an X display (the test's own Xvfb when none is set).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "application_frame.h"
#include "core/ilvo_application.h"
#include "core/ilvo_render_hooks.h"
#include "core/ilvo_render_worker.h"
#include "core/ilvo_shared_queue_state.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_state.h"
#include "window_test.h"
#include "render/ilvo_present_processor.h"

namespace {

int inits = 0;
int draws = 0;
int deinits = 0;
bool drewIntoTheSwapChain = true;
uint32_t expectedWidth = 0;

void countInit(cresk::RenderInterface* i, cresk::RenderDevice* d) {
    ++inits;
    EXPECT_NE(i, nullptr);
    EXPECT_NE(d, nullptr);
}
void countDraw(cresk::RenderCommandList* list, cresk::RenderFramebuffer* framebuffer) {
    ++draws;
    drewIntoTheSwapChain = drewIntoTheSwapChain && list != nullptr && framebuffer != nullptr &&
                           framebuffer->width() == expectedWidth;
}
void countDeinit() { ++deinits; }

class ApplicationCycleTest : public ilvo_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        inits = draws = deinits = 0;
        drewIntoTheSwapChain = true;
        Ilvo::RenderHooks::set(&countInit, &countDraw, &countDeinit);
    }
    void TearDown() override {
        Ilvo::RenderHooks::set(nullptr, nullptr, nullptr);
        WindowTest::TearDown();
    }

};

TEST_F(ApplicationCycleTest, StartsPresentsAndStops) {
    uint32_t registers[14] = {};
    uint32_t mi = 0;
    std::vector<uint8_t> rdram(0x1000);
    Ilvo::ConsoleLink link;
    link.hostWindow = window;
    link.rdram = rdram.data();
    link.miInterrupt = &mi;
    link.viStatus = &registers[0];
    link.viOrigin = &registers[1];
    link.viWidth = &registers[2];
    Ilvo::ApplicationConfiguration config;
    config.detectDataPath = false;
    Ilvo::Application app(link, config);
    ilvo_test::useValidatedVulkan(app);
    app.userConfig.graphicsAPI = Ilvo::UserConfiguration::GraphicsAPI::Vulkan;
    app.userConfig.displayBuffering = Ilvo::UserConfiguration::DisplayBuffering::Triple;
    app.userConfig.developerMode = true;
    app.userConfig.antialiasing = Ilvo::UserConfiguration::Antialiasing::MSAA8X;

    testing::internal::CaptureStdout();
    const Ilvo::Application::SetupResult result = app.setup(0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ilvo_test::validatedSetUp(app, result));
    EXPECT_NE(out.find("Device Name: "), std::string::npos);
    EXPECT_EQ(inits, 1);
    ASSERT_NE(app.swapChain, nullptr);
    ASSERT_NE(app.sharedQueueState, nullptr);
    EXPECT_EQ(app.sharedQueueState->swapChainWidth.load(), 320u);
    EXPECT_EQ(app.sharedQueueState->swapChainHeight.load(), 240u);
    EXPECT_EQ(app.resolvedGraphicsAPI, Ilvo::UserConfiguration::GraphicsAPI::Vulkan);
    // Multisampling the device cannot do is switched off, not lowered.
    const cresk::RenderSampleCounts counts =
        app.device->supportedSampleCounts(Ilvo::colorTargetFormat(app.highPrecisionColor)) &
        app.device->supportedSampleCounts(Ilvo::depthTargetFormat());
    if ((counts & 8) == 0) {
        EXPECT_EQ(app.userConfig.antialiasing, Ilvo::UserConfiguration::Antialiasing::None);
    }
    {
        std::lock_guard lock(app.sharedQueueState->configMutex);
        EXPECT_TRUE(app.sharedQueueState->configChanged);
        EXPECT_FALSE(app.sharedQueueState->resolutionChanged);
        EXPECT_EQ(app.sharedQueueState->userConfig, app.userConfig);
    }

    expectedWidth = app.swapChain->width();
    // Each field shows another origin, so each one presents; the last is
    // 0xFF100000, masked to 24 bits.
    for (int field = 0; field < 5; ++field) {
        registers[1] = 0xFF0FC000u + uint32_t(field) * 0x1000u;
        app.updateScreen();
        app.presentProcessor->waitForPresentId(app.state->lastPresentId);
    }
    EXPECT_EQ(app.state->lastVI.origin, 0x100000u);
    EXPECT_EQ(app.presentProcessor->presentedCount(), 5u);
    EXPECT_EQ(draws, 5);
    EXPECT_TRUE(drewIntoTheSwapChain);
    EXPECT_TRUE(app.window->sdlFilterIsInstalled()); // installed at the first screen update

    // The swap chain follows the window's size.
    {
        std::lock_guard lock(app.sharedQueueState->configMutex);
        app.sharedQueueState->swapChainSizeChanged = false;
    }
    ASSERT_TRUE(ilvo_test::resizeWindow(window, 400, 300));
    expectedWidth = 400;
    registers[1] = 0xFF101000u;
    app.updateScreen();
    app.presentProcessor->waitForPresentId(app.state->lastPresentId);
    EXPECT_EQ(app.sharedQueueState->swapChainWidth.load(), 400u);
    EXPECT_EQ(app.sharedQueueState->swapChainHeight.load(), 300u);
    {
        std::lock_guard lock(app.sharedQueueState->configMutex);
        EXPECT_TRUE(app.sharedQueueState->swapChainSizeChanged);
    }
    // The field draws once, or twice where its present met the chain out of
    // date (the window's new size arrived meanwhile) and drew again on the
    // new one; every draw went into a chain of the new width.
    EXPECT_GE(draws, 6);
    EXPECT_LE(draws, 7);
    EXPECT_TRUE(drewIntoTheSwapChain);

    // A display list raises the SP interrupt; an RDP range without an end runs nothing.
    app.processDisplayLists(rdram.data(), 0x100, 0, true);
    EXPECT_EQ(mi & Ilvo::State::MiInterruptSP, Ilvo::State::MiInterruptSP);
    EXPECT_EQ(app.displayListProcessor->displayListCount, 1u);
    app.processDisplayLists(rdram.data(), 0x100, 0, false);
    EXPECT_EQ(app.displayListProcessor->rdpListCount, 0u);

    app.end();
    EXPECT_EQ(deinits, 1);
    EXPECT_EQ(app.device, nullptr);
    EXPECT_EQ(app.swapChain, nullptr);
    EXPECT_EQ(app.presentProcessor, nullptr);
    EXPECT_EQ(app.state, nullptr);
    EXPECT_EQ(app.renderInterface, nullptr);
    app.end(); // twice is harmless
    EXPECT_EQ(deinits, 1);
}

} // namespace
