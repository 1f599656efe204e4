// The present processor: the batch image choice, pacing, the shown
// framebuffer, the thread against an in-memory swap chain, and the whole
// present path on lavapipe in an X window whose screenshot is checked.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "application_frame.h"
#include "core/ilvo_application.h"
#include "core/ilvo_render_hooks.h"
#include "core/ilvo_render_worker.h"
#include "core/ilvo_shared_queue_state.h"
#include "fake_render_device.h"
#include "hang_guard.h"
#include "interpolation_test_support.h"
#include "hle/ilvo_state.h"
#include "window_test.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"
#include "window_screenshot.h"

namespace Ilvo {
namespace {

VI standardMode() {
    VI vi;
    vi.status = 0x0000320E;
    vi.origin = 0x100280;
    vi.width = 320;
    vi.hVideo = (108u << 16) | 748u;
    vi.vVideo = (37u << 16) | 511u;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

// Every frame of a batch comes from the interpolation target of its number,
// the first too (a copy of the image's own target, which the workload thread
// draws the next sub-frames beside): the present never reads a target the
// workload thread may be drawing.
TEST(PresentBatchChoice, ABatchShowsEveryFrameFromItsInterpolationTarget) {
    PresentBatch batch{0, 3, 3, 0};
    EXPECT_TRUE(frameWaitsForBatch(3));
    for (int32_t f = 0; f < 3; ++f) {
        const FrameImage image = chooseFrameImage(batch, f, 3);
        EXPECT_FALSE(image.source);
        EXPECT_EQ(image.interpolationIndex, f);
        EXPECT_EQ(image.presentedValue, batch.presentedCount + 1);
        batch.presentedCount = image.presentedValue;
    }
    EXPECT_EQ(batch.presentedCount, 3u);
}

TEST(PresentBatchChoice, ABatchEndedAfterOneFrameEndsThePresentLoop) {
    // Frames 0 and 1 showed targets 0 and 1; frame 2 finds the batch final.
    const PresentBatch batch{2, 2, 3, 1};
    const FrameImage image = chooseFrameImage(batch, 2, 3);
    EXPECT_EQ(image.interpolationIndex, -1);
    EXPECT_FALSE(image.source);
    EXPECT_EQ(image.presentedValue, 3u); // the whole batch counts as presented
    EXPECT_EQ(image.frames, 2);
    // A single frame shows the source and completes its batch.
    EXPECT_FALSE(frameWaitsForBatch(1));
    const FrameImage single = chooseFrameImage(PresentBatch{0, 0, 1, 0}, 0, 1);
    EXPECT_TRUE(single.source);
    EXPECT_EQ(single.presentedValue, 1u);
}

TEST(PresentPacing, InterpolatedFramesAreSpacedToTheTargetRate) {
    const int64_t last = 5'000'000'000;
    EXPECT_GE(pacedPresentTime(last, 60, 20) - last, 16'666'666);
    EXPECT_EQ(pacedPresentTime(last, 60, 20), last + 1'000'000'000 / 60);
    EXPECT_EQ(pacedPresentTime(last, 0, 20), 0);   // no target rate
    EXPECT_EQ(pacedPresentTime(last, 60, 60), 0);  // not above the game
    EXPECT_EQ(pacedPresentTime(last, 30, 60), 0);
    EXPECT_EQ(pacedPresentTime(0, 60, 20), 0);     // the first present
}

class ShownFramebuffer : public ::testing::Test {
protected:
    void SetUp() override {
        older = &manager.get(0x200000, 2, 320, 240);
        viFramebuffer = &manager.get(0x100000, 2, 320, 240);
        VI shownEarlier = standardMode();
        shownEarlier.origin = 0x200280; // the VI showed 0x200000 before
        history.push(shownEarlier, 320);
    }
    FramebufferManager manager;
    Framebuffer* older = nullptr;
    Framebuffer* viFramebuffer = nullptr;
    VIHistory history;
    const std::vector<uint32_t> candidates{0x200000, 0x100000};
};

TEST_F(ShownFramebuffer, SkipBufferingTakesTheLatestCandidateTheVIShowed) {
    const Framebuffer* shown = chooseShownFramebuffer(manager, candidates, viFramebuffer,
                                                      EnhancementConfiguration::PresentationMode::SkipBuffering,
                                                      false, history, standardMode());
    EXPECT_EQ(shown, older);
    EXPECT_TRUE(older->displayed);
    EXPECT_FALSE(viFramebuffer->displayed);
}

TEST_F(ShownFramebuffer, ConsoleAndPresentEarlyTakeOnlyThePreferredFramebuffer) {
    for (auto mode : {EnhancementConfiguration::PresentationMode::Console,
                      EnhancementConfiguration::PresentationMode::PresentEarly}) {
        older->displayed = true;
        const Framebuffer* shown =
            chooseShownFramebuffer(manager, candidates, viFramebuffer, mode, false, history, standardMode());
        EXPECT_EQ(shown, viFramebuffer);
        EXPECT_TRUE(viFramebuffer->displayed);
        EXPECT_FALSE(older->displayed);
    }
    // The debugger's selection also turns the history match off.
    const Framebuffer* shown = chooseShownFramebuffer(manager, candidates, viFramebuffer,
                                                      EnhancementConfiguration::PresentationMode::SkipBuffering,
                                                      true, history, standardMode());
    EXPECT_EQ(shown, viFramebuffer);
}

TEST_F(ShownFramebuffer, WithoutCandidatesThePreferredIsShownAsItWas) {
    viFramebuffer->displayed = false;
    const Framebuffer* shown = chooseShownFramebuffer(manager, {}, viFramebuffer,
                                                      EnhancementConfiguration::PresentationMode::SkipBuffering,
                                                      false, history, standardMode());
    EXPECT_EQ(shown, viFramebuffer);
    EXPECT_FALSE(viFramebuffer->displayed);
}

// What the UI hook saw of the last frame.
std::mutex hookMutex;
std::vector<test::RecordedCommand> hookCommands;
int hookCalls = 0;
// Where set, whether each draw found this lock held (asked from another
// thread: the drawing one may hold it).
std::mutex* hookWatchedLock = nullptr;
std::vector<bool> hookLockHeld;
void recordingDrawHook(cresk::RenderCommandList* list, cresk::RenderFramebuffer*) {
    bool held = false;
    if (hookWatchedLock != nullptr) {
        held = std::async(std::launch::async, [] {
                   const bool free = hookWatchedLock->try_lock();
                   if (free) {
                       hookWatchedLock->unlock();
                   }
                   return !free;
               }).get();
    }
    std::lock_guard lock(hookMutex);
    if (hookWatchedLock != nullptr) {
        hookLockHeld.push_back(held);
    }
    hookCommands = static_cast<test::FakeCommandList*>(list)->commands;
    hookCalls++;
}

class PresentThread : public ::testing::Test {
protected:
    void SetUp() override {
        worker = std::make_unique<RenderWorker>(&device, "Present Graphics", cresk::RenderCommandListType::DIRECT);
        RenderHooks::set(nullptr, &recordingDrawHook, nullptr);
        hookCalls = 0;
        processor = std::make_unique<PresentProcessor>();
        PresentProcessor::SetupBlock block;
        block.device = &device;
        block.swapChain = &swapChain;
        block.presentWorker = worker.get();
        block.sharedQueueState = &shared;
        processor->start(block);
    }
    void TearDown() override {
        processor.reset();
        hookWatchedLock = nullptr;
        hookLockHeld.clear();
        RenderHooks::set(nullptr, nullptr, nullptr);
        worker.reset();
    }

    void publish(uint64_t presentId, const VI& vi) {
        PresentRequest& r = processor->writeSlot();
        r.vi = vi;
        r.presentId = presentId;
        r.workloadId = 0;
        processor->advanceToNextPresent();
    }

    test::FakeDevice device;
    test::FakeSwapChain swapChain;
    std::unique_ptr<RenderWorker> worker;
    SharedQueueState shared;
    std::unique_ptr<PresentProcessor> processor;
};

TEST_F(PresentThread, ARepeatBeforeAnyRequestShowsABlackFrameWithTheUI) {
    processor->slot(3).presentId = 7;
    processor->repeatLastPresent();
    processor->waitForPresentId(7);
    processor->waitForIdle();
    EXPECT_EQ(swapChain.acquires.load(), 1);
    EXPECT_EQ(swapChain.presents.load(), 1);
    std::lock_guard lock(hookMutex);
    EXPECT_EQ(hookCalls, 1);
    bool cleared = false;
    for (const test::RecordedCommand& c : hookCommands) {
        EXPECT_NE(c.name, "draw"); // nothing to show: no video-interface draw
        if (c.name == "clearColor") {
            cleared = c.color.r == 0.0f && c.color.g == 0.0f && c.color.b == 0.0f && c.color.a == 1.0f;
        }
    }
    EXPECT_TRUE(cleared);
}

TEST_F(PresentThread, AMinimisedWindowConsumesRequestsWithoutPresenting) {
    swapChain.zeroSized = true;
    {
        std::lock_guard lock(shared.presentMutex);
        shared.presentBatches[shared.activeBatch] = PresentBatch{0, 0, 3, 0};
    }
    // More requests than the ring holds: each is taken and given back.
    for (uint64_t id = 1; id <= 8; ++id) {
        publish(id, standardMode());
        processor->waitForPresentId(id);
    }
    processor->waitForIdle();
    EXPECT_EQ(processor->requestCount(), 8u);
    EXPECT_EQ(swapChain.acquires.load(), 0);
    EXPECT_EQ(swapChain.presents.load(), 0);
    std::lock_guard lock(shared.presentMutex);
    EXPECT_EQ(shared.presentBatches[shared.activeBatch].presentedCount, 3u);
}

TEST_F(PresentThread, AVIWithoutHeightPresentsBlack) {
    VI blank = standardMode();
    blank.vVideo = 0; // blanked
    publish(1, blank);
    processor->waitForPresentId(1);
    processor->waitForIdle();
    EXPECT_EQ(swapChain.presents.load(), 1);
    std::lock_guard lock(hookMutex);
    EXPECT_EQ(hookCalls, 1);
}

// A chain gone out of date after a request began (the window went to another
// size and back, so no resize was asked for): the request's picture still
// reaches the window, on a new chain, whether the acquire or the present
// found it out of date; and the next request presents on that chain.
TEST_F(PresentThread, AChainOutOfDateAtTheAcquireOrThePresentStillShowsTheField) {
    struct Case {
        const char* name;
        bool atAcquire;
        bool atPresent;
    };
    const Case cases[] = {{"at the acquire", true, false}, {"at the present", false, true}};
    uint64_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processor->waitForIdle();
        const int shownBefore = swapChain.shown.load();
        const int resizesBefore = swapChain.resizes.load();
        swapChain.outOfDate = c.atAcquire;
        swapChain.outOfDateAtPresent = c.atPresent;
        publish(++id, standardMode());
        processor->waitForPresentId(id);
        processor->waitForIdle();
        EXPECT_EQ(swapChain.shown.load(), shownBefore + 1) << "the field's picture was not shown";
        EXPECT_EQ(swapChain.resizes.load(), resizesBefore + 1);
        publish(++id, standardMode());
        processor->waitForPresentId(id);
        processor->waitForIdle();
        EXPECT_EQ(swapChain.shown.load(), shownBefore + 2);
        EXPECT_EQ(swapChain.resizes.load(), resizesBefore + 1);
    }
}

// What a present shows is read under the render lock, so that the workload
// thread neither draws into it (a game that draws one image only, or an
// image drawn again right after its present) nor replaces it at a change of
// scale meanwhile: a picture the game's processor drew, and an image the
// renderer drew, shown as the one the VI showed last or not; also when it
// is drawn again on a new chain, after the field was published.
TEST_F(PresentThread, WhatAPresentShowsIsReadUnderTheRenderLock) {
    enum Kind { ProcessorBytes, DisplayedTarget, Target };
    const VI vi = standardMode();
    const RenderTargetKey key{vi.framebufferAddress(), vi.width, vi.pixelSizeOfType(), RenderTargetKind::Color};
    hookWatchedLock = &shared.renderMutex;
    uint64_t id = 0;
    for (const Kind kind : {ProcessorBytes, DisplayedTarget, Target}) {
        for (const bool atPresent : {false, true}) {
            SCOPED_TRACE(std::string(kind == ProcessorBytes    ? "a picture the game's processor drew"
                                     : kind == DisplayedTarget ? "an image shown as the VI showed it last"
                                                               : "an image the renderer drew") +
                         (atPresent ? ", out of date at the present" : ", out of date at the acquire"));
            processor->waitForIdle();
            {
                std::lock_guard lock(hookMutex);
                hookLockHeld.clear();
            }
            if (kind != ProcessorBytes) {
                std::lock_guard records(shared.framebufferRecordMutex);
                Framebuffer& fb = shared.framebufferManager.get(key.address, uint8_t(key.siz), key.width, 240);
                fb.displayed = kind == DisplayedTarget;
                shared.displayedCandidates.clear();
                if (kind == DisplayedTarget) {
                    shared.displayedCandidates.push_back(key.address);
                }
                RenderWorkerExecution execution(worker.get());
                shared.renderTargetMap.get(key)->resize(worker.get(), key.width, 240);
            }
            swapChain.outOfDate = !atPresent;
            swapChain.outOfDateAtPresent = atPresent;
            publish(++id, vi);
            processor->waitForPresentId(id);
            processor->waitForIdle();
            std::lock_guard lock(hookMutex);
            ASSERT_EQ(hookLockHeld.size(), atPresent ? 2u : 1u);
            for (const bool held : hookLockHeld) {
                EXPECT_TRUE(held);
            }
        }
    }
}

// A chain that cannot be made again (the window went to no size) is not
// tried for ever: the request is consumed and the next one goes on.
TEST_F(PresentThread, AChainOutOfDateThatCannotBeMadeAgainShowsNothingAndGoesOn) {
    swapChain.outOfDate = true;
    swapChain.zeroSized = true;
    publish(1, standardMode());
    processor->waitForPresentId(1);
    processor->waitForIdle();
    EXPECT_EQ(swapChain.shown.load(), 0);
    swapChain.zeroSized = false;
    publish(2, standardMode());
    processor->waitForPresentId(2);
    processor->waitForIdle();
    EXPECT_EQ(swapChain.shown.load(), 1);
}

// Both processors on the in-memory device; the VI showed the framebuffer at
// 0x100000 last.
class ProcessorsTogether : public ::testing::Test {
protected:
    void SetUp() override {
        shared.userConfig.resolution = UserConfiguration::Resolution::Original;
        shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
        shared.framebufferManager.get(0x100000, 2, 320, 240).displayed = true;
        workloads = std::make_unique<WorkloadProcessor>();
        presents = std::make_unique<PresentProcessor>();
        WorkloadProcessor::SetupBlock workloadBlock;
        workloadBlock.device = &device;
        workloadBlock.workloadWorker = &workloadWorker;
        workloadBlock.presentProcessor = presents.get();
        workloadBlock.sharedQueueState = &shared;
        workloads->start(workloadBlock);
        PresentProcessor::SetupBlock presentBlock;
        presentBlock.device = &device;
        presentBlock.swapChain = &swapChain;
        presentBlock.presentWorker = &presentWorker;
        presentBlock.workloadProcessor = workloads.get();
        presentBlock.sharedQueueState = &shared;
        presents->start(presentBlock);
    }
    void TearDown() override {
        workloads.reset();
        presents.reset();
    }
    void setTargetRate(uint32_t rate) {
        std::lock_guard lock(shared.configMutex);
        shared.userConfig.refreshRateTarget = int32_t(rate);
    }
    // A request for the VI's image after the workloads published so far.
    void presentField() {
        PresentRequest& r = presents->writeSlot();
        r.vi = standardMode();
        r.presentId = ++presentId;
        r.workloadId = workloadId;
        presents->advanceToNextPresent();
        presents->waitForPresentId(presentId);
        presents->waitForIdle();
    }

    test::FakeDevice device;
    test::FakeSwapChain swapChain;
    RenderWorker workloadWorker{&device, "Workload Graphics", cresk::RenderCommandListType::DIRECT};
    RenderWorker presentWorker{&device, "Present Graphics", cresk::RenderCommandListType::DIRECT};
    SharedQueueState shared;
    std::unique_ptr<WorkloadProcessor> workloads;
    std::unique_ptr<PresentProcessor> presents;
    uint64_t workloadId = 0, presentId = 0;
};

// A 20 Hz workload interpolated to 60 Hz reaches the window as three
// presents.
TEST_F(ProcessorsTogether, AnInterpolatedWorkloadIsPresentedFrameByFrame) {
    setTargetRate(60);
    test::publishImageWorkload(*workloads, ++workloadId, presentId, 20);
    presentField();

    {
        // A frame that would not fit the game frame's time is skipped (on a
        // loaded machine), which ends the batch early; every rendered frame
        // is presented either way.
        // Every rendered frame, the first too, is ready in an
        // interpolation target.
        std::lock_guard lock(shared.presentMutex);
        const PresentBatch& batch = shared.presentBatches[shared.activeBatch];
        EXPECT_EQ(batch.plannedCount, 3u);
        EXPECT_GE(batch.readyCount, 1u);
        EXPECT_LE(batch.readyCount, 3u);
        EXPECT_EQ(swapChain.presents.load(), int(batch.readyCount));
        EXPECT_EQ(workloads->renderedFrameCount(), batch.readyCount);
        EXPECT_EQ(batch.presentedCount, batch.final ? batch.plannedCount : batch.readyCount);
        if (batch.readyCount == 3) {
            EXPECT_EQ(swapChain.presents.load(), 3);
        }
    }
    EXPECT_TRUE(shared.framebufferManager.find(0x100000)->displayed);
}

// At every pair of a game's rate and a display's: each game frame's
// workload, alone or beside one that draws only an image the VI never shows
// (before it or after it), renders its first frame and is presented, the
// shown image's frames up to the display's rate a game frame (one where
// that is not above the game's).
TEST_F(ProcessorsTogether, EveryFrameBesideATaskOfAnImageNotShownIsPresentedAtEveryPairOfRates) {
    ilvo_test::HangGuard guard(std::chrono::seconds(20));
    enum class Task { None, Before, After };
    for (const uint32_t rate : {20u, 30u, 60u}) {
        for (const uint32_t target : {30u, 45u, 60u, 75u, 90u, 100u, 120u, 144u, rate}) {
            for (const Task task : {Task::None, Task::Before, Task::After}) {
                const std::string name = "game " + std::to_string(rate) + ", display " + std::to_string(target) +
                                         ", task " + std::to_string(int(task));
                SCOPED_TRACE(name);
                setTargetRate(target);
                for (int frame = 0; frame < 3; frame++) {
                    guard.step(name + ", frame " + std::to_string(frame));
                    if (task == Task::Before) {
                        test::publishImageWorkload(*workloads, ++workloadId, presentId, rate, 0x170000);
                    }
                    test::publishImageWorkload(*workloads, ++workloadId, presentId, rate);
                    if (task == Task::After) {
                        test::publishImageWorkload(*workloads, ++workloadId, presentId, rate, 0x170000);
                    }
                    const int before = swapChain.presents.load();
                    presentField();
                    const int shown = swapChain.presents.load() - before;
                    EXPECT_GE(shown, 1) << "frame " << frame;
                    EXPECT_LE(shown, int(target > rate ? (target + rate - 1) / rate : 1)) << "frame " << frame;
                }
            }
        }
    }
    guard.step("the end");
    workloads.reset();
    presents.reset();
}

// The whole path: console memory holding a 320 x 240 16-bit image the game
// drew on the CPU, one video field, the frame in an X window.
class PresentPath : public ilvo_test::WindowTest {
protected:

    // The window's pixels as RGB, cut out of ImageMagick's screenshot of
    // the screen.
    bool screenshot(std::vector<uint8_t>& rgb, int& w, int& h) { return ilvo_test::windowScreenshot(window, rgb, w, h); }

};

TEST_F(PresentPath, AnImageInConsoleMemoryReachesTheWindow) {
    // Left half red, right half blue, RGBA5551 with the halves of each word
    // swapped as console memory holds them.
    std::vector<uint8_t> rdram(0x200000, 0);
    const uint32_t base = 0x100000;
    for (uint32_t y = 0; y < 240; ++y) {
        for (uint32_t x = 0; x < 320; ++x) {
            const uint16_t pixel = x < 160 ? 0xF801 : 0x003F;
            const uint32_t at = (base + (y * 320 + x) * 2) ^ 2;
            std::memcpy(&rdram[at], &pixel, 2);
        }
    }
    const VI vi = standardMode();
    uint32_t registers[14] = {vi.status, vi.origin, vi.width, 0, 0, 0, 0, 0, 0, vi.hVideo, vi.vVideo, 0,
                              vi.xScale, vi.yScale};
    uint32_t mi = 0;
    ConsoleLink link;
    link.hostWindow = window;
    link.rdram = rdram.data();
    link.miInterrupt = &mi;
    const uint32_t** cells[14] = {&link.viStatus, &link.viOrigin, &link.viWidth,  &link.viInterrupt, &link.viCurrent,
                                  &link.viBurst,  &link.viVSync,  &link.viHSync,  &link.viLeap,      &link.viHStart,
                                  &link.viVStart, &link.viVBurst, &link.viXScale, &link.viYScale};
    for (int i = 0; i < 14; ++i) {
        *cells[i] = &registers[i];
    }
    ApplicationConfiguration config;
    config.detectDataPath = false;
    Application app(link, config);
    ilvo_test::useValidatedVulkan(app);
    app.userConfig.graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
    // One shader thread of each kind: the suite runs beside other GPU work.
    app.threadCount = 1;
    testing::internal::CaptureStdout();
    const Application::SetupResult result = app.setup(0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ilvo_test::validatedSetUp(app, result));
    app.state->rdramSize = rdram.size();

    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    auto shows = [&] {
        return w == 320 && h == 240 && at(80, 120) == 0xFF0000u && at(240, 120) == 0x0000FFu &&
               at(10, 10) == 0xFF0000u && at(310, 230) == 0x0000FFu;
    };
    // Field after field until the X server has put one on the screen (the
    // window system's present reaches it asynchronously); bounded.
    bool shown = false;
    // The game redraws its still screen every frame: the low bit of the first
    // pixel changes, so every field presents again.
    const uint32_t first = base ^ 2;
    for (int field = 0; field < 100 && !shown; ++field) {
        rdram[first] ^= 1;
        app.updateScreen();
        app.presentProcessor->waitForPresentId(app.state->lastPresentId);
        app.presentProcessor->waitForIdle();
        shown = field >= 2 && screenshot(rgb, w, h) && shows();
    }
    EXPECT_GE(app.presentProcessor->presentedCount(), 3u);
    // Nothing changed since: no present.
    const uint64_t presented = app.state->lastPresentId;
    app.updateScreen();
    EXPECT_EQ(app.state->lastPresentId, presented);
    ASSERT_TRUE(shown) << "window " << w << "x" << h
                       << (rgb.empty() ? std::string() : " centre-left " + std::to_string(at(80, 120)));
    app.end();
}

} // namespace
} // namespace Ilvo
