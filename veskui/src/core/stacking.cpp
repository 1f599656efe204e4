// Paint order across the document tree.
#include "stacking.h"

#include "rml/controls.h"

#include <algorithm>
#include <cmath>

namespace Rml::internal {

namespace {

bool IsBar(const Element* c) { return !c->IsDomElement() && (c->GetTagName() == "scrollbarvertical" || c->GetTagName() == "scrollbarhorizontal"); }

bool IsPositioned(Element* c) { return !c->IsTextNode() && c->ComputedUnchecked().position != Style::Position::Static; }

int ZOf(Element* c) {
    const ComputedValues& cv = c->ComputedUnchecked();
    return cv.z_index_auto ? 0 : cv.z_index;
}

struct Builder {
    std::vector<PaintItem>& out;

    struct State {
        ClipRect clip;
        float opacity;
        Affine2D transform;
    };

    // The element's own paint state from its parent's; false when nothing of
    // it or its subtree can show.
    bool Enter(Element* e, const State& parent, State& own, ClipRect& child_clip) {
        const LayoutState& l = e->GetLayout();
        const ComputedValues& cv = e->ComputedUnchecked();
        if (!l.laid_out || cv.display == Style::Display::None) return false;
        own.clip = parent.clip;
        own.opacity = e->IsTextNode() ? parent.opacity : parent.opacity * cv.opacity;
        own.transform = e->IsTextNode() ? parent.transform : parent.transform * LocalTransform(e);
        e->GetRenderTransform() = own.transform;
        Element::Internal::SetEffectiveOpacity(e, own.opacity);
        child_clip = own.clip;
        if (!e->IsTextNode() && (cv.overflow_x != Style::Overflow::Visible || cv.overflow_y != Style::Overflow::Visible)) {
            Vector2f p = l.absolute_offset + l.box.GetPosition(BoxArea::Padding);
            Vector2f s = l.box.GetSize(BoxArea::Padding);
            ClipRect c{true, p.x, p.y, p.x + s.x, p.y + s.y};
            if (own.clip.active) {
                c.x0 = std::max(c.x0, own.clip.x0);
                c.y0 = std::max(c.y0, own.clip.y0);
                c.x1 = std::max(c.x0, std::min(c.x1, own.clip.x1));
                c.y1 = std::max(c.y0, std::min(c.y1, own.clip.y1));
            }
            child_clip = c;
        }
        return true;
    }

    // A stacking root and everything painted with it.
    void Layer(Element* root, const State& parent) {
        State own;
        ClipRect child_clip;
        if (!Enter(root, parent, own, child_clip)) return;
        out.push_back({root, own.clip, own.opacity, own.transform, false});
        std::vector<std::pair<Element*, State>> positioned;
        std::vector<PaintItem> flow;
        State inner{child_clip, own.opacity, own.transform};
        Content(root, own.clip, inner, flow, positioned);
        std::stable_sort(positioned.begin(), positioned.end(), [](const auto& a, const auto& b) { return ZOf(a.first) < ZOf(b.first); });
        size_t i = 0;
        for (; i < positioned.size() && ZOf(positioned[i].first) < 0; ++i) Layer(positioned[i].first, positioned[i].second);
        out.insert(out.end(), flow.begin(), flow.end());
        for (; i < positioned.size(); ++i) Layer(positioned[i].first, positioned[i].second);
    }

    // An element's children in tree order, positioned ones set aside with the
    // state their parent hands them; then the overlay and the scroll bars.
    void Content(Element* e, const ClipRect& own_clip, const State& state, std::vector<PaintItem>& flow, std::vector<std::pair<Element*, State>>& positioned) {
        auto& children = Element::Internal::Children(e);
        std::vector<Element*> bars;
        for (auto& cp : children) {
            Element* c = cp.get();
            if (IsBar(c)) {
                bars.push_back(c);
                continue;
            }
            if (IsPositioned(c)) {
                positioned.push_back({c, state});
                continue;
            }
            State own;
            ClipRect child_clip;
            if (!Enter(c, state, own, child_clip)) continue;
            flow.push_back({c, own.clip, own.opacity, own.transform, false});
            if (!c->IsTextNode()) Content(c, own.clip, {child_clip, own.opacity, own.transform}, flow, positioned);
        }
        if (dynamic_cast<ElementFormControlInput*>(e)) flow.push_back({e, state.clip, state.opacity, state.transform, true});
        // Scroll bars sit over the content but are not clipped by their owner.
        State outer{own_clip, state.opacity, state.transform};
        for (Element* bar : bars) {
            State own;
            ClipRect child_clip;
            if (!Enter(bar, outer, own, child_clip)) continue;
            flow.push_back({bar, own.clip, own.opacity, own.transform, false});
            Content(bar, own.clip, {child_clip, own.opacity, own.transform}, flow, positioned);
        }
    }
};

}  // namespace

Affine2D LocalTransform(Element* e) {
    const ComputedValues& cv = e->ComputedUnchecked();
    Affine2D m;
    if (!cv.transform) return m;
    const LayoutState& l = e->GetLayout();
    Vector2f size = l.box.GetSize(BoxArea::Border);
    Vector2f centre = l.absolute_offset + size * 0.5f;
    auto len = [&](NumericValue v, float base) {
        if (v.unit == Unit::PERCENT) return v.number * base * 0.01f;
        if (v.unit == Unit::DP) {
            Context* c = e->GetContext();
            return v.number * (c ? c->GetDensityIndependentPixelRatio() : 1.f);
        }
        return v.number;
    };
    Affine2D t;
    t.tx = centre.x;
    t.ty = centre.y;
    m = t;
    for (const TransformPrimitive& p : cv.transform->GetPrimitives()) {
        Affine2D s;
        switch (p.type) {
        case TransformPrimitive::Type::TRANSLATEX: s.tx = len(p.values[0], size.x); break;
        case TransformPrimitive::Type::TRANSLATEY: s.ty = len(p.values[0], size.y); break;
        case TransformPrimitive::Type::TRANSLATE2D:
            s.tx = len(p.values[0], size.x);
            s.ty = len(p.values[1], size.y);
            break;
        case TransformPrimitive::Type::SCALEX: s.a = p.values[0].number; break;
        case TransformPrimitive::Type::SCALEY: s.d = p.values[0].number; break;
        case TransformPrimitive::Type::SCALE2D:
            s.a = p.values[0].number;
            s.d = p.values[1].number;
            break;
        case TransformPrimitive::Type::ROTATE2D: {
            float rad = p.values[0].unit == Unit::RAD ? p.values[0].number : p.values[0].number * 3.14159265358979f / 180.f;
            float co = std::cos(rad), si = std::sin(rad);
            s.a = co;
            s.b = si;
            s.c = -si;
            s.d = co;
            break;
        }
        }
        if (std::isfinite(s.a) && std::isfinite(s.b) && std::isfinite(s.c) && std::isfinite(s.d) && std::isfinite(s.tx) && std::isfinite(s.ty)) m = m * s;
    }
    Affine2D back;
    back.tx = -centre.x;
    back.ty = -centre.y;
    return m * back;
}

const std::vector<PaintItem>& GetPaintOrder(ElementDocument* document) {
    auto& order = Element::Internal::PaintOrderOf(document);
    bool& dirty = Element::Internal::PaintDirty(document);
    if (!order) order = std::make_unique<PaintOrder>();
    if (dirty) {
        BuildPaintOrder(document, order->items);
        dirty = false;
    }
    return order->items;
}

void BuildPaintOrder(ElementDocument* document, std::vector<PaintItem>& out) {
    out.clear();
    Builder b{out};
    b.Layer(document, {ClipRect{}, 1.f, Affine2D()});
}

}  // namespace Rml::internal
