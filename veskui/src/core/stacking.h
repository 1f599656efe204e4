// Paint order: what is drawn in which order, and with which clip, opacity
// and transform. Hit-testing walks the same order backwards, so a click lands
// on what is seen on top.
#pragma once

#include "internal.h"

namespace Rml::internal {

struct ClipRect {
    bool active = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PaintItem {
    Element* element;
    ClipRect clip;      // in document coordinates, before the transform
    float opacity;      // this element's and its ancestors'
    Affine2D transform; // document space to screen
    bool overlay;       // an input's caret and selection, after its contents
};

// The paint order of a document: within the document and within each
// positioned element, first the box itself, then positioned descendants with
// a negative z-index, then the in-flow content in tree order (each element's
// scroll bars after its content), then the other positioned descendants by
// z-index (auto counts as 0), ties in tree order. A positioned element is
// painted whole at its place in that order.
void BuildPaintOrder(ElementDocument* document, std::vector<PaintItem>& out);

struct PaintOrder {
    std::vector<PaintItem> items;
};

// The document's paint order, built again only after something changed.
const std::vector<PaintItem>& GetPaintOrder(ElementDocument* document);

// Affine transform of an element's own transform property.
Affine2D LocalTransform(Element* e);

}  // namespace Rml::internal
