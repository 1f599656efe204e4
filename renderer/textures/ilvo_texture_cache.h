#pragma once
// GPU textures for every TMEM load, keyed by the texture hash. The display
// list queues uploads; the "Ilvo Texture" thread turns them into textures in
// batches, attaches replacements from the loaded texture packs and publishes
// them in the texture map; "Ilvo Stream" workers load replacement files in
// the background; the use lock keeps dropped textures alive while a workload
// may still sample them. Lock order: the cache mutex before the upload mutex
// and before the stream mutex; every thread but the pack operations takes
// one at a time.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cresk/rhi.h"
#include "textures/ilvo_load_tile.h"
#include "textures/ilvo_replacement_map.h"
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

// One line on the standard error stream naming a refused replacement file
// and why.
void reportRefusedReplacement(const std::string &relativePath, const std::string &refusal);
// The whole replacement file, its memory taken from `budget`; false, with why
// in `refusal`, when the pack does not hold it (any more), it is empty or too
// large, or it cannot be read. Clear the bytes before taking any lock a reader
// may hold while it waits for the budget.
bool readReplacementFile(const FileSystem &fileSystem, const std::string &relativePath, ReadBudget &budget,
                         FileBytes &bytes, std::string &refusal);

struct TextureCache {
    class StreamWorker {
    public:
        // Throws the system error for an unavailable resource when the thread
        // cannot start.
        explicit StreamWorker(TextureCache *textureCache);
        ~StreamWorker();
        StreamWorker(const StreamWorker &) = delete;
        StreamWorker &operator=(const StreamWorker &) = delete;
        void run();

        std::unique_ptr<RenderWorker> worker;
        TextureCache *textureCache = nullptr;
        std::thread thread;
        std::atomic<bool> running{false};
        std::unique_ptr<cresk::RenderBuffer> uploadBuffer;
    };

    const BuiltinShaders *builtinShaders = nullptr;
    std::vector<TextureUpload> uploadQueue;
    std::vector<ReplacementResolvedPath> pendingReplacements;
    std::vector<StreamResult> streamResults;
    std::vector<std::unique_ptr<cresk::RenderBuffer>> tmemUploadBuffers;
    std::vector<std::unique_ptr<cresk::RenderBuffer>> replacementUploadBuffers;
    std::vector<std::unique_ptr<TextureDecodeDescriptorSet>> tmemDecodeDescriptorSets;
    std::mutex uploadQueueMutex;
    std::condition_variable uploadQueueChanged;
    std::condition_variable uploadQueueFinished;
    std::unique_ptr<std::thread> uploadThread;
    std::atomic<bool> uploadThreadRunning{false};
    // Served from the back: the file asked for last streams first.
    std::deque<StreamRequest> streamQueue;
    std::mutex streamMutex;
    std::condition_variable streamCondition;
    int32_t streamThreadsActive = 0; // workers not waiting
    std::list<std::unique_ptr<StreamWorker>> streamWorkers;
    std::mutex streamStatsMutex;
    uint64_t streamTimeTotal = 0; // microseconds
    uint64_t streamCount = 0;
    // Files refused while the packs stay loaded (pack index, path): each is
    // named once, however often a texture asks for it again.
    std::mutex refusedMutex;
    std::set<std::pair<uint32_t, std::string>> refusedReplacements;
    // What the files being read from packs hold at once, over the stream
    // workers, the upload thread and the pack operations together.
    ReadBudget readBudget;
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
    // Counts pack clears. Changed with the cache and upload mutexes both
    // held, so either one reads it: records of an older count are stale.
    uint64_t replacementGeneration = 0;

    TextureCache(RenderWorker *directWorker, RenderWorker *copyWorker, uint32_t streamThreadCount,
                 const BuiltinShaders *builtinShaders);
    ~TextureCache();
    TextureCache(const TextureCache &) = delete;
    TextureCache &operator=(const TextureCache &) = delete;

    // reportRefusedReplacement the first time a file of a pack is refused.
    void refuseReplacement(uint32_t directoryIndex, const std::string &relativePath, const std::string &refusal);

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
    // The frame being recorded samples the texture (see TextureMap::touch).
    bool touchTexture(uint64_t hash, uint64_t frame);
    void incrementLock();
    // The holder that brings the lock to 0 destroys the dropped textures.
    void decrementLock();

    static void uploadThreadLoop(TextureCache *cache);
    // What a replacement for the texture of this hash may decode to: the
    // pool's budget and the cached texture's size. Cache mutex held.
    ReplacementLimits replacementLimits(uint64_t hash) const;

    // Empties the stream queue when asked, then waits until no stream worker
    // is busy (and so, without clearing, until the queue is empty). Without
    // clearing, the requests no worker has taken are loaded on the calling
    // thread.
    void waitForStreamWorkers(bool clearQueue);
    // Loads one requested file and hands its texture to the upload thread.
    void streamRequest(StreamRequest &request, RenderWorker *worker, std::unique_ptr<cresk::RenderBuffer> &uploadBuffer);
    // Loads queued requests on the calling thread until the queue is empty.
    void serveStreamQueue();

    // Texture packs. Loading clears first and holds the cache mutex
    // throughout; a later pack in the list wins for the same texture.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory> &directories);
    bool loadReplacementDirectory(const ReplacementDirectory &directory);
    // Must be called without the cache mutex held.
    void clearReplacementDirectories();
    // Callers hold the cache mutex.
    void lookupReplacement(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut, const LoadTile &tile,
                           const std::vector<uint8_t> &tmem, bool hasTMEM, std::vector<ReplacementResolvedPath> &found,
                           uint64_t hashFilter);
    // Callers hold the cache mutex.
    void refreshReplacements(bool clearPending, uint64_t hashFilter);
    bool findReplacementIndex(uint64_t hash);
    // Editing, only while exactly one folder pack is loaded.
    bool loadReplacementForDebugger(uint64_t hash, const std::string &relativePath, ReplacementShift shift);
    void setDefaultShift(ReplacementShift shift);
    void setDefaultOperation(ReplacementOperation operation);
    void setReplacementShift(uint64_t hash, ReplacementShift shift);
    void setReplacementOperation(uint64_t hash, ReplacementOperation operation);
    // Callers hold the cache mutex.
    void updateReplacement(uint64_t hash, const ReplacementTexture &texture);
    void removeUnusedEntriesFromDatabase();
    // Writes "ilvo.json" through ".new", keeping the previous file as ".old".
    bool saveReplacementDirectory();
    uint64_t averageStreamTime();
    void setPoolLimit(uint64_t bytes);
    void poolStatistics(uint64_t &used, uint64_t &cached, uint64_t &limit);

    // Process-wide numbers of the debug names given so far.
    static uint64_t tmemTexturesNamed();
    static uint64_t decodedTexturesNamed();

private:
    struct Check;
    void stopUploadThread();
    void uploadBatch(std::vector<TextureUpload> &requests, std::vector<Check> &checks,
                     std::vector<StreamResult> &received, uint64_t generation);
};

// The decode shader's constants for one request, in push-constant order.
struct TextureDecodeConstants {
    uint32_t values[8];
};
TextureDecodeConstants textureDecodeConstants(const TextureUpload &upload);

} // namespace Ilvo
