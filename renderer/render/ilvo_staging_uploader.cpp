#include "render/ilvo_staging_uploader.h"

#include <algorithm>
#include <cstring>

#include "core/ilvo_render_worker.h"

namespace Ilvo {

namespace {

uint64_t grownCapacity(uint64_t needed) {
    uint64_t capacity = (3 * needed) / 2;
    capacity = std::max<uint64_t>(capacity, 256);
    return (capacity + 255) & ~uint64_t(255);
}

void dropBuffers(BufferPair& pair) {
    pair.formattedViews.clear();
    pair.gpuBuffer.reset();
    pair.uploadBuffer.reset();
    pair.capacity = 0;
}

} // namespace

StagingUploader::StagingUploader(cresk::RenderDevice* device) : device(device) {
    running = true;
    thread = std::make_unique<std::thread>(&StagingUploader::threadLoop, this);
}

StagingUploader::~StagingUploader() {
    {
        // Under the waiter's mutex, so the thread cannot miss the wake-up
        // between testing the flag and starting to wait.
        std::lock_guard<std::mutex> lock(batchMutex);
        running = false;
    }
    wakeCondition.notify_all();
    thread->join();
    thread.reset();
}

// Makes the pair's buffers anew when it has none or they are too small. False
// when the device did not give usable buffers; the pair is then left empty.
bool StagingUploader::prepare(cresk::RenderDevice* device, UploadRequest& request) {
    BufferPair& pair = *request.pair;
    const uint64_t needed = request.end * request.stride;
    const bool work = request.data != nullptr && request.begin < request.end;
    if (pair.gpuBuffer != nullptr && !(work && pair.capacity < needed)) {
        return true;
    }
    pair.formattedViews.clear();
    const uint64_t capacity = grownCapacity(needed);
    pair.uploadBuffer.reset();
    pair.gpuBuffer.reset();
    pair.capacity = 0;
    if (device == nullptr) {
        return false;
    }
    pair.uploadBuffer = device->createBuffer(cresk::RenderBufferDesc::UploadBuffer(capacity));
    pair.gpuBuffer = device->createBuffer(cresk::RenderBufferDesc::DefaultBuffer(capacity, request.bufferFlags));
    if (pair.uploadBuffer == nullptr || pair.gpuBuffer == nullptr) {
        dropBuffers(pair);
        return false;
    }
    // A buffer the device could not back cannot be mapped: find out here,
    // before copies from it are recorded.
    if (pair.uploadBuffer->map() == nullptr) {
        dropBuffers(pair);
        return false;
    }
    pair.uploadBuffer->unmap();
    for (uint32_t format : request.viewFormats) {
        std::unique_ptr<cresk::RenderBufferFormattedView> view =
            pair.gpuBuffer->createFormattedView(static_cast<cresk::RenderFormat>(format));
        if (view == nullptr) {
            dropBuffers(pair);
            return false;
        }
        pair.formattedViews.push_back(std::move(view));
    }
    pair.capacity = capacity;
    // The old contents are gone: copy the whole array. A request without
    // work stays without.
    if (work) {
        request.begin = 0;
    }
    return true;
}

void StagingUploader::submit(RenderWorker* worker, const std::vector<UploadRequest>& newRequests) {
    {
        std::lock_guard<std::mutex> lock(batchMutex);
        if (&newRequests != &requests) {
            requests = newRequests;
        }
        // Pairs whose upload failed last time are made anew; only those of
        // this batch are touched, as the others may be gone.
        if (!failedPairs.empty()) {
            for (UploadRequest& request : requests) {
                if (request.pair != nullptr &&
                    std::find(failedPairs.begin(), failedPairs.end(), request.pair) != failedPairs.end()) {
                    dropBuffers(*request.pair);
                }
            }
            failedPairs.clear();
        }
        cresk::RenderDevice* creator = (worker != nullptr && worker->device != nullptr) ? worker->device : device;
        preparationFailed = false;
        for (UploadRequest& request : requests) {
            const bool work = request.data != nullptr && request.begin < request.end;
            request.usable = request.pair != nullptr && prepare(creator, request);
            if (work && !request.usable) {
                preparationFailed = true;
            }
        }
        {
            std::lock_guard<std::mutex> doneLock(doneMutex);
            pending = true;
            failed = false;
        }
    }
    wakeCondition.notify_all();
}

void StagingUploader::recordBarriers(RenderWorker* worker, cresk::RenderBarrierStages stages,
                                     cresk::RenderBufferAccess access) {
    if (worker == nullptr || worker->commandList == nullptr) {
        return;
    }
    thread_local std::vector<cresk::RenderBufferBarrier> barriers;
    barriers.clear();
    for (const UploadRequest& request : requests) {
        if (request.hasWork()) {
            barriers.push_back({request.pair->gpuBuffer.get(), access});
        }
    }
    if (!barriers.empty()) {
        worker->commandList->resourceBarriers(stages, barriers.data(), uint32_t(barriers.size()), nullptr, 0);
    }
}

void StagingUploader::recordBarriersBefore(RenderWorker* worker) {
    recordBarriers(worker, cresk::RenderBarrierStage::COPY, cresk::RenderBufferAccess::WRITE);
}

void StagingUploader::recordCopies(RenderWorker* worker) {
    if (worker == nullptr || worker->commandList == nullptr) {
        return;
    }
    for (const UploadRequest& request : requests) {
        if (!request.hasWork()) {
            continue;
        }
        const uint64_t offset = request.begin * request.stride;
        const uint64_t size = (request.end - request.begin) * request.stride;
        worker->commandList->copyBufferRegion(cresk::RenderBufferReference(request.pair->gpuBuffer.get(), offset),
                                              cresk::RenderBufferReference(request.pair->uploadBuffer.get(), offset),
                                              size);
    }
}

void StagingUploader::recordBarriersAfter(RenderWorker* worker) {
    recordBarriers(worker,
                   cresk::RenderBarrierStage::GRAPHICS | cresk::RenderBarrierStage::COMPUTE |
                       cresk::RenderBarrierStage::COPY,
                   cresk::RenderBufferAccess::READ);
}

bool StagingUploader::wait() {
    std::unique_lock<std::mutex> lock(doneMutex);
    doneCondition.wait(lock, [this] { return !pending; });
    return !failed;
}

void StagingUploader::threadLoop() {
    setThreadName("Ilvo Buffer");
    while (running) {
        std::unique_lock<std::mutex> lock(batchMutex);
        wakeCondition.wait(lock, [this] { return !running || pending; });
        if (!running) {
            break;
        }
        bool batchFailed = preparationFailed;
        for (const UploadRequest& request : requests) {
            if (!request.hasWork()) {
                continue;
            }
            const uint64_t offset = request.begin * request.stride;
            const uint64_t size = (request.end - request.begin) * request.stride;
            void* mapped = request.pair->uploadBuffer->map(0, nullptr);
            if (mapped == nullptr) {
                failedPairs.push_back(request.pair);
                batchFailed = true;
                continue;
            }
            std::memcpy(static_cast<uint8_t*>(mapped) + offset, static_cast<const uint8_t*>(request.data) + offset,
                        size);
            const cresk::RenderRange written{offset, offset + size};
            request.pair->uploadBuffer->unmap(0, &written);
        }
        {
            std::lock_guard<std::mutex> doneLock(doneMutex);
            pending = false;
            failed = batchFailed;
        }
        doneCondition.notify_all();
    }
}

} // namespace Ilvo
