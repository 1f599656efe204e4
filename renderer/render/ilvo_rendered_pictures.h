#pragma once
// What a frame drawn into console memory left in its pairs' targets at the
// console's own scale. The display-list thread keeps, per pair, the rows it
// drew of the colour image (and of the depth image when the pair wrote
// depth) as they stood right after the pair; the workload thread, drawing
// the same frame at that scale with nothing of its own to add, shows those
// rows rather than drawing every call a second time. The pictures belong
// to the workload slot: its next frame draws over them.

#include <cstdint>
#include <memory>
#include <vector>

#include "cresk/rhi.h"

namespace Ilvo {

class RenderTarget;
struct RenderWorker;

// A texture of a target's size and format that copies go into and out of.
struct PictureTexture {
    std::unique_ptr<cresk::RenderTexture> texture;
    uint32_t width = 0, height = 0;
    cresk::RenderFormat format = cresk::RenderFormat::UNKNOWN;
};

// Where a pair's picture lies and how its draws were made.
struct PictureArea {
    uint32_t pair = 0;
    // Rows [top, bottom) of the colour target, the image's width wide.
    uint32_t width = 0;
    uint32_t top = 0, bottom = 0;
    // The same of the depth target; empty when the pair wrote no depth.
    uint32_t depthTop = 0, depthBottom = 0;
    // The post-blend noise the draws added: bit 0 on, bit 1 negative only.
    uint8_t postBlendNoise = 0;
};

struct RenderedPicture {
    PictureArea area;
    PictureTexture color;
    PictureTexture depth;
};

class RenderedPictures {
public:
    // A new frame in the slot: no pair has a picture yet (the textures stay).
    void reset() { count = 0; }
    uint32_t size() const { return count; }

    // Records into the worker's open list the copy of the rows of a pair
    // just drawn: the area's colour rows of the colour target, and its depth
    // rows of the depth target when one is given. Single-sampled targets
    // only; false when nothing was kept.
    bool keep(RenderWorker* worker, const PictureArea& area, RenderTarget* color, RenderTarget* depth);

    // The pair's picture, or null.
    const RenderedPicture* find(uint32_t pair) const;

    // Records into the worker's open list the copy of a picture into a
    // pair's targets at the console's scale, in place of drawing the pair.
    // False, with nothing recorded, when the targets cannot take it (another
    // format or sample count, too small, a depth picture and no depth
    // target).
    static bool show(RenderWorker* worker, const RenderedPicture& picture, RenderTarget* color, RenderTarget* depth);

private:
    std::vector<RenderedPicture> pictures;
    uint32_t count = 0;
};

} // namespace Ilvo
