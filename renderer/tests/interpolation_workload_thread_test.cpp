// The workload thread runs frame interpolation: two game frames at 1 Hz shown
// at 3 Hz blend the second frame's model matrix and camera from the first.
#include <gtest/gtest.h>

#include "core/ilvo_render_worker.h"
#include "core/ilvo_shared_queue_state.h"
#include "fake_render_device.h"
#include "interpolation_test_support.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo {
namespace {

class InterpolatingWorkloadThread : public ::testing::Test {
protected:
    void SetUp() override {
        worker = std::make_unique<RenderWorker>(&device, "Workload Graphics", cresk::RenderCommandListType::DIRECT);
        shared.userConfig.resolution = UserConfiguration::Resolution::Original;
        shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
        shared.userConfig.refreshRateTarget = 3;
        shared.renderTargetMap.multisampling.sampleCount = 1;
        shared.framebufferManager.get(0x100000, 2, 320, 240).displayed = true;
        processor = std::make_unique<WorkloadProcessor>();
        WorkloadProcessor::SetupBlock block;
        block.device = &device;
        block.workloadWorker = worker.get();
        block.sharedQueueState = &shared;
        processor->start(block);
    }
    void TearDown() override {
        processor.reset();
        worker.reset();
    }

    // One model matrix with id 5 at (x, 0, 0), seen by a camera at (x, 0, 0).
    int32_t publish(uint64_t id, float x) {
        const int32_t index = processor->workloadRing().writeCursor();
        Workload& w = processor->writeSlot();
        w.begin(id);
        w.frameRate = 1;
        w.viSize[0] = 320;
        w.viSize[1] = 240;
        w.presentId = id;
        w.addFramebufferPair(0x100000, 0, 2, 320, 0);
        FramebufferPair& pair = w.framebufferPairs[0];
        pair.drawColorRect = SubpixelRect(0, 0, 320 * 4, 240 * 4);
        pair.scissorRect = pair.drawColorRect;
        DrawData& d = w.drawData;
        d.worldTransforms.push_back(test::translation(x, 0, 0));
        d.transformGroups.push_back(test::group(5));
        d.worldTransformGroups.push_back(uint32_t(d.transformGroups.size() - 1));
        d.worldVertexStarts.push_back(0);
        d.viewTransforms.push_back(test::translation(x, 0, 0));
        d.projTransforms.push_back(Matrix4x4::identity());
        d.viewProjTransforms.push_back(d.viewTransforms.back());
        d.viewProjTransformGroups.push_back(0);
        d.viewports.push_back(RSPViewport{{160, 120, 1}, {160, 120, 0}});
        d.viewportClipRatios.push_back({1, 1, -1, -1});
        d.viewportOrigins.push_back(2048);
        const uint32_t k = pair.addProjection(1, DrawCallKind::Perspective);
        pair.projections[k].scissorBounds = pair.drawColorRect;
        processor->advanceToNextWorkload();
        return index;
    }
    // Stands in for the present thread: everything of the last batch was shown.
    void presentAll() {
        {
            std::lock_guard lock(shared.presentMutex);
            shared.presentBatches[shared.activeBatch].presentedCount = 99;
        }
        shared.presentCondition.notify_all();
    }

    test::FakeDevice device;
    std::unique_ptr<RenderWorker> worker;
    SharedQueueState shared;
    std::unique_ptr<WorkloadProcessor> processor;
};

TEST_F(InterpolatingWorkloadThread, TheSecondFrameBlendsFromTheFirst) {
    publish(1, 0.0f);
    processor->waitForWorkloadId(1);
    processor->waitForIdle();
    presentAll();
    const int32_t second = publish(2, 3.0f);
    processor->waitForWorkloadId(2);
    processor->waitForIdle();
    EXPECT_EQ(processor->renderedFrameCount(), 6u);
    const DrawData& d = processor->slot(second).drawData;
    // The last sub-frame runs from 2/3 to 1 of the way.
    ASSERT_EQ(d.interpWorldTransforms.size(), d.worldTransforms.size());
    EXPECT_LT(test::maxDifference(d.interpWorldTransforms[1], test::translation(3, 0, 0)), 1e-5f);
    EXPECT_LT(test::maxDifference(d.prevWorldTransforms[1], test::translation(2, 0, 0)), 1e-5f);
    ASSERT_EQ(d.prevViewTransforms.size(), d.viewTransforms.size());
    EXPECT_LT(test::maxDifference(d.prevViewTransforms[1], test::translation(2, 0, 0)), 1e-5f);
    EXPECT_EQ(d.invTWorldTransforms.size(), d.worldTransforms.size());
}

} // namespace
} // namespace Ilvo
