#include "render/ilvo_rendered_pictures.h"

#include <algorithm>

#include "core/ilvo_render_worker.h"
#include "render/ilvo_render_target.h"

namespace Ilvo {

using namespace cresk;

namespace {

bool singleSampled(const RenderTarget* target) {
    return target != nullptr && target->texture != nullptr && target->multisampling.sampleCount <= 1;
}

// At least the target's size, in its format.
bool ensureTexture(RenderDevice* device, PictureTexture& out, const RenderTarget& target, const char* name) {
    if (out.texture != nullptr && out.width >= target.width && out.height >= target.height &&
        out.format == target.format) {
        return true;
    }
    out.texture.reset();
    out.width = std::max(out.width, target.width);
    out.height = std::max(out.height, target.height);
    out.format = target.format;
    // A depth format is copied through its depth aspect, which the device
    // gives a texture made for depth.
    out.texture = device->createTexture(target.kind == RenderTargetKind::Depth
                                            ? RenderTextureDesc::DepthTarget(out.width, out.height, out.format)
                                            : RenderTextureDesc::Texture2D(out.width, out.height, 1, out.format));
    if (out.texture == nullptr) {
        out = PictureTexture{};
        return false;
    }
    out.texture->setName(name);
    return true;
}

// Whether the target can take the picture's rows.
bool fits(const PictureTexture& picture, const RenderTarget* target, uint32_t width, uint32_t bottom) {
    return picture.texture != nullptr && singleSampled(target) && target->format == picture.format &&
           target->width >= width && target->height >= bottom;
}

RenderBox rows(uint32_t width, uint32_t top, uint32_t bottom) {
    return RenderBox{0, int32_t(top), 0, int32_t(width), int32_t(bottom), 1};
}

} // namespace

bool RenderedPictures::keep(RenderWorker* worker, const PictureArea& area, RenderTarget* color, RenderTarget* depth) {
    if (worker == nullptr || worker->device == nullptr || worker->commandList == nullptr || !singleSampled(color)) {
        return false;
    }
    PictureArea kept = area;
    kept.width = std::min(kept.width, color->width);
    kept.bottom = std::min(kept.bottom, color->height);
    if (kept.width == 0 || kept.top >= kept.bottom) {
        return false;
    }
    const bool withDepth = singleSampled(depth) && kept.width <= depth->width &&
                           kept.depthTop < std::min(kept.depthBottom, depth->height);
    kept.depthBottom = withDepth ? std::min(kept.depthBottom, depth->height) : 0;
    kept.depthTop = withDepth ? kept.depthTop : 0;
    if (count == pictures.size()) {
        pictures.emplace_back();
    }
    RenderedPicture& picture = pictures[count];
    RenderDevice* device = worker->device;
    if (!ensureTexture(device, picture.color, *color, "Rendered Picture Color") ||
        (withDepth && !ensureTexture(device, picture.depth, *depth, "Rendered Picture Depth"))) {
        return false;
    }
    picture.area = kept;

    RenderCommandList* list = worker->commandList.get();
    RenderTextureBarrier barriers[4];
    uint32_t barrierCount = 0;
    barriers[barrierCount++] = {color->texture.get(), RenderTextureLayout::COPY_SOURCE};
    barriers[barrierCount++] = {picture.color.texture.get(), RenderTextureLayout::COPY_DEST};
    if (withDepth) {
        barriers[barrierCount++] = {depth->texture.get(), RenderTextureLayout::COPY_SOURCE};
        barriers[barrierCount++] = {picture.depth.texture.get(), RenderTextureLayout::COPY_DEST};
    }
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, barriers, barrierCount);
    const RenderBox colorRows = rows(kept.width, kept.top, kept.bottom);
    list->copyTextureRegion(RenderTextureCopyLocation::Subresource(picture.color.texture.get()),
                            RenderTextureCopyLocation::Subresource(color->texture.get()), 0, kept.top, 0, &colorRows);
    if (withDepth) {
        const RenderBox depthRows = rows(kept.width, kept.depthTop, kept.depthBottom);
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(picture.depth.texture.get()),
                                RenderTextureCopyLocation::Subresource(depth->texture.get()), 0, kept.depthTop, 0,
                                &depthRows);
    }
    count++;
    return true;
}

const RenderedPicture* RenderedPictures::find(uint32_t pair) const {
    for (uint32_t i = 0; i < count; i++) {
        if (pictures[i].area.pair == pair) {
            return &pictures[i];
        }
    }
    return nullptr;
}

bool RenderedPictures::show(RenderWorker* worker, const RenderedPicture& picture, RenderTarget* color,
                            RenderTarget* depth) {
    const PictureArea& a = picture.area;
    const bool withDepth = a.depthTop < a.depthBottom;
    if (worker == nullptr || worker->commandList == nullptr || !fits(picture.color, color, a.width, a.bottom) ||
        (withDepth && !fits(picture.depth, depth, a.width, a.depthBottom))) {
        return false;
    }
    RenderCommandList* list = worker->commandList.get();
    RenderTextureBarrier barriers[4];
    uint32_t barrierCount = 0;
    barriers[barrierCount++] = {picture.color.texture.get(), RenderTextureLayout::COPY_SOURCE};
    barriers[barrierCount++] = {color->texture.get(), RenderTextureLayout::COPY_DEST};
    if (withDepth) {
        barriers[barrierCount++] = {picture.depth.texture.get(), RenderTextureLayout::COPY_SOURCE};
        barriers[barrierCount++] = {depth->texture.get(), RenderTextureLayout::COPY_DEST};
    }
    list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, barriers, barrierCount);
    const RenderBox colorRows = rows(a.width, a.top, a.bottom);
    list->copyTextureRegion(RenderTextureCopyLocation::Subresource(color->texture.get()),
                            RenderTextureCopyLocation::Subresource(picture.color.texture.get()), 0, a.top, 0,
                            &colorRows);
    if (withDepth) {
        const RenderBox depthRows = rows(a.width, a.depthTop, a.depthBottom);
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(depth->texture.get()),
                                RenderTextureCopyLocation::Subresource(picture.depth.texture.get()), 0, a.depthTop, 0,
                                &depthRows);
    }
    color->markResolveRequired();
    if (withDepth) {
        depth->markResolveRequired();
    }
    return true;
}

} // namespace Ilvo
