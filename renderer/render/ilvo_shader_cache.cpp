#include "render/ilvo_shader_cache.h"

#include "core/ilvo_render_worker.h"
#include "render/ilvo_shader_compiler.h"

#include <cstdio>
#include <exception>

namespace Ilvo {

uint32_t SpecializedShaderCache::compileThreadCount(uint32_t hardwareThreads) {
    const uint32_t hc = hardwareThreads == 0 ? 1 : hardwareThreads;
    return hc > 1 ? hc / 2 : 1;
}

uint32_t SpecializedShaderCache::uberThreadCount(uint32_t hardwareThreads) {
    const uint32_t hc = hardwareThreads == 0 ? 1 : hardwareThreads;
    return hc < 4 ? 1 : hc - 2;
}

SpecializedShaderCache::SpecializedShaderCache(uint32_t threadCount, uint32_t uberThreadCount)
    : uberThreads(uberThreadCount) {
    compiler = std::make_unique<HlslCompiler>();
    activeThreads = int32_t(threadCount);
    try {
        for (uint32_t i = 0; i < threadCount; i++) {
            auto compileThread = std::make_unique<CompileThread>();
            compileThread->cache = this;
            compileThread->running = true;
            CompileThread *self = compileThread.get();
            compileThreads.push_back(std::move(compileThread));
            self->thread = std::thread(&SpecializedShaderCache::compileLoop, this, self);
        }
    } catch (...) {
        // The last entry never started; stop the others before giving up.
        if (!compileThreads.empty() && !compileThreads.back()->thread.joinable()) {
            compileThreads.pop_back();
            std::lock_guard<std::mutex> lock(queueMutex);
            activeThreads--;
        }
        for (auto &t : compileThreads) {
            {
                std::lock_guard<std::mutex> lock(queueMutex);
                t->running = false;
            }
            queueCondition.notify_all();
            t->thread.join();
        }
        throw;
    }
}

SpecializedShaderCache::~SpecializedShaderCache() {
    // Before any join: a quit waits for the builds in progress, not for
    // variants that would begin while the compile threads finish.
    if (uberShader) {
        uberShader->abandonPipelines();
    }
    for (auto &t : compileThreads) {
        // Under the mutex, so that a thread between its check and its wait
        // cannot miss the wake-up.
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            t->running = false;
        }
        queueCondition.notify_all();
        t->thread.join();
    }
    compileThreads.clear();
    compiler.reset();
    shaders.clear();
    submitted.clear();
    queue.clear();
    for (SpirvShader &m : modules) {
        m = SpirvShader();
    }
    uberShader.reset();
}

void SpecializedShaderCache::setup(cresk::RenderDevice *newDevice, cresk::RenderShaderFormat format,
                                   const BuiltinShaders *library, const MultisamplingConfig &newMultisampling) {
    device = newDevice;
    shaderFormat = format;
    multisampling = newMultisampling;
    std::unique_ptr<UberShader> next =
        std::make_unique<UberShader>(device, format, multisampling, library, uberThreads);
    uberShader = std::move(next);
    if (format == cresk::RenderShaderFormat::SPIRV) {
        for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
            uint64_t bytes = 0;
            const uint32_t *words = rasterModuleWords(slot, &bytes);
            modules[slot] = SpirvShader();
            modules[slot].parse(words, bytes);
        }
    }
}

void SpecializedShaderCache::compileLoop(CompileThread *self) {
    setThreadName("Ilvo Shader");
    // Below the game's frames, which draw with the uber shader meanwhile and
    // never wait for a key. Without privileges the thread is never raised
    // again: a wait for the queue builds the keys not taken itself.
    setThreadPriority(0);
    while (self->running) {
        std::unique_lock<std::mutex> lock(queueMutex);
        activeThreads--;
        idleCondition.notify_all();
        queueCondition.wait(lock, [&] { return !self->running || !queue.empty(); });
        activeThreads++;
        if (!self->running || queue.empty()) {
            continue;
        }
        const ShaderKey key = queue.front();
        queue.pop_front();
        lock.unlock();

        build(key);
    }
    std::lock_guard<std::mutex> lock(queueMutex);
    activeThreads--;
    idleCondition.notify_all();
}

void SpecializedShaderCache::build(const ShaderKey &key) {
    builds++;
    std::unique_ptr<SpecializedShader> shader;
    try {
        shader = std::make_unique<SpecializedShader>(device, key, uberShader->rasterLayout(), shaderFormat,
                                                     multisampling, compiler.get(), modules);
    } catch (const std::exception &e) {
        // The key stays on the uber shader.
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "A specialised shader could not be built.\n");
    }
    std::lock_guard<std::mutex> shadersLock(shadersMutex);
    shaders[key.hash()] = std::move(shader);
}

void SpecializedShaderCache::submit(const ShaderKey &key) {
    const uint64_t hash = key.hash();
    {
        std::lock_guard<std::mutex> lock(submittedMutex);
        bool &seen = submitted[hash];
        if (seen) {
            return;
        }
        seen = true;
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.push_back(key);
    }
    queueCondition.notify_all();
}

SpecializedShader *SpecializedShaderCache::getShader(const ShaderKey &key) {
    const uint64_t hash = key.hash();
    std::lock_guard<std::mutex> lock(shadersMutex);
    auto it = shaders.find(hash);
    return it != shaders.end() ? it->second.get() : nullptr;
}

void SpecializedShaderCache::waitForIdle() {
    std::unique_lock<std::mutex> lock(queueMutex);
    queue.clear();
    idleCondition.wait(lock, [&] { return activeThreads <= 0; });
}

void SpecializedShaderCache::waitForQueue() {
    if (compileThreads.empty()) {
        return; // nobody would ever take the keys
    }
    // The keys no compile thread has taken are built here, at the waiter's
    // priority: the compile threads run at the lowest, which a busy machine
    // leaves next to no time and which cannot be raised without privileges.
    std::unique_lock<std::mutex> lock(queueMutex);
    while (!queue.empty()) {
        const ShaderKey key = queue.back();
        queue.pop_back();
        lock.unlock();
        build(key);
        lock.lock();
    }
    idleCondition.wait(lock, [&] { return queue.empty() && activeThreads <= 0; });
}

void SpecializedShaderCache::destroyAll() {
    {
        std::lock_guard<std::mutex> lock(shadersMutex);
        shaders.clear();
    }
    std::lock_guard<std::mutex> lock(submittedMutex);
    submitted.clear();
}

uint32_t SpecializedShaderCache::specializedCount() {
    std::lock_guard<std::mutex> lock(shadersMutex);
    uint32_t count = 0;
    for (const auto &entry : shaders) {
        count += entry.second != nullptr ? 1 : 0;
    }
    return count;
}

uint32_t SpecializedShaderCache::failedCount() {
    std::lock_guard<std::mutex> lock(shadersMutex);
    return uint32_t(shaders.size()) - [&] {
        uint32_t count = 0;
        for (const auto &entry : shaders) count += entry.second != nullptr ? 1 : 0;
        return count;
    }();
}

} // namespace Ilvo
