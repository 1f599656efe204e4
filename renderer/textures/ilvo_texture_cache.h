#pragma once
// GPU textures for every TMEM load, keyed by the texture hash. The display
// list queues uploads; the "Ilvo Texture" thread turns them into textures in
// batches and publishes them in the texture map; the use lock keeps dropped
// textures alive while a workload may still sample them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cresk/rhi.h"
#include "textures/ilvo_load_tile.h"
#include "textures/ilvo_texture.h"
#include "textures/ilvo_texture_map.h"

namespace Ilvo {

struct BuiltinShaders;
struct RenderWorker;
struct TextureDecodeDescriptorSet;

struct TextureUpload {
    uint64_t hash = 0;
    uint64_t creationFrame = 0;
    uint32_t width = 0, height = 0;
    uint32_t tlut = 0;
    LoadTile loadTile;
    std::vector<uint8_t> bytes;
    bool decodeTMEM = false;
};

struct TextureCache {
    const BuiltinShaders *builtinShaders = nullptr;
    std::vector<TextureUpload> uploadQueue;
    std::vector<std::unique_ptr<cresk::RenderBuffer>> tmemUploadBuffers;
    std::vector<std::unique_ptr<TextureDecodeDescriptorSet>> tmemDecodeDescriptorSets;
    std::mutex uploadQueueMutex;
    std::condition_variable uploadQueueChanged;
    std::condition_variable uploadQueueFinished;
    std::unique_ptr<std::thread> uploadThread;
    std::atomic<bool> uploadThreadRunning{false};
    uint32_t streamThreadCount = 0;
    TextureMap textureMap;
    std::mutex textureMapMutex;
    RenderWorker *directWorker = nullptr;
    RenderWorker *copyWorker = nullptr;
    std::unique_ptr<cresk::RenderCommandList> loaderCommandList;
    std::unique_ptr<cresk::RenderCommandFence> loaderCommandFence;
    std::unique_ptr<cresk::RenderCommandSemaphore> copySemaphore;
    std::unique_ptr<cresk::RenderPool> uploadBufferPool;
    std::mutex uploadResourceMutex;
    int32_t lockCounter = 0;

    TextureCache(RenderWorker *directWorker, RenderWorker *copyWorker, uint32_t streamThreadCount,
                 const BuiltinShaders *builtinShaders);
    ~TextureCache();
    TextureCache(const TextureCache &) = delete;
    TextureCache &operator=(const TextureCache &) = delete;

    void queueGPUUpload(uint64_t hash, uint64_t creationFrame, const uint8_t *bytes, int bytesCount, int width,
                        int height, int tlut, const LoadTile &loadTile, bool decodeTMEM);
    // Returns once every request queued before it is in the texture map.
    void waitForGPUUploads();
    bool useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t &textureIndex);
    bool useTextureWithReplacement(uint64_t hash, uint64_t submissionFrame, uint32_t &textureIndex,
                                   TextureFloat2 &scale, TextureFloat3 &dimensions, bool &replaced, bool &mipmapped,
                                   bool &halfShift);
    Texture *getTexture(uint32_t textureIndex);
    bool releaseHashes(uint64_t submissionFrame, std::vector<uint64_t> &hashes);
    void incrementLock();
    // The holder that brings the lock to 0 destroys the dropped textures.
    void decrementLock();

    static void uploadThreadLoop(TextureCache *cache);

    // Process-wide numbers of the debug names given so far.
    static uint64_t tmemTexturesNamed();
    static uint64_t decodedTexturesNamed();

private:
    void uploadBatch(std::vector<TextureUpload> &requests);
};

// The decode shader's constants for one request, in push-constant order.
struct TextureDecodeConstants {
    uint32_t values[8];
};
TextureDecodeConstants textureDecodeConstants(const TextureUpload &upload);

} // namespace Ilvo
