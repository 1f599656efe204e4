// A whole Application driven as the renderer context drives it, for tests that
// draw a display list in console memory through the workload and present
// threads into a test window.
#pragma once

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/ilvo_application.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"
#include "validation_findings.h"

namespace ilvo_test {

// The link to a window, console memory, the MI interrupt word and the 14 VI
// registers in their order: status, origin, width, interrupt, current, burst,
// vsync, hsync, leap, h start, v start, v burst, x scale, y scale.
inline Ilvo::ConsoleLink consoleLink(SDL_Window* window, uint8_t* rdram, uint32_t* mi,
                                     const uint32_t (&registers)[14]) {
    Ilvo::ConsoleLink l;
    l.hostWindow = window;
    l.rdram = rdram;
    l.miInterrupt = mi;
    const uint32_t** cells[14] = {&l.viStatus, &l.viOrigin, &l.viWidth,  &l.viInterrupt, &l.viCurrent,
                                  &l.viBurst,  &l.viVSync,  &l.viHSync,  &l.viLeap,      &l.viHStart,
                                  &l.viVStart, &l.viVBurst, &l.viXScale, &l.viYScale};
    for (int i = 0; i < 14; ++i) {
        *cells[i] = &registers[i];
    }
    return l;
}

// Vulkan under the validation layer (a window test's tear-down fails on its
// findings).
inline void useValidatedVulkan(Ilvo::Application& app) {
    app.factories.host.hasD3D12 = false;
    app.factories.d3d12 = nullptr;
    app.factories.vulkan = &validatedVulkan;
}

// Set-up succeeded on a device the validation layer watches.
inline testing::AssertionResult validatedSetUp(Ilvo::Application& app, Ilvo::Application::SetupResult result) {
    if (result != Ilvo::Application::Success) {
        return testing::AssertionFailure() << "set-up result " << int(result);
    }
    if (!validationWatches(app.renderInterface.get())) {
        return testing::AssertionFailure() << cresk::test::missingValidationLayerText;
    }
    return testing::AssertionSuccess();
}

// The State reads console memory of the size and F3DEX2 commands.
inline void useConsoleMemory(Ilvo::Application& app, uint32_t rdramSize) {
    app.state->rdramSize = rdramSize;
    Ilvo::DisplayListProcessor& processor = *app.displayListProcessor;
    Ilvo::GBICommandTable* table = processor.matcher.buildTable(Ilvo::UcodeType::F3DEX2);
    processor.currentTable = table;
    app.state->rsp.setGBI(table);
}

// What the tests set of an application before its set-up: validated
// Vulkan, one shader thread of each kind (the suite runs beside other GPU
// work), the render-to-RAM mode; a scale picks a manual resolution
// multiplier.
inline void setUpSettings(Ilvo::Application& app, bool renderToRAM, std::optional<double> scale) {
    using Ilvo::UserConfiguration;
    useValidatedVulkan(app);
    app.userConfig.graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
    if (scale) {
        app.userConfig.resolution = UserConfiguration::Resolution::Manual;
        app.userConfig.resolutionMultiplier = *scale;
    }
    app.emulatorConfig.framebuffer.renderToRAM = renderToRAM;
    app.threadCount = 1;
}

// The set-up of an application whose settings are set, and F3DEX2 commands.
inline testing::AssertionResult setUpSet(Ilvo::Application& app, uint32_t rdramSize) {
    testing::internal::CaptureStdout();
    const Ilvo::Application::SetupResult result = app.setup(0);
    testing::internal::GetCapturedStdout();
    const testing::AssertionResult validated = validatedSetUp(app, result);
    if (!validated) {
        return validated;
    }
    useConsoleMemory(app, rdramSize);
    return testing::AssertionSuccess();
}

// Both.
inline testing::AssertionResult setUpApplication(Ilvo::Application& app, bool renderToRAM, uint32_t rdramSize,
                                                 std::optional<double> scale = std::nullopt) {
    setUpSettings(app, renderToRAM, scale);
    return setUpSet(app, rdramSize);
}

// One frame: the display list at listAddress, the screen update, and both
// threads done with it. beforeField runs between the list and the update
// (where a game turns the video interface to the image it drew).
inline void runFrame(Ilvo::Application& app, uint8_t* rdram, uint32_t listAddress,
                     const std::function<void()>& beforeField = nullptr) {
    app.processDisplayLists(rdram, listAddress, 0, true);
    if (beforeField) {
        beforeField();
    }
    app.updateScreen();
    app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
    app.presentProcessor->waitForPresentId(app.state->lastPresentId);
    app.presentProcessor->waitForIdle();
}

} // namespace ilvo_test
