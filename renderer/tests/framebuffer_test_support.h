// A fake device with a worker whose list also records rectangles, index
// buffers and indexed draws, plus small builders of framebuffer pairs.
#pragma once

#include "core/ilvo_render_worker.h"
#include "fake_render_device.h"
#include "render/ilvo_render_target.h"
#include "render/ilvo_workload.h"

#include <memory>

namespace Ilvo::test {

struct RecordingList : FakeCommandList {
    void clearColor(uint32_t, RenderColor color, const RenderRect *rects, uint32_t count) override {
        RecordedCommand &c = add("clearColor");
        c.color = color;
        c.counts[0] = count;
        if (rects != nullptr && count > 0) c.rect = rects[0];
    }
    void clearDepth(bool, bool, float value, uint32_t, const RenderRect *rects, uint32_t count) override {
        RecordedCommand &c = add("clearDepth");
        c.depth = value;
        c.counts[0] = count;
        if (rects != nullptr && count > 0) c.rect = rects[0];
    }
    void setIndexBuffer(const RenderIndexBufferView *view) override {
        add("setIndexBuffer").object = view != nullptr ? view->buffer.ref : nullptr;
    }
    void drawIndexed(uint32_t count, uint32_t instances, uint32_t start, int32_t, uint32_t) override {
        RecordedCommand &c = add("drawIndexed");
        c.counts[0] = count;
        c.counts[1] = instances;
        c.counts[2] = start;
    }
    void draw(uint32_t count, uint32_t instances, uint32_t start, uint32_t) override {
        RecordedCommand &c = add("draw");
        c.counts[0] = count;
        c.counts[1] = instances;
        c.counts[2] = start;
    }
    size_t count(const std::string &name) const { return named(name).size(); }
};

struct FakePipeline : RenderPipeline {
    void setName(const std::string &) const override {}
    RenderPipelineProgram programByName(const std::string &) const override { return {}; }
};

struct FakeLayout : RenderPipelineLayout {};

struct FakeWorkerSetup {
    FakeDevice device;
    std::unique_ptr<RenderWorker> worker;
    RecordingList *list = nullptr;

    FakeWorkerSetup() {
        worker = std::make_unique<RenderWorker>(&device, "Fake Worker", RenderCommandListType::DIRECT);
        auto recording = std::make_unique<RecordingList>();
        list = recording.get();
        worker->commandList = std::move(recording);
    }
};

// 10.2 units of a whole-pixel rectangle.
inline SubpixelRect pixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return SubpixelRect(left * 4, top * 4, right * 4, bottom * 4);
}

// A fill-cycle rectangle over the given pixels.
inline DrawCall fillCall(const SubpixelRect &rect, uint32_t fillColor) {
    DrawCall call;
    call.rect = rect;
    call.scissor = rect;
    call.otherModeH = 0x300000;
    call.fillColor = fillColor;
    return call;
}

// A one-cycle textured-rectangle call (not a fill).
inline DrawCall rectCall(const SubpixelRect &rect, uint32_t instance) {
    DrawCall call;
    call.rect = rect;
    call.scissor = rect;
    call.instanceIndex = instance;
    call.triangleCount = 2;
    return call;
}

// A workload with one live pair of the given colour width and scissor.
inline FramebufferPair &onePair(Workload &workload, uint16_t width, const SubpixelRect &scissor, uint8_t siz = 2) {
    workload.reset();
    workload.addFramebufferPair(0x100000, 0, siz, width, 0x200000);
    FramebufferPair &pair = workload.framebufferPairs[0];
    pair.scissorRect = scissor;
    return pair;
}

} // namespace Ilvo::test
