#pragma once
// Console memory and a frame state that renders into it on the test device:
// the display-list processor on F3DEX2 and the "Framebuffer Graphics" worker.

#include <memory>

#include <gtest/gtest.h>

#include "builtin_shaders_fixture.h"
#include "console_memory.h"
#include "core/ilvo_render_worker.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_shader_cache.h"

namespace Ilvo::test {

// The suite's device and library, and the shader cache whose uber shader
// the frame states of its cases draw with.
struct SharedRenderToRam : SharedBuiltinShaders {
    void releaseBuilt() override {
        cache.reset();
        SharedBuiltinShaders::releaseBuilt();
    }
    std::unique_ptr<SpecializedShaderCache> cache;
};

class RenderToRamFixture : public BuiltinShadersTest, protected ilvo_test::ConsoleMemory {
public:
    static void TearDownTestSuite() {
        if (suite != nullptr) suite->release();
        suite.reset();
    }

protected:
    explicit RenderToRamFixture(uint32_t memorySize) : ConsoleMemory(memorySize), memorySize(memorySize) {}

    void SetUp() override {
        if (suite == nullptr) suite = std::make_unique<SharedRenderToRam>();
        setUpShared(*suite);
    }

    // Run under ASSERT_NO_FATAL_FAILURE; without the shader cache the frame
    // state draws with what it builds itself. The built-in programs can be
    // made again for the high-precision colour format, with a shader cache
    // of the case's own.
    void setUpFrameState(bool withShaderCache, bool highPrecision = false) {
        const MultisamplingConfig multisampling(1, false);
        BuiltinShaders *library = shaders.get();
        if (highPrecision) {
            ownShaders = std::make_unique<BuiltinShaders>(highPrecision, false);
            ASSERT_TRUE(ownShaders->setup(renderInterface.get(), device.get()));
            ASSERT_TRUE(ownShaders->setupMultisampled(renderInterface.get(), device.get(), multisampling));
            library = ownShaders.get();
        }
        worker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
        ASSERT_TRUE(worker->isUsable());
        if (withShaderCache) {
            if (highPrecision) {
                ownCache = std::make_unique<SpecializedShaderCache>(1, 1);
                ownCache->setup(device.get(), RenderShaderFormat::SPIRV, library, multisampling);
                cache = ownCache.get();
            } else {
                if (suite->cache == nullptr) {
                    suite->cache = std::make_unique<SpecializedShaderCache>(1, 1);
                    suite->cache->setup(device.get(), RenderShaderFormat::SPIRV, library, multisampling);
                }
                cache = suite->cache.get();
            }
            ASSERT_NE(cache->getUberShader(), nullptr);
        }
        frameState = std::make_unique<State>(rdram, nullptr, nullptr);
        frameState->rdramSize = memorySize;
        processor->setState(frameState.get());
        GBICommandTable* table = processor->matcher.buildTable(UcodeType::F3DEX2);
        processor->currentTable = table;
        frameState->rsp.setGBI(table);
        State::SetupBlock block;
        block.displayListProcessor = processor.get();
        block.framebufferGraphicsWorker = worker.get();
        block.shaders = library;
        block.shaderCache = cache;
        block.multisampling = multisampling;
        frameState->setup(block);
    }

    // Everything goes before the device does: state first, the worker last.
    // The suite's cache forgets the case's shaders, so that every case
    // starts on the uber shader.
    void TearDown() override {
        frameState.reset();
        processor.reset();
        if (cache != nullptr && cache != ownCache.get()) {
            cache->waitForIdle();
            cache->destroyAll();
        }
        cache = nullptr;
        ownCache.reset();
        worker.reset();
        ownShaders.reset();
        BuiltinShadersTest::TearDown();
    }

    const uint32_t memorySize;
    std::unique_ptr<RenderWorker> worker;
    SpecializedShaderCache* cache = nullptr;
    std::unique_ptr<SpecializedShaderCache> ownCache;
    std::unique_ptr<BuiltinShaders> ownShaders;
    std::unique_ptr<DisplayListProcessor> processor = std::make_unique<DisplayListProcessor>();
    std::unique_ptr<State> frameState;

    static inline std::unique_ptr<SharedRenderToRam> suite;
};

} // namespace Ilvo::test
