// Specialised raster pipelines built in the background: the graphics thread
// submits the render state of every draw, compile threads build a shader for
// each state not seen before, and the framebuffer renderer draws with the uber
// shader until the state's shader is there.
#pragma once

#include "render/ilvo_raster_shader.h"
#include "spirv/ilvo_spirv.h"

#include <atomic>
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

    SpecializedShaderCache(uint32_t threadCount, uint32_t uberThreadCount);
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
    // Returns once every queued key is built (none is dropped); the keys no
    // compile thread has taken yet are built on the calling thread.
    void waitForQueue();
    void destroyAll();
    uint32_t specializedCount();
    // Keys whose build raised an error (kept on the uber shader).
    uint32_t failedCount();
    // Builds started since construction, failed ones included.
    uint64_t buildCount() const { return builds.load(); }

    // The parsed module of a slot (0-3, 8, 9 on the SPIR-V path).
    SpirvShader &module(uint32_t slot) { return modules[slot]; }

private:
    struct CompileThread {
        SpecializedShaderCache *cache = nullptr;
        std::thread thread;
        std::atomic<bool> running{false};
    };

    void compileLoop(CompileThread *self);
    // Builds the key's shader and stores it, a failed build as null.
    void build(const ShaderKey &key);

    cresk::RenderDevice *device = nullptr;
    std::unique_ptr<UberShader> uberShader;
    SpirvShader modules[RasterModuleSlotCount];
    std::mutex submittedMutex;
    std::deque<ShaderKey> queue;
    std::mutex queueMutex;
    int32_t activeThreads = 0;
    std::condition_variable queueCondition;
    std::condition_variable idleCondition;
    std::unordered_map<uint64_t, bool> submitted;
    // A null entry marks a key whose build failed.
    std::unordered_map<uint64_t, std::unique_ptr<SpecializedShader>> shaders;
    std::mutex shadersMutex;
    std::vector<std::unique_ptr<CompileThread>> compileThreads;
    uint32_t uberThreads = 0;
    cresk::RenderShaderFormat shaderFormat = cresk::RenderShaderFormat::UNKNOWN;
    std::unique_ptr<HlslCompiler> compiler;
    MultisamplingConfig multisampling;
    std::atomic<uint64_t> builds{0};
};

} // namespace Ilvo
