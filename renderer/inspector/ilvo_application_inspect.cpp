// The application's side of the developer window: the overlay toggle and one
// window frame built from what the application owns.
#include "core/ilvo_application.h"

#include "core/ilvo_shared_queue_state.h"
#include "hle/ilvo_state.h"
#include "inspector/ilvo_configuration_inspector.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"
#include "tools/ilvo_debugger_details.h"
#include "tools/ilvo_inspector.h"
#include "tools/ilvo_preset_editors.h"

#include <imgui.h>

namespace Ilvo {

void Application::toggleInspector() {
    if (!presentProcessor) {
        return;
    }
    std::lock_guard lock(presentProcessor->inspectorMutex);
    if (presentProcessor->inspector) {
        presentProcessor->inspector.reset();
        return;
    }
    // The API set-up resolved, never the configured one: Automatic would
    // make no drawing back end at all.
    presentProcessor->inspector = std::make_unique<Inspector>(
        device.get(), swapChain.get(), uint32_t(resolvedGraphicsAPI), window ? window->window() : nullptr);
    if (!paths.imguiPath.empty()) {
        presentProcessor->inspector->setIniPath(paths.imguiPath);
    }
    inspectorCreated = true;
}

void Application::frameHistories(FrameHistories& out) const {
    out = FrameHistories{};
    if (presentProcessor) {
        out.histories[0] = &presentProcessor->presentTimes;
    }
    if (workloadProcessor) {
        out.histories[1] = &workloadProcessor->rendererTimes;
        out.histories[2] = &workloadProcessor->gpuTimes;
        out.histories[3] = &workloadProcessor->matchingTimes;
        out.histories[4] = &workloadProcessor->workloadTimes;
    }
    out.histories[5] = &displayListTimes;
    out.histories[7] = &screenUpdateTimes;
    if (state) {
        // The display-list state times its flush, its screen updates and the
        // visible VI changes.
        out.histories[6] = &state->timings[0];
        out.histories[8] = &state->timings[2];
        out.histories[9] = &state->timings[1];
    }
}

TileCopySource Application::tileCopySource() {
    // Without render to RAM the workload side prepares every copy, under its
    // record lock; this side only numbers them.
    if (!state->flushedToRAM && sharedQueueState != nullptr) {
        return {&sharedQueueState->framebufferManager, &sharedQueueState->framebufferRecordMutex};
    }
    return {&state->framebufferManager, nullptr};
}

void Application::inspect() {
    if (!presentProcessor || !state) {
        return;
    }
    {
        std::lock_guard lock(presentProcessor->inspectorMutex);
        if (!presentProcessor->inspector) {
            return;
        }
    }
    ConfigurationInspector::Context context;
    // F1 on the event thread may destroy the overlay at any moment: the window
    // takes it from its owner under the lock it draws under.
    context.overlaySlot = &presentProcessor->inspector;
    if (!configurationInspector) {
        configurationInspector = std::make_unique<ConfigurationInspector>();
    }
    context.inspectorMutex = &presentProcessor->inspectorMutex;
    context.overlayJustCreated = &inspectorCreated;
    context.userConfig = &userConfig;
    context.emulatorConfig = &emulatorConfig;
    context.enhancementConfig = &enhancementConfig;
    context.shared = sharedQueueState.get();
    context.overlayAPI = resolvedGraphicsAPI;
    context.device = device.get();
    context.swapChain = swapChain.get();
    context.builtinShaders = builtinShaders.get();
    context.highPrecisionColor = highPrecisionColor;
    context.workloadProcessor = workloadProcessor.get();
    context.textureCache = textureCache.get();
    context.vi = state->lastVI;
    context.saveConfigurationRequested = &state->saveConfigurationRequested;
    context.windowRefreshRate = sharedQueueState ? sharedQueueState->displayRefreshRate.load() : 0;
    frameHistories(context.histories);
    context.updateMultisampling = [this] { updateMultisampling(); };
    State& frameState = *state;
    context.cameraControl = &frameState.debugger.camera.enabled;
    context.pickAt = [&frameState](float x, float y) {
        frameState.debugger.callIndexPopup(frameState.currentWorkload(), x, y);
    };
    context.callPopup = [&frameState] { return frameState.debugger.callPopup(frameState.currentWorkload()); };
    context.moveCamera = [&frameState](int32_t x, int32_t y, int32_t width, int32_t height) {
        const ImGuiIO& io = ImGui::GetIO();
        CameraInput input;
        input.overlayWantsMouse = io.WantCaptureMouse;
        input.middleButtonDown = io.MouseDown[ImGuiMouseButton_Middle];
        input.leftCtrl = io.KeyCtrl;
        input.leftAlt = io.KeyAlt;
        const int32_t cursor[4] = {x, y, 0, 0};
        const int32_t size[4] = {width, height, 0, 0};
        DebuggerInspector::moveCamera(frameState.previousCursor, frameState.debugger.camera, cursor, size, input);
    };
    context.debuggerTab = [this, &frameState] {
        DrawCallKey key;
        bool edit = false;
        const TileCopySource copies = tileCopySource();
        frameState.debugger.inspect(framebufferWorker.get(), frameState.lastVI, frameState.currentWorkload(),
                                    *copies.manager, nullptr, key, edit, window.get(), copies.lock);
        if (edit) {
            frameState.drawCallEditor.selectCall(key);
        }
        inspectPresetEditors({frameState.drawCallLibrary, frameState.materialLibrary, frameState.lightsLibrary,
                              frameState.sceneLibrary, frameState.drawCallEditor, frameState.materialEditor,
                              frameState.lightsEditor, frameState.sceneEditor});
    };
    configurationInspector->inspect(context);
}

} // namespace Ilvo
