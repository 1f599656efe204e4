#include "render/ilvo_rdram_transfer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <xxhash.h>

#include "core/ilvo_render_worker.h"
#include "render/ilvo_render_target.h"
#include "render/ilvo_tile_copy_pool.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "shaders/ilvo_descriptor_sets.h"

namespace Ilvo {

using namespace cresk;

namespace {

RenderFormat wordFormat(uint8_t siz) {
    switch (siz) {
    case 2:
        return RenderFormat::R16_UINT;
    case 3:
        return RenderFormat::R32_UINT;
    default:
        return RenderFormat::R8_UINT;
    }
}

void bufferBarrier(RenderCommandList* list, RenderBarrierStages stages, RenderBuffer* buffer,
                   RenderBufferAccess access) {
    const RenderBufferBarrier barrier{buffer, access};
    list->resourceBarriers(stages, &barrier, 1, nullptr, 0);
}

void textureBarriers(RenderCommandList* list, RenderBarrierStages stages, RenderTexture* a, RenderTexture* b,
                     RenderTextureLayout layout) {
    RenderTextureBarrier barriers[2];
    uint32_t count = 0;
    for (RenderTexture* t : {a, b}) {
        if (t != nullptr) {
            barriers[count++] = {t, layout};
        }
    }
    if (count > 0) {
        list->resourceBarriers(stages, nullptr, 0, barriers, count);
    }
}

uint32_t groups(uint32_t n) {
    return (n + 7) / 8;
}

} // namespace

uint64_t hashKey32(const void* bytes) {
    return XXH3_64bits(bytes, 32);
}

bool FramebufferTileEqual::operator()(const FramebufferTile& a, const FramebufferTile& b) const {
    return std::memcmp(&a, &b, sizeof(FramebufferTile)) == 0;
}

namespace {

// One byte swap per word rather than one indexed byte at a time: the frame's
// images go through here twice per render to RAM.
void swapWords(const uint8_t* in, uint8_t* out, uint64_t words) {
    for (uint64_t w = 0; w < words; w++) {
        uint32_t value;
        std::memcpy(&value, in + 4 * w, 4);
        value = __builtin_bswap32(value);
        std::memcpy(out + 4 * w, &value, 4);
    }
}

} // namespace

void rdramToConsoleOrder(const uint8_t* words, uint8_t* out, uint32_t size) {
    swapWords(words, out, size / 4);
}

// ByteRangeLog

FramebufferOperation FramebufferOperation::makeFramebufferChange(uint32_t address, uint64_t poolId) {
    FramebufferOperation op;
    op.kind = FramebufferOperationKind::FramebufferChange;
    op.address = address;
    op.id = poolId;
    return op;
}

FramebufferOperation FramebufferOperation::makeCreateTileCopy(uint64_t id, const FramebufferTile& tile) {
    FramebufferOperation op;
    op.kind = FramebufferOperationKind::CreateTileCopy;
    op.address = tile.address;
    op.id = id;
    op.tile = tile;
    return op;
}

FramebufferOperation FramebufferOperation::makeReinterpretTile(uint64_t srcId, uint8_t srcSiz, uint8_t srcFmt,
                                                               uint64_t dstId, uint8_t dstSiz, uint8_t dstFmt,
                                                               uint8_t ulScaleS, uint8_t ulScaleT,
                                                               const uint32_t shiftsAndMasks[4], uint64_t tlutHash,
                                                               uint32_t tlutMode, uint32_t paletteIndex) {
    FramebufferOperation op;
    op.kind = FramebufferOperationKind::ReinterpretTile;
    op.srcId = srcId;
    op.srcSiz = srcSiz;
    op.srcFmt = srcFmt;
    op.dstId = dstId;
    op.dstSiz = dstSiz;
    op.dstFmt = dstFmt;
    op.ulScaleS = ulScaleS;
    op.ulScaleT = ulScaleT;
    op.shiftS = shiftsAndMasks[0];
    op.shiftT = shiftsAndMasks[1];
    op.maskS = shiftsAndMasks[2];
    op.maskT = shiftsAndMasks[3];
    op.tlutHash = tlutHash;
    op.tlutMode = tlutMode;
    op.paletteIndex = paletteIndex;
    return op;
}

void ByteRangeLog::append(int32_t pairIndex, uint32_t address, const uint8_t* data, uint32_t size) {
    const size_t needed = size_t(used) + size;
    if (bytes.size() < needed) {
        bytes.resize(needed + needed / 2);
    }
    if (size > 0) {
        std::memcpy(bytes.data() + used, data, size);
    }
    entries.push_back({pairIndex, address, used, size});
    used += size;
}

const ByteRangeLog::Entry* ByteRangeLog::find(int32_t pairIndex, uint32_t address) const {
    const Entry* found = nullptr;
    for (const Entry& entry : entries) {
        if (entry.address == address && entry.pairIndex <= pairIndex) {
            found = &entry;
        }
    }
    return found;
}

void ByteRangeLog::reset() {
    used = 0;
    entries.clear();
}

// FramebufferTransfer

FramebufferTransfer::BufferRecord::BufferRecord() = default;
FramebufferTransfer::BufferRecord::~BufferRecord() = default;
FramebufferTransfer::BufferRecord::BufferRecord(BufferRecord&&) noexcept = default;
FramebufferTransfer::BufferRecord& FramebufferTransfer::BufferRecord::operator=(BufferRecord&& other) noexcept {
    if (this != &other) {
        // The old views go before the buffer they view.
        for (auto& view : views) {
            view.reset();
        }
        storageBuffer = std::move(other.storageBuffer);
        uploadBuffer = std::move(other.uploadBuffer);
        descriptorSet = std::move(other.descriptorSet);
        size = other.size;
        for (size_t i = 0; i < std::size(views); i++) {
            views[i] = std::move(other.views[i]);
        }
    }
    return *this;
}
RenderBufferFormattedView* FramebufferTransfer::BufferRecord::formattedView(uint8_t siz) {
    std::unique_ptr<RenderBufferFormattedView>& view = views[siz & 3];
    if (view == nullptr && storageBuffer != nullptr) {
        view = storageBuffer->createFormattedView(wordFormat(siz));
    }
    return view.get();
}

void FramebufferTransfer::BufferRecord::replaceStorage(RenderDevice* device, uint32_t newSize) {
    for (auto& view : views) {
        view.reset();
    }
    uploadBuffer.reset();
    storageBuffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(
        newSize, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED | RenderBufferFlag::UNORDERED_ACCESS));
    size = newSize;
}

FramebufferTransfer::DownloadRecord::DownloadRecord() = default;
FramebufferTransfer::DownloadRecord::~DownloadRecord() = default;
FramebufferTransfer::DownloadRecord::DownloadRecord(DownloadRecord&&) noexcept = default;
FramebufferTransfer::DownloadRecord& FramebufferTransfer::DownloadRecord::operator=(DownloadRecord&&) noexcept =
    default;
FramebufferTransfer::FramebufferTransfer() = default;
FramebufferTransfer::~FramebufferTransfer() = default;
FramebufferTransfer::FramebufferTransfer(FramebufferTransfer&&) noexcept = default;
FramebufferTransfer& FramebufferTransfer::operator=(FramebufferTransfer&&) noexcept = default;

uint32_t FramebufferTransfer::upload(RenderWorker* worker, TileCopyTexture* target, uint32_t width, uint32_t rows,
                                     uint8_t siz, uint8_t fmt, const uint8_t* bytes, bool noCompare,
                                     const BuiltinShaders* shaders, bool convert) {
    if (worker == nullptr || worker->device == nullptr || worker->commandList == nullptr ||
        (convert && target == nullptr) || shaders == nullptr || bytes == nullptr) {
        return 0;
    }
    RenderDevice* device = worker->device;
    RenderCommandList* list = worker->commandList.get();
    const uint32_t size = uint32_t((uint64_t(rows) * ((uint64_t(width) << siz) / 2)) & ~uint64_t(3));
    if (size == 0) {
        return 0;
    }
    const RenderBufferStructuredView counterView{4, 0};
    if (counterBuffer == nullptr) {
        counterBuffer = device->createBuffer(
            RenderBufferDesc::DefaultBuffer(4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
        counterReadback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(4));
        counterSet = std::make_unique<FbChangesClearDescriptorSet>(device);
        if (counterSet->descriptorSet != nullptr) {
            counterSet->descriptorSet->setBuffer(counterSet->gOutputCount, counterBuffer.get(), 4, &counterView);
        }
    }

    bool compare = !noCompare && uploadCount > 0;
    if (uploadCount >= uploads.size()) {
        uploads.emplace_back();
    }
    BufferRecord& record = uploads[uploadCount];
    BufferRecord* previous = compare ? &uploads[uploadCount - 1] : nullptr;
    uploadCount++;
    // A smaller previous image has no pixels to compare the tail with.
    if (previous != nullptr && previous->size < size) {
        compare = false;
        previous = nullptr;
    }

    if (record.size < size) {
        record.replaceStorage(device, size);
    }
    if (record.storageBuffer == nullptr) {
        return 0;
    }
    if (record.uploadBuffer == nullptr) {
        record.uploadBuffer = device->createBuffer(RenderBufferDesc::UploadBuffer(record.size));
    }
    if (record.descriptorSet == nullptr) {
        record.descriptorSet = std::make_unique<FbChangesInputDescriptorSet>(device);
    }
    RenderDescriptorSet* set = record.descriptorSet->descriptorSet.get();
    if (set != nullptr) {
        set->setBuffer(record.descriptorSet->gNewInput, record.storageBuffer.get(), record.size, nullptr,
                       record.formattedView(siz));
        set->setBuffer(record.descriptorSet->gOutputCount, counterBuffer.get(), 4, &counterView);
        if (compare) {
            set->setBuffer(record.descriptorSet->gCurInput, previous->storageBuffer.get(), previous->size, nullptr,
                           previous->formattedView(siz));
        } else {
            // The full conversion never reads it; the binding stays valid.
            set->setBuffer(record.descriptorSet->gCurInput, record.storageBuffer.get(), record.size, nullptr,
                           record.formattedView(siz));
        }
    }

    if (record.uploadBuffer == nullptr) {
        return 0;
    }
    void* mapped = record.uploadBuffer->map();
    if (mapped == nullptr) {
        return 0;
    }
    std::memcpy(mapped, bytes, size);
    record.uploadBuffer->unmap();

    if (compare) {
        bufferBarrier(list, RenderBarrierStage::COMPUTE, counterBuffer.get(), RenderBufferAccess::WRITE);
        list->setPipeline(shaders->fbChangesClear.get());
        list->setComputePipelineLayout(shaders->fbChangesClearLayout.get());
        list->setComputeDescriptorSet(counterSet->descriptorSet.get(), 0);
        list->dispatch(1, 1, 1);
        bufferBarrier(list, RenderBarrierStage::COMPUTE, counterBuffer.get(), RenderBufferAccess::WRITE);
    }

    bufferBarrier(list, RenderBarrierStage::COPY, record.storageBuffer.get(), RenderBufferAccess::WRITE);
    list->copyBufferRegion(record.storageBuffer.get(), record.uploadBuffer.get(), size);
    bufferBarrier(list, RenderBarrierStage::COMPUTE, record.storageBuffer.get(), RenderBufferAccess::READ);
    if (!convert) {
        return rows * width;
    }

    const uint32_t push[9] = {0, 0, width, rows, fmt, siz, 0, 0, shaders->usesHDR};
    textureBarriers(list, RenderBarrierStage::COMPUTE, target->texture.get(), target->companionTexture.get(),
                    RenderTextureLayout::GENERAL);
    list->setPipeline(compare ? shaders->fbChangesCompare.get() : shaders->fbChangesFull.get());
    list->setComputePipelineLayout(compare ? shaders->fbChangesCompareLayout.get()
                                           : shaders->fbChangesFullLayout.get());
    list->setComputePushConstants(0, push, 0, sizeof(push));
    list->setComputeDescriptorSet(set, 0);
    list->setComputeDescriptorSet(target->writeSet.get(), 1);
    list->dispatch(groups(width), groups(rows), 1);
    textureBarriers(list, RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, target->texture.get(),
                    target->companionTexture.get(), RenderTextureLayout::SHADER_READ);

    if (!compare) {
        return rows * width;
    }
    bufferBarrier(list, RenderBarrierStage::COPY, counterBuffer.get(), RenderBufferAccess::READ);
    list->copyBufferRegion(counterReadback.get(), counterBuffer.get(), 4);
    list->end();
    worker->execute();
    worker->wait();
    list->begin();
    uint32_t changed = 0;
    if (counterReadback != nullptr) {
        if (const void* value = counterReadback->map()) {
            std::memcpy(&changed, value, 4);
            counterReadback->unmap();
        }
    }
    return changed;
}

void FramebufferTransfer::download(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart,
                                   uint32_t rowEnd, uint8_t siz, uint8_t fmt, uint32_t sequence, uint32_t ditherIndex,
                                   const BuiltinShaders* shaders) {
    if (worker == nullptr || worker->device == nullptr || worker->commandList == nullptr || target == nullptr ||
        shaders == nullptr || target->isEmpty() || rowEnd <= rowStart) {
        return;
    }
    RenderDevice* device = worker->device;
    RenderCommandList* list = worker->commandList.get();
    target->resolve(worker, shaders);
    if (target->readbackSet == nullptr) {
        target->readbackSet = std::make_unique<FbWriteInputDescriptorSet>(device);
        if (target->readbackSet->descriptorSet != nullptr) {
            target->readbackSet->descriptorSet->setTexture(target->readbackSet->gInput, target->getReadTexture(),
                                                          RenderTextureLayout::SHADER_READ,
                                                          target->getReadTextureView());
        }
    }
    // The conversion takes the dither pattern before the random seed.
    const uint32_t push[9] = {0, rowStart, width, rowEnd - rowStart, fmt, siz, ditherIndex, sequence,
                              shaders->usesHDR};
    const bool depth = fmt == 5;
    const bool multisampled = target->multisampling.sampleCount >= 2;
    const RenderPipeline* pipeline = !depth        ? shaders->fbWriteColor.get()
                                     : multisampled ? shaders->fbWriteDepthMS.get()
                                                    : shaders->fbWriteDepth.get();
    const RenderPipelineLayout* layout = !depth        ? shaders->fbWriteColorLayout.get()
                                         : multisampled ? shaders->fbWriteDepthMSLayout.get()
                                                        : shaders->fbWriteDepthLayout.get();

    const uint64_t rowBytes = (uint64_t(width) << siz) / 2;
    const uint32_t needed = uint32_t((uint64_t(rowEnd) * rowBytes + 3) & ~uint64_t(3));
    if (needed == 0) {
        return;
    }
    if (uploadCount == 0 && !uploads.empty()) {
        // The image kept by the last reset.
        uploadCount = 1;
    }
    BufferRecord* record = uploadCount > 0 ? &uploads[uploadCount - 1] : nullptr;
    if (record == nullptr || record->size < needed || record->storageBuffer == nullptr) {
        // Earlier rows of the latest image stay in the larger buffer.
        const int64_t previousIndex = int64_t(uploadCount) - 1;
        if (uploadCount >= uploads.size()) {
            uploads.emplace_back();
        }
        record = &uploads[uploadCount];
        BufferRecord* previous = previousIndex >= 0 ? &uploads[size_t(previousIndex)] : nullptr;
        if (record->size < needed || record->storageBuffer == nullptr) {
            record->replaceStorage(device, needed);
        }
        uploadCount++;
        if (previous != nullptr && previous->storageBuffer != nullptr && record->storageBuffer != nullptr) {
            // The earlier image was last written by an upload's copy or a
            // conversion; the copy reads it only after that.
            const RenderBufferBarrier barriers[2] = {{record->storageBuffer.get(), RenderBufferAccess::WRITE},
                                                     {previous->storageBuffer.get(), RenderBufferAccess::READ}};
            list->resourceBarriers(RenderBarrierStage::COPY, barriers, 2, nullptr, 0);
            list->copyBufferRegion(record->storageBuffer.get(), previous->storageBuffer.get(),
                                   std::min(previous->size, record->size));
        }
    }
    if (record->storageBuffer == nullptr) {
        return;
    }
    if (downloadCount >= downloads.size()) {
        downloads.emplace_back();
    }
    DownloadRecord& out = downloads[downloadCount++];
    if (out.readbackBuffer == nullptr || out.size < needed) {
        out.readbackBuffer = device->createBuffer(RenderBufferDesc::ReadbackBuffer(needed));
        out.size = needed;
    }
    if (out.descriptorSet == nullptr) {
        out.descriptorSet = std::make_unique<FbWriteOutputDescriptorSet>(device);
    }
    if (out.descriptorSet->descriptorSet != nullptr) {
        out.descriptorSet->descriptorSet->setBuffer(out.descriptorSet->gOutput, record->storageBuffer.get(),
                                                    record->size, nullptr, record->formattedView(siz));
    }

    const RenderBufferBarrier storageWrite{record->storageBuffer.get(), RenderBufferAccess::WRITE};
    const RenderTextureBarrier readTexture{target->getReadTexture(), RenderTextureLayout::SHADER_READ};
    list->resourceBarriers(RenderBarrierStage::COMPUTE, &storageWrite, 1, &readTexture, 1);
    list->setPipeline(pipeline);
    list->setComputePipelineLayout(layout);
    list->setComputePushConstants(0, push, 0, sizeof(push));
    list->setComputeDescriptorSet(out.descriptorSet->descriptorSet.get(), 0);
    list->setComputeDescriptorSet(target->readbackSet->descriptorSet.get(), 1);
    list->dispatch(groups(width), groups(rowEnd - rowStart), 1);

    bufferBarrier(list, RenderBarrierStage::COPY, record->storageBuffer.get(), RenderBufferAccess::READ);
    const uint64_t begin = uint64_t(rowStart) * rowBytes;
    const uint64_t size = uint64_t(rowEnd - rowStart) * rowBytes;
    list->copyBufferRegion(RenderBufferReference(out.readbackBuffer.get(), begin),
                           RenderBufferReference(record->storageBuffer.get(), begin), size);
}

void FramebufferTransfer::resetUploads() {
    // The latest image moves to the front; its buffers serve the next frame.
    if (uploadCount > 1) {
        std::swap(uploads[0], uploads[uploadCount - 1]);
    }
    uploadCount = 0;
    downloadCount = 0;
    nextDownload = 0;
}

void FramebufferTransfer::releaseExecutedUploads() {
    if (uploadCount > 1) {
        std::swap(uploads[0], uploads[uploadCount - 1]);
        uploadCount = 1;
    }
}

// Framebuffer

void Framebuffer::clearModifiedArea() {
    lastKind = 0;
    modifiedArea.reset();
}

void Framebuffer::clearChangeFlags() {
    widthChanged = 0;
    sizChanged = 0;
    overwritten = 0;
}

void Framebuffer::addDrawCounters(int32_t a, int32_t b, int32_t c, int32_t d) {
    drawCounters[0] += a;
    drawCounters[1] += b;
    drawCounters[2] += c;
    drawCounters[3] += d;
}

uint32_t Framebuffer::ditherIndex() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 4; i++) {
        if (drawCounters[i] > drawCounters[best]) {
            best = i;
        }
    }
    return drawCounters[best] > 0 ? best : keptDitherIndex;
}

void Framebuffer::endFrameCounters() {
    keptDitherIndex = uint8_t(ditherIndex());
    std::fill(std::begin(drawCounters), std::end(drawCounters), 0);
}

bool Framebuffer::tileRegion(const Framebuffer& fb, uint32_t start, uint32_t end, uint32_t lineWidth,
                             uint32_t height, FramebufferTile& tile) {
    const uint32_t rowBytes = fb.imageRowBytes(fb.width);
    // A zero-width image has no rows to walk.
    if (rowBytes == 0) {
        return false;
    }
    if (start < fb.address) {
        const uint32_t rowsBefore = (fb.address - start + rowBytes - 1) / rowBytes;
        const uint64_t advanced = uint64_t(start) + uint64_t(rowsBefore) * rowBytes;
        if (advanced > 0xFFFFFFFFull) {
            return false;
        }
        start = uint32_t(advanced);
    }
    if (start >= fb.addressEnd || start >= end) {
        return false;
    }
    // Offsets count nibbles, so that 4-bit images have whole pixels too.
    const uint32_t offset = start - fb.address;
    const uint64_t pixelNibbles = 1ull << fb.siz;
    if ((uint64_t(offset) * 2) % pixelNibbles != 0) {
        return false;
    }
    const uint32_t regionEnd = std::min(fb.addressEnd, end) - fb.address;
    const uint32_t rows = regionEnd / rowBytes + (regionEnd % rowBytes != 0 ? 1 : 0);
    const uint32_t rowOffset = offset % rowBytes;
    const uint32_t left = uint32_t((uint64_t(rowOffset) * 2) / pixelNibbles);
    const uint32_t top = offset / rowBytes;
    uint32_t right = lineWidth != 0 ? left + lineWidth : fb.width;
    uint32_t bottom = 0;
    if (height != 0) {
        bottom = top + height;
    } else {
        const uint32_t length = end - start;
        const uint32_t n = length < rowBytes ? 1 : length / rowBytes;
        if (n > 1 && rowOffset != 0) {
            return false;
        }
        bottom = top + n;
    }
    right = std::min(fb.width, right);
    bottom = std::min({fb.height, bottom, rows});
    if (top >= bottom || left >= right) {
        return false;
    }
    tile = FramebufferTile();
    tile.address = fb.address;
    tile.siz = fb.siz;
    tile.fmt = fb.lastFmt;
    tile.left = left;
    tile.top = top;
    tile.right = right;
    tile.bottom = bottom;
    tile.lineWidth = lineWidth != 0 ? lineWidth : right - left;
    tile.ditherIndex = fb.ditherIndex();
    return true;
}

uint32_t Framebuffer::uploadRDRAMChanges(RenderWorker* worker, TileCopyTexture* texture, const uint8_t* rdram,
                                         uint64_t rdramSize, uint32_t rows, uint8_t fmt,
                                         const BuiltinShaders* shaders) {
    const uint64_t size = (uint64_t(rows) * imageRowBytes(width)) & ~uint64_t(3);
    if (rdram == nullptr || size == 0 || (address & 3u) != 0 || !rdramContains(rdramSize, address, size)) {
        return 0;
    }
    scratch.resize(size);
    rdramToConsoleOrder(rdram + address, scratch.data(), uint32_t(size));
    return transfer.upload(worker, texture, width, rows, siz, fmt, scratch.data(), false, shaders);
}

bool Framebuffer::keepRDRAMImage(RenderWorker* worker, const uint8_t* rdram, uint64_t rdramSize, uint32_t rows,
                                 const BuiltinShaders* shaders) {
    const uint64_t size = (uint64_t(rows) * imageRowBytes(width)) & ~uint64_t(3);
    if (rdram == nullptr || size == 0 || (address & 3u) != 0 || !rdramContains(rdramSize, address, size)) {
        return false;
    }
    scratch.resize(size);
    rdramToConsoleOrder(rdram + address, scratch.data(), uint32_t(size));
    transfer.resetUploads();
    return transfer.upload(worker, nullptr, width, rows, siz, lastFmt, scratch.data(), true, shaders, false) != 0;
}

TileCopyTexture* Framebuffer::uploadRows(RenderWorker* worker, TileCopyPool& pool, uint32_t kind, uint8_t fmt,
                                         const uint8_t* bytes, uint32_t rows, const BuiltinShaders* shaders) {
    if (worker == nullptr || bytes == nullptr || shaders == nullptr) {
        return nullptr;
    }
    TileCopyTexture* texture = pool.use(worker->device, kind == 2 ? 1 : 0, width, rows, shaders->usesHDR != 0);
    return uploadLogged(worker, texture, fmt, bytes, rows, shaders, true) == 0 ? nullptr : texture;
}

uint32_t Framebuffer::uploadLogged(RenderWorker* worker, TileCopyTexture* texture, uint8_t fmt,
                                   const uint8_t* bytes, uint32_t rows, const BuiltinShaders* shaders, bool convert) {
    const uint64_t size = (uint64_t(rows) * imageRowBytes(width)) & ~uint64_t(3);
    scratch.resize(size);
    rdramToConsoleOrder(bytes, scratch.data(), uint32_t(size));
    return transfer.upload(worker, texture, width, rows, siz, fmt, scratch.data(), true, shaders, convert);
}

const ByteRangeLog::Entry* Framebuffer::loggedRows(const ByteRangeLog& byteLog, int32_t pairIndex,
                                                   uint32_t rowStart, uint32_t& rows) const {
    const uint32_t rowBytes = imageRowBytes(width);
    const ByteRangeLog::Entry* entry =
        rowBytes == 0 ? nullptr : byteLog.find(pairIndex, address + rowStart * rowBytes);
    if (entry != nullptr) {
        // Only the rows the log holds.
        rows = std::min(rows, entry->size / rowBytes);
    }
    return entry;
}

TileCopyTexture* Framebuffer::copyFromRange(RenderWorker* worker, const ByteRangeLog& byteLog, TileCopyPool& pool,
                                            uint32_t kind, uint8_t fmt, int32_t pairIndex, uint32_t rowStart,
                                            uint32_t rows, const BuiltinShaders* shaders) {
    const ByteRangeLog::Entry* entry = loggedRows(byteLog, pairIndex, rowStart, rows);
    return entry == nullptr ? nullptr : uploadRows(worker, pool, kind, fmt, byteLog.data(*entry), rows, shaders);
}

bool Framebuffer::uniformRange(const ByteRangeLog& byteLog, int32_t pairIndex, uint32_t rowStart, uint32_t rows,
                               uint16_t& word) const {
    const uint32_t rowBytes = imageRowBytes(width);
    uint32_t held = rows;
    const ByteRangeLog::Entry* entry = siz == 2 ? loggedRows(byteLog, pairIndex, rowStart, held) : nullptr;
    // Whole words only: the conversion of a partial last word reads past the
    // bytes.
    if (entry == nullptr || entry->size == 0 || uint64_t(entry->size) != uint64_t(rows) * rowBytes ||
        (entry->size & 3u) != 0) {
        return false;
    }
    // Both halves of every word alike, so the order in memory is moot.
    const uint8_t* bytes = byteLog.data(*entry);
    uint32_t first = 0;
    std::memcpy(&first, bytes, 4);
    if ((first >> 16) != (first & 0xFFFFu)) {
        return false;
    }
    for (uint32_t i = 4; i < entry->size; i += 4) {
        uint32_t value = 0;
        std::memcpy(&value, bytes + i, 4);
        if (value != first) {
            return false;
        }
    }
    word = uint16_t(first);
    return true;
}

uint32_t Framebuffer::recordRange(RenderWorker* worker, const ByteRangeLog& byteLog, int32_t pairIndex,
                                  uint32_t rowStart, uint32_t rows, const BuiltinShaders* shaders) {
    const ByteRangeLog::Entry* entry = loggedRows(byteLog, pairIndex, rowStart, rows);
    return entry == nullptr ? 0 : uploadLogged(worker, nullptr, 5, byteLog.data(*entry), rows, shaders, false);
}

void Framebuffer::downloadTarget(RenderWorker* worker, RenderTarget* target, uint32_t downloadWidth,
                                 uint32_t rowStart, uint32_t rowEnd, uint8_t fmt, uint32_t sequence,
                                 const BuiltinShaders* shaders) {
    transfer.download(worker, target, downloadWidth, rowStart, rowEnd, siz, fmt, sequence, ditherIndex(), shaders);
}

bool Framebuffer::copyRDRAMToNative(RenderWorker* worker, RenderTarget* target, uint32_t copyWidth,
                                    uint32_t rowStart, uint32_t rowEnd, uint8_t fmt, uint32_t sequence,
                                    uint32_t dither, const BuiltinShaders* shaders) {
    // The download converts into the latest upload record, which then holds
    // the image as console memory will: the baseline of the next comparison.
    const uint32_t recorded = transfer.downloadCount;
    transfer.download(worker, target, copyWidth, rowStart, rowEnd, siz, fmt, sequence, dither, shaders);
    return transfer.downloadCount > recorded;
}

bool Framebuffer::storeToRDRAM(uint8_t* rdram, uint64_t rdramSize, uint32_t storeWidth, uint32_t rowStart,
                               uint32_t rowEnd) {
    if (rdram == nullptr || rowEnd <= rowStart) {
        return false;
    }
    const uint64_t rowBytes = (uint64_t(storeWidth) << siz) / 2;
    const uint64_t begin = uint64_t(rowStart) * rowBytes;
    const uint64_t size = uint64_t(rowEnd - rowStart) * rowBytes;
    const uint64_t destination = uint64_t(address) + begin;
    // The words the bytes land in must lie inside console memory.
    const uint64_t firstWord = destination & ~uint64_t(3);
    const uint64_t lastWordEnd = (destination + size + 3) & ~uint64_t(3);
    if (size == 0 || !rdramContains(rdramSize, firstWord, lastWordEnd - firstWord)) {
        return false;
    }
    if (transfer.nextDownload >= transfer.downloadCount) {
        return false;
    }
    FramebufferTransfer::DownloadRecord& record = transfer.downloads[transfer.nextDownload++];
    if (record.readbackBuffer == nullptr || record.size < begin + size) {
        return false;
    }
    const uint8_t* source = static_cast<const uint8_t*>(record.readbackBuffer->map());
    if (source == nullptr) {
        return false;
    }
    // Byte i of the console's stream at address A lives at A XOR 3: from a
    // word boundary, each whole word is one swap.
    uint64_t i = 0;
    if ((destination & 3u) == 0) {
        i = size & ~uint64_t(3);
        swapWords(source + begin, rdram + destination, i / 4);
    }
    for (; i < size; i++) {
        rdram[(destination + i) ^ 3u] = source[begin + i];
    }
    record.readbackBuffer->unmap();
    return true;
}

} // namespace Ilvo
