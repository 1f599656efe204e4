// Contexts (documents, input, focus, hover), the engine's global state,
// the factory and plug-ins.
#include "internal.h"
#include "rml/controls.h"
#include "stacking.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace Rml {

namespace internal {

struct Globals {
    Diagnostics::LayoutCounters counters;
    bool initialised = false;
    RenderInterface* render = nullptr;
    SystemInterface default_system;
    SystemInterface* system = nullptr;
    std::vector<std::unique_ptr<Context>> contexts;
    std::unordered_map<String, ElementInstancer*> instancers;
    EventListenerInstancer* listener_instancer = nullptr;
    std::vector<Plugin*> plugins;
    bool debugger_visible = false;
    Context* debugger_context = nullptr;
};

Globals& GetGlobals() {
    static Globals g;
    return g;
}

Diagnostics::LayoutCounters& Counters() { return GetGlobals().counters; }

void InvalidateAllLayouts() {
    ++LayoutEpoch();
    for (auto& c : GetGlobals().contexts)
        for (int i = 0; i < c->GetNumDocuments(); ++i) c->GetDocument(i)->MarkLayoutDirty();
}

}  // namespace internal

using internal::GetGlobals;

namespace {

bool IsDisabled(const Element* e) {
    for (; e; e = e->GetParentNode())
        if (e->HasAttribute("disabled")) return true;
    return false;
}

bool Focusable(Element* e) {
    if (!e || !e->GetOwnerDocument()) return false;
    if (e == e->GetOwnerDocument()) return true;
    if (e->IsTextNode() || IsDisabled(e)) return false;
    if (!e->IsVisible(true)) return false;
    return e->GetComputedValues().focus != Style::Focus::None;
}

bool Tabbable(Element* e) {
    if (!Focusable(e) || e == e->GetOwnerDocument()) return false;
    return e->GetComputedValues().tab_index == Style::TabIndex::Auto;
}

void CollectTabbable(Element* e, std::vector<Element*>& out) {
    if (e->IsTextNode()) return;
    if (!e->IsVisible(false)) return;
    if (Tabbable(e)) out.push_back(e);
    int n = e->GetNumChildren();
    for (int i = 0; i < n; ++i) CollectTabbable(e->GetChild(i), out);
}

struct RectF {
    float l, t, r, b;
};

RectF BorderRect(Element* e) {
    Vector2f o = e->GetAbsoluteOffset(BoxArea::Border);
    Vector2f s = e->GetBox().GetSize(BoxArea::Border);
    return {o.x, o.y, o.x + s.x, o.y + s.y};
}

}  // namespace

// Documents

void ElementDocument::Show(ModalFlag modal, FocusFlag focus) {
    RML_UI_LOCK();
    shown_ = true;
    modal_ = modal == ModalFlag::Modal || (modal == ModalFlag::Keep && modal_);
    DirtyStyle();
    if (context_ && focus != FocusFlag::None && focus != FocusFlag::Keep) {
        Element* target = this;
        if (focus == FocusFlag::Auto) {
            std::vector<Element*> stack{this};
            while (!stack.empty()) {
                Element* e = stack.back();
                stack.pop_back();
                if (e != this && e->HasAttribute("autofocus") && Focusable(e)) {
                    target = e;
                    break;
                }
                for (int i = e->GetNumChildren() - 1; i >= 0; --i) stack.push_back(e->GetChild(i));
            }
        }
        context_->SetFocus(target, false);
    }
    DispatchEvent("show", {}, false, false);
}

void ElementDocument::Hide() {
    RML_UI_LOCK();
    if (!shown_) return;
    shown_ = false;
    DispatchEvent("hide", {}, false, false);
    if (context_) {
        Element* f = context_->GetFocusElement();
        if (f && IsAncestorOf(f)) {
            // Focus passes to the topmost document still shown.
            ElementDocument* next = nullptr;
            for (auto* d : context_->documents_)
                if (d != this && d->shown_) next = d;
            context_->SetFocus(next, false);
        }
        // A hidden document is no longer under the pointer: its hovered
        // elements are told so, or they would stay lit when it is shown again.
        context_->LeaveHoverInside(this);
        context_->OnElementDetach(this);
    }
}

void ElementDocument::Close() {
    if (context_) context_->UnloadDocument(this);
}

void ElementDocument::PullToFront() {
    RML_UI_LOCK();
    if (!context_) return;
    auto& docs = context_->documents_;
    auto it = std::find(docs.begin(), docs.end(), this);
    if (it == docs.end()) return;
    docs.erase(it);
    docs.push_back(this);
}

void ElementDocument::PushToBack() {
    RML_UI_LOCK();
    if (!context_) return;
    auto& docs = context_->documents_;
    auto it = std::find(docs.begin(), docs.end(), this);
    if (it == docs.end()) return;
    docs.erase(it);
    docs.insert(docs.begin(), this);
}

void ElementDocument::UpdateDocument() {
    RML_UI_LOCK();
    Vector2i vp = context_ ? context_->GetDimensions() : Vector2i();
    float dp = context_ ? context_->GetDensityIndependentPixelRatio() : 1.f;
    // Styling may add scroll bars, which asks for styling again; a second
    // walk finds them done.
    std::uint64_t styled = internal::Counters().styled_elements;
    for (int round = 0; style_dirty_ && round < 3; ++round) {
        style_dirty_ = false;
        internal::UpdateStyle(this, nullptr, dp, vp);
    }
    if (styled != internal::Counters().styled_elements) paint_dirty_ = true;
    if (layout_dirty_) {
        layout_dirty_ = false;
        internal::LayoutDocument(this, vp);
        positions_dirty_ = false;
        paint_dirty_ = true;
    }
    if (positions_dirty_) {
        positions_dirty_ = false;
        internal::UpdatePositions(this, layout_.relative_offset);
        paint_dirty_ = true;
    }
}

// Context

Context::Context(const String& name, Vector2i dimensions) : name_(name), dimensions_(dimensions) {}

Context::~Context() {
    RML_UI_LOCK();
    UnloadAllDocuments();
}

void Context::SetDimensions(Vector2i dimensions) {
    RML_UI_LOCK();
    dimensions.x = std::max(0, dimensions.x);
    dimensions.y = std::max(0, dimensions.y);
    if (dimensions == dimensions_) return;
    dimensions_ = dimensions;
    for (auto* d : documents_) d->MarkStyleDirty();
}

void Context::SetDensityIndependentPixelRatio(float ratio) {
    RML_UI_LOCK();
    if (!std::isfinite(ratio) || ratio <= 0 || ratio == dp_ratio_) return;
    dp_ratio_ = ratio;
    for (auto* d : documents_) d->MarkStyleDirty();
}

ElementDocument* Context::CreateDocument(const String& instancer_name) {
    RML_UI_LOCK();
    ElementPtr el = Factory::InstanceElement(nullptr, instancer_name, "body", {});
    auto* doc = dynamic_cast<ElementDocument*>(el.get());
    if (!doc) {
        el.reset();
        doc = new ElementDocument("body");
    } else {
        el.release();
    }
    doc->context_ = this;
    documents_.push_back(doc);
    for (Plugin* p : GetGlobals().plugins)
        if (p->GetEventClasses() & Plugin::EVT_DOCUMENT) p->OnDocumentLoad(doc);
    return doc;
}

ElementDocument* Context::LoadDocumentFromMemory(const String& rml, const String& source_url) {
    RML_UI_LOCK();
    ElementDocument* doc = CreateDocument("body");
    doc->SetSourceURL(source_url);
    doc->SetInnerRML(rml);
    return doc;
}

void Context::UnloadDocument(ElementDocument* document) {
    RML_UI_LOCK();
    auto it = std::find(documents_.begin(), documents_.end(), document);
    if (it == documents_.end()) return;
    OnElementDetach(document);
    for (Plugin* p : GetGlobals().plugins)
        if (p->GetEventClasses() & Plugin::EVT_DOCUMENT) p->OnDocumentUnload(document);
    documents_.erase(it);
    delete document;
}

void Context::UnloadAllDocuments() {
    while (!documents_.empty()) UnloadDocument(documents_.back());
}

ElementDocument* Context::GetDocument(int index) const {
    if (index < 0 || index >= static_cast<int>(documents_.size())) return nullptr;
    return documents_[static_cast<size_t>(index)];
}

ElementDocument* Context::GetDocument(const String& id) const {
    for (auto* d : documents_)
        if (d->GetId() == id) return d;
    return nullptr;
}

float Context::GetTime() const { return static_cast<float>(GetSystemInterface()->GetElapsedTime()); }

void Context::AddSmoothScroller(Element* element) {
    auto ptr = element->GetObserverPtr();
    if (std::find(smooth_.begin(), smooth_.end(), ptr) == smooth_.end()) smooth_.push_back(ptr);
}

bool Context::Update() {
    RML_UI_LOCK();
    // Element updates may change style; run them before layout.
    std::vector<ObserverPtr<Element>> order;
    for (auto* d : documents_) {
        std::vector<Element*> stack{d};
        while (!stack.empty()) {
            Element* e = stack.back();
            stack.pop_back();
            order.push_back(e->GetObserverPtr());
            auto& ch = Element::Internal::Children(e);
            for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(it->get());
        }
    }
    for (auto& p : order)
        if (Element* e = p.get()) e->OnUpdate();

    double now = GetSystemInterface()->GetElapsedTime();
    float dt = last_update_ < 0 ? 0.f : static_cast<float>(std::clamp(now - last_update_, 0.0, 0.1));
    last_update_ = now;
    for (auto it = smooth_.begin(); it != smooth_.end();) {
        Element* e = it->get();
        if (!e || !e->GetLayout().smooth_scrolling) {
            it = smooth_.erase(it);
            continue;
        }
        LayoutState& l = e->GetLayout();
        // Ease towards the target, quick enough to feel instant for short hops.
        float k = 1.f - std::exp(-dt * 12.f);
        Vector2f d = l.smooth_target - l.scroll_offset;
        Vector2f step = d * k;
        // At least a pixel per frame, so the motion always ends.
        auto at_least = [&](float s, float full) { return dt > 0 && std::abs(s) < 1.f ? (std::abs(full) < 1.f ? full : (full > 0 ? 1.f : -1.f)) : s; };
        step = {at_least(step.x, d.x), at_least(step.y, d.y)};
        bool done = std::abs(d.x) <= 1.f && std::abs(d.y) <= 1.f;
        Vector2f next = done ? l.smooth_target : l.scroll_offset + step;
        l.smooth_scrolling = false;
        e->SetScrollLeft(next.x);
        e->SetScrollTop(next.y);
        l.smooth_scrolling = !done;
        ++it;
    }

    for (auto* d : documents_) d->UpdateDocument();
    if (mouse_inside_) UpdateHoverChain({});
    return true;
}

bool Context::Render() {
    RML_UI_LOCK();
    RenderInterface* ri = GetRenderInterface();
    if (!ri) return false;
    for (auto* d : documents_) {
        d->UpdateDocument();
        if (d->IsShown()) internal::RenderDocument(d, ri, dimensions_);
    }
    return true;
}

RenderInterface* Context::GetRenderInterface() const { return GetGlobals().render; }

namespace {

// The topmost element under a point: the paint order walked backwards.
Element* HitTest(ElementDocument* doc, Vector2f p) {
    const std::vector<internal::PaintItem>& items = internal::GetPaintOrder(doc);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        Element* e = it->element;
        if (it->overlay || e->IsTextNode()) continue;
        const ComputedValues& cv = e->ComputedUnchecked();
        if (cv.visibility != Style::Visibility::Visible || cv.pointer_events == Style::PointerEvents::None) continue;
        Vector2f local = p;
        Affine2D inv;
        if (!it->transform.IsIdentity() && it->transform.Invert(inv)) local = inv.Apply(p);
        const internal::ClipRect& c = it->clip;
        if (c.active && (local.x < c.x0 || local.y < c.y0 || local.x >= c.x1 || local.y >= c.y1)) continue;
        const LayoutState& l = e->GetLayout();
        Vector2f o = l.absolute_offset;
        Vector2f bs = l.box.GetSize(BoxArea::Border);
        if (local.x >= o.x && local.y >= o.y && local.x < o.x + bs.x && local.y < o.y + bs.y) return e;
    }
    return nullptr;
}

}  // namespace

Element* Context::GetElementAtPoint(Vector2f point, const Element* ignore) {
    RML_UI_LOCK();
    for (auto it = documents_.rbegin(); it != documents_.rend(); ++it) {
        ElementDocument* d = *it;
        if (!d->IsShown() || d == ignore) continue;
        d->UpdateDocument();
        if (Element* hit = HitTest(d, point)) return hit;
        if (d->IsModal()) break;
    }
    return nullptr;
}

void Context::GenerateMouseParams(Dictionary& params, int button) const {
    params["mouse_x"] = static_cast<float>(mouse_position_.x);
    params["mouse_y"] = static_cast<float>(mouse_position_.y);
    if (button >= 0) params["button"] = button;
}

void Context::GenerateKeyParams(Dictionary& params, Input::KeyIdentifier key, int modifiers) const {
    params["key_identifier"] = static_cast<int>(key);
    params["ctrl_key"] = (modifiers & Input::KM_CTRL) != 0;
    params["shift_key"] = (modifiers & Input::KM_SHIFT) != 0;
    params["alt_key"] = (modifiers & Input::KM_ALT) != 0;
    params["meta_key"] = (modifiers & Input::KM_META) != 0;
    params["caps_lock_key"] = (modifiers & Input::KM_CAPSLOCK) != 0;
    params["num_lock_key"] = (modifiers & Input::KM_NUMLOCK) != 0;
}

void Context::UpdateHoverChain(const Dictionary&) {
    Element* target = mouse_inside_ ? GetElementAtPoint(Vector2f(static_cast<float>(mouse_position_.x), static_cast<float>(mouse_position_.y))) : nullptr;
    std::vector<Element*> chain;
    for (Element* e = target; e; e = e->GetParentNode()) chain.push_back(e);
    String cursor = target ? target->ComputedUnchecked().cursor : String();
    if (cursor != cursor_) {
        cursor_ = cursor;
        GetSystemInterface()->SetMouseCursor(cursor);
    }
    if (chain == hover_chain_) {
        hover_ = target;
        return;
    }
    Dictionary params;
    GenerateMouseParams(params);
    std::vector<ObserverPtr<Element>> leaving, entering;
    for (Element* e : hover_chain_)
        if (std::find(chain.begin(), chain.end(), e) == chain.end()) leaving.push_back(e->GetObserverPtr());
    for (Element* e : chain)
        if (std::find(hover_chain_.begin(), hover_chain_.end(), e) == hover_chain_.end()) entering.push_back(e->GetObserverPtr());
    hover_chain_ = chain;
    hover_ = target;
    // The new chain is in place before handlers run, so they see the hover state.
    for (auto& p : leaving)
        if (Element* e = p.get()) e->SetPseudoClass("hover", false);
    for (auto& p : entering)
        if (Element* e = p.get()) e->SetPseudoClass("hover", true);
    for (auto& p : leaving)
        if (Element* e = p.get()) e->DispatchEvent("mouseout", params);
    for (auto it = entering.rbegin(); it != entering.rend(); ++it)
        if (Element* e = it->get()) e->DispatchEvent("mouseover", params);
}

void Context::LeaveHoverInside(Element* subtree) {
    std::vector<ObserverPtr<Element>> leaving;
    std::vector<Element*> kept;
    for (Element* e : hover_chain_) {
        if (subtree->IsAncestorOf(e)) {
            leaving.push_back(e->GetObserverPtr());
        } else {
            kept.push_back(e);
        }
    }
    if (leaving.empty()) return;
    hover_chain_ = kept;
    if (hover_ && subtree->IsAncestorOf(hover_)) hover_ = kept.empty() ? nullptr : kept.front();
    Dictionary params;
    GenerateMouseParams(params);
    for (auto& p : leaving)
        if (Element* e = p.get()) e->SetPseudoClass("hover", false);
    for (auto& p : leaving)
        if (Element* e = p.get()) e->DispatchEvent("mouseout", params);
}

void Context::OnElementDetach(Element* element) {
    auto inside = [&](Element* e) { return e && element->IsAncestorOf(e); };
    if (inside(focus_)) {
        focus_ = nullptr;
        ElementDocument* doc = element->GetOwnerDocument();
        if (doc && doc != element && doc->GetDocumentContext() == this) focus_ = doc;
    }
    if (inside(hover_)) hover_ = nullptr;
    hover_chain_.erase(std::remove_if(hover_chain_.begin(), hover_chain_.end(), inside), hover_chain_.end());
    active_chain_.erase(std::remove_if(active_chain_.begin(), active_chain_.end(), inside), active_chain_.end());
    if (inside(active_)) active_ = nullptr;
    if (inside(drag_)) {
        drag_ = nullptr;
        drag_started_ = false;
    }
    if (inside(drag_candidate_)) drag_candidate_ = nullptr;
}

bool Context::SetFocus(Element* element, bool) {
    RML_UI_LOCK();
    if (element == focus_) return element != nullptr;
    if (element && !Focusable(element)) return false;
    ObserverPtr<Element> old = focus_ ? focus_->GetObserverPtr() : ObserverPtr<Element>();
    focus_ = element;
    if (Element* o = old.get()) {
        o->SetPseudoClass("focus", false);
        o->DispatchEvent("blur", {}, false, false);
    }
    if (focus_ && focus_ == element) {
        element->SetPseudoClass("focus", true);
        element->DispatchEvent("focus", {}, false, false);
    }
    return true;
}

bool Context::HandleTab(bool forward) {
    ElementDocument* doc = focus_ ? focus_->GetOwnerDocument() : nullptr;
    if (!doc)
        for (auto* d : documents_)
            if (d->IsShown()) doc = d;
    if (!doc) return false;
    std::vector<Element*> list;
    CollectTabbable(doc, list);
    if (list.empty()) return false;
    auto it = std::find(list.begin(), list.end(), focus_);
    Element* next;
    if (it == list.end()) next = forward ? list.front() : list.back();
    else if (forward) next = (it + 1 == list.end()) ? list.front() : *(it + 1);
    else next = it == list.begin() ? list.back() : *(it - 1);
    return next->Focus();
}

namespace {

// Directional focus search among tabbable elements; 0 up, 1 right, 2 down, 3 left.
Element* SpatialSearch(Element* from, int dir, Style::Nav mode) {
    ElementDocument* doc = from->GetOwnerDocument();
    if (!doc) return nullptr;
    if ((mode == Style::Nav::Horizontal && (dir == 0 || dir == 2)) || (mode == Style::Nav::Vertical && (dir == 1 || dir == 3))) return nullptr;
    std::vector<Element*> list;
    CollectTabbable(doc, list);
    RectF r = BorderRect(from);
    Element* best = nullptr;
    float best_primary = std::numeric_limits<float>::max(), best_secondary = best_primary;
    for (Element* c : list) {
        if (c == from) continue;
        RectF o = BorderRect(c);
        bool ok = dir == 0 ? r.t >= o.b : dir == 1 ? o.l >= r.r : dir == 2 ? o.t >= r.b : r.l >= o.r;
        if (!ok) continue;
        float dv = std::min(std::abs(r.b - o.t), std::abs(r.t - o.b));
        float dh = std::min(std::abs(r.r - o.l), std::abs(r.l - o.r));
        // Overlap along the other axis counts as no distance there.
        if (o.l < r.r && o.r > r.l) dh = 0;
        if (o.t < r.b && o.b > r.t) dv = 0;
        float primary = (dir == 0 || dir == 2) ? dv : dh;
        float secondary = (dir == 0 || dir == 2) ? dh : dv;
        if (primary < best_primary || (primary == best_primary && secondary < best_secondary)) {
            best = c;
            best_primary = primary;
            best_secondary = secondary;
        }
    }
    return best;
}

}  // namespace

bool Context::ProcessKeyDown(Input::KeyIdentifier key, int modifiers) {
    RML_UI_LOCK();
    Element* target = focus_;
    if (!target)
        for (auto* d : documents_)
            if (d->IsShown()) target = d;
    if (!target) return true;
    Dictionary params;
    GenerateKeyParams(params, key, modifiers);
    ObserverPtr<Element> t = target->GetObserverPtr();
    bool propagated = target->DispatchEvent("keydown", params);
    if (!propagated) return false;
    if (key == Input::KI_TAB) {
        HandleTab((modifiers & Input::KM_SHIFT) == 0);
        return false;
    }
    Element* f = focus_;
    if (!f || f != t.get()) return true;
    if (key == Input::KI_RETURN || key == Input::KI_NUMPADENTER) {
        if (f != f->GetOwnerDocument() && !IsDisabled(f)) {
            Dictionary click;
            GenerateMouseParams(click, 0);
            f->DispatchEvent("click", click);
            return false;
        }
        return true;
    }
    int dir = key == Input::KI_UP ? 0 : key == Input::KI_RIGHT ? 1 : key == Input::KI_DOWN ? 2 : key == Input::KI_LEFT ? 3 : -1;
    if (dir < 0 || f == f->GetOwnerDocument()) return true;
    const ComputedValues& cv = f->GetComputedValues();
    Element* next = nullptr;
    const String& tgt = cv.nav_target[dir];
    if (!tgt.empty()) {
        if (tgt[0] == '#' && f->GetOwnerDocument()) next = f->GetOwnerDocument()->GetElementById(tgt.substr(1));
    } else if (cv.nav[dir] != Style::Nav::None) {
        next = SpatialSearch(f, dir, cv.nav[dir]);
    } else {
        return true;
    }
    if (next) {
        next->Focus();
        return false;
    }
    return true;
}

bool Context::ProcessKeyUp(Input::KeyIdentifier key, int modifiers) {
    RML_UI_LOCK();
    Element* target = focus_;
    if (!target)
        for (auto* d : documents_)
            if (d->IsShown()) target = d;
    if (!target) return true;
    Dictionary params;
    GenerateKeyParams(params, key, modifiers);
    return target->DispatchEvent("keyup", params);
}

bool Context::ProcessTextInput(char character) { return ProcessTextInput(String(1, character)); }

bool Context::ProcessTextInput(const String& text) {
    RML_UI_LOCK();
    if (!focus_) return true;
    Dictionary params;
    params["text"] = text;
    return focus_->DispatchEvent("textinput", params);
}

bool Context::ProcessMouseMove(int x, int y, int) {
    RML_UI_LOCK();
    mouse_position_ = {x, y};
    mouse_inside_ = true;
    for (auto* d : documents_) d->UpdateDocument();
    UpdateHoverChain({});
    Dictionary params;
    GenerateMouseParams(params);
    if (drag_candidate_ && !drag_started_) {
        int dx = x - drag_start_position_.x, dy = y - drag_start_position_.y;
        if (dx * dx + dy * dy >= 9) {
            drag_ = drag_candidate_;
            drag_started_ = true;
            drag_->DispatchEvent("dragstart", params);
        }
    }
    if (drag_ && drag_started_) drag_->DispatchEvent("drag", params);
    if (thumb_owner_ && (mouse_buttons_ & 1)) DragScrollbar();
    if (auto* input = dynamic_cast<ElementFormControlInput*>(active_); input && (mouse_buttons_ & 1)) input->DragCaret(static_cast<float>(x));
    bool consumed = false;
    if (hover_) consumed = !hover_->DispatchEvent("mousemove", params) || hover_ != hover_->GetOwnerDocument();
    return !consumed;
}

Element* Context::FindDraggable(Element* e) const {
    for (; e; e = e->GetParentNode()) {
        if (e->IsTextNode()) continue;
        if (e->ComputedUnchecked().drag != Style::Drag::None) return e->ComputedUnchecked().drag == Style::Drag::Block ? nullptr : e;
    }
    return nullptr;
}

bool Context::PressScrollbar(Element* target) {
    Element* bar = target;
    while (bar && bar->GetTagName() != "scrollbarvertical" && bar->GetTagName() != "scrollbarhorizontal") bar = bar->GetParentNode();
    if (!bar || bar->IsDomElement() || !bar->GetParentNode()) return false;
    Element* owner = bar->GetParentNode();
    bool vertical = bar->GetTagName() == "scrollbarvertical";
    float mouse = static_cast<float>(vertical ? mouse_position_.y : mouse_position_.x);
    float scroll = vertical ? owner->GetScrollTop() : owner->GetScrollLeft();
    auto scroll_to = [&](float v) {
        if (vertical) owner->SetScrollTop(v);
        else owner->SetScrollLeft(v);
    };
    const String& part = target->GetTagName();
    if (part == "sliderbar") {
        thumb_owner_ = owner->GetObserverPtr();
        thumb_vertical_ = vertical;
        thumb_grab_ = mouse;
        thumb_start_scroll_ = scroll;
    } else if (part == "slidertrack") {
        // A page towards the press, as far as the thumb.
        Element* thumb = nullptr;
        for (int i = 0; i < bar->GetNumChildren(true); ++i)
            if (bar->GetChild(i)->GetTagName() == "sliderbar") thumb = bar->GetChild(i);
        float page = vertical ? owner->GetClientHeight() : owner->GetClientWidth();
        float thumb_start = thumb ? (vertical ? thumb->GetAbsoluteTop() : thumb->GetAbsoluteLeft()) : 0;
        if (mouse < thumb_start) scroll_to(scroll - page);
        else scroll_to(scroll + page);
    } else if (part == "sliderarrowdec" || part == "sliderarrowinc") {
        float step = 40.f * dp_ratio_;
        scroll_to(scroll + (part == "sliderarrowdec" ? -step : step));
    }
    return true;
}

void Context::DragScrollbar() {
    Element* owner = thumb_owner_.get();
    if (!owner) return;
    Element* bar = nullptr;
    Element* thumb = nullptr;
    Element* track = nullptr;
    const char* tag = thumb_vertical_ ? "scrollbarvertical" : "scrollbarhorizontal";
    for (int i = 0; i < owner->GetNumChildren(true); ++i)
        if (owner->GetChild(i)->GetTagName() == tag) bar = owner->GetChild(i);
    if (!bar) return;
    for (int i = 0; i < bar->GetNumChildren(true); ++i) {
        Element* c = bar->GetChild(i);
        if (c->GetTagName() == "sliderbar") thumb = c;
        else if (c->GetTagName() == "slidertrack") track = c;
    }
    if (!thumb || !track) return;
    // The thumb moves with the mouse: its free travel maps onto the scroll range.
    float travel = thumb_vertical_ ? track->GetOffsetHeight() - thumb->GetOffsetHeight() : track->GetOffsetWidth() - thumb->GetOffsetWidth();
    float range = thumb_vertical_ ? owner->GetScrollHeight() - owner->GetClientHeight() : owner->GetScrollWidth() - owner->GetClientWidth();
    if (travel <= 0 || range <= 0) return;
    float mouse = static_cast<float>(thumb_vertical_ ? mouse_position_.y : mouse_position_.x);
    float target = thumb_start_scroll_ + (mouse - thumb_grab_) * range / travel;
    if (thumb_vertical_) owner->SetScrollTop(target);
    else owner->SetScrollLeft(target);
}

bool Context::ProcessMouseButtonDown(int button, int modifiers) {
    RML_UI_LOCK();
    mouse_buttons_ |= 1 << std::clamp(button, 0, 30);
    Element* target = hover_;
    if (!target) return true;
    ObserverPtr<Element> t = target->GetObserverPtr();
    if (button == 0) PressScrollbar(target);
    if (button == 0) {
        // The control pressed gets focus: the nearest tabbable ancestor (a
        // press on a button's label focuses the button, since focus: auto is
        // inherited), else the nearest one that takes focus at all.
        Element* f = target;
        while (f && !Tabbable(f)) f = f->GetParentNode();
        if (!f) {
            f = target;
            while (f && !Focusable(f)) f = f->GetParentNode();
        }
        if (f && f != focus_) SetFocus(f, false);
        if (!t.get()) return false;
        active_ = target;
        for (Element* e : active_chain_) e->SetPseudoClass("active", false);
        active_chain_.clear();
        for (Element* e = target; e; e = e->GetParentNode()) {
            active_chain_.push_back(e);
            e->SetPseudoClass("active", true);
        }
        drag_candidate_ = FindDraggable(target);
        drag_start_position_ = mouse_position_;
        drag_started_ = false;
    }
    Dictionary params;
    GenerateMouseParams(params, button);
    params["shift_key"] = (modifiers & Input::KM_SHIFT) != 0;
    params["ctrl_key"] = (modifiers & Input::KM_CTRL) != 0;
    target->DispatchEvent("mousedown", params);
    return t.get() == target->GetOwnerDocument();
}

bool Context::ProcessMouseButtonUp(int button, int) {
    RML_UI_LOCK();
    mouse_buttons_ &= ~(1 << std::clamp(button, 0, 30));
    Dictionary params;
    GenerateMouseParams(params, button);
    bool result = true;
    if (Element* target = hover_) {
        ObserverPtr<Element> t = target->GetObserverPtr();
        target->DispatchEvent("mouseup", params);
        result = target == target->GetOwnerDocument();
        if (button == 0 && t.get() && active_ == target && !IsDisabled(target)) {
            double now = GetSystemInterface()->GetElapsedTime();
            target->DispatchEvent("click", params);
            if (t.get() && last_click_time_ >= 0 && now - last_click_time_ < 0.5) {
                target->DispatchEvent("dblclick", params);
                last_click_time_ = -1;
            } else {
                last_click_time_ = now;
            }
        }
    }
    if (button == 0) {
        thumb_owner_ = ObserverPtr<Element>();
        for (Element* e : active_chain_) e->SetPseudoClass("active", false);
        active_chain_.clear();
        active_ = nullptr;
        if (drag_ && drag_started_) {
            Dictionary dp;
            GenerateMouseParams(dp, 0);
            drag_->DispatchEvent("dragend", dp);
        }
        drag_ = nullptr;
        drag_candidate_ = nullptr;
        drag_started_ = false;
    }
    return result;
}

bool Context::ProcessMouseWheel(float delta, int) {
    RML_UI_LOCK();
    if (!hover_ || !std::isfinite(delta)) return true;
    Dictionary params;
    GenerateMouseParams(params);
    params["wheel_delta"] = delta;
    if (!hover_->DispatchEvent("mousescroll", params)) return false;
    for (Element* e = hover_; e; e = e->GetParentNode()) {
        if (e->IsTextNode()) continue;
        const ComputedValues& cv = e->ComputedUnchecked();
        if (cv.overflow_y != Style::Overflow::Auto && cv.overflow_y != Style::Overflow::Scroll) continue;
        float max = e->GetScrollHeight() - e->GetClientHeight();
        if (max <= 0) continue;
        float before = e->GetScrollTop();
        e->SetScrollTop(before + delta * 40.f * dp_ratio_);
        if (e->GetScrollTop() != before) return false;
    }
    return true;
}

bool Context::ProcessMouseLeave() {
    RML_UI_LOCK();
    mouse_inside_ = false;
    UpdateHoverChain({});
    return true;
}

// Global set-up

double SystemInterface::GetElapsedTime() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int SystemInterface::TranslateString(String& translated, const String& input) {
    translated = input;
    return 0;
}

void SystemInterface::JoinPath(String& out, const String& document_path, const String& path) {
    if (path.empty() || path[0] == '/') {
        out = path;
        return;
    }
    size_t slash = document_path.find_last_of('/');
    out = slash == String::npos ? path : document_path.substr(0, slash + 1) + path;
}

bool SystemInterface::LogMessage(Log::Type type, const String& message) {
    if (type <= Log::LT_WARNING) std::fprintf(stderr, "[ui] %s\n", message.c_str());
    return true;
}

void SystemInterface::SetMouseCursor(const String&) {}
void SystemInterface::SetClipboardText(const String& text) { clipboard_ = text; }
void SystemInterface::GetClipboardText(String& text) { text = clipboard_; }
void SystemInterface::ActivateKeyboard(Vector2f, float) {}
void SystemInterface::DeactivateKeyboard() {}

namespace Log {
void Message(Type type, const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    GetSystemInterface()->LogMessage(type, buf);
}
}  // namespace Log

namespace internal {

ElementPtr InstanceElementWith(Element* parent, const String& instancer_name, const String& tag, const XMLAttributes& attributes,
                               const std::vector<std::pair<String, String>>* ordered) {
    String name = internal::ToLower(instancer_name);
    ElementPtr el;
    if (ElementInstancer* inst = Factory::GetElementInstancer(name)) el = inst->InstanceElement(parent, tag, attributes);
    if (!el) el = internal::InstanceBuiltIn(name, tag);
    if (ordered)
        for (auto& [k, v] : *ordered) el->SetAttribute(k, v);
    else
        for (auto& [k, v] : attributes) el->SetAttribute(k, v);
    for (Plugin* p : GetGlobals().plugins)
        if (p->GetEventClasses() & Plugin::EVT_ELEMENT) p->OnElementCreate(el.get());
    return el;
}

}  // namespace internal

namespace Factory {

void RegisterElementInstancer(const String& name, ElementInstancer* instancer) {
    RML_UI_LOCK();
    GetGlobals().instancers[internal::ToLower(name)] = instancer;
}

ElementInstancer* GetElementInstancer(const String& tag) {
    auto& m = GetGlobals().instancers;
    auto it = m.find(tag);
    return it == m.end() ? nullptr : it->second;
}

ElementPtr InstanceElement(Element* parent, const String& instancer_name, const String& tag, const XMLAttributes& attributes) {
    return internal::InstanceElementWith(parent, instancer_name, tag, attributes, nullptr);
}

void RegisterEventListenerInstancer(EventListenerInstancer* instancer) { GetGlobals().listener_instancer = instancer; }

EventListener* InstanceEventListener(const String& value, Element* element) {
    auto* inst = GetGlobals().listener_instancer;
    return inst ? inst->InstanceEventListener(value, element) : nullptr;
}

SharedStyleSheetContainer InstanceStyleSheetString(const String& string) {
    auto sheet = std::make_shared<StyleSheetContainer>();
    sheet->LoadStyleSheetFromString(string);
    return sheet;
}

}  // namespace Factory

std::recursive_mutex& GetUILock() {
    // Never destroyed: elements still alive at exit lock it as they go.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

namespace Diagnostics {
LayoutCounters GetLayoutCounters() { return internal::Counters(); }
void ResetLayoutCounters() { internal::Counters() = {}; }
}  // namespace Diagnostics

namespace Debugger {
bool Initialise(Context* context) {
    GetGlobals().debugger_context = context;
    return context != nullptr;
}
void Shutdown() {
    RML_UI_LOCK();
    GetGlobals().debugger_context = nullptr;
    GetGlobals().debugger_visible = false;
}
void SetVisible(bool visible) { GetGlobals().debugger_visible = visible && GetGlobals().debugger_context; }
bool IsVisible() { return GetGlobals().debugger_visible; }
}  // namespace Debugger

bool Initialise() {
    RML_UI_LOCK();
    auto& g = GetGlobals();
    if (g.initialised) return true;
    g.initialised = true;
    for (Plugin* p : g.plugins)
        if (p->GetEventClasses() & Plugin::EVT_BASIC) p->OnInitialise();
    return true;
}

void Shutdown() {
    RML_UI_LOCK();
    auto& g = GetGlobals();
    for (auto& c : g.contexts)
        for (Plugin* p : g.plugins)
            if (p->GetEventClasses() & Plugin::EVT_BASIC) p->OnContextDestroy(c.get());
    g.contexts.clear();
    for (Plugin* p : g.plugins)
        if (p->GetEventClasses() & Plugin::EVT_BASIC) p->OnShutdown();
    g.plugins.clear();
    g.instancers.clear();
    g.listener_instancer = nullptr;
    internal::ReleaseRenderResources();
    internal::ResetFonts();
    g.render = nullptr;
    g.system = nullptr;
    g.debugger_context = nullptr;
    g.debugger_visible = false;
    g.initialised = false;
}

bool IsInitialised() { return GetGlobals().initialised; }

void SetRenderInterface(RenderInterface* render_interface) {
    RML_UI_LOCK();
    if (GetGlobals().render != render_interface) internal::ReleaseRenderResources();
    GetGlobals().render = render_interface;
}

RenderInterface* GetRenderInterface() { return GetGlobals().render; }

void SetSystemInterface(SystemInterface* system_interface) { GetGlobals().system = system_interface; }

SystemInterface* GetSystemInterface() {
    auto& g = GetGlobals();
    return g.system ? g.system : &g.default_system;
}

Context* CreateContext(const String& name, Vector2i dimensions) {
    RML_UI_LOCK();
    auto& g = GetGlobals();
    if (GetContext(name)) return nullptr;
    g.contexts.push_back(std::make_unique<Context>(name, dimensions));
    Context* c = g.contexts.back().get();
    for (Plugin* p : g.plugins)
        if (p->GetEventClasses() & Plugin::EVT_BASIC) p->OnContextCreate(c);
    return c;
}

bool RemoveContext(const String& name) {
    RML_UI_LOCK();
    auto& g = GetGlobals();
    for (auto it = g.contexts.begin(); it != g.contexts.end(); ++it) {
        if ((*it)->GetName() != name) continue;
        if (g.debugger_context == it->get()) Debugger::Shutdown();
        g.contexts.erase(it);
        return true;
    }
    return false;
}

Context* GetContext(const String& name) {
    for (auto& c : GetGlobals().contexts)
        if (c->GetName() == name) return c.get();
    return nullptr;
}

Context* GetContext(int index) {
    auto& c = GetGlobals().contexts;
    return index >= 0 && index < static_cast<int>(c.size()) ? c[static_cast<size_t>(index)].get() : nullptr;
}

int GetNumContexts() { return static_cast<int>(GetGlobals().contexts.size()); }

void RegisterPlugin(Plugin* plugin) {
    RML_UI_LOCK();
    auto& p = GetGlobals().plugins;
    if (!plugin || std::find(p.begin(), p.end(), plugin) != p.end()) return;
    p.push_back(plugin);
    if (GetGlobals().initialised && (plugin->GetEventClasses() & Plugin::EVT_BASIC)) plugin->OnInitialise();
}

void UnregisterPlugin(Plugin* plugin) {
    RML_UI_LOCK();
    auto& p = GetGlobals().plugins;
    p.erase(std::remove(p.begin(), p.end(), plugin), p.end());
}

const std::vector<Plugin*>& GetPlugins() { return GetGlobals().plugins; }

}  // namespace Rml
