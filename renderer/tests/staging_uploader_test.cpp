#include "render/ilvo_staging_uploader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <numeric>
#include <vector>

#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"

namespace Ilvo {
namespace {

using test::FakeBuffer;
using test::FakeCommandList;
using test::FakeDevice;

class StagingUploaderTest : public ::testing::Test {
protected:
    FakeDevice device;
    RenderWorker worker{&device, "Test Worker", cresk::RenderCommandListType::DIRECT};

    FakeCommandList &list() { return *static_cast<FakeCommandList *>(worker.commandList.get()); }
    static FakeBuffer *fake(const std::unique_ptr<cresk::RenderBuffer> &b) { return static_cast<FakeBuffer *>(b.get()); }

    // Submits, records the three steps on a fresh list and waits.
    bool upload(StagingUploader &uploader, const std::vector<UploadRequest> &requests) {
        uploader.submit(&worker, requests);
        list().begin();
        uploader.recordBarriersBefore(&worker);
        uploader.recordCopies(&worker);
        uploader.recordBarriersAfter(&worker);
        return uploader.wait();
    }
};

UploadRequest request(const void *data, uint64_t begin, uint64_t end, uint64_t stride, BufferPair *pair,
                      cresk::RenderBufferFlags flags = 0x4, std::vector<uint32_t> views = {}) {
    UploadRequest r;
    r.data = data;
    r.begin = begin;
    r.end = end;
    r.stride = stride;
    r.bufferFlags = flags;
    r.viewFormats = std::move(views);
    r.pair = pair;
    return r;
}

TEST_F(StagingUploaderTest, CapacitiesGrowByHalfInStepsOf256) {
    struct Case {
        uint64_t bytes;
        uint64_t capacity;
    };
    // 1.5 x needed, at least 256, rounded up to 256.
    const Case cases[] = {{1, 256}, {100, 256}, {171, 256}, {172, 512}, {1000, 1536}, {1001, 1536}, {1024, 1536},
                          {1025, 1792}};
    StagingUploader uploader(&device);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<uint8_t> data(c.bytes, 7);
        BufferPair pair;
        ASSERT_TRUE(upload(uploader, {request(data.data(), 0, c.bytes, 1, &pair)}));
        EXPECT_EQ(pair.capacity, c.capacity);
        ASSERT_NE(pair.uploadBuffer, nullptr);
        ASSERT_NE(pair.gpuBuffer, nullptr);
        EXPECT_EQ(fake(pair.uploadBuffer)->desc.size, c.capacity);
        EXPECT_EQ(fake(pair.uploadBuffer)->desc.heapType, cresk::RenderHeapType::UPLOAD);
        EXPECT_EQ(fake(pair.uploadBuffer)->desc.flags, 0u);
        EXPECT_EQ(fake(pair.gpuBuffer)->desc.size, c.capacity);
        EXPECT_EQ(fake(pair.gpuBuffer)->desc.heapType, cresk::RenderHeapType::DEFAULT);
        EXPECT_EQ(fake(pair.gpuBuffer)->desc.flags, 0x4u);
    }
}

TEST_F(StagingUploaderTest, ABufferMadeAnewIsCopiedFromTheStart) {
    std::vector<uint32_t> data(40);
    std::iota(data.begin(), data.end(), 1000u);
    BufferPair pair;
    StagingUploader uploader(&device);
    // Elements 10 to 40 are asked for, but the buffer is new: all 40 go.
    ASSERT_TRUE(upload(uploader, {request(data.data(), 10, 40, 4, &pair, 0x14, {35})}));
    ASSERT_EQ(pair.formattedViews.size(), 1u);
    EXPECT_EQ(static_cast<test::FakeBufferView *>(pair.formattedViews[0].get())->format,
              cresk::RenderFormat::R32_UINT);
    auto copies = list().named("copyBufferRegion");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->dst, pair.gpuBuffer.get());
    EXPECT_EQ(copies[0]->src, pair.uploadBuffer.get());
    EXPECT_EQ(copies[0]->dstOffset, 0u);
    EXPECT_EQ(copies[0]->srcOffset, 0u);
    EXPECT_EQ(copies[0]->size, 160u);
    EXPECT_EQ(std::memcmp(fake(pair.uploadBuffer)->bytes.data(), data.data(), 160), 0);
    ASSERT_EQ(fake(pair.uploadBuffer)->writtenRanges.size(), 1u);
    EXPECT_EQ(fake(pair.uploadBuffer)->writtenRanges[0].begin, 0u);
    EXPECT_EQ(fake(pair.uploadBuffer)->writtenRanges[0].end, 160u);
}

TEST_F(StagingUploaderTest, ABufferLargeEnoughKeepsItsBuffersAndGetsOnlyTheRange) {
    std::vector<uint32_t> data(40, 1);
    BufferPair pair;
    StagingUploader uploader(&device);
    ASSERT_TRUE(upload(uploader, {request(data.data(), 0, 40, 4, &pair, 0x14, {35})}));
    cresk::RenderBuffer *uploadBuffer = pair.uploadBuffer.get();
    cresk::RenderBuffer *gpuBuffer = pair.gpuBuffer.get();
    cresk::RenderBufferFormattedView *view = pair.formattedViews[0].get();
    const int created = device.bufferCreations;

    for (uint32_t i = 0; i < 40; i++) {
        data[i] = 0xAB000000u + i;
    }
    ASSERT_TRUE(upload(uploader, {request(data.data(), 30, 60 - 20, 4, &pair, 0x14, {35})}));
    EXPECT_EQ(device.bufferCreations, created);
    EXPECT_EQ(pair.uploadBuffer.get(), uploadBuffer);
    EXPECT_EQ(pair.gpuBuffer.get(), gpuBuffer);
    EXPECT_EQ(pair.formattedViews[0].get(), view);
    auto copies = list().named("copyBufferRegion");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->dstOffset, 120u);
    EXPECT_EQ(copies[0]->srcOffset, 120u);
    EXPECT_EQ(copies[0]->size, 40u);
    const uint32_t *mapped = reinterpret_cast<const uint32_t *>(fake(pair.uploadBuffer)->bytes.data());
    EXPECT_EQ(mapped[29], 1u); // before the range: the first upload's value
    EXPECT_EQ(mapped[30], 0xAB00001Eu);
    EXPECT_EQ(mapped[39], 0xAB000027u);
}

TEST_F(StagingUploaderTest, BarriersCoverOnlyRequestsWithWork) {
    std::vector<uint8_t> data(64, 3);
    BufferPair withWork, noData, emptyRange;
    StagingUploader uploader(&device);
    ASSERT_TRUE(upload(uploader, {request(data.data(), 0, 64, 1, &withWork), request(nullptr, 0, 64, 1, &noData),
                                  request(data.data(), 5, 5, 1, &emptyRange)}));
    // Every pair got buffers, only one got commands.
    EXPECT_NE(noData.gpuBuffer, nullptr);
    EXPECT_NE(emptyRange.gpuBuffer, nullptr);
    EXPECT_EQ(noData.capacity, 256u);
    auto barriers = list().named("resourceBarriers");
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_EQ(barriers[0]->stages, cresk::RenderBarrierStage::COPY);
    ASSERT_EQ(barriers[0]->bufferBarriers.size(), 1u);
    EXPECT_EQ(barriers[0]->bufferBarriers[0].buffer, withWork.gpuBuffer.get());
    EXPECT_EQ(barriers[0]->bufferBarriers[0].accessBits, cresk::RenderBufferAccess::WRITE);
    EXPECT_EQ(barriers[1]->stages, cresk::RenderBarrierStage::GRAPHICS | cresk::RenderBarrierStage::COMPUTE |
                                       cresk::RenderBarrierStage::COPY);
    ASSERT_EQ(barriers[1]->bufferBarriers.size(), 1u);
    EXPECT_EQ(barriers[1]->bufferBarriers[0].accessBits, cresk::RenderBufferAccess::READ);
    EXPECT_EQ(list().named("copyBufferRegion").size(), 1u);
    // Only the request with work was mapped after the creation check.
    EXPECT_EQ(fake(noData.uploadBuffer)->writtenRanges.size(), 0u);
}

TEST_F(StagingUploaderTest, NothingWithWorkRecordsNothing) {
    BufferPair pair;
    StagingUploader uploader(&device);
    ASSERT_TRUE(upload(uploader, {request(nullptr, 0, 8, 4, &pair)}));
    EXPECT_TRUE(list().commands.empty());
}

TEST_F(StagingUploaderTest, WaitWithoutABatchReturnsAtOnce) {
    StagingUploader uploader(&device);
    EXPECT_TRUE(uploader.wait());
    EXPECT_TRUE(uploader.wait());
}

TEST_F(StagingUploaderTest, TheUploadersOwnListCanBeSubmittedAgain) {
    std::vector<uint16_t> data(10, 9);
    BufferPair pair;
    StagingUploader uploader(&device);
    ASSERT_TRUE(upload(uploader, {request(data.data(), 0, 10, 2, &pair)}));
    data[3] = 77;
    ASSERT_TRUE(upload(uploader, uploader.batch()));
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(fake(pair.uploadBuffer)->bytes.data())[3], 77);
}

TEST_F(StagingUploaderTest, RefusedBuffersFailTheUploadWithoutCopies) {
    std::vector<uint8_t> data(100, 1);
    BufferPair pair;
    device.nullBuffersFrom = 0;
    StagingUploader uploader(&device);
    EXPECT_FALSE(upload(uploader, {request(data.data(), 0, 100, 1, &pair)}));
    EXPECT_EQ(pair.uploadBuffer, nullptr);
    EXPECT_EQ(pair.gpuBuffer, nullptr);
    EXPECT_EQ(pair.capacity, 0u);
    EXPECT_TRUE(list().commands.empty());

    // A later submit tries again and succeeds.
    device.nullBuffersFrom = -1;
    EXPECT_TRUE(upload(uploader, {request(data.data(), 0, 100, 1, &pair)}));
    EXPECT_EQ(pair.capacity, 256u);
    EXPECT_EQ(list().named("copyBufferRegion").size(), 1u);
}

TEST_F(StagingUploaderTest, ABufferThatCannotBeMappedIsNeverCopiedFrom) {
    std::vector<uint8_t> data(100, 1);
    BufferPair pair;
    // An empty buffer object: the creation check finds it.
    device.uploadMapsAllowed = 0;
    StagingUploader uploader(&device);
    EXPECT_FALSE(upload(uploader, {request(data.data(), 0, 100, 1, &pair)}));
    EXPECT_EQ(pair.uploadBuffer, nullptr);
    EXPECT_TRUE(list().named("copyBufferRegion").empty());
}

TEST_F(StagingUploaderTest, AMapFailureOnTheUploadThreadRemakesThePairNextTime) {
    std::vector<uint8_t> data(100, 1);
    BufferPair pair;
    // The creation check maps once; the upload thread's map fails.
    device.uploadMapsAllowed = 1;
    StagingUploader uploader(&device);
    EXPECT_FALSE(upload(uploader, {request(data.data(), 0, 100, 1, &pair)}));
    EXPECT_EQ(fake(pair.uploadBuffer)->writtenRanges.size(), 0u);

    device.uploadMapsAllowed = -1;
    const int created = device.bufferCreations;
    EXPECT_TRUE(upload(uploader, {request(data.data(), 50, 100, 1, &pair)}));
    EXPECT_EQ(device.bufferCreations, created + 2);
    // Made anew, so copied whole.
    auto copies = list().named("copyBufferRegion");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->dstOffset, 0u);
    EXPECT_EQ(copies[0]->size, 100u);
}

TEST_F(StagingUploaderTest, ARequestWithoutAPairIsSkipped) {
    std::vector<uint8_t> data(8, 1);
    StagingUploader uploader(&device);
    EXPECT_FALSE(upload(uploader, {request(data.data(), 0, 8, 1, nullptr)}));
    EXPECT_TRUE(list().commands.empty());
}

TEST_F(StagingUploaderTest, TheUploadThreadIsNamed) {
    // By thread id, not a count: another test's uploader may still be ending
    // its own "Ilvo Buffer" thread while this one runs.
    auto named = [] {
        std::set<std::string> ids;
        for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == "Ilvo Buffer") {
                ids.insert(task.path().filename().string());
            }
        }
        return ids;
    };
    const std::set<std::string> before = named();
    StagingUploader uploader(&device);
    std::vector<uint8_t> data(4, 1);
    BufferPair pair;
    // Once a batch is through, the thread has named itself.
    ASSERT_TRUE(upload(uploader, {request(data.data(), 0, 4, 1, &pair)}));
    int added = 0;
    for (const std::string &id : named()) {
        added += before.count(id) == 0 ? 1 : 0;
    }
    EXPECT_EQ(added, 1);
}

TEST_F(StagingUploaderTest, AnUploaderThatNeverGotABatchStops) {
    for (int i = 0; i < 50; i++) {
        StagingUploader uploader(&device);
    }
}

TEST_F(StagingUploaderTest, ShutdownWithUploadsPendingJoins) {
    std::vector<uint8_t> data(1 << 20, 5);
    for (int i = 0; i < 50; i++) {
        BufferPair pair;
        {
            StagingUploader uploader(&device);
            uploader.submit(&worker, {request(data.data(), 0, data.size(), 1, &pair)});
            // Destroyed without waiting: the thread copies or stops, and joins.
        }
    }
}

} // namespace
} // namespace Ilvo
