// The texture cache's stream workers: which request they serve first, and
// what waiting for them means.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "texture_cache_support.h"
#include "textures/ilvo_texture_cache.h"

namespace Ilvo {
namespace {

using test::FakeDevice;
using test::MemoryFileSystem;

class StreamTest : public ::testing::Test {
protected:
    FakeDevice device;
    RenderWorker direct{&device, "Texture Direct", cresk::RenderCommandListType::DIRECT};
    RenderWorker copy{&device, "Texture Copy", cresk::RenderCommandListType::COPY};
    std::shared_ptr<MemoryFileSystem> files = std::make_shared<MemoryFileSystem>();
    std::unique_ptr<TextureCache> cache;

    void start(uint32_t workers) {
        for (const char *name : {"first.dds", "A.dds", "B.dds", "C.dds"}) {
            files->files[name] = test::rgbaDDS(4, 4);
        }
        cache = std::make_unique<TextureCache>(&direct, &copy, workers, nullptr);
    }
    void TearDown() override {
        files->release();
        cache.reset();
    }
    void queue(const std::string &path) {
        {
            std::lock_guard<std::mutex> lock(cache->streamMutex);
            cache->streamQueue.push_back({0, path, false, files, {}});
        }
        cache->streamCondition.notify_all();
    }
    // Blocks the only worker on "first.dds".
    void occupyWorker() {
        files->hold("first.dds");
        queue("first.dds");
        ASSERT_TRUE(files->waitUntilHeld());
    }
    // Polls (at most ten seconds) until the stream state satisfies `done`;
    // it serves no request itself.
    template <class Done> bool waitUntil(Done done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> lock(cache->streamMutex);
                if (done()) return true;
            }
            std::this_thread::yield();
        }
        return false;
    }
    bool waitUntilIdle() {
        return waitUntil([this] { return cache->streamThreadsActive == 0; });
    }
    // Until the workers have served the queue.
    bool waitUntilServed() {
        return waitUntil([this] { return cache->streamQueue.empty() && cache->streamThreadsActive == 0; });
    }
    // Until the queue is empty, its requests taken or dropped.
    bool waitUntilTaken() {
        return waitUntil([this] { return cache->streamQueue.empty(); });
    }
    size_t texturesMade() {
        std::lock_guard<std::mutex> lock(device.mutex);
        return device.textures.size();
    }
};

TEST_F(StreamTest, TheLatestRequestIsServedFirst) {
    start(1);
    occupyWorker();
    queue("A.dds");
    queue("B.dds");
    queue("C.dds");
    files->release();
    ASSERT_TRUE(waitUntilServed());
    EXPECT_EQ(files->loadOrder(), (std::vector<std::string>{"first.dds", "C.dds", "B.dds", "A.dds"}));
    std::lock_guard<std::mutex> lock(cache->streamStatsMutex);
    EXPECT_EQ(cache->streamCount, 4u);
}

TEST_F(StreamTest, WaitingWithoutClearingEmptiesTheQueue) {
    start(1);
    occupyWorker();
    queue("A.dds");
    queue("B.dds");
    auto waited = std::async(std::launch::async, [this] { cache->waitForStreamWorkers(false); });
    // The waiter loads what the held worker cannot take, latest first.
    EXPECT_TRUE(waitUntilTaken()) << "the waiter left the queue to the held worker";
    // The worker is held inside its load, so the wait cannot be over.
    EXPECT_EQ(waited.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    files->release();
    waited.get();
    EXPECT_EQ(files->loadOrder(), (std::vector<std::string>{"first.dds", "B.dds", "A.dds"}));
}

TEST_F(StreamTest, WaitingWithClearingDropsTheQueueAndDeliversTheFileInHand) {
    start(1);
    occupyWorker();
    queue("A.dds");
    queue("B.dds");
    const size_t before = texturesMade();
    auto waited = std::async(std::launch::async, [this] { cache->waitForStreamWorkers(true); });
    EXPECT_TRUE(waitUntilTaken());
    EXPECT_EQ(waited.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    files->release();
    waited.get();
    // The held file was decoded into a texture before the wait ended.
    EXPECT_EQ(texturesMade(), before + 1);
    EXPECT_EQ(files->loadOrder(), std::vector<std::string>{"first.dds"});
}

TEST_F(StreamTest, MissingAndUndecodableFilesStillCountTheirTime) {
    start(1);
    files->files["broken.dds"] = "DDS garbage";
    const size_t before = texturesMade();
    queue("absent.dds");
    queue("broken.dds");
    cache->waitForStreamWorkers(false);
    EXPECT_EQ(texturesMade(), before);
    std::lock_guard<std::mutex> lock(cache->streamStatsMutex);
    EXPECT_EQ(cache->streamCount, 2u);
}

TEST_F(StreamTest, TheOtherWorkersGoBackToWaitingWhenOneStops) {
    start(3);
    EXPECT_EQ(cache->streamWorkers.size(), 3u);
    ASSERT_TRUE(waitUntilIdle());
    cache->streamWorkers.pop_front();
    ASSERT_TRUE(waitUntilIdle());
    queue("A.dds");
    ASSERT_TRUE(waitUntilServed());
    EXPECT_EQ(files->loadOrder(), std::vector<std::string>{"A.dds"});
}

TEST_F(StreamTest, WorkersTogetherHoldNoMoreThanTheReadBudget) {
    start(4);
    const std::vector<std::string> names = {"big0.dds", "big1.dds", "big2.dds", "big3.dds"};
    for (const std::string &name : names) {
        files->files[name] = test::rgbaDDS(512, 512);
    }
    const uint64_t size = files->files["big0.dds"].size();
    // Room for one of them, not two.
    cache->readBudget.setLimit(size + size / 2);
    files->hold("big0.dds");
    queue("big0.dds");
    ASSERT_TRUE(files->waitUntilHeld());
    for (size_t i = 1; i < names.size(); i++) {
        queue(names[i]);
    }
    // The other three workers wait for room before they read anything.
    ASSERT_TRUE(waitUntil([this] { return cache->readBudget.waiting() == 3; }));
    EXPECT_EQ(files->loadOrder(), std::vector<std::string>{"big0.dds"});
    const size_t before = texturesMade();
    files->release();
    ASSERT_TRUE(waitUntilServed());
    EXPECT_EQ(files->loadOrder().size(), names.size());
    EXPECT_EQ(texturesMade(), before + names.size());
    EXPECT_EQ(cache->readBudget.peak(), size);
    EXPECT_EQ(cache->readBudget.held(), 0u);
}

} // namespace
} // namespace Ilvo
