// Elements: tree, attributes, local style, geometry queries and event dispatch.
#include "internal.h"
#include "stacking.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace Rml {

namespace {

void SetOwnerDocumentRecursive(Element* e, ElementDocument* doc);

bool EventBubbles(EventId id) {
    switch (id) {
    case EventId::Focus:
    case EventId::Blur:
    case EventId::Load:
    case EventId::Unload:
    case EventId::Show:
    case EventId::Hide:
    case EventId::Resize:
    case EventId::Scroll:
        return false;
    default:
        return true;
    }
}

}  // namespace

void Element::Internal::SetOwner(Element* e, ElementDocument* doc) {
    e->owner_document_ = doc;
    for (auto& c : e->children_) SetOwner(c.get(), doc);
}

namespace {
void SetOwnerDocumentRecursive(Element* e, ElementDocument* doc) { Element::Internal::SetOwner(e, doc); }
}  // namespace

Element::Element(const String& tag) : tag_(internal::ToLower(tag)), specified_(kNumPropertyIds) {}

Element::~Element() {
    RML_UI_LOCK();
    if (Context* ctx = GetContext()) ctx->OnElementDetach(this);
    for (auto& entry : listeners_)
        if (EventListener* l = entry.listener.get()) l->OnDetach(this);
    listeners_.clear();
    // Children see no owner document while they go, so they do not detach one by one.
    for (auto& c : children_) SetOwnerDocumentRecursive(c.get(), nullptr);
    while (!children_.empty()) children_.pop_back();
    DetachObserverBlock();
}

void Element::SetId(const String& id) { SetAttribute("id", id); }

void Element::SetAttribute(const String& name, const Variant& value) {
    RML_UI_LOCK();
    auto existing = attributes_.find(name);
    if (existing != attributes_.end() && existing->second == value) return;
    attributes_[name] = value;
    // Rules match on ids, classes and pseudo-classes only, so other
    // attributes restyle nothing.
    if (name == "id") {
        String old = id_;
        id_ = value.Get<String>();
        DirtySelectorState('#', old);
        DirtySelectorState('#', id_);
    } else if (name == "class") {
        StringList old = std::move(classes_);
        classes_.clear();
        for (auto& c : internal::SplitValues(value.Get<String>())) classes_.push_back(c);
        for (auto& c : old)
            if (!IsClassSet(c)) DirtySelectorState('.', c);
        for (auto& c : classes_)
            if (std::find(old.begin(), old.end(), c) == old.end()) DirtySelectorState('.', c);
    } else if (name == "style") {
        local_ = PropertyDictionary();
        StyleSheetProperties::ParseDeclarations(local_, value.Get<String>());
        DirtyStyle();
    } else if (name == "disabled") {
        if (pseudo_classes_.insert("disabled").second) DirtySelectorState(':', "disabled");
    }
    ElementAttributes changed;
    changed[name] = value;
    OnAttributeChange(changed);
}

const Variant* Element::GetAttribute(const String& name) const {
    auto it = attributes_.find(name);
    return it == attributes_.end() ? nullptr : &it->second;
}

void Element::RemoveAttribute(const String& name) {
    RML_UI_LOCK();
    auto it = attributes_.find(name);
    if (it == attributes_.end()) return;
    attributes_.erase(it);
    if (name == "id") {
        DirtySelectorState('#', id_);
        id_.clear();
    } else if (name == "class") {
        for (auto& c : classes_) DirtySelectorState('.', c);
        classes_.clear();
    } else if (name == "style") {
        local_ = PropertyDictionary();
        DirtyStyle();
    } else if (name == "disabled") {
        if (pseudo_classes_.erase("disabled")) DirtySelectorState(':', "disabled");
    }
    ElementAttributes changed;
    changed[name] = Variant();
    OnAttributeChange(changed);
}

void Element::OnAttributeChange(const ElementAttributes&) {}

void Element::SetClass(const String& name, bool activate) {
    RML_UI_LOCK();
    auto it = std::find(classes_.begin(), classes_.end(), name);
    if (activate == (it != classes_.end())) return;
    if (activate) classes_.push_back(name);
    else classes_.erase(it);
    String joined = GetClassNames();
    attributes_["class"] = joined;
    DirtySelectorState('.', name);
}

bool Element::IsClassSet(const String& name) const { return std::find(classes_.begin(), classes_.end(), name) != classes_.end(); }

void Element::SetClassNames(const String& names) { SetAttribute("class", names); }

String Element::GetClassNames() const {
    String out;
    for (auto& c : classes_) {
        if (!out.empty()) out += ' ';
        out += c;
    }
    return out;
}

void Element::SetPseudoClass(const String& name, bool activate) {
    RML_UI_LOCK();
    bool has = pseudo_classes_.count(name) != 0;
    if (has == activate) return;
    if (activate) pseudo_classes_.insert(name);
    else pseudo_classes_.erase(name);
    DirtySelectorState(':', name);
}

bool Element::IsPseudoClassSet(const String& name) const { return pseudo_classes_.count(name) != 0; }

ElementDocument* Element::GetOwnerDocument() const { return owner_document_; }

Context* Element::GetContext() const { return owner_document_ ? owner_document_->context_ : nullptr; }

int Element::GetNumChildren(bool include_non_dom) const {
    return include_non_dom ? static_cast<int>(children_.size()) : num_dom_children_;
}

Element* Element::GetChild(int index) const {
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<size_t>(index)].get();
}

Element* Element::GetLastChild() const { return num_dom_children_ > 0 ? children_[static_cast<size_t>(num_dom_children_ - 1)].get() : nullptr; }

Element* Element::GetNextSibling() const {
    if (!parent_) return nullptr;
    auto& sib = parent_->children_;
    for (size_t i = 0; i + 1 < sib.size(); ++i)
        if (sib[i].get() == this) return sib[i + 1]->dom_ == dom_ ? sib[i + 1].get() : nullptr;
    return nullptr;
}

Element* Element::GetPreviousSibling() const {
    if (!parent_) return nullptr;
    auto& sib = parent_->children_;
    for (size_t i = 1; i < sib.size(); ++i)
        if (sib[i].get() == this) return sib[i - 1]->dom_ == dom_ ? sib[i - 1].get() : nullptr;
    return nullptr;
}

Element* Element::AppendChild(ElementPtr element, bool dom_element) {
    RML_UI_LOCK();
    if (!element) return nullptr;
    Element* e = element.get();
    if (e->parent_) {
        // Appending an element that has a parent moves it.
        element.release();
        element = e->parent_->RemoveChild(e);
    }
    e->parent_ = this;
    e->dom_ = dom_element;
    if (dom_element) {
        children_.insert(children_.begin() + num_dom_children_, std::move(element));
        ++num_dom_children_;
    } else {
        children_.push_back(std::move(element));
    }
    SetOwnerDocumentRecursive(e, owner_document_ ? owner_document_ : dynamic_cast<ElementDocument*>(this));
    e->DirtyStyle(true);
    DirtyStructure();
    OnChildAdd(e);
    return e;
}

Element* Element::InsertBefore(ElementPtr element, Element* adjacent) {
    RML_UI_LOCK();
    if (!element) return nullptr;
    auto it = std::find_if(children_.begin(), children_.begin() + num_dom_children_, [&](const ElementPtr& p) { return p.get() == adjacent; });
    if (it == children_.begin() + num_dom_children_) return AppendChild(std::move(element));
    Element* e = element.get();
    size_t index = static_cast<size_t>(it - children_.begin());
    if (e->parent_) {
        element.release();
        element = e->parent_->RemoveChild(e);
        // The adjacent element may have moved if e was an earlier sibling.
        for (index = 0; index < children_.size() && children_[index].get() != adjacent; ++index) {}
    }
    e->parent_ = this;
    e->dom_ = true;
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(element));
    ++num_dom_children_;
    SetOwnerDocumentRecursive(e, owner_document_ ? owner_document_ : dynamic_cast<ElementDocument*>(this));
    e->DirtyStyle(true);
    DirtyStructure();
    OnChildAdd(e);
    return e;
}

ElementPtr Element::RemoveChild(Element* element) {
    RML_UI_LOCK();
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].get() != element) continue;
        if (Context* ctx = GetContext()) ctx->OnElementDetach(element);
        OnChildRemove(element);
        ElementPtr out = std::move(children_[i]);
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
        if (out->dom_) --num_dom_children_;
        out->parent_ = nullptr;
        SetOwnerDocumentRecursive(out.get(), nullptr);
        DirtyStructure();
        // Layout caches of the removed subtree refer to its old place.
        out->DirtyLayout();
        return out;
    }
    return nullptr;
}

Element* Element::GetElementById(const String& id) {
    if (id.empty()) return nullptr;
    std::vector<Element*> stack{this};
    while (!stack.empty()) {
        Element* e = stack.back();
        stack.pop_back();
        if (e != this && e->id_ == id) return e;
        for (auto it = e->children_.rbegin(); it != e->children_.rend(); ++it)
            if ((*it)->dom_) stack.push_back(it->get());
    }
    return nullptr;
}

void Element::GetElementsByTagName(ElementList& out, const String& tag) {
    for (int i = 0; i < num_dom_children_; ++i) {
        Element* c = children_[static_cast<size_t>(i)].get();
        if (c->tag_ == tag) out.push_back(c);
        c->GetElementsByTagName(out, tag);
    }
}

void Element::GetElementsByClassName(ElementList& out, const String& class_name) {
    for (int i = 0; i < num_dom_children_; ++i) {
        Element* c = children_[static_cast<size_t>(i)].get();
        if (c->IsClassSet(class_name)) out.push_back(c);
        c->GetElementsByClassName(out, class_name);
    }
}

bool Element::IsAncestorOf(const Element* e) const {
    for (; e; e = e->parent_)
        if (e == this) return true;
    return false;
}

void Element::SetInnerRML(const String& rml) {
    RML_UI_LOCK();
    while (num_dom_children_ > 0) RemoveChild(children_[static_cast<size_t>(num_dom_children_ - 1)].get());
    internal::ParseInnerRML(this, rml);
}

String Element::GetInnerRML() const {
    String out;
    for (int i = 0; i < num_dom_children_; ++i) children_[static_cast<size_t>(i)]->GetRML(out);
    return out;
}

void Element::GetRML(String& out) const {
    out += '<';
    out += tag_;
    std::vector<std::pair<String, String>> attrs;
    for (auto& [k, v] : attributes_) attrs.emplace_back(k, v.Get<String>());
    std::sort(attrs.begin(), attrs.end());
    for (auto& [k, v] : attrs) {
        out += ' ';
        out += k;
        out += "=\"";
        internal::EscapeText(out, v);
        out += '"';
    }
    if (num_dom_children_ == 0) {
        out += "/>";
        return;
    }
    out += '>';
    out += GetInnerRML();
    out += "</";
    out += tag_;
    out += '>';
}

void ElementText::SetText(const String& text) {
    RML_UI_LOCK();
    if (text == text_) return;
    text_ = text;
    DirtyLayout();
}

void ElementText::GetRML(String& out) const { internal::EscapeText(out, text_); }

// Style

bool Element::SetProperty(const String& name, const String& value) {
    RML_UI_LOCK();
    PropertyDictionary dict;
    if (!StyleSheetProperties::ParsePropertyDeclaration(dict, name, value)) return false;
    bool changed = false;
    for (auto& [id, p] : dict.GetProperties()) {
        const Property* old = local_.GetProperty(id);
        if (old && *old == p) continue;
        local_.SetProperty(id, p);
        changed = true;
    }
    if (changed) DirtyStyle();
    return true;
}

bool Element::SetProperty(PropertyId id, const Property& property) {
    RML_UI_LOCK();
    if (!StyleSheetProperties::GetProperty(id)) return false;
    // Pulsing colours write every frame; an equal value costs nothing.
    const Property* old = local_.GetProperty(id);
    if (old && *old == property) return true;
    Property p = property;
    if (!p.definition) p.definition = StyleSheetProperties::GetProperty(id);
    local_.SetProperty(id, p);
    DirtyStyle();
    return true;
}

void Element::RemoveProperty(const String& name) {
    PropertyId id = StyleSheetProperties::GetPropertyId(name);
    if (id != PropertyId::Invalid) RemoveProperty(id);
}

void Element::RemoveProperty(PropertyId id) {
    RML_UI_LOCK();
    if (!local_.GetProperty(id)) return;
    local_.RemoveProperty(id);
    DirtyStyle();
}

const Property* Element::GetLocalProperty(PropertyId id) const { return local_.GetProperty(id); }

const Property* Element::GetLocalProperty(const String& name) const { return local_.GetProperty(StyleSheetProperties::GetPropertyId(name)); }

const Property* Element::GetProperty(PropertyId id) {
    RML_UI_LOCK();
    auto i = static_cast<size_t>(id);
    if (i == 0 || i >= kNumPropertyIds) return nullptr;
    GetComputedValues();
    return &specified_[i];
}

const Property* Element::GetProperty(const String& name) { return GetProperty(StyleSheetProperties::GetPropertyId(name)); }

const ComputedValues& Element::GetComputedValues() {
    RML_UI_LOCK();
    if (owner_document_ && owner_document_->style_dirty_) owner_document_->UpdateDocument();
    else if (!owner_document_ && !parent_) {
        // A detached element: style it on its own so queries still answer.
        internal::ComputeStyle(this, nullptr, 1.0f, {});
    }
    return computed_;
}

void Element::UpdateLayoutIfNeeded() {
    RML_UI_LOCK();
    if (owner_document_) owner_document_->UpdateDocument();
}

void Element::DirtyStyle(bool subtree) {
    restyle_ = true;
    if (subtree) restyle_subtree_ = true;
    for (Element* p = parent_; p; p = p->parent_) p->restyle_child_ = true;
    if (owner_document_) owner_document_->style_dirty_ = true;
}

void Element::DirtyLayout() {
    for (Element* e = this; e; e = e->parent_) {
        LayoutState& l = e->layout_;
        l.cache_valid = false;
        l.max_content_valid = false;
        l.num_measured = 0;
    }
    if (owner_document_) owner_document_->layout_dirty_ = true;
}

void Element::DirtyStructure() { DirtyLayout(); }

void Element::DirtySelectorState(char kind, const String& name) {
    if (name.empty()) return;
    bool subtree = false;
    if (owner_document_)
        if (auto& sheet = owner_document_->style_sheet_) subtree = sheet->SeenByDescendants(kind, name);
    DirtyStyle(subtree);
}

bool Element::GetIntrinsicDimensions(Vector2f&, float&) { return false; }

// Geometry

const Box& Element::GetBox() {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    return layout_.box;
}

Vector2f Element::GetAbsoluteOffset(BoxArea area) {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    return layout_.absolute_offset + layout_.box.GetPosition(area);
}

float Element::GetAbsoluteLeft() { return GetAbsoluteOffset(BoxArea::Border).x; }
float Element::GetAbsoluteTop() { return GetAbsoluteOffset(BoxArea::Border).y; }

Element* Element::GetOffsetParent() {
    GetComputedValues();
    for (Element* p = parent_; p; p = p->parent_) {
        if (p == owner_document_ || p->computed_.position != Style::Position::Static) return p;
    }
    return nullptr;
}

static Vector2f OffsetWithinParent(Element* e, Element* offset_parent) {
    Vector2f sum;
    for (Element* p = e; p && p != offset_parent; p = p->GetParentNode()) sum = sum + p->GetLayout().relative_offset;
    return sum;
}

float Element::GetOffsetLeft() {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    Element* op = GetOffsetParent();
    float border = op ? op->layout_.box.GetEdge(BoxArea::Border, BoxEdge::Left) : 0;
    return OffsetWithinParent(this, op).x - border;
}

float Element::GetOffsetTop() {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    Element* op = GetOffsetParent();
    float border = op ? op->layout_.box.GetEdge(BoxArea::Border, BoxEdge::Top) : 0;
    return OffsetWithinParent(this, op).y - border;
}

float Element::GetOffsetWidth() { return GetBox().GetSize(BoxArea::Border).x; }
float Element::GetOffsetHeight() { return GetBox().GetSize(BoxArea::Border).y; }
float Element::GetClientLeft() { return GetBox().GetEdge(BoxArea::Border, BoxEdge::Left); }
float Element::GetClientTop() { return GetBox().GetEdge(BoxArea::Border, BoxEdge::Top); }
float Element::GetClientWidth() { return std::max(0.f, GetBox().GetSize(BoxArea::Padding).x - layout_.scrollbar_width); }
float Element::GetClientHeight() { return std::max(0.f, GetBox().GetSize(BoxArea::Padding).y - layout_.scrollbar_height); }

float Element::GetScrollLeft() {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    return layout_.scroll_offset.x;
}

float Element::GetScrollTop() {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    return layout_.scroll_offset.y;
}

float Element::GetScrollWidth() {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    return std::max(layout_.scroll_size.x, GetClientWidth());
}

float Element::GetScrollHeight() {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    return std::max(layout_.scroll_size.y, GetClientHeight());
}

void Element::SetScrollLeft(float v) {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    float max = std::max(0.f, GetScrollWidth() - GetClientWidth());
    float nv = std::round(std::clamp(std::isfinite(v) ? v : 0.f, 0.f, max));
    layout_.smooth_scrolling = false;
    if (nv == layout_.scroll_offset.x) return;
    layout_.scroll_offset.x = nv;
    if (owner_document_) owner_document_->positions_dirty_ = true;
    DispatchEvent("scroll", {});
}

void Element::SetScrollTop(float v) {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    float max = std::max(0.f, GetScrollHeight() - GetClientHeight());
    float nv = std::round(std::clamp(std::isfinite(v) ? v : 0.f, 0.f, max));
    layout_.smooth_scrolling = false;
    if (nv == layout_.scroll_offset.y) return;
    layout_.scroll_offset.y = nv;
    if (owner_document_) owner_document_->positions_dirty_ = true;
    DispatchEvent("scroll", {});
}

void Element::ScrollIntoView(bool align_with_top) {
    ScrollIntoView(ScrollIntoViewOptions(align_with_top ? ScrollAlignment::Start : ScrollAlignment::End, ScrollAlignment::Nearest));
}

void Element::ScrollIntoView(const ScrollIntoViewOptions& options) {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    for (Element* s = parent_; s; s = s->parent_) {
        const ComputedValues& cv = s->computed_;
        bool scroll_x = cv.overflow_x != Style::Overflow::Visible;
        bool scroll_y = cv.overflow_y != Style::Overflow::Visible;
        if (!scroll_x && !scroll_y) continue;
        if (owner_document_) owner_document_->UpdateDocument();
        Vector2f padding_origin = s->layout_.absolute_offset + s->layout_.box.GetPosition(BoxArea::Padding);
        Vector2f current = s->layout_.smooth_scrolling ? s->layout_.smooth_target : s->layout_.scroll_offset;
        // This element's border box in the scroller's content coordinates.
        Vector2f pos = layout_.absolute_offset - padding_origin + s->layout_.scroll_offset;
        Vector2f size = layout_.box.GetSize(BoxArea::Border);
        auto target_for = [](ScrollAlignment a, float start, float extent, float view, float cur) {
            switch (a) {
            case ScrollAlignment::Start: return start;
            case ScrollAlignment::End: return start + extent - view;
            case ScrollAlignment::Center: return start + (extent - view) / 2;
            case ScrollAlignment::Nearest:
                if (start < cur || extent > view) return start;
                if (start + extent > cur + view) return start + extent - view;
                return cur;
            }
            return cur;
        };
        Vector2f target = current;
        if (scroll_y) target.y = target_for(options.vertical, pos.y, size.y, s->GetClientHeight(), current.y);
        if (scroll_x) target.x = target_for(options.horizontal, pos.x, size.x, s->GetClientWidth(), current.x);
        target.x = std::clamp(target.x, 0.f, std::max(0.f, s->GetScrollWidth() - s->GetClientWidth()));
        target.y = std::clamp(target.y, 0.f, std::max(0.f, s->GetScrollHeight() - s->GetClientHeight()));
        if (options.behavior == ScrollBehavior::Smooth) {
            s->layout_.smooth_target = target;
            s->layout_.smooth_scrolling = target.x != s->layout_.scroll_offset.x || target.y != s->layout_.scroll_offset.y;
            if (s->layout_.smooth_scrolling)
                if (Context* ctx = GetContext()) ctx->AddSmoothScroller(s);
        } else {
            s->SetScrollLeft(target.x);
            s->SetScrollTop(target.y);
        }
    }
}

bool Element::IsVisible(bool include_ancestors) {
    RML_UI_LOCK();
    GetComputedValues();
    for (Element* e = this; e; e = e->parent_) {
        if (e->computed_.display == Style::Display::None || e->computed_.visibility != Style::Visibility::Visible) return false;
        if (!include_ancestors) break;
    }
    return true;
}

bool Element::IsPointWithinElement(Vector2f point) {
    RML_UI_LOCK();
    UpdateLayoutIfNeeded();
    Affine2D inv;
    Vector2f p = point;
    if (!render_transform_.IsIdentity() && render_transform_.Invert(inv)) p = inv.Apply(point);
    Vector2f o = layout_.absolute_offset;
    Vector2f s = layout_.box.GetSize(BoxArea::Border);
    return p.x >= o.x && p.y >= o.y && p.x < o.x + s.x && p.y < o.y + s.y;
}

// Focus and events

bool Element::Focus(bool focus_visible) {
    RML_UI_LOCK();
    Context* ctx = GetContext();
    return ctx && ctx->SetFocus(this, focus_visible);
}

void Element::Blur() {
    RML_UI_LOCK();
    Context* ctx = GetContext();
    if (!ctx) return;
    Element* f = ctx->GetFocusElement();
    if (f && IsAncestorOf(f)) ctx->SetFocus(owner_document_, false);
}

void Element::Click() {
    Dictionary params;
    DispatchEvent("click", params);
}

void Element::AddEventListener(const String& event, EventListener* listener, bool capture) {
    RML_UI_LOCK();
    if (!listener) return;
    listeners_.push_back({GetEventId(event), event, listener->GetObserverPtr(), capture});
    listener->OnAttach(this);
}

void Element::AddEventListener(EventId id, EventListener* listener, bool capture) {
    String type;
    static const char* names[] = {"", "mousedown", "mouseup", "click", "dblclick", "mouseover", "mouseout", "mousemove", "mousescroll", "focus", "blur", "keydown", "keyup", "textinput", "change", "submit", "dragstart", "drag", "dragend", "dragover", "dragdrop", "dragout", "show", "hide", "resize", "scroll", "load", "unload"};
    auto i = static_cast<size_t>(id);
    if (i < sizeof(names) / sizeof(names[0])) type = names[i];
    AddEventListener(type, listener, capture);
}

void Element::RemoveEventListener(const String& event, EventListener* listener, bool capture) {
    RML_UI_LOCK();
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (it->type == event && it->listener.get() == listener && it->capture == capture) {
            listeners_.erase(it);
            listener->OnDetach(this);
            return;
        }
    }
}

bool Element::DispatchEvent(const String& type, const Dictionary& parameters) {
    EventId id = GetEventId(type);
    return DispatchEvent(type, parameters, true, EventBubbles(id));
}

bool Element::DispatchEvent(const String& type, const Dictionary& parameters, bool interruptible, bool bubbles) {
    RML_UI_LOCK();
    EventId id = GetEventId(type);
    Event event(this, id, type, parameters, interruptible);
    std::vector<ObserverPtr<Element>> path;  // target first
    for (Element* e = this; e; e = e->parent_) path.push_back(e->GetObserverPtr());

    auto run = [&](Element* e, bool capture_phase, bool target_phase) {
        // Copy so listeners may add or remove listeners while they run.
        std::vector<ListenerEntry> entries = e->listeners_;
        event.SetCurrentElement(e);
        for (auto& entry : entries) {
            if (entry.id != id || (id == EventId::Custom && entry.type != type)) continue;
            if (!target_phase && entry.capture != capture_phase) continue;
            EventListener* l = entry.listener.get();
            if (!l) continue;
            l->ProcessEvent(event);
            if (!event.IsImmediatePropagating()) break;
        }
    };

    event.SetPhase(EventPhase::Capture);
    for (size_t i = path.size(); i-- > 1 && event.IsPropagating();)
        if (Element* e = path[i].get()) run(e, true, false);
    if (event.IsPropagating()) {
        event.SetPhase(EventPhase::Target);
        if (Element* e = path[0].get()) run(e, false, true);
    }
    if (bubbles && event.IsPropagating()) {
        event.SetPhase(EventPhase::Bubble);
        for (size_t i = 1; i < path.size() && event.IsPropagating(); ++i)
            if (Element* e = path[i].get()) run(e, false, false);
    }
    // Drop entries whose listener has died.
    for (auto& op : path)
        if (Element* e = op.get())
            e->listeners_.erase(std::remove_if(e->listeners_.begin(), e->listeners_.end(), [](const ListenerEntry& le) { return !le.listener; }), e->listeners_.end());

    // Default actions run on the target and, for bubbling events, its ancestors
    // (a select hears clicks on its options); a stopped propagation does not skip them.
    for (size_t i = 0; i < path.size(); ++i) {
        Element* e = path[i].get();
        if (!e) continue;
        event.SetPhase(i == 0 ? EventPhase::Target : EventPhase::Bubble);
        event.SetCurrentElement(e);
        e->ProcessDefaultAction(event);
        if (!bubbles) break;
    }
    return event.IsPropagating();
}

void Element::ProcessDefaultAction(Event&) {}

// Documents

ElementDocument::ElementDocument(const String& tag) : Element(tag) { owner_document_ = this; }

ElementDocument::~ElementDocument() {
    RML_UI_LOCK();
    // Children go before the document so their detach sees a live document.
    for (auto& c : children_) Element::Internal::SetOwner(c.get(), nullptr);
    children_.clear();
    num_dom_children_ = 0;
    owner_document_ = nullptr;
}

void ElementDocument::SetStyleSheetContainer(SharedStyleSheetContainer sheet) {
    RML_UI_LOCK();
    style_sheet_ = std::move(sheet);
    DirtyStyle(true);
}

ElementPtr ElementDocument::CreateElement(const String& tag) { return Factory::InstanceElement(nullptr, tag, tag, {}); }

ElementPtr ElementDocument::CreateTextNode(const String& text) { return std::make_unique<ElementText>(text); }

void ElementDocument::ProcessHeader(const DocumentHeader* header) {
    RML_UI_LOCK();
    if (!header) return;
    source_url_ = header->source;
    auto sheet = std::make_shared<StyleSheetContainer>();
    bool any = false;
    for (auto& text : header->rcss_inline) {
        sheet->LoadStyleSheetFromString(text, source_url_);
        any = true;
    }
    if (any) {
        if (style_sheet_) style_sheet_ = style_sheet_->CombineStyleSheetContainer(*sheet);
        else style_sheet_ = sheet;
    }
    DirtyStyle(true);
}

String ElementDocument::ResolvePath(const String& path) const {
    if (path.empty() || path[0] == '/' || source_url_.empty()) return path;
    String base = source_url_;
    // A source naming a folder is the base itself; a file source gives its folder.
    std::error_code ec;
    if (base.back() != '/' && std::filesystem::is_directory(base, ec)) base += '/';
    if (base.back() != '/') {
        size_t slash = base.find_last_of('/');
        base = slash == String::npos ? String() : base.substr(0, slash + 1);
    }
    return base + path;
}

}  // namespace Rml
