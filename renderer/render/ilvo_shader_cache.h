// Specialised raster pipelines built in the background: the graphics thread
// submits the render state of every draw, compile threads build a shader for
// each state not seen before, and the framebuffer renderer draws with the uber
// shader until the state's shader is there.
#pragma once

#include "render/ilvo_raster_shader.h"
#include "spirv/ilvo_spirv.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Ilvo {

class SpecializedShaderCache {
public:
    // Thread counts for a machine with hc hardware threads (0 counts as 1).
    static uint32_t compileThreadCount(uint32_t hardwareThreads);
    static uint32_t uberThreadCount(uint32_t hardwareThreads);

    // The compile threads run at `builderLevel` (setThreadPriority), the
    // idle level unless the renderer asks for another.
    SpecializedShaderCache(uint32_t threadCount, uint32_t uberThreadCount, int32_t builderLevel = 0);
    ~SpecializedShaderCache();
    SpecializedShaderCache(const SpecializedShaderCache &) = delete;
    SpecializedShaderCache &operator=(const SpecializedShaderCache &) = delete;

    void setup(cresk::RenderDevice *device, cresk::RenderShaderFormat format, const BuiltinShaders *library,
               const MultisamplingConfig &multisampling);
    void submit(const ShaderKey &key);
    // Null until the key's shader is finished, and for keys whose build failed.
    SpecializedShader *getShader(const ShaderKey &key);
    UberShader *getUberShader() { return uberShader.get(); }
    // Drops every queued key and returns once no compile thread is busy.
    void waitForIdle();
    // Drops every queued key without waiting: a build in progress goes on
    // with the set-up it began with, and its shader is never stored. For a
    // change of set-up (destroyAll, then setup), which must not wait for a
    // build at the idle level: a busy machine may leave it no processor for
    // a long time, and nothing unprivileged can raise it again.
    void dropBuilds();
    // Returns once every queued key is built (none is dropped); the keys no
    // compile thread has taken yet are built on the calling thread.
    void waitForQueue();
    void destroyAll();
    uint32_t specializedCount();
    // Keys whose build raised an error (kept on the uber shader).
    uint32_t failedCount();
    // Builds started since construction, failed ones included.
    uint64_t buildCount() const { return builds.load(); }

    // For the renderer's end: drops every queued key, abandons the uber
    // variants not begun and stops every compile thread once its build in
    // progress is done, raising the threads back to normal where privileges
    // allow it. Waits for them up to `patience`; false when a build still
    // runs then: the cache, and the device it builds on, must then outlive
    // it (see leave).
    bool stopBuilds(std::chrono::milliseconds patience);
    // What the renderer's end gives the builds in progress.
    static constexpr std::chrono::milliseconds endPatience{500};
    // Keeps a cache whose builds had not ended, with what they use beside it
    // (`keep`: the device and its interface, destroyed after the cache),
    // until its compile threads have ended: at the latest as the process
    // ends. The program itself ends without waiting.
    static void leave(std::unique_ptr<SpecializedShaderCache> cache, std::shared_ptr<void> keep);
    // Destroys the left caches whose compile threads have ended, and what
    // was kept with them; with `wait`, all of them, waiting for their builds.
    // The count destroyed.
    static size_t reclaimLeft(bool wait);
    // For the very end of the process, after which nothing but its exit
    // comes (a quick exit runs it): the compile threads of every cache,
    // left or not, are ended where they are, within `patience`. The exit
    // then frees the process's memory on the calling thread instead of on
    // the last of them to end, at the idle level, which a busy machine may
    // hold for a minute. True when none is left.
    static bool endCompileThreadsForTheExit(std::chrono::milliseconds patience);
    static constexpr std::chrono::milliseconds exitPatience{2000};

    // The parsed module of a slot (0-3, 8, 9 on the SPIR-V path), of the
    // set-up new builds take.
    SpirvShader &module(uint32_t slot);

private:
    struct CompileThread {
        SpecializedShaderCache *cache = nullptr;
        std::thread thread;
        std::atomic<bool> running{false};
        // The thread's system id, once it runs (0 before).
        std::atomic<int> systemId{0};
        std::atomic<bool> ended{false};
    };

    // What a build uses: made by each set-up and held by the builds begun
    // with it, which may outlive the next set-up.
    struct BuildSet {
        cresk::RenderDevice *device = nullptr;
        std::shared_ptr<UberShader> uberShader;
        SpirvShader modules[RasterModuleSlotCount];
        cresk::RenderShaderFormat format = cresk::RenderShaderFormat::UNKNOWN;
        MultisamplingConfig multisampling;
    };

    void compileLoop(CompileThread *self);
    // Builds the key's shader with the set and stores it, a failed build as
    // null; not at all when a set-up or a drop came since `epoch`.
    void build(const ShaderKey &key, const std::shared_ptr<BuildSet> &set, uint64_t epoch);
    // Drops the queue, abandons the uber variants not begun and tells every
    // compile thread to stop.
    void stopThreads();

    std::shared_ptr<UberShader> uberShader;
    // Under queueMutex: the set new builds take, and the count of set-ups
    // and drops (also read under shadersMutex, where a build stores).
    std::shared_ptr<BuildSet> buildSet;
    std::atomic<uint64_t> epoch{0};
    std::mutex submittedMutex;
    std::deque<ShaderKey> queue;
    std::mutex queueMutex;
    int32_t activeThreads = 0;
    std::atomic<size_t> endedThreads{0};
    std::condition_variable queueCondition;
    std::condition_variable idleCondition;
    std::unordered_map<uint64_t, bool> submitted;
    // A null entry marks a key whose build failed.
    std::unordered_map<uint64_t, std::unique_ptr<SpecializedShader>> shaders;
    std::mutex shadersMutex;
    std::vector<std::unique_ptr<CompileThread>> compileThreads;
    uint32_t uberThreads = 0;
    int32_t builderLevel = 0;
    std::unique_ptr<HlslCompiler> compiler;
    std::atomic<uint64_t> builds{0};
};

} // namespace Ilvo
