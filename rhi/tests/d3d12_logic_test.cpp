// The Direct3D 12 back end's platform-neutral logic.
#include "d3d12/d3d12_logic.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

namespace cresk {
namespace {

TEST(D3D12HeapAllocator, BestFitAndMerging) {
    D3D12DescriptorHeapAllocator heap(100);
    EXPECT_EQ(heap.allocate(10), 0u);
    EXPECT_EQ(heap.allocate(10), 10u);
    heap.free(0, 10);
    EXPECT_EQ(heap.allocate(5), 0u); // the 10-slot hole, not the 80-slot tail
    heap.free(0, 5);
    // Freeing between two free neighbours leaves one block over all three.
    heap.free(10, 10);
    EXPECT_EQ(heap.freeBlocks(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 100}}));
    EXPECT_EQ(heap.freeCount(), 100u);
    EXPECT_EQ(heap.allocate(101), D3D12DescriptorHeapAllocator::Failed);
    EXPECT_EQ(heap.allocate(100), 0u);
    EXPECT_EQ(heap.allocate(1), D3D12DescriptorHeapAllocator::Failed);
}

TEST(D3D12HeapAllocator, EqualSizesTakeTheEarliestRecorded) {
    D3D12DescriptorHeapAllocator heap(30);
    const uint32_t a = heap.allocate(5), b = heap.allocate(5), c = heap.allocate(5), d = heap.allocate(5);
    (void)b;
    (void)d;
    heap.free(c, 5); // recorded first
    heap.free(a, 5);
    EXPECT_EQ(heap.allocate(5), c);
    EXPECT_EQ(heap.allocate(5), a);
}

TEST(D3D12HeapAllocator, FailedHeapAllocatesNothing) {
    D3D12DescriptorHeapAllocator heap(64, 32, 0x1000, 0, false);
    EXPECT_EQ(heap.allocate(1), D3D12DescriptorHeapAllocator::Failed);
    D3D12DescriptorHeapAllocator handles(64, 32, 0x1000, 0x9000);
    EXPECT_EQ(handles.cpuHandle(3), 0x1000u + 96);
    EXPECT_EQ(handles.gpuHandle(2), 0x9000u + 64);
}

// A slot-by-slot model of the heap: the allocator must agree with it on what
// is free, never hand out a used slot, and be best fit.
TEST(D3D12HeapAllocator, RandomOperationsAgainstAReferenceModel) {
    const uint32_t size = 512;
    D3D12DescriptorHeapAllocator heap(size);
    std::vector<bool> used(size, false);
    std::vector<std::pair<uint32_t, uint32_t>> live;
    std::mt19937 rng(77);
    auto modelFreeBlocks = [&] {
        std::vector<std::pair<uint32_t, uint32_t>> blocks;
        for (uint32_t i = 0; i < size;) {
            if (used[i]) { i++; continue; }
            uint32_t j = i;
            while (j < size && !used[j]) j++;
            blocks.emplace_back(i, j - i);
            i = j;
        }
        return blocks;
    };
    for (int step = 0; step < 5000; step++) {
        if (live.empty() || rng() % 2) {
            const uint32_t count = 1 + rng() % 24;
            const auto blocks = modelFreeBlocks();
            uint32_t bestSize = UINT32_MAX;
            for (const auto &b : blocks) {
                if (b.second >= count) bestSize = std::min(bestSize, b.second);
            }
            const uint32_t offset = heap.allocate(count);
            if (bestSize == UINT32_MAX) {
                ASSERT_EQ(offset, D3D12DescriptorHeapAllocator::Failed);
                continue;
            }
            ASSERT_NE(offset, D3D12DescriptorHeapAllocator::Failed);
            // It came from a block of the best size.
            bool fromBest = false;
            for (const auto &b : blocks) {
                fromBest = fromBest || (b.first == offset && b.second == bestSize);
            }
            ASSERT_TRUE(fromBest) << "step " << step;
            for (uint32_t i = offset; i < offset + count; i++) {
                ASSERT_FALSE(used[i]);
                used[i] = true;
            }
            live.emplace_back(offset, count);
        } else {
            const size_t victim = rng() % live.size();
            heap.free(live[victim].first, live[victim].second);
            for (uint32_t i = 0; i < live[victim].second; i++) used[live[victim].first + i] = false;
            live.erase(live.begin() + victim);
        }
        ASSERT_EQ(heap.freeBlocks(), modelFreeBlocks()) << "step " << step;
    }
}

TEST(D3D12HeapAllocator, FourThreads) {
    D3D12DescriptorHeapAllocator heap(4096);
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> held(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(t);
            auto &mine = held[t];
            for (int i = 0; i < 20000; i++) {
                if (mine.size() < 40 && rng() % 3 != 0) {
                    const uint32_t count = 1 + rng() % 8;
                    const uint32_t offset = heap.allocate(count);
                    if (offset != D3D12DescriptorHeapAllocator::Failed) mine.emplace_back(offset, count);
                } else if (!mine.empty()) {
                    const size_t victim = rng() % mine.size();
                    heap.free(mine[victim].first, mine[victim].second);
                    mine.erase(mine.begin() + victim);
                }
            }
        });
    }
    for (auto &t : threads) t.join();
    // Whatever is still held must not overlap, and the rest is free.
    std::vector<bool> used(4096, false);
    uint32_t heldTotal = 0;
    for (const auto &mine : held) {
        for (const auto &[offset, count] : mine) {
            for (uint32_t i = offset; i < offset + count; i++) {
                ASSERT_FALSE(used[i]) << "slot " << i << " handed out twice";
                used[i] = true;
            }
            heldTotal += count;
        }
    }
    EXPECT_EQ(heap.freeCount(), 4096 - heldTotal);
    for (const auto &mine : held) {
        for (const auto &[offset, count] : mine) heap.free(offset, count);
    }
    EXPECT_EQ(heap.freeBlocks(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4096}}));
}

TEST(D3D12DescriptorSet, NumberingAndBoundlessRanges) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    builder.addSampler(0, 4);
    builder.addTexture(1, 2);
    builder.end();
    D3D12DescriptorHeapAllocator views(100), samplers(100);
    D3D12DescriptorSetSlots set(builder.descriptorSetDesc, views, samplers);
    EXPECT_EQ(set.viewAllocation.count, 2u);
    EXPECT_EQ(set.samplerAllocation.count, 4u);
    bool sampler;
    uint32_t slot;
    RenderDescriptorRangeType type;
    ASSERT_TRUE(set.resolve(4, &sampler, &slot, &type));
    EXPECT_FALSE(sampler);
    EXPECT_EQ(slot, set.viewAllocation.offset + 0);
    ASSERT_TRUE(set.resolve(5, &sampler, &slot, &type));
    EXPECT_EQ(slot, set.viewAllocation.offset + 1);
    ASSERT_TRUE(set.resolve(3, &sampler, &slot, &type));
    EXPECT_TRUE(sampler);
    EXPECT_EQ(slot, set.samplerAllocation.offset + 3);
    EXPECT_FALSE(set.resolve(6, &sampler, &slot, &type)); // past the set, no boundless range

    builder.begin();
    builder.addTexture(0, 4096);
    builder.end(true, 1000);
    testing::internal::CaptureStderr();
    D3D12DescriptorSetSlots boundless(builder.descriptorSetDesc, views, samplers);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(boundless.layout().descriptorTypes.size(), 1u);
    EXPECT_EQ(boundless.layout().viewCount, 1000u);
    EXPECT_EQ(boundless.viewAllocation.count, 0u); // no room for 1,000: the set got nothing
    EXPECT_EQ(views.freeCount(), 100u - 2);
    ASSERT_FALSE(boundless.resolve(999, &sampler, &slot, &type)); // and writes nothing

    D3D12DescriptorHeapAllocator bigViews(2000);
    D3D12DescriptorSetSlots fits(builder.descriptorSetDesc, bigViews, samplers);
    ASSERT_TRUE(fits.resolve(999, &sampler, &slot, &type));
    EXPECT_EQ(slot, fits.viewAllocation.offset + 999);
    EXPECT_FALSE(fits.resolve(1000, &sampler, &slot, &type)); // beyond what was reserved

    // An empty set reserves nothing and prints nothing.
    builder.begin();
    builder.end();
    testing::internal::CaptureStderr();
    D3D12DescriptorSetSlots empty(builder.descriptorSetDesc, views, samplers);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(empty.viewAllocation.count, 0u);
}

TEST(D3D12DescriptorSet, FullHeapWritesNothingAndReportsOnce) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    builder.addTexture(0, 8);
    builder.end();
    D3D12DescriptorHeapAllocator views(10), samplers(10);
    D3D12DescriptorSetSlots first(builder.descriptorSetDesc, views, samplers);
    testing::internal::CaptureStderr();
    D3D12DescriptorSetSlots second(builder.descriptorSetDesc, views, samplers);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Allocator was unable to find free space for the set.");
    bool sampler;
    uint32_t slot;
    RenderDescriptorRangeType type;
    // Slot 0 of the failed set would be the first set's slot: nothing is written.
    EXPECT_FALSE(second.resolve(0, &sampler, &slot, &type));
    EXPECT_TRUE(first.resolve(0, &sampler, &slot, &type));
    // Immutable samplers have no slot either.
    const RenderSampler *immutable[] = {nullptr};
    builder.begin();
    builder.addImmutableSampler(0, immutable, 1);
    builder.end();
    D3D12DescriptorSetSlots statics(builder.descriptorSetDesc, views, samplers);
    EXPECT_FALSE(statics.resolve(0, &sampler, &slot, &type));
}

TEST(D3D12RootLayout, RootParameterIndices) {
    RenderPushConstantRange ranges[] = {{0, 0, 0, 16, 0}, {1, 0, 16, 6, 0}};
    RenderDescriptorSetBuilder builder;
    builder.begin();
    builder.addConstantBuffer(0);
    builder.addSampler(1);
    builder.end();
    RenderDescriptorSetBuilder samplersOnly;
    samplersOnly.begin();
    samplersOnly.addSampler(0, 2);
    samplersOnly.end();
    RenderDescriptorSetBuilder boundless;
    boundless.begin();
    boundless.addTexture(0, 16);
    boundless.end(true, 8);
    const RenderDescriptorSetDesc sets[] = {builder.descriptorSetDesc, samplersOnly.descriptorSetDesc,
                                            boundless.descriptorSetDesc};
    const RenderRootDescriptorDesc roots[] = {{3, 0, RenderRootDescriptorType::SHADER_RESOURCE}};
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = ranges;
    desc.pushConstantRangesCount = 2;
    desc.descriptorSetDescs = sets;
    desc.descriptorSetDescsCount = 1;
    desc.allowInputLayout = true;
    D3D12RootLayout simple(desc);
    EXPECT_EQ(simple.rootCount, 4u);
    EXPECT_EQ(simple.setViewRootIndices, (std::vector<uint32_t>{2}));
    EXPECT_EQ(simple.setSamplerRootIndices, (std::vector<uint32_t>{3}));
    EXPECT_EQ(simple.parameters[1].num32BitValues, 2u); // 6 bytes take two constants
    EXPECT_EQ(simple.parameters[0].type, D3D12RootParameterType::CONSTANTS);
    EXPECT_EQ(simple.parameters[2].ranges[0].type, D3D12RangeType::CBV);
    EXPECT_EQ(simple.flags, 0x1u);

    desc.descriptorSetDescsCount = 3;
    desc.rootDescriptorDescs = roots;
    desc.rootDescriptorDescsCount = 1;
    desc.isLocal = true;
    D3D12RootLayout full(desc);
    // Set 1 has only samplers: its view index is the one its sampler table takes.
    EXPECT_EQ(full.setViewRootIndices, (std::vector<uint32_t>{2, 4, 5}));
    EXPECT_EQ(full.setSamplerRootIndices, (std::vector<uint32_t>{3, 4, 6}));
    EXPECT_EQ(full.parameters[5].ranges[0].count, 0xFFFFFFFFu); // unbounded
    EXPECT_EQ(full.rootDescriptorRootIndicesAndTypes[0].first, 6u);
    EXPECT_EQ(full.parameters[6].type, D3D12RootParameterType::SRV);
    EXPECT_EQ(full.rootCount, 7u);
    EXPECT_EQ(full.flags, 0x81u);
}

TEST(D3D12Tables, Formats) {
    EXPECT_EQ(toDXGI(RenderFormat::UNKNOWN), 0u);
    EXPECT_EQ(toDXGI(RenderFormat::R32G32B32A32_FLOAT), 2u);
    EXPECT_EQ(toDXGI(RenderFormat::R8G8B8A8_UNORM), 28u);
    EXPECT_EQ(toDXGI(RenderFormat::B8G8R8A8_UNORM), 87u);
    EXPECT_EQ(toDXGI(RenderFormat::D32_FLOAT), 40u);
    EXPECT_EQ(toDXGI(RenderFormat::D32_FLOAT_S8X24_UINT), 19u);
    EXPECT_EQ(toDXGI(RenderFormat::D16_UNORM), 55u);
    EXPECT_EQ(toDXGI(RenderFormat::R8_SINT), 64u);
    EXPECT_EQ(toDXGI(RenderFormat::BC1_TYPELESS), 70u);
    EXPECT_EQ(toDXGI(RenderFormat::BC5_SNORM), 84u);
    EXPECT_EQ(toDXGI(RenderFormat::BC6H_TYPELESS), 94u);
    EXPECT_EQ(toDXGI(RenderFormat::BC7_UNORM_SRGB), 99u);
    EXPECT_EQ(toDXGI(static_cast<RenderFormat>(75)), 0xFFFFFFFFu);
    EXPECT_EQ(d3d12DepthViewFormat(19), 20u);
    EXPECT_EQ(d3d12ShaderViewFormat(40), 41u);
    EXPECT_EQ(d3d12ShaderViewFormat(19), 21u);
    // Strictly increasing: the RHI list is the DXGI list with the gaps closed.
    for (uint32_t v = 2; v < RenderFormatCount; v++) {
        const auto f = static_cast<RenderFormat>(v);
        if (f == RenderFormat::D32_FLOAT_S8X24_UINT || f == RenderFormat::R32_FLOAT ||
            f == RenderFormat::B8G8R8A8_UNORM || f == RenderFormat::R16G16_TYPELESS) {
            continue;
        }
        EXPECT_GT(toDXGI(f), toDXGI(static_cast<RenderFormat>(v - 1))) << v;
    }
}

TEST(D3D12Tables, BarrierStates) {
    using F = RenderBufferFlag::Bits;
    using S = RenderBarrierStage::Bits;
    struct BufferCase {
        RenderBufferFlags flags;
        RenderBarrierStages stages;
        RenderBufferAccess access;
        uint32_t state;
    };
    const BufferCase buffers[] = {
        {F::ACCELERATION_STRUCTURE, S::COPY, RenderBufferAccess::WRITE, 0x400000},
        {F::VERTEX, S::COPY, RenderBufferAccess::WRITE, 0x400},
        {F::VERTEX, S::COPY, RenderBufferAccess::READ, 0x800},
        {F::UNORDERED_ACCESS, S::COMPUTE, RenderBufferAccess::WRITE, 0x8},
        {F::STORAGE, S::GRAPHICS | S::COMPUTE, RenderBufferAccess::READ, 0xC0},
        {F::VERTEX, S::GRAPHICS, RenderBufferAccess::READ, 0x1},
        {F::CONSTANT, S::GRAPHICS, RenderBufferAccess::READ, 0x1},
        {F::INDEX, S::GRAPHICS, RenderBufferAccess::READ, 0x2},
        {F::STORAGE, S::GRAPHICS, RenderBufferAccess::READ, 0x80},
        {F::STORAGE, S::COMPUTE, RenderBufferAccess::READ, 0},
        {F::STORAGE, S::COMPUTE, RenderBufferAccess::WRITE, 0},
    };
    for (const auto &c : buffers) {
        EXPECT_EQ(d3d12BufferState(c.flags, c.stages, c.access), c.state) << c.flags << " " << c.stages;
    }
    using L = RenderTextureLayout;
    EXPECT_EQ(d3d12TextureState(L::GENERAL, S::COMPUTE, RenderTextureFlag::UNORDERED_ACCESS), 0x8u);
    EXPECT_EQ(d3d12TextureState(L::GENERAL, S::COMPUTE, 0), 0u);
    EXPECT_EQ(d3d12TextureState(L::SHADER_READ, S::GRAPHICS, 0), 0x80u);
    EXPECT_EQ(d3d12TextureState(L::SHADER_READ, S::COMPUTE, 0), 0x40u);
    EXPECT_EQ(d3d12TextureState(L::SHADER_READ, S::COPY, 0), 0xC0u);
    EXPECT_EQ(d3d12TextureState(L::COLOR_WRITE, S::GRAPHICS, 0), 0x4u);
    EXPECT_EQ(d3d12TextureState(L::DEPTH_WRITE, S::GRAPHICS, 0), 0x10u);
    EXPECT_EQ(d3d12TextureState(L::DEPTH_READ, S::GRAPHICS, 0), 0xE0u);
    EXPECT_EQ(d3d12TextureState(L::RESOLVE_SOURCE, S::COPY, 0), 0x2000u);
    EXPECT_EQ(d3d12TextureState(L::RESOLVE_DEST, S::COPY, 0), 0x1000u);
    EXPECT_EQ(d3d12TextureState(L::PRESENT, S::NONE, 0), 0u);
}

TEST(D3D12Tables, BlendAndIndependentBlend) {
    EXPECT_EQ(d3d12Blend(RenderBlend::ZERO), 1u);
    EXPECT_EQ(d3d12Blend(RenderBlend::ONE), 2u);
    EXPECT_EQ(d3d12Blend(RenderBlend::SRC_ALPHA_SAT), 11u);
    EXPECT_EQ(d3d12Blend(RenderBlend::BLEND_FACTOR), 14u);
    EXPECT_EQ(d3d12Blend(RenderBlend::INV_SRC1_ALPHA), 19u);
    EXPECT_EQ(d3d12Blend(RenderBlend::UNKNOWN), 1u);
    RenderGraphicsPipelineDesc desc;
    desc.renderTargetCount = 1;
    EXPECT_FALSE(d3d12IndependentBlend(desc));
    desc.renderTargetCount = 2;
    EXPECT_TRUE(d3d12IndependentBlend(desc));
}

TEST(D3D12Framebuffer, FullTargetHeapFailsTheFramebuffer) {
    D3D12DescriptorHeapAllocator colors(3), depths(1);
    D3D12FramebufferSlots a(2, true, colors, depths);
    EXPECT_TRUE(a.valid);
    EXPECT_EQ(a.colorSlots.size(), 2u);
    testing::internal::CaptureStderr();
    D3D12FramebufferSlots b(2, false, colors, depths); // one slot left for two targets
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to find free space"), std::string::npos);
    EXPECT_FALSE(b.valid);
    EXPECT_TRUE(b.colorSlots.empty());
    EXPECT_EQ(colors.freeCount(), 1u); // the slot it took is back
    testing::internal::CaptureStderr();
    D3D12FramebufferSlots c(1, true, colors, depths); // no depth slot left
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(c.valid);
    EXPECT_EQ(colors.freeCount(), 1u);
}

TEST(D3D12ShaderBindingTable, Strides) {
    EXPECT_EQ(d3d12ShaderRecordStride(0), 64u);
    EXPECT_EQ(d3d12ShaderRecordStride(3), 64u);
    EXPECT_EQ(d3d12ShaderRecordStride(4), 64u);
    EXPECT_EQ(d3d12ShaderRecordStride(5), 128u);
    RenderPipelineProgram programs[3] = {{0}, {1}, {2}};
    RenderShaderBindingGroups groups;
    groups.rayGen = {programs, 1};
    groups.miss = {programs + 1, 2};
    uint64_t total = 0;
    const auto info = d3d12LayoutShaderBindingTable(groups, 3, &total);
    EXPECT_EQ(info.miss.offset, 64u);
    EXPECT_EQ(info.miss.size, 128u);
    EXPECT_EQ(info.callable.offset, 0u);
    EXPECT_EQ(info.callable.size, 0u);
    EXPECT_EQ(info.callable.stride, 0u);
    EXPECT_EQ(total, 192u);
}

} // namespace
} // namespace cresk
