// The specialised shader cache on lavapipe: thread counts, one build per key
// until everything is forgotten, dropping queued keys, failed builds staying
// on the uber shader, and prompt shutdown; waits that build what no thread
// has begun, beside busy programs of normal priority.
#include "builtin_shaders_fixture.h"

#include "busy_machine.h"
#include "core/ilvo_application.h"
#include "fake_render_device.h"
#include "render/ilvo_shader_cache.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace Ilvo {
namespace {

using namespace cresk;

TEST(ShaderCacheThreads, CountsFollowTheHardware) {
    struct Case {
        uint32_t hc, compile, uber;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 2, 2}, {8, 4, 6}, {16, 8, 14}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hc);
        EXPECT_EQ(SpecializedShaderCache::compileThreadCount(c.hc), c.compile);
        EXPECT_EQ(SpecializedShaderCache::uberThreadCount(c.hc), c.uber);
    }
}

TEST(ShaderCacheThreads, JoinsPromptlyWithoutWork) {
    // Threads that are about to wait must still see the stop.
    for (int i = 0; i < 50; i++) {
        SpecializedShaderCache cache(4, 1);
    }
    SpecializedShaderCache cache(3, 1);
    cache.waitForIdle();
    EXPECT_EQ(cache.specializedCount(), 0u);
    EXPECT_EQ(cache.buildCount(), 0u);
}

ShaderKey keyNumber(uint32_t n, uint32_t flags = 8) {
    // Distinct combiner words; one cycle, texel 0 times shade.
    return ShaderKey{n, 0x00121824u, 0, 0, flags};
}

// The suite's device and library, and the cache its cases share.
struct SharedShaderCache : test::SharedBuiltinShaders {
    void releaseBuilt() override {
        cache.reset();
        SharedBuiltinShaders::releaseBuilt();
    }
    std::unique_ptr<SpecializedShaderCache> cache;
};

class ShaderCacheTest : public test::BuiltinShadersTest {
public:
    static void TearDownTestSuite() {
        if (suite != nullptr) suite->release();
        suite.reset();
    }

protected:
    void SetUp() override {
        if (suite == nullptr) suite = std::make_unique<SharedShaderCache>();
        setUpShared(*suite);
    }

    // The suite's cache, its uber shader built by the first case that asks;
    // each case finds it holding no shader and counts builds from where it
    // took it.
    void useSharedCache() {
        if (suite->cache == nullptr) {
            suite->cache = std::make_unique<SpecializedShaderCache>(2, 2);
            suite->cache->setup(device.get(), RenderShaderFormat::SPIRV, shaders.get(), MultisamplingConfig(1, false));
        }
        cache = suite->cache.get();
        ASSERT_NE(cache->getUberShader(), nullptr);
        cache->getUberShader()->waitForPipelines();
        buildsBefore = cache->buildCount();
    }

    // A cache of the case's own, for a case that sets it up again or ends it.
    void useOwnCache() {
        ownCache = std::make_unique<SpecializedShaderCache>(2, 2);
        ownCache->setup(device.get(), RenderShaderFormat::SPIRV, shaders.get(), MultisamplingConfig(1, false));
        cache = ownCache.get();
        ASSERT_NE(cache->getUberShader(), nullptr);
        cache->getUberShader()->waitForPipelines();
    }

    uint64_t builds() const { return cache->buildCount() - buildsBefore; }

    void TearDown() override {
        if (cache != nullptr && cache != ownCache.get()) {
            cache->waitForIdle();
            cache->destroyAll();
            // A case may have broken a module.
            for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
                uint64_t bytes = 0;
                const uint32_t *words = rasterModuleWords(slot, &bytes);
                cache->module(slot) = SpirvShader();
                EXPECT_TRUE(cache->module(slot).parse(words, bytes)) << slot;
            }
        }
        cache = nullptr;
        ownCache.reset();
        BuiltinShadersTest::TearDown();
    }

    SpecializedShaderCache *cache = nullptr;
    std::unique_ptr<SpecializedShaderCache> ownCache;
    uint64_t buildsBefore = 0;
    static inline std::unique_ptr<SharedShaderCache> suite;
};

TEST_F(ShaderCacheTest, UberShaderHasEveryPipeline) {
    ASSERT_NO_FATAL_FAILURE(useSharedCache());
    UberShader *uber = cache->getUberShader();
    EXPECT_TRUE(test::valid(uber->rasterLayout()));
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_TRUE(test::valid(uber->getPipeline(i & 1, i & 2, i & 4))) << i;
    }
    for (uint32_t n = 1; n <= 3; n++) {
        EXPECT_TRUE(test::valid(uber->postBlendNoisePipeline(n))) << n;
    }
    EXPECT_EQ(uber->postBlendNoisePipeline(0), nullptr);
    uber->waitForPipelines(); // a second time does nothing
}

TEST_F(ShaderCacheTest, UberVariantsFromOneThreeAndTwelveThreads) {
    for (uint32_t threads : {1u, 3u, 12u}) {
        SCOPED_TRACE(threads);
        UberShader uber(device.get(), RenderShaderFormat::SPIRV, MultisamplingConfig(1, false), shaders.get(), threads);
        uber.waitForPipelines();
        for (uint32_t i = 0; i < 8; i++) {
            EXPECT_TRUE(test::valid(uber.getPipeline(i & 1, i & 2, i & 4))) << i;
        }
    }
    // A format without programs creates nothing.
    UberShader none(device.get(), RenderShaderFormat::UNKNOWN, MultisamplingConfig(1, false), shaders.get(), 2);
    none.waitForPipelines();
    EXPECT_EQ(none.getPipeline(false, false, false), nullptr);
    EXPECT_EQ(none.rasterLayout(), nullptr);
}

TEST_F(ShaderCacheTest, KeysAreBuiltOnceUntilForgotten) {
    ASSERT_NO_FATAL_FAILURE(useSharedCache());
    const ShaderKey key = keyNumber(1);
    EXPECT_EQ(cache->getShader(key), nullptr);
    cache->submit(key);
    cache->submit(key);
    cache->waitForQueue();
    EXPECT_EQ(builds(), 1u);
    EXPECT_EQ(cache->specializedCount(), 1u);
    SpecializedShader *shader = cache->getShader(key);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(cache->getShader(key), shader);
    EXPECT_TRUE(shader->key == key);
    EXPECT_TRUE(test::valid(shader->pipeline.get()));

    cache->submit(key);
    cache->waitForQueue();
    EXPECT_EQ(builds(), 1u);

    cache->destroyAll();
    EXPECT_EQ(cache->getShader(key), nullptr);
    EXPECT_EQ(cache->specializedCount(), 0u);
    cache->submit(key);
    cache->waitForQueue();
    EXPECT_EQ(builds(), 2u);
    EXPECT_NE(cache->getShader(key), nullptr);
}

TEST_F(ShaderCacheTest, WaitForIdleDropsQueuedKeysButKeepsThemMarked) {
    ASSERT_NO_FATAL_FAILURE(useSharedCache());
    const uint32_t count = 12;
    for (uint32_t n = 0; n < count; n++) cache->submit(keyNumber(100 + n));
    cache->waitForIdle();
    // Nothing is being built now: what was built is stored, the rest never will be.
    const uint64_t built = builds();
    uint32_t found = 0;
    for (uint32_t n = 0; n < count; n++) found += cache->getShader(keyNumber(100 + n)) != nullptr ? 1 : 0;
    EXPECT_EQ(found, built);
    EXPECT_EQ(cache->specializedCount(), found);
    for (uint32_t n = 0; n < count; n++) cache->submit(keyNumber(100 + n));
    cache->waitForQueue();
    EXPECT_EQ(builds(), built);

    // Forgotten, they are queued again.
    cache->destroyAll();
    for (uint32_t n = 0; n < count; n++) cache->submit(keyNumber(100 + n));
    cache->waitForQueue();
    EXPECT_EQ(builds(), built + count);
    EXPECT_EQ(cache->specializedCount(), count);
}

TEST_F(ShaderCacheTest, AFailedBuildStaysOnTheUberShader) {
    ASSERT_NO_FATAL_FAILURE(useSharedCache());
    cache->waitForQueue();
    // The single-sample pixel module without flat colour becomes unusable.
    cache->module(RasterModulePixel) = SpirvShader();
    const ShaderKey broken = keyNumber(7, 8);
    cache->submit(broken);
    cache->waitForQueue();
    EXPECT_EQ(cache->getShader(broken), nullptr);
    EXPECT_EQ(cache->failedCount(), 1u);
    EXPECT_EQ(cache->specializedCount(), 0u);
    // Marked as submitted: not built again.
    cache->submit(broken);
    cache->waitForQueue();
    EXPECT_EQ(builds(), 1u);

    // The compile threads carry on with other keys.
    const ShaderKey flat = keyNumber(7, 0);
    cache->submit(flat);
    cache->waitForQueue();
    EXPECT_NE(cache->getShader(flat), nullptr);
    EXPECT_EQ(cache->specializedCount(), 1u);
}

TEST_F(ShaderCacheTest, SetupAgainReplacesTheUberShader) {
    ASSERT_NO_FATAL_FAILURE(useOwnCache());
    cache->submit(keyNumber(3));
    cache->waitForIdle();
    cache->destroyAll();
    cache->setup(device.get(), RenderShaderFormat::SPIRV, shaders.get(), MultisamplingConfig(4, false));
    UberShader *uber = cache->getUberShader();
    uber->waitForPipelines();
    EXPECT_TRUE(test::valid(uber->getPipeline(true, true, false)));
    cache->submit(keyNumber(3));
    cache->waitForQueue();
    EXPECT_NE(cache->getShader(keyNumber(3)), nullptr);
}

TEST_F(ShaderCacheTest, EndsPromptlyWithKeysQueued) {
    ASSERT_NO_FATAL_FAILURE(useOwnCache());
    for (uint32_t n = 0; n < 20; n++) cache->submit(keyNumber(200 + n));
    cache = nullptr;
    ownCache.reset();
    SUCCEED();
}

// Pipelines built off the constructing thread (the uber variants, the compile
// threads' keys) are counted and can be held at a gate, as on a slow machine
// or a software driver; the post-blend noise pipelines, built by the
// constructor itself, pass straight through.
struct SlowPipelineDevice : test::FakeDevice {
    std::thread::id owner = std::this_thread::get_id();
    std::mutex gateMutex;
    std::condition_variable gateCondition;
    bool gateOpen = true;
    int variantsStarted = 0;
    // The building thread's nice value as it starts and as it goes on past the gate.
    std::vector<std::pair<int, int>> niceValues;

    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc &) override {
        if (std::this_thread::get_id() == owner) {
            return nullptr;
        }
        std::unique_lock<std::mutex> lock(gateMutex);
        variantsStarted++;
        const int before = getpriority(PRIO_PROCESS, 0);
        gateCondition.notify_all();
        gateCondition.wait(lock, [this] { return gateOpen; });
        niceValues.emplace_back(before, getpriority(PRIO_PROCESS, 0));
        return nullptr;
    }
    void waitForStarts(int n) {
        std::unique_lock<std::mutex> lock(gateMutex);
        gateCondition.wait(lock, [&] { return variantsStarted >= n; });
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            gateOpen = true;
        }
        gateCondition.notify_all();
    }
    int started() {
        std::lock_guard<std::mutex> lock(gateMutex);
        return variantsStarted;
    }
};

TEST(UberShaderEnd, AbandonedVariantsAreNeverBegunAndThreadsWaitingForVariantZeroGoFree) {
    BuiltinShaders library(false, false);
    for (uint32_t threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        SlowPipelineDevice device;
        device.gateOpen = false;
        UberShader uber(&device, RenderShaderFormat::SPIRV, MultisamplingConfig(1, false), &library, threads);
        // Variant 0 is being built; every other thread waits for it.
        device.waitForStarts(1);
        uber.abandonPipelines();
        device.open();
        uber.waitForPipelines();
        EXPECT_EQ(device.started(), 1);
    }
}

TEST(UberShaderEnd, ABuildInProgressWhenAbandonedGoesOnAtNormalPriority) {
    // The end waits for the build in progress: at a lowered priority a busy
    // machine would starve it, and without privileges nothing could raise it
    // again. So it runs at the priority of the thread that made the shader,
    // from its start.
    BuiltinShaders library(false, false);
    SlowPipelineDevice device;
    device.gateOpen = false;
    const int maker = getpriority(PRIO_PROCESS, 0);
    UberShader uber(&device, RenderShaderFormat::SPIRV, MultisamplingConfig(1, false), &library, 1);
    device.waitForStarts(1);
    uber.abandonPipelines();
    device.open();
    uber.waitForPipelines();
    std::lock_guard<std::mutex> lock(device.gateMutex);
    ASSERT_EQ(device.niceValues.size(), 1u);
    EXPECT_EQ(device.niceValues[0].first, maker);
    EXPECT_EQ(device.niceValues[0].second, maker);
}

TEST(UberShaderEnd, TheRendererEndsWithoutWaitingForVariantsNotYetBegun) {
    // One pipeline thread held in variant 0 and one compile thread held in a
    // key's build: the end abandons the other seven variants before it waits
    // for either build, so that it waits for no more than those two.
    BuiltinShaders library(false, false);
    SlowPipelineDevice device;
    device.gateOpen = false;
    auto cache = std::make_unique<SpecializedShaderCache>(1, 1);
    cache->setup(&device, RenderShaderFormat::SPIRV, &library, MultisamplingConfig(1, false));
    device.waitForStarts(1);
    cache->submit(keyNumber(1));
    device.waitForStarts(2);
    // Alive until the held build is let go: its thread is joined before the
    // uber shader goes.
    const UberShader *uber = cache->getUberShader();
    std::thread end([&] { cache.reset(); });
    // A hang guard only: before the end abandons, nothing here can go on.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!uber->pipelinesAbandoned() && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(uber->pipelinesAbandoned()) << "the end waited for a build before abandoning the variants";
    device.open();
    end.join();
    EXPECT_EQ(device.started(), 2);
}


// Builds off the maker's thread (the uber variants, the compile threads'
// keys) wait at a gate while it holds, once `freeBuilds` of them have passed;
// the waiter's own builds and the maker's (the post-blend noise pipelines)
// pass straight through. Who built what is counted.
struct HeldBuildersDevice : test::FakeDevice {
    std::mutex gateMutex;
    std::condition_variable gateCondition;
    std::thread::id maker = std::this_thread::get_id();
    std::thread::id waiter;
    bool holding = true;
    int freeBuilds = 0;
    int byWaiter = 0;
    int byBuilders = 0;
    int held = 0;

    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc &) override {
        std::unique_lock<std::mutex> lock(gateMutex);
        const std::thread::id self = std::this_thread::get_id();
        if (self == maker) {
            return nullptr;
        }
        if (self == waiter) {
            byWaiter++;
        } else if (byBuilders++ >= freeBuilds && holding) {
            held++;
            gateCondition.notify_all();
            gateCondition.wait(lock, [this] { return !holding; });
        }
        gateCondition.notify_all();
        return nullptr;
    }
    void becomeWaiter() {
        std::lock_guard<std::mutex> lock(gateMutex);
        waiter = std::this_thread::get_id();
    }
    // A hang guard only: each count is reached at once or never.
    bool waitFor(const int &count, int n) {
        std::unique_lock<std::mutex> lock(gateMutex);
        return gateCondition.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
    void hold() {
        std::lock_guard<std::mutex> lock(gateMutex);
        holding = true;
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            holding = false;
        }
        gateCondition.notify_all();
    }
    // Runs `wait` on a thread of its own while a builder is held: it builds
    // `n` pipelines itself, and is still waiting until the gate opens.
    template <class Wait> void waitBesideTheHeldBuilder(int n, Wait wait) {
        auto waited = std::async(std::launch::async, [&] {
            becomeWaiter();
            wait();
        });
        EXPECT_TRUE(waitFor(byWaiter, n)) << "the waiter left to the held builder what nobody had begun";
        EXPECT_EQ(waited.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        open();
        waited.get();
    }
};

TEST(UberShaderWait, TheWaiterBuildsTheVariantsNoThreadHasBegun) {
    // One pipeline thread, held in its second variant: a frame that waits
    // builds the six nobody began on its own thread, at its own priority,
    // and then waits only for the one in progress.
    BuiltinShaders library(false, false);
    HeldBuildersDevice device;
    device.freeBuilds = 1;
    UberShader uber(&device, RenderShaderFormat::SPIRV, MultisamplingConfig(1, false), &library, 1);
    ASSERT_TRUE(device.waitFor(device.held, 1));
    device.waitBesideTheHeldBuilder(6, [&] { uber.waitForPipelines(); });
    std::lock_guard<std::mutex> lock(device.gateMutex);
    // Each variant once.
    EXPECT_EQ(device.byWaiter, 6);
    EXPECT_EQ(device.byBuilders, 2);
}

TEST(ShaderCacheWait, TheWaiterBuildsTheKeysNoCompileThreadHasTaken) {
    BuiltinShaders library(false, false);
    HeldBuildersDevice device;
    device.holding = false;
    SpecializedShaderCache cache(1, 1);
    cache.setup(&device, RenderShaderFormat::SPIRV, &library, MultisamplingConfig(1, false));
    cache.getUberShader()->waitForPipelines();
    device.hold();
    // The one compile thread is held in the first key.
    cache.submit(keyNumber(1));
    ASSERT_TRUE(device.waitFor(device.held, 1));
    for (uint32_t n = 2; n <= 5; n++) cache.submit(keyNumber(n));
    device.waitBesideTheHeldBuilder(4, [&] { cache.waitForQueue(); });
    EXPECT_EQ(cache.specializedCount(), 5u);
    EXPECT_EQ(cache.buildCount(), 5u);
}

// Pipelines that cost processor time to build, as on a software driver.
struct CostlyPipelineDevice : test::FakeDevice {
    int64_t cost = 10000000;
    std::atomic<int64_t> spent{0};
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc &) override {
        test::spendProcessorTime(cost, &spent);
        return nullptr;
    }
};

TEST(UberShaderWait, AFrameWaitingForThePipelinesIsDrawnBesideBusyProgramsOfNormalPriority) {
    // Two programs of normal priority keep the one processor busy; the frame
    // waits for eight variants of 10 ms each. The busy programs' patience is
    // several times what they would spend beside builds of the same
    // priority, and a small part of what they spend beside builds of the
    // lowest: a wait on lowered builders runs out.
    test::OneProcessor processor;
    ASSERT_TRUE(processor.pinned);
    BuiltinShaders library(false, false);
    CostlyPipelineDevice device;
    test::BusyPrograms busy(2, 600000000);
    UberShader uber(&device, RenderShaderFormat::SPIRV, MultisamplingConfig(1, false), &library, 2);
    uber.waitForPipelines();
    EXPECT_TRUE(busy.stop()) << "the busy programs spent their patience before the frame's pipelines were built";
}

// Threads that spin until stopped at the lowest nice value there is, 19,
// which a game started at nice 19 has itself; what they spent.
class LowestNiceThreads {
public:
    explicit LowestNiceThreads(int count) {
        for (int i = 0; i < count; i++) {
            threads.emplace_back([this] {
                setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
                const int64_t start = test::threadProcessorNanoseconds();
                while (!stopped.load(std::memory_order_relaxed)) {
                }
                spent += test::threadProcessorNanoseconds() - start;
            });
        }
    }
    ~LowestNiceThreads() { stop(); }
    LowestNiceThreads(const LowestNiceThreads &) = delete;
    LowestNiceThreads &operator=(const LowestNiceThreads &) = delete;

    int64_t stop() {
        stopped = true;
        for (std::thread &t : threads) {
            if (t.joinable()) {
                t.join();
            }
        }
        return spent.load();
    }

private:
    std::atomic<bool> stopped{false};
    std::atomic<int64_t> spent{0};
    std::vector<std::thread> threads;
};

TEST(ShaderCacheWait, WhileNothingWaitsTheGameDrawsBeforeSpecialisedShadersBuild) {
    // Keys queued, nobody waiting for them: a frame being drawn beside the
    // two compile threads keeps the one processor, and the builds get what
    // is left: less than half of what two threads of the lowest nice value
    // get beside the same frame, whatever nice value the game runs at (and
    // a game started at nice 19 has the lowest itself). The game here: a
    // thread at this program's nice value, and one 10 above it.
    const int own = getpriority(PRIO_PROCESS, 0);
    std::vector<int> nicenesses{own};
    if (own < 19) {
        nicenesses.push_back(std::min(own + 10, 19));
    }
    for (const int niceness : nicenesses) {
        SCOPED_TRACE(niceness);
        int64_t builds = 0, lowest = 0;
        std::thread game([&] {
            ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness), 0);
            test::OneProcessor processor;
            ASSERT_TRUE(processor.pinned);
            // The frame: 300 ms of the processor on this thread.
            constexpr int64_t frame = 300000000;
            {
                LowestNiceThreads reference(2);
                test::spendProcessorTime(frame);
                lowest = reference.stop();
            }
            BuiltinShaders library(false, false);
            CostlyPipelineDevice device;
            // Keys for twice the frame's time, more than the lowest threads
            // take beside it.
            device.cost = 10000000;
            SpecializedShaderCache cache(2, 1);
            cache.setup(&device, RenderShaderFormat::SPIRV, &library, MultisamplingConfig(1, false));
            cache.getUberShader()->waitForPipelines();
            const int64_t before = device.spent.load();
            for (uint32_t n = 0; n < 60; n++) cache.submit(keyNumber(1000 + n));
            test::spendProcessorTime(frame);
            builds = device.spent.load() - before;
        });
        game.join();
        EXPECT_LT(builds, lowest / 2) << "the builds took " << builds / 1000000 << " ms beside a frame of 300 ms, "
                                      << "threads of the lowest nice value " << lowest / 1000000 << " ms";
    }
}

// Key builds (on the compile threads, named "Ilvo Shader") wait at a gate
// while it is shut; every other pipeline passes. What the key builds saw of
// their set-up is kept.
struct GatedKeyBuildsDevice : test::FakeDevice {
    std::mutex gateMutex;
    std::condition_variable gateCondition;
    bool shut = true;
    int begun = 0;
    int inside = 0; // begun and not returned
    std::vector<uint32_t> sampleCounts; // of the key builds that returned

    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc &desc) override {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        if (std::string(name) != "Ilvo Shader") {
            return nullptr;
        }
        std::unique_lock<std::mutex> lock(gateMutex);
        begun++;
        inside++;
        gateCondition.notify_all();
        gateCondition.wait(lock, [this] { return !shut; });
        inside--;
        sampleCounts.push_back(desc.multisampling.sampleCount);
        gateCondition.notify_all();
        return nullptr;
    }
    // A hang guard only: idle compile threads take keys at once.
    bool waitForBegun(int n) {
        std::unique_lock<std::mutex> lock(gateMutex);
        return gateCondition.wait_for(lock, std::chrono::seconds(10), [&] { return begun >= n; });
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            shut = false;
        }
        gateCondition.notify_all();
    }
    int count(const int &value) {
        std::lock_guard<std::mutex> lock(gateMutex);
        return value;
    }
};

TEST(ShaderCacheEnd, TheEndDoesNotWaitForBuildsInProgressAndKeepsTheirDeviceUntilTheyAreDone) {
    // Both compile threads inside a build that does not return, as at the
    // idle level on a busy machine: the renderer's end gives up on them
    // after its patience and leaves the cache with the device they build on,
    // which goes only once they are done.
    BuiltinShaders library(false, false);
    auto device = std::make_shared<GatedKeyBuildsDevice>();
    auto cache = std::make_unique<SpecializedShaderCache>(2, 1);
    cache->setup(device.get(), RenderShaderFormat::SPIRV, &library, MultisamplingConfig(1, false));
    cache->getUberShader()->waitForPipelines();
    for (uint32_t n = 0; n < 10; n++) cache->submit(keyNumber(400 + n));
    ASSERT_TRUE(device->waitForBegun(2));
    auto ended = std::async(std::launch::async,
                            [&] { return cache->stopBuilds(SpecializedShaderCache::endPatience); });
    // A bounded wait: the end returns after its patience, or not while the
    // builds are held.
    const bool returned = ended.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!returned) {
        device->open();
    }
    ASSERT_TRUE(returned) << "the end waited for the builds in progress";
    EXPECT_FALSE(ended.get());
    SpecializedShaderCache::leave(std::move(cache), device);
    const std::weak_ptr<GatedKeyBuildsDevice> left = device;
    device.reset();
    EXPECT_EQ(SpecializedShaderCache::reclaimLeft(false), 0u);
    std::shared_ptr<GatedKeyBuildsDevice> kept = left.lock();
    ASSERT_NE(kept, nullptr) << "the device went while its builds were in progress";
    EXPECT_EQ(kept->count(kept->inside), 2);
    kept->open();
    EXPECT_EQ(SpecializedShaderCache::reclaimLeft(true), 1u);
    // Nothing but the test holds the device now; no key was begun after the
    // end.
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(kept->count(kept->inside), 0);
    EXPECT_EQ(kept->count(kept->begun), 2);
}

// The threads of this process that run under the name.
int threadsNamed(const std::string &name) {
    int count = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string named;
        count += std::getline(comm, named) && named == name ? 1 : 0;
    }
    return count;
}

TEST(ShaderCacheEnd, AtTheProcessEndTheCompileThreadsEndWhereTheyAre) {
    // In a child of its own, where nothing but the exit follows: a left
    // cache's threads held inside builds that never return and another
    // cache's waiting for work all end, so that the exit's freeing of the
    // memory is not left to the last of them at the idle level.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            BuiltinShaders library(false, false);
            auto device = std::make_shared<GatedKeyBuildsDevice>();
            auto held = std::make_unique<SpecializedShaderCache>(2, 1);
            held->setup(device.get(), RenderShaderFormat::SPIRV, &library, MultisamplingConfig(1, false));
            held->getUberShader()->waitForPipelines();
            held->submit(keyNumber(1));
            held->submit(keyNumber(2));
            if (!device->waitForBegun(2) || held->stopBuilds(std::chrono::milliseconds(10))) {
                std::_Exit(4);
            }
            SpecializedShaderCache::leave(std::move(held), device);
            SpecializedShaderCache waiting(2, 1);
            waiting.waitForIdle();
            const int before = threadsNamed("Ilvo Shader");
            const bool ended = SpecializedShaderCache::endCompileThreadsForTheExit(std::chrono::seconds(10));
            const int after = threadsNamed("Ilvo Shader");
            std::fprintf(stderr, "%d compile threads before, %d after, %s\n", before, after,
                         ended ? "ended" : "not ended");
            std::fflush(stderr);
            std::_Exit(ended && before == 4 && after == 0 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "4 compile threads before, 0 after, ended");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(ShaderCacheTest, TheEndWithBuildsInProgressBesideBusyProgramsIsBounded) {
    // On one processor beside two programs of normal priority the compile
    // threads, lowered as the renderer lowers them on this device, get next
    // to nothing: the renderer's end must not wait for their builds. The
    // busy programs' patience, two seconds of processor time each, is the
    // bound.
    test::OneProcessor processor;
    ASSERT_TRUE(processor.pinned);
    auto own = std::make_unique<SpecializedShaderCache>(2, 1, compileThreadLevel(device->getDescription().type));
    own->setup(device.get(), RenderShaderFormat::SPIRV, shaders.get(), MultisamplingConfig(1, false));
    own->getUberShader()->waitForPipelines();
    for (uint32_t n = 0; n < 40; n++) own->submit(keyNumber(300 + n));
    // A hang guard only: with the processor free the threads begin at once.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (own->buildCount() < 2 && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(own->buildCount(), 2u);
    {
        test::BusyPrograms busy(2, 2000000000);
        // As the renderer's end does it.
        if (own->stopBuilds(SpecializedShaderCache::endPatience)) {
            own.reset();
        } else {
            SpecializedShaderCache::leave(std::move(own), nullptr);
        }
        EXPECT_TRUE(busy.stop()) << "the busy programs spent their patience before the end returned";
    }
    // With the processor free again what was left finishes.
    SpecializedShaderCache::reclaimLeft(true);
}

TEST(ShaderCacheWait, AChangeOfSetUpDoesNotWaitForABuildInProgressNorStoresItsShader) {
    // The multisampling change with the one compile thread inside a build
    // that does not return: the change goes through, the held build ends
    // later with the set-up it began with, and its shader, made for one
    // sample, is never stored; the key built again has four.
    BuiltinShaders library(false, false);
    GatedKeyBuildsDevice device;
    SpecializedShaderCache cache(1, 1);
    cache.setup(&device, RenderShaderFormat::SPIRV, &library, MultisamplingConfig(1, false));
    cache.getUberShader()->waitForPipelines();
    const ShaderKey key = keyNumber(1), queued = keyNumber(2);
    cache.submit(key);
    cache.submit(queued);
    ASSERT_TRUE(device.waitForBegun(1));
    auto changed = std::async(std::launch::async, [&] {
        cache.dropBuilds();
        cache.destroyAll();
        cache.setup(&device, RenderShaderFormat::SPIRV, &library, MultisamplingConfig(4, true));
        cache.getUberShader()->waitForPipelines();
    });
    const bool returned = changed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    device.open();
    ASSERT_TRUE(returned) << "the change waited for the build in progress";
    changed.get();
    cache.waitForIdle();
    EXPECT_EQ(cache.getShader(key), nullptr);
    EXPECT_EQ(cache.getShader(queued), nullptr);
    EXPECT_EQ(cache.specializedCount(), 0u);
    EXPECT_EQ(cache.buildCount(), 1u);

    cache.submit(key);
    // A hang guard only.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cache.getShader(key) == nullptr && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(cache.getShader(key), nullptr);
    std::lock_guard<std::mutex> lock(device.gateMutex);
    EXPECT_EQ(device.sampleCounts, (std::vector<uint32_t>{1, 4}));
}

} // namespace
} // namespace Ilvo
