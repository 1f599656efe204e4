#include "textures/ilvo_texture_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/ilvo_render_worker.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "shaders/ilvo_descriptor_sets.h"
#include "vesk/config/config.h"
#include "vesk/printable_text.h"

namespace Ilvo {

using cresk::RenderTextureLayout;

namespace {

constexpr uint64_t tmemUploadBufferSize = 4096;

std::atomic<uint64_t> tmemTextureCounter{0};
std::atomic<uint64_t> decodedTextureCounter{0};

} // namespace

// The most of a refusal's reason a line quotes: the reasons are the
// reader's own words, with numbers and at most a name or two of the pack.
constexpr size_t maxToldRefusalBytes = 512;

void reportRefusedReplacement(const std::string &relativePath, const std::string &refusal) {
    // The path is the pack's, as long as a zip entry's name may be.
    std::fprintf(stderr, "Replacement %s refused: %s.\n", toldPackName(relativePath).c_str(),
                 refusal.empty() ? "it cannot be used"
                                 : vesk::printable(vesk::config::excerpt(refusal, maxToldRefusalBytes)).c_str());
}

bool readReplacementFile(const FileSystem &fileSystem, const std::string &relativePath, ReadBudget &budget,
                         FileBytes &bytes, std::string &refusal) {
    bytes.clear();
    const uint64_t size = fileSystem.getSize(relativePath);
    if (size == 0) {
        const std::string notAFile = fileSystem.whyNotAFile(relativePath);
        refusal = !notAFile.empty()                ? notAFile
                  : fileSystem.exists(relativePath) ? "it is empty"
                                                    : "the pack does not hold it";
        return false;
    }
    if (size > FileSystem::maxFileSize) {
        refusal = "it holds " + std::to_string(size) + " bytes, more than the " +
                  std::to_string(FileSystem::maxFileSize) + " a pack file may hold";
        return false;
    }
    std::string why;
    if (!fileSystem.read(relativePath, bytes, budget, &why) || bytes.empty()) {
        bytes.clear();
        refusal = why.empty() ? "it cannot be read" : "it cannot be read: " + why;
        return false;
    }
    return true;
}

void TextureCache::refuseReplacement(uint32_t directoryIndex, const std::string &relativePath,
                                     const std::string &refusal) {
    {
        std::lock_guard<std::mutex> lock(refusedMutex);
        if (!refusedReplacements.emplace(directoryIndex, relativePath).second) {
            return;
        }
    }
    reportRefusedReplacement(relativePath, refusal);
}

ReplacementLimits TextureCache::replacementLimits(uint64_t hash) const {
    ReplacementLimits limits;
    limits.memoryBudget = textureMap.replacementMap.maxMemorySize;
    auto found = textureMap.hashMap.find(hash);
    if (found != textureMap.hashMap.end() && found->second < textureMap.textures.size()) {
        if (const Texture *replaced = textureMap.textures[found->second].get()) {
            limits.replacedWidth = replaced->width;
            limits.replacedHeight = replaced->height;
        }
    }
    return limits;
}

uint64_t TextureCache::tmemTexturesNamed() { return tmemTextureCounter.load(); }
uint64_t TextureCache::decodedTexturesNamed() { return decodedTextureCounter.load(); }

TextureDecodeConstants textureDecodeConstants(const TextureUpload &upload) {
    return {{upload.width, upload.height, upload.loadTile.fmt, upload.loadTile.siz, uint32_t(upload.loadTile.tmem) * 8,
             uint32_t(upload.loadTile.line) * 8, upload.tlut, upload.loadTile.palette}};
}

TextureCache::TextureCache(RenderWorker *directWorker, RenderWorker *copyWorker, uint32_t streamThreadCount,
                           const BuiltinShaders *builtinShaders)
    : builtinShaders(builtinShaders), streamThreadCount(streamThreadCount), directWorker(directWorker),
      copyWorker(copyWorker) {
    if (copyWorker != nullptr && copyWorker->commandQueue) {
        loaderCommandList = copyWorker->commandQueue->createCommandList();
    }
    if (copyWorker != nullptr && copyWorker->device != nullptr) {
        loaderCommandFence = copyWorker->device->createCommandFence();
    }
    if (directWorker != nullptr && directWorker->device != nullptr) {
        copySemaphore = directWorker->device->createCommandSemaphore();
        cresk::RenderPoolDesc poolDesc;
        poolDesc.heapType = cresk::RenderHeapType::UPLOAD;
        poolDesc.minBlockCount = 0;
        poolDesc.maxBlockCount = 0;
        poolDesc.useLinearAlgorithm = true;
        poolDesc.allowOnlyBuffers = true;
        uploadBufferPool = directWorker->device->createPool(poolDesc);
    }
    // Set before the start so that a destructor right after still stops it.
    uploadThreadRunning = true;
    try {
        uploadThread = std::make_unique<std::thread>(&TextureCache::uploadThreadLoop, this);
    } catch (...) {
        uploadThreadRunning = false;
        throw;
    }
    // Counted before the workers exist, so the count reaches 0 only once
    // every worker has come to its first wait.
    streamThreadsActive = int32_t(streamThreadCount);
    try {
        for (uint32_t i = 0; i < streamThreadCount; i++) {
            streamWorkers.push_back(std::make_unique<StreamWorker>(this));
        }
    } catch (...) {
        streamWorkers.clear();
        stopUploadThread();
        throw;
    }
}

TextureCache::~TextureCache() {
    waitForStreamWorkers(true);
    streamWorkers.clear();
    stopUploadThread();
    tmemDecodeDescriptorSets.clear();
    tmemUploadBuffers.clear();
    replacementUploadBuffers.clear();
    uploadBufferPool.reset();
    copySemaphore.reset();
    loaderCommandFence.reset();
    loaderCommandList.reset();
}

void TextureCache::stopUploadThread() {
    if (!uploadThread) {
        return;
    }
    {
        // Under the mutex, so the thread cannot miss the wake-up between its
        // test and its wait.
        std::lock_guard<std::mutex> lock(uploadQueueMutex);
        uploadThreadRunning = false;
    }
    uploadQueueChanged.notify_all();
    uploadThread->join();
    uploadThread.reset();
}

TextureCache::StreamWorker::StreamWorker(TextureCache *textureCache) : textureCache(textureCache) {
    RenderWorker *direct = textureCache->directWorker;
    if (direct != nullptr && direct->device != nullptr) {
        worker = std::make_unique<RenderWorker>(direct->device, "Ilvo Stream Worker",
                                                cresk::RenderCommandListType::COPY);
    }
    running.exchange(true);
    thread = std::thread(&StreamWorker::run, this);
}

TextureCache::StreamWorker::~StreamWorker() {
    {
        std::lock_guard<std::mutex> lock(textureCache->streamMutex);
        running.exchange(false);
    }
    // Every worker wakes; the others find their own flag set and wait again.
    textureCache->streamCondition.notify_all();
    thread.join();
    uploadBuffer.reset();
    worker.reset();
}

void TextureCache::StreamWorker::run() {
    setThreadName("Ilvo Stream");
    setThreadPriority(2);
    TextureCache *cache = textureCache;
    while (running) {
        StreamRequest request;
        bool taken = false;
        {
            std::unique_lock<std::mutex> lock(cache->streamMutex);
            cache->streamThreadsActive--;
            cache->streamCondition.wait(lock, [&] { return !running || !cache->streamQueue.empty(); });
            cache->streamThreadsActive++;
            if (!cache->streamQueue.empty()) {
                request = std::move(cache->streamQueue.back());
                cache->streamQueue.pop_back();
                taken = true;
            }
        }
        if (!taken || !request.fileSystem) {
            continue;
        }
        cache->streamRequest(request, worker.get(), uploadBuffer);
    }
    // A stopped worker is busy no more.
    std::lock_guard<std::mutex> lock(cache->streamMutex);
    cache->streamThreadsActive--;
}

void TextureCache::streamRequest(StreamRequest &request, RenderWorker *worker,
                                 std::unique_ptr<cresk::RenderBuffer> &uploadBuffer) {
    int64_t start = 0;
    Timer::current(start);
    std::string unread;
    // Held only while the file is decoded: a worker keeps no file's memory
    // between requests.
    FileBytes bytes;
    const bool loaded = readReplacementFile(*request.fileSystem, request.relativePath, readBudget, bytes, unread);
    const uint64_t size = bytes.size();
    const int64_t elapsed = Timer::elapsedMicroseconds(start);
    {
        std::lock_guard<std::mutex> lock(streamStatsMutex);
        streamTimeTotal += uint64_t(std::max<int64_t>(elapsed, 0));
        streamCount++;
    }
    if (!loaded) {
        refuseReplacement(request.directoryIndex, request.relativePath, unread);
        return;
    }
    if (worker == nullptr || !worker->isUsable()) {
        return;
    }
    worker->commandList->begin();
    std::string refusal;
    std::unique_ptr<Texture> texture = Texture::fromFileBytes(worker->device, worker->commandList.get(), bytes.data(),
                                                              size, uploadBuffer, nullptr, nullptr, &request.limits,
                                                              &refusal);
    bytes.clear();
    worker->commandList->end();
    if (!texture) {
        refuseReplacement(request.directoryIndex, request.relativePath, refusal);
        return;
    }
    worker->execute();
    worker->wait();
    {
        std::lock_guard<std::mutex> lock(uploadQueueMutex);
        streamResults.push_back({std::move(texture), request.directoryIndex, std::move(request.relativePath),
                                 request.preloaded, std::move(request.fileSystem)});
    }
    uploadQueueChanged.notify_all();
}

void TextureCache::serveStreamQueue() {
    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<cresk::RenderBuffer> uploadBuffer;
    for (;;) {
        StreamRequest request;
        {
            std::lock_guard<std::mutex> lock(streamMutex);
            // Without workers nothing serves the queue, as before any wait.
            if (streamQueue.empty() || streamWorkers.empty()) {
                break;
            }
            request = std::move(streamQueue.back());
            streamQueue.pop_back();
        }
        if (!request.fileSystem) {
            continue;
        }
        if (!worker && directWorker != nullptr && directWorker->device != nullptr) {
            worker = std::make_unique<RenderWorker>(directWorker->device, "Ilvo Stream Worker",
                                                    cresk::RenderCommandListType::COPY);
        }
        streamRequest(request, worker.get(), uploadBuffer);
    }
    // Each upload was waited for: the buffer may go before its worker.
    uploadBuffer.reset();
}

void TextureCache::waitForStreamWorkers(bool clearQueue) {
    if (clearQueue) {
        std::lock_guard<std::mutex> lock(streamMutex);
        std::deque<StreamRequest>().swap(streamQueue);
    } else {
        // What no worker has taken is loaded here, at the waiter's priority:
        // the workers run below normal, which a busy machine holds back and
        // which cannot be raised again without privileges.
        serveStreamQueue();
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(streamMutex);
            // A worker not yet woken for a queued request still counts as idle,
            // so the queue must be empty too.
            if (streamThreadsActive <= 0 && (streamQueue.empty() || streamWorkers.empty())) {
                return;
            }
        }
        sleepMilliseconds(1);
    }
}

void TextureCache::queueGPUUpload(uint64_t hash, uint64_t creationFrame, const uint8_t *bytes, int bytesCount,
                                  int width, int height, int tlut, const LoadTile &loadTile, bool decodeTMEM) {
    TextureUpload upload;
    upload.hash = hash;
    upload.creationFrame = creationFrame;
    upload.width = uint32_t(width);
    upload.height = uint32_t(height);
    upload.tlut = uint32_t(tlut);
    upload.loadTile = loadTile;
    upload.decodeTMEM = decodeTMEM;
    if (bytes != nullptr && bytesCount > 0) {
        // TMEM holds 4096 bytes; more cannot come from a load.
        const size_t count = std::min<size_t>(size_t(bytesCount), tmemUploadBufferSize);
        upload.bytes.assign(bytes, bytes + count);
    }
    {
        std::lock_guard<std::mutex> lock(uploadQueueMutex);
        uploadQueue.push_back(std::move(upload));
    }
    uploadQueueChanged.notify_all();
}

void TextureCache::waitForGPUUploads() {
    std::unique_lock<std::mutex> lock(uploadQueueMutex);
    uploadQueueFinished.wait(lock, [this] { return uploadQueue.empty(); });
}

bool TextureCache::useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t &textureIndex) {
    TextureFloat2 scale;
    TextureFloat3 dimensions;
    bool replaced = false, mipmapped = false, halfShift = false;
    std::lock_guard<std::mutex> lock(textureMapMutex);
    return textureMap.use(hash, submissionFrame, textureIndex, scale, dimensions, replaced, mipmapped, halfShift);
}

bool TextureCache::useTextureWithReplacement(uint64_t hash, uint64_t submissionFrame, uint32_t &textureIndex,
                                             TextureFloat2 &scale, TextureFloat3 &dimensions, bool &replaced,
                                             bool &mipmapped, bool &halfShift) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    return textureMap.use(hash, submissionFrame, textureIndex, scale, dimensions, replaced, mipmapped, halfShift);
}

Texture *TextureCache::getTexture(uint32_t textureIndex) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    // An index the map never gave has no texture.
    return textureIndex < textureMap.textures.size() ? textureMap.textures[textureIndex].get() : nullptr;
}

bool TextureCache::releaseHashes(uint64_t submissionFrame, std::vector<uint64_t> &hashes) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    return textureMap.evict(submissionFrame, hashes);
}

bool TextureCache::touchTexture(uint64_t hash, uint64_t frame) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    return textureMap.touch(hash, frame);
}

void TextureCache::incrementLock() {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    lockCounter++;
}

void TextureCache::decrementLock() {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    if (lockCounter <= 0) {
        // An unmatched release must not let a later holder free live textures.
        return;
    }
    lockCounter--;
    if (lockCounter == 0) {
        textureMap.texturesToDelete.clear();
    }
}

// A replacement record to apply, with the pack generation it was made in.
struct TextureCache::Check {
    ReplacementResolvedPath record;
    uint64_t generation = 0;
};

void TextureCache::uploadThreadLoop(TextureCache *cache) {
    setThreadName("Ilvo Texture");
    std::vector<TextureUpload> requests;
    std::vector<Check> checks;
    std::vector<StreamResult> received;
    while (cache->uploadThreadRunning) {
        uint64_t generation = 0;
        {
            std::unique_lock<std::mutex> lock(cache->uploadQueueMutex);
            cache->uploadQueueChanged.wait(lock, [cache] {
                return !cache->uploadThreadRunning || !cache->uploadQueue.empty() ||
                       !cache->pendingReplacements.empty() || !cache->streamResults.empty();
            });
            requests = cache->uploadQueue;
            generation = cache->replacementGeneration;
            for (ReplacementResolvedPath &record : cache->pendingReplacements) {
                checks.push_back({std::move(record), generation});
            }
            cache->pendingReplacements.clear();
            for (StreamResult &result : cache->streamResults) {
                received.push_back(std::move(result));
            }
            cache->streamResults.clear();
        }
        const size_t count = requests.size();
        if (count > 0 || !checks.empty() || !received.empty()) {
            cache->uploadBatch(requests, checks, received, generation);
        }
        {
            std::lock_guard<std::mutex> lock(cache->uploadQueueMutex);
            cache->uploadQueue.erase(cache->uploadQueue.begin(), cache->uploadQueue.begin() + count);
        }
        requests.clear();
        checks.clear();
        received.clear();
        cache->uploadQueueFinished.notify_all();
    }
}

void TextureCache::uploadBatch(std::vector<TextureUpload> &requests, std::vector<Check> &checks,
                               std::vector<StreamResult> &received, uint64_t generation) {
    const size_t count = requests.size();
    if (copyWorker == nullptr || directWorker == nullptr || !copyWorker->isUsable() || !directWorker->isUsable()) {
        // Without both workers nothing can be made; the requests just finish.
        return;
    }
    cresk::RenderDevice *copyDevice = copyWorker->device;
    cresk::RenderDevice *directDevice = directWorker->device;
    ReplacementMap &replacements = textureMap.replacementMap;
    std::vector<cresk::RenderTextureBarrier> copyBarriers, decodeBarriers, finalBarriers;

    // The batch holds the use lock: a texture it records commands for cannot
    // die meanwhile, even when another thread clears the packs.
    incrementLock();
    struct LockRelease {
        TextureCache *cache;
        ~LockRelease() { cache->decrementLock(); }
    } lockRelease{this};

    if (!received.empty()) {
        std::lock_guard<std::mutex> lock(textureMapMutex);
        const bool current = generation == replacementGeneration;
        for (StreamResult &result : received) {
            const uint32_t directory = result.directoryIndex;
            Texture *texture = result.texture.get();
            const bool packLoaded = current && directory < replacements.fileSystems.size() &&
                                    replacements.fileSystems[directory] == result.fileSystem;
            if (texture == nullptr || !packLoaded) {
                // From packs cleared meanwhile.
                if (texture != nullptr) {
                    textureMap.texturesToDelete.push_back(std::move(result.texture));
                }
                continue;
            }
            const uint64_t memory = texture->memorySize;
            if (replacements.addLoadedTexture(std::move(result.texture), directory, result.relativePath,
                                              !result.preloaded, textureMap.texturesToDelete)) {
                if (result.preloaded) {
                    replacements.usedMemorySize += memory;
                    replacements.cachedMemorySize += memory;
                }
                if (texture->texture) {
                    finalBarriers.push_back({texture->texture.get(), RenderTextureLayout::SHADER_READ});
                }
            }
            WaitingReplacements &waiting = replacements.waitingReplacements[directory];
            auto found = waiting.find(result.relativePath);
            if (found != waiting.end()) {
                for (ReplacementResolvedPath &record : found->second) {
                    checks.push_back({std::move(record), generation});
                }
                waiting.erase(found);
            }
        }
    }
    if (count == 0 && checks.empty() && finalBarriers.empty()) {
        return;
    }

    {
        std::lock_guard<std::mutex> lock(uploadResourceMutex);
        while (tmemUploadBuffers.size() < count) {
            const auto desc = cresk::RenderBufferDesc::UploadBuffer(tmemUploadBufferSize);
            tmemUploadBuffers.push_back(uploadBufferPool ? uploadBufferPool->createBuffer(desc)
                                                         : directDevice->createBuffer(desc));
        }
    }
    while (tmemDecodeDescriptorSets.size() < count) {
        tmemDecodeDescriptorSets.push_back(std::make_unique<TextureDecodeDescriptorSet>(directDevice));
    }

    struct NewTexture {
        uint64_t hash;
        std::unique_ptr<Texture> texture;
        bool usable;
    };
    std::vector<NewTexture> newTextures;
    newTextures.reserve(count);

    cresk::RenderCommandList *copyList = copyWorker->commandList.get();
    copyList->begin();
    for (size_t i = 0; i < count; i++) {
        const TextureUpload &request = requests[i];
        auto texture = std::make_unique<Texture>();
        texture->creationFrame = request.creationFrame;
        texture->format = cresk::RenderFormat::R8_UINT;
        texture->width = request.width;
        texture->height = request.height;
        cresk::RenderTextureDesc desc;
        desc.dimension = cresk::RenderTextureDimension::TEXTURE_1D;
        desc.width = request.bytes.empty() ? 1u : uint32_t(request.bytes.size());
        desc.height = 1;
        desc.format = cresk::RenderFormat::R8_UINT;
        texture->tmem = copyDevice->createTexture(desc);
        if (texture->tmem) {
            texture->tmem->setName("Texture Cache TMEM #" + std::to_string(tmemTextureCounter++));
        }
        texture->bytesTMEM = request.bytes;
        texture->tlut = request.tlut;
        texture->loadTile = request.loadTile;
        texture->decodeTMEM = request.decodeTMEM;
        bool usable = texture->tmem != nullptr;
        cresk::RenderBuffer *buffer = tmemUploadBuffers[i].get();
        if (!request.bytes.empty()) {
            // Bytes that cannot be staged leave the request uncached; it comes again.
            void *mapped = buffer != nullptr ? buffer->map() : nullptr;
            if (mapped != nullptr) {
                std::memcpy(mapped, request.bytes.data(), request.bytes.size());
                buffer->unmap();
            } else {
                usable = false;
            }
        }
        if (texture->tmem) {
            copyBarriers.push_back({texture->tmem.get(), RenderTextureLayout::COPY_DEST});
        }
        newTextures.push_back({request.hash, std::move(texture), usable});
    }
    if (!copyBarriers.empty()) {
        copyList->resourceBarriers(cresk::RenderBarrierStage::COPY, nullptr, 0, copyBarriers.data(),
                                   uint32_t(copyBarriers.size()));
    }

    std::vector<ReplacementResolvedPath> found;
    for (size_t i = 0; i < count; i++) {
        const TextureUpload &request = requests[i];
        NewTexture &entry = newTextures[i];
        Texture *texture = entry.texture.get();
        if (!entry.usable) {
            continue;
        }
        cresk::RenderBuffer *buffer = tmemUploadBuffers[i].get();
        if (!request.bytes.empty()) {
            const uint32_t size = uint32_t(request.bytes.size());
            copyList->copyTextureRegion(
                cresk::RenderTextureCopyLocation::Subresource(texture->tmem.get(), 0),
                cresk::RenderTextureCopyLocation::PlacedFootprint(buffer, cresk::RenderFormat::R8_UINT, size, 1, 1,
                                                                  size, 0));
        }
        decodeBarriers.push_back({texture->tmem.get(), RenderTextureLayout::SHADER_READ});
        if (request.decodeTMEM) {
            texture->format = cresk::RenderFormat::R8G8B8A8_UNORM;
            texture->texture = directDevice->createTexture(cresk::RenderTextureDesc::Texture2D(
                request.width, request.height, 1, cresk::RenderFormat::R8G8B8A8_UNORM,
                cresk::RenderTextureFlag::STORAGE | cresk::RenderTextureFlag::UNORDERED_ACCESS));
            TextureDecodeDescriptorSet *set = tmemDecodeDescriptorSets[i].get();
            if (!texture->texture || !set->descriptorSet) {
                // Nothing to decode into: the request stays uncached and comes again.
                entry.usable = false;
                continue;
            }
            texture->texture->setName("Texture Cache RGBA32 #" + std::to_string(decodedTextureCounter++));
            set->descriptorSet->setTexture(set->TMEM, texture->tmem.get(), RenderTextureLayout::SHADER_READ);
            set->descriptorSet->setTexture(set->RGBA32, texture->texture.get(), RenderTextureLayout::GENERAL);
            decodeBarriers.push_back({texture->texture.get(), RenderTextureLayout::GENERAL});
        }
        std::lock_guard<std::mutex> lock(textureMapMutex);
        found.clear();
        lookupReplacement(request.hash, request.width, request.height, request.tlut, request.loadTile, request.bytes,
                          request.decodeTMEM, found, 0);
        for (ReplacementResolvedPath &record : found) {
            checks.push_back({std::move(record), replacementGeneration});
        }
    }

    struct Assignment {
        uint64_t hash;
        Texture *replacement;
        bool halfShift;
        bool referenced;
        uint64_t generation;
    };
    std::vector<Assignment> assignments;
    FileBytes fileBytes;
    for (const Check &check : checks) {
        const ReplacementResolvedPath &record = check.record;
        const uint32_t directory = record.directoryIndex;
        Texture *replacement = nullptr;
        bool referenced = false;
        std::shared_ptr<FileSystem> fileSystem;
        bool queueStream = false;
        ReplacementLimits limits;
        {
            std::lock_guard<std::mutex> lock(textureMapMutex);
            if (check.generation != replacementGeneration || directory >= replacements.fileSystems.size()) {
                continue; // left over from packs cleared meanwhile
            }
            fileSystem = replacements.fileSystems[directory];
            // The texture it is for: one of this batch, or one cached before.
            limits = replacementLimits(record.hash);
            for (const NewTexture &entry : newTextures) {
                if (entry.hash == record.hash && entry.texture) {
                    limits.replacedWidth = entry.texture->width;
                    limits.replacedHeight = entry.texture->height;
                }
            }
            replacement = replacements.getLoadedTexture(directory, record.relativePath);
            if (replacement != nullptr) {
                // Preloaded replacements are untracked and take no reference.
                referenced = replacements.isTracked(replacement);
            } else if (record.operation == ReplacementOperation::Stream) {
                auto lowMip = replacements.lowMipCacheTextures.find(record.relativePath);
                if (lowMip != replacements.lowMipCacheTextures.end() && lowMip->second.texture) {
                    replacement = lowMip->second.texture.get();
                    if (!lowMip->second.transitioned && replacement->texture) {
                        finalBarriers.push_back({replacement->texture.get(), RenderTextureLayout::SHADER_READ});
                        lowMip->second.transitioned = true;
                    }
                }
                queueStream = replacements.streamedPathSets[directory].insert(record.relativePath).second;
                replacements.waitingReplacements[directory][record.relativePath].push_back(record);
            }
        }
        if (queueStream) {
            {
                std::lock_guard<std::mutex> lock(streamMutex);
                streamQueue.push_back({directory, record.relativePath, false, fileSystem, limits});
            }
            streamCondition.notify_all();
        }
        if (replacement == nullptr && record.operation != ReplacementOperation::Stream) {
            // Preload, stall and auto files that are not loaded yet load here.
            if (!fileSystem) {
                continue;
            }
            std::string unread;
            if (!readReplacementFile(*fileSystem, record.relativePath, readBudget, fileBytes, unread)) {
                refuseReplacement(directory, record.relativePath, unread);
                continue;
            }
            const uint64_t size = fileBytes.size();
            replacementUploadBuffers.emplace_back();
            std::string refusal;
            std::unique_ptr<Texture> texture =
                Texture::fromFileBytes(copyDevice, copyList, fileBytes.data(), size, replacementUploadBuffers.back(),
                                       nullptr, nullptr, &limits, &refusal);
            // Before the cache mutex: a pack load holds it while it waits for
            // the read budget.
            fileBytes.clear();
            if (!texture) {
                refuseReplacement(directory, record.relativePath, refusal);
                continue;
            }
            Texture *loaded = texture.get();
            std::lock_guard<std::mutex> lock(textureMapMutex);
            if (check.generation != replacementGeneration ||
                !replacements.addLoadedTexture(std::move(texture), directory, record.relativePath, true,
                                               textureMap.texturesToDelete)) {
                continue;
            }
            if (loaded->texture) {
                finalBarriers.push_back({loaded->texture.get(), RenderTextureLayout::SHADER_READ});
            }
            replacement = loaded;
            referenced = true;
        }
        if (replacement != nullptr) {
            assignments.push_back({record.hash, replacement, record.shift == ReplacementShift::Half, referenced,
                                   check.generation});
        }
    }

    copyList->end();
    cresk::RenderCommandSemaphore *semaphore = copySemaphore.get();
    copyWorker->commandQueue->submit(&copyList, 1, nullptr, 0, semaphore ? &semaphore : nullptr, semaphore ? 1 : 0,
                                     nullptr);

    cresk::RenderCommandList *directList = directWorker->commandList.get();
    directList->begin();
    const cresk::RenderBarrierStages shaderStages =
        cresk::RenderBarrierStage::GRAPHICS | cresk::RenderBarrierStage::COMPUTE;
    if (!decodeBarriers.empty()) {
        directList->resourceBarriers(shaderStages, nullptr, 0, decodeBarriers.data(), uint32_t(decodeBarriers.size()));
    }
    for (size_t i = 0; i < count; i++) {
        const TextureUpload &request = requests[i];
        NewTexture &entry = newTextures[i];
        if (!entry.usable || !request.decodeTMEM || builtinShaders == nullptr) {
            continue;
        }
        directList->setPipeline(builtinShaders->textureDecode.get());
        directList->setComputePipelineLayout(builtinShaders->textureDecodeLayout.get());
        const TextureDecodeConstants constants = textureDecodeConstants(request);
        directList->setComputePushConstants(0, constants.values, 0, sizeof(constants.values));
        directList->setComputeDescriptorSet(tmemDecodeDescriptorSets[i]->descriptorSet.get(), 0);
        directList->dispatch((request.width + 7) / 8, (request.height + 7) / 8, 1);
        finalBarriers.push_back({entry.texture->texture.get(), RenderTextureLayout::SHADER_READ});
    }
    if (!finalBarriers.empty()) {
        directList->resourceBarriers(shaderStages, nullptr, 0, finalBarriers.data(), uint32_t(finalBarriers.size()));
    }
    directList->end();
    directWorker->execute(semaphore ? &semaphore : nullptr, semaphore ? 1 : 0, nullptr, 0);
    directWorker->wait();
    replacementUploadBuffers.clear();

    std::lock_guard<std::mutex> lock(textureMapMutex);
    for (NewTexture &entry : newTextures) {
        if (entry.usable) {
            const uint64_t creationFrame = entry.texture->creationFrame;
            textureMap.add(entry.hash, creationFrame, std::move(entry.texture));
        }
    }
    for (const Assignment &assignment : assignments) {
        if (assignment.generation == replacementGeneration) {
            textureMap.replace(assignment.hash, assignment.replacement, assignment.halfShift, assignment.referenced);
        }
    }
    replacements.evict(textureMap.texturesToDelete);
}

} // namespace Ilvo
