#pragma once
// Moves CPU arrays of draw data into GPU buffers. The caller prepares the
// buffers and records the copies; the uploader's "Ilvo Buffer" thread does the
// memory copy into the mapped upload buffers meanwhile.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cresk/rhi.h"

namespace Ilvo {

struct RenderWorker;

// An upload buffer and a device-local buffer of one capacity, with the
// formatted views of the device-local one. Kept by the caller from frame to
// frame; it only grows.
struct BufferPair {
    std::unique_ptr<cresk::RenderBuffer> uploadBuffer;
    std::unique_ptr<cresk::RenderBuffer> gpuBuffer;
    std::vector<std::unique_ptr<cresk::RenderBufferFormattedView>> formattedViews;
    uint64_t capacity = 0;
};

// One array to upload: elements [begin, end) of data, stride bytes each.
struct UploadRequest {
    const void* data = nullptr;
    uint64_t begin = 0;
    // Also the element count the GPU buffer must hold.
    uint64_t end = 0;
    uint64_t stride = 0;
    cresk::RenderBufferFlags bufferFlags = 0;
    std::vector<uint32_t> viewFormats;
    BufferPair* pair = nullptr;
    // Cleared by submit when the pair's buffers could not be made; such a
    // request gets no copy, barrier or command.
    bool usable = true;

    bool hasWork() const { return data != nullptr && begin < end && usable; }
};

class StagingUploader {
public:
    // Starts the upload thread; a thread that cannot start throws
    // std::system_error.
    explicit StagingUploader(cresk::RenderDevice* device);
    // Stops and joins the thread; a batch still pending is not waited for.
    ~StagingUploader();
    StagingUploader(const StagingUploader&) = delete;
    StagingUploader& operator=(const StagingUploader&) = delete;

    // Takes over the batch, makes or grows the buffers on the calling thread
    // through the worker's device and wakes the upload thread. Returns at once.
    void submit(RenderWorker* worker, const std::vector<UploadRequest>& requests);
    // Barriers and copies of the batch on the worker's command list; they may
    // be recorded while the upload thread still copies.
    void recordBarriersBefore(RenderWorker* worker);
    void recordCopies(RenderWorker* worker);
    void recordBarriersAfter(RenderWorker* worker);
    // Returns once the batch is in the upload buffers. False when some
    // request of it could not be uploaded (a buffer the device did not make
    // or could not map); its pair is made anew by the next submit.
    bool wait();

    // The uploader's own copy of the batch (read by the record operations).
    const std::vector<UploadRequest>& batch() const { return requests; }
    cresk::RenderDevice* renderDevice() const { return device; }

private:
    void threadLoop();
    void recordBarriers(RenderWorker* worker, cresk::RenderBarrierStages stages, cresk::RenderBufferAccess access);
    static bool prepare(cresk::RenderDevice* device, UploadRequest& request);

    std::unique_ptr<std::thread> thread;
    std::atomic<bool> running{false};
    bool pending = false;
    std::mutex batchMutex;
    std::mutex doneMutex;
    std::condition_variable wakeCondition;
    std::condition_variable doneCondition;
    cresk::RenderDevice* device = nullptr;
    std::vector<UploadRequest> requests;
    // Filled by the upload thread while it holds the batch mutex, read by
    // wait and by the next submit.
    std::vector<BufferPair*> failedPairs;
    // Some request with work got no buffers (guarded by the batch mutex).
    bool preparationFailed = false;
    bool failed = false;
};

} // namespace Ilvo
