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

class RenderToRamFixture : public BuiltinShadersTest, protected ilvo_test::ConsoleMemory {
protected:
    explicit RenderToRamFixture(uint32_t memorySize) : ConsoleMemory(memorySize), memorySize(memorySize) {}

    // Run under ASSERT_NO_FATAL_FAILURE; without the shader cache the frame
    // state draws with what it builds itself. The built-in programs can be
    // made again for the high-precision colour format.
    void setUpFrameState(bool withShaderCache, bool highPrecision = false) {
        const MultisamplingConfig multisampling(1, false);
        if (highPrecision) {
            shaders = std::make_unique<BuiltinShaders>(highPrecision, false);
            ASSERT_TRUE(shaders->setup(renderInterface.get(), device.get()));
            ASSERT_TRUE(shaders->setupMultisampled(renderInterface.get(), device.get(), multisampling));
        }
        worker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
        ASSERT_TRUE(worker->isUsable());
        if (withShaderCache) {
            cache = std::make_unique<SpecializedShaderCache>(1, 1);
            cache->setup(device.get(), RenderShaderFormat::SPIRV, shaders.get(), multisampling);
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
        block.shaders = shaders.get();
        block.shaderCache = cache.get();
        block.multisampling = multisampling;
        frameState->setup(block);
    }

    // Everything goes before the device does: state first, the worker last.
    void TearDown() override {
        frameState.reset();
        processor.reset();
        cache.reset();
        worker.reset();
        BuiltinShadersTest::TearDown();
    }

    const uint32_t memorySize;
    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<SpecializedShaderCache> cache;
    std::unique_ptr<DisplayListProcessor> processor = std::make_unique<DisplayListProcessor>();
    std::unique_ptr<State> frameState;
};

} // namespace Ilvo::test
