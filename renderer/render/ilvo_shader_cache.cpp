#include "render/ilvo_shader_cache.h"

#include "core/ilvo_render_worker.h"
#include "render/ilvo_shader_compiler.h"

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Ilvo {

uint32_t SpecializedShaderCache::compileThreadCount(uint32_t hardwareThreads) {
    const uint32_t hc = hardwareThreads == 0 ? 1 : hardwareThreads;
    return hc > 1 ? hc / 2 : 1;
}

uint32_t SpecializedShaderCache::uberThreadCount(uint32_t hardwareThreads) {
    const uint32_t hc = hardwareThreads == 0 ? 1 : hardwareThreads;
    return hc < 4 ? 1 : hc - 2;
}

namespace {

// A cache whose builds outlived the renderer's end, with what it builds on.
struct LeftCache {
    std::unique_ptr<SpecializedShaderCache> cache;
    std::shared_ptr<void> keep;
};

// Every cache with compile threads, and the left ones.
struct Caches {
    std::mutex mutex;
    std::vector<SpecializedShaderCache *> live;
    std::vector<LeftCache> left;
    // A process that ends by returning from main waits here: no build may
    // still run in the driver while the libraries' statics go.
    ~Caches() { SpecializedShaderCache::reclaimLeft(true); }
};

Caches &caches() {
    static Caches all;
    return all;
}

// Ends the calling thread at once, wherever it is: only at the process's
// end, when nothing will take the locks it may hold.
void endThisThread(int) { syscall(SYS_exit, 0); }

bool threadGone(pid_t tid) { return syscall(SYS_tgkill, getpid(), tid, 0) != 0 && errno == ESRCH; }

void endCompileThreadsAtQuickExit() {
    SpecializedShaderCache::endCompileThreadsForTheExit(SpecializedShaderCache::exitPatience);
}

} // namespace

SpecializedShaderCache::SpecializedShaderCache(uint32_t threadCount, uint32_t uberThreadCount, int32_t level)
    : uberThreads(uberThreadCount), builderLevel(level) {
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
    if (!compileThreads.empty()) {
        static std::once_flag registered;
        std::call_once(registered, [] { std::at_quick_exit(endCompileThreadsAtQuickExit); });
        Caches &all = caches();
        std::lock_guard<std::mutex> lock(all.mutex);
        all.live.push_back(this);
    }
}

SpecializedShaderCache::~SpecializedShaderCache() {
    if (!compileThreads.empty()) {
        Caches &all = caches();
        std::lock_guard<std::mutex> lock(all.mutex);
        std::erase(all.live, this);
    }
    // Before any join: a quit waits for the builds in progress, not for
    // variants or keys that would begin while the compile threads finish.
    stopThreads();
    for (auto &t : compileThreads) {
        t->thread.join();
    }
    compileThreads.clear();
    compiler.reset();
    shaders.clear();
    submitted.clear();
    queue.clear();
    buildSet.reset();
    uberShader.reset();
}

void SpecializedShaderCache::stopThreads() {
    if (uberShader) {
        uberShader->abandonPipelines();
    }
    {
        // Under the mutex, so that a thread between its check and its wait
        // cannot miss the wake-up; all at once, so that no thread takes a
        // key while another is joined.
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.clear();
        for (auto &t : compileThreads) {
            t->running = false;
        }
    }
    queueCondition.notify_all();
}

bool SpecializedShaderCache::stopBuilds(std::chrono::milliseconds patience) {
    stopThreads();
    for (auto &t : compileThreads) {
        if (const int id = t->systemId.load(); id != 0) {
            raiseThreadToNormal(id);
        }
    }
    // Looked at without the queue's mutex: a compile thread that holds it
    // runs lowered, where a busy machine may hold it for long.
    const auto until = std::chrono::steady_clock::now() + patience;
    while (endedThreads.load() < compileThreads.size()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void SpecializedShaderCache::leave(std::unique_ptr<SpecializedShaderCache> cache, std::shared_ptr<void> keep) {
    reclaimLeft(false);
    Caches &all = caches();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.left.push_back({std::move(cache), std::move(keep)});
}

size_t SpecializedShaderCache::reclaimLeft(bool wait) {
    Caches &all = caches();
    std::vector<LeftCache> done;
    {
        std::lock_guard<std::mutex> lock(all.mutex);
        for (auto it = all.left.begin(); it != all.left.end();) {
            const SpecializedShaderCache &cache = *it->cache;
            if (wait || cache.endedThreads.load() >= cache.compileThreads.size()) {
                done.push_back(std::move(*it));
                it = all.left.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The cache first (its shaders' pipelines), then the device it built on.
    for (LeftCache &c : done) {
        c.cache.reset();
        c.keep.reset();
    }
    return done.size();
}

bool SpecializedShaderCache::endCompileThreadsForTheExit(std::chrono::milliseconds patience) {
    std::vector<pid_t> ending;
    {
        Caches &all = caches();
        std::lock_guard<std::mutex> lock(all.mutex);
        // Not the calling thread: it is the one that ends the process.
        const int self = int(gettid());
        auto add = [&](const SpecializedShaderCache &cache) {
            for (const auto &t : cache.compileThreads) {
                if (const int id = t->systemId.load(); id != 0 && id != self && !t->ended.load()) {
                    ending.push_back(pid_t(id));
                }
            }
        };
        for (const SpecializedShaderCache *cache : all.live) {
            add(*cache);
        }
        for (const LeftCache &c : all.left) {
            add(*c.cache);
        }
    }
    if (ending.empty()) {
        return true;
    }
    struct sigaction action {};
    action.sa_handler = endThisThread;
    sigemptyset(&action.sa_mask);
    sigaction(SIGRTMAX, &action, nullptr);
    for (pid_t tid : ending) {
        syscall(SYS_tgkill, getpid(), tid, SIGRTMAX);
    }
    const auto until = std::chrono::steady_clock::now() + patience;
    for (pid_t tid : ending) {
        while (!threadGone(tid)) {
            if (std::chrono::steady_clock::now() >= until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

SpirvShader &SpecializedShaderCache::module(uint32_t slot) {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (!buildSet) {
        buildSet = std::make_shared<BuildSet>();
    }
    return buildSet->modules[slot];
}

void SpecializedShaderCache::setup(cresk::RenderDevice *newDevice, cresk::RenderShaderFormat format,
                                   const BuiltinShaders *library, const MultisamplingConfig &newMultisampling) {
    auto set = std::make_shared<BuildSet>();
    set->device = newDevice;
    set->format = format;
    set->multisampling = newMultisampling;
    set->uberShader = std::make_shared<UberShader>(newDevice, format, newMultisampling, library, uberThreads);
    if (format == cresk::RenderShaderFormat::SPIRV) {
        for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
            uint64_t bytes = 0;
            const uint32_t *words = rasterModuleWords(slot, &bytes);
            set->modules[slot].parse(words, bytes);
        }
    }
    uberShader = set->uberShader;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        buildSet.swap(set);
        epoch++;
    }
    // The previous uber shader goes here, or after the last build that
    // holds it; not under the mutex, since it waits for its threads.
    set.reset();
}

void SpecializedShaderCache::compileLoop(CompileThread *self) {
    setThreadName("Ilvo Shader");
    self->systemId = int(gettid());
    // Below the game's frames, which draw with the uber shader meanwhile and
    // never wait for a key. Without privileges the thread is never raised
    // again: a wait for the queue builds the keys not taken itself, and the
    // end and a change of set-up do not wait for a build in progress.
    setThreadPriority(builderLevel);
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
        const std::shared_ptr<BuildSet> set = buildSet;
        const uint64_t taken = epoch.load();
        lock.unlock();

        build(key, set, taken);
    }
    std::lock_guard<std::mutex> lock(queueMutex);
    activeThreads--;
    self->ended = true;
    endedThreads++;
    idleCondition.notify_all();
}

void SpecializedShaderCache::build(const ShaderKey &key, const std::shared_ptr<BuildSet> &set, uint64_t taken) {
    builds++;
    std::unique_ptr<SpecializedShader> shader;
    try {
        if (!set || !set->uberShader) {
            throw std::runtime_error("A specialised shader was asked for before the cache was set up.");
        }
        shader = std::make_unique<SpecializedShader>(set->device, key, set->uberShader->rasterLayout(), set->format,
                                                     set->multisampling, compiler.get(), set->modules);
    } catch (const std::exception &e) {
        // The key stays on the uber shader.
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "A specialised shader could not be built.\n");
    }
    {
        std::lock_guard<std::mutex> shadersLock(shadersMutex);
        if (epoch.load() == taken) {
            shaders[key.hash()] = std::move(shader);
            return;
        }
    }
    // Built for a set-up that is gone or dropped: it goes here, not under
    // the mutex the frames look shaders up with.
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

void SpecializedShaderCache::dropBuilds() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.clear();
    }
    // Under the shaders' mutex: a build that stores after this sees it.
    std::lock_guard<std::mutex> lock(shadersMutex);
    epoch++;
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
        const std::shared_ptr<BuildSet> set = buildSet;
        const uint64_t taken = epoch.load();
        lock.unlock();
        build(key, set, taken);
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
