// Document tree: elements, documents, events and listeners.
#pragma once

#include "rml/style_sheet.h"
#include "rml/types.h"

#include <functional>
#include <set>

namespace Rml {

class Context;
class Element;
class ElementDocument;
class EventListener;
namespace internal {
struct PaintOrder;
}
struct FontFaceHandle;

using ElementPtr = std::unique_ptr<Element>;
using ElementList = std::vector<Element*>;

// Weak pointers that turn null when their object dies.
template <typename T>
class ObserverPtr {
public:
    ObserverPtr() = default;
    explicit ObserverPtr(std::shared_ptr<T*> block) : block_(std::move(block)) {}
    T* get() const { return block_ ? *block_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObserverPtr& o) const { return get() == o.get(); }

private:
    std::shared_ptr<T*> block_;
};

template <typename T>
class EnableObserverPtr {
public:
    ObserverPtr<T> GetObserverPtr() const {
        if (!block_) block_ = std::make_shared<T*>(static_cast<T*>(const_cast<EnableObserverPtr*>(this)));
        return ObserverPtr<T>(block_);
    }

protected:
    EnableObserverPtr() = default;
    EnableObserverPtr(const EnableObserverPtr&) {}
    EnableObserverPtr& operator=(const EnableObserverPtr&) { return *this; }
    ~EnableObserverPtr() { DetachObserverBlock(); }
    void DetachObserverBlock() {
        if (block_) *block_ = nullptr;
        block_.reset();
    }

private:
    mutable std::shared_ptr<T*> block_;
};

enum class EventPhase { None = 0, Capture = 1, Target = 2, Bubble = 4 };

enum class EventId : std::uint16_t {
    Invalid,
    Mousedown,
    Mouseup,
    Click,
    Dblclick,
    Mouseover,
    Mouseout,
    Mousemove,
    Mousescroll,
    Focus,
    Blur,
    Keydown,
    Keyup,
    Textinput,
    Change,
    Submit,
    Dragstart,
    Drag,
    Dragend,
    Dragover,
    Dragdrop,
    Dragout,
    Show,
    Hide,
    Resize,
    Scroll,
    Load,
    Unload,
    Custom
};

EventId GetEventId(std::string_view type);

class Event {
public:
    Event(Element* target, EventId id, String type, Dictionary parameters, bool interruptible);
    const String& GetType() const { return type_; }
    EventId GetId() const { return id_; }
    EventPhase GetPhase() const { return phase_; }
    void SetPhase(EventPhase p) { phase_ = p; }
    Element* GetTargetElement() const { return target_; }
    Element* GetCurrentElement() const { return current_; }
    void SetCurrentElement(Element* e) { current_ = e; }
    void StopPropagation() {
        if (interruptible_) propagating_ = false;
    }
    void StopImmediatePropagation() {
        if (interruptible_) propagating_ = immediate_ = false;
    }
    bool IsPropagating() const { return propagating_; }
    bool IsImmediatePropagating() const { return immediate_; }
    bool IsInterruptible() const { return interruptible_; }
    template <typename T>
    T GetParameter(const String& key, const T& def) const {
        auto it = params_.find(key);
        return it == params_.end() ? def : it->second.Get<T>(def);
    }
    const Dictionary& GetParameters() const { return params_; }
    Dictionary& GetParameters() { return params_; }

private:
    Element* target_;
    Element* current_ = nullptr;
    EventId id_;
    String type_;
    Dictionary params_;
    EventPhase phase_ = EventPhase::None;
    bool interruptible_;
    bool propagating_ = true;
    bool immediate_ = true;
};

class EventListener : public EnableObserverPtr<EventListener> {
public:
    virtual ~EventListener() = default;
    virtual void ProcessEvent(Event& event) = 0;
    virtual void OnAttach(Element*) {}
    virtual void OnDetach(Element*) {}
};

enum class BoxArea { Margin, Border, Padding, Content };
enum class BoxEdge { Top, Right, Bottom, Left };

class Box {
public:
    Vector2f GetSize(BoxArea area = BoxArea::Content) const;
    float GetEdge(BoxArea area, BoxEdge edge) const { return edges_[static_cast<int>(area)][static_cast<int>(edge)]; }
    // Offset of an area's top-left corner from the border box's top-left corner.
    Vector2f GetPosition(BoxArea area) const;
    float GetCumulativeEdge(BoxArea area, BoxEdge edge) const;  // from the content edge outwards to area
    void SetContent(Vector2f s) { content_ = s; }
    void SetEdge(BoxArea area, BoxEdge edge, float v) { edges_[static_cast<int>(area)][static_cast<int>(edge)] = v; }
    Vector2f GetContentSize() const { return content_; }

private:
    Vector2f content_;
    float edges_[3][4] = {};  // margin, border, padding
};

struct ScrollIntoViewOptions {
    enum class Alignment { Start, Center, End, Nearest };
    enum class Behavior { Instant, Smooth, Auto };
    Alignment vertical = Alignment::Start;
    Alignment horizontal = Alignment::Nearest;
    Behavior behavior = Behavior::Instant;
    ScrollIntoViewOptions() = default;
    ScrollIntoViewOptions(Alignment v, Alignment h = Alignment::Nearest, Behavior b = Behavior::Instant) : vertical(v), horizontal(h), behavior(b) {}
};
using ScrollAlignment = ScrollIntoViewOptions::Alignment;
using ScrollBehavior = ScrollIntoViewOptions::Behavior;

// A length as styled: auto, a resolved pixel length, or a percentage still to
// be resolved against the containing block.
struct StyleLength {
    enum Type : std::uint8_t { Auto, Length, Percentage };
    Type type = Length;
    float value = 0;
    bool IsAuto() const { return type == Auto; }
    float Resolve(float base, float auto_value = 0) const {
        return type == Auto ? auto_value : type == Percentage ? value * base * 0.01f : value;
    }
};

struct ComputedValues {
    Style::Position position = Style::Position::Static;
    Style::Display display = Style::Display::Inline;
    Style::Visibility visibility = Style::Visibility::Visible;
    Style::BoxSizing box_sizing = Style::BoxSizing::ContentBox;
    Style::Overflow overflow_x = Style::Overflow::Visible, overflow_y = Style::Overflow::Visible;
    Style::JustifyContent justify_content = Style::JustifyContent::FlexStart;
    Style::AlignItems align_items = Style::AlignItems::Stretch;
    Style::AlignSelf align_self = Style::AlignSelf::Auto;
    Style::FlexDirection flex_direction = Style::FlexDirection::Row;
    Style::FlexWrap flex_wrap = Style::FlexWrap::Nowrap;
    Style::FontStyle font_style = Style::FontStyle::Normal;
    Style::TextAlign text_align = Style::TextAlign::Left;
    Style::WhiteSpace white_space = Style::WhiteSpace::Normal;
    Style::OverflowWrap overflow_wrap = Style::OverflowWrap::Normal;
    Style::TextTransform text_transform = Style::TextTransform::None;
    Style::Drag drag = Style::Drag::None;
    Style::TabIndex tab_index = Style::TabIndex::None;
    Style::Focus focus = Style::Focus::Auto;
    Style::PointerEvents pointer_events = Style::PointerEvents::Auto;

    StyleLength width{StyleLength::Auto}, height{StyleLength::Auto};
    StyleLength min_width, min_height, max_width{StyleLength::Auto}, max_height{StyleLength::Auto};
    StyleLength top{StyleLength::Auto}, right{StyleLength::Auto}, bottom{StyleLength::Auto}, left{StyleLength::Auto};
    StyleLength padding[4], margin[4];  // top, right, bottom, left
    float border_width[4] = {};
    Colourb border_color[4] = {Colourb(255, 255, 255, 255), Colourb(255, 255, 255, 255), Colourb(255, 255, 255, 255), Colourb(255, 255, 255, 255)};
    StyleLength border_radius[4];  // top-left, top-right, bottom-right, bottom-left
    StyleLength flex_basis{StyleLength::Auto};
    StyleLength row_gap, column_gap;
    float flex_grow = 0, flex_shrink = 1;
    int z_index = 0;
    bool z_index_auto = true;

    Colourb background_color{0, 0, 0, 0};
    Colourb color{255, 255, 255, 255};
    Colourb image_color{255, 255, 255, 255};
    float opacity = 1;
    String cursor;
    String font_family;
    float font_size = 12;
    int font_weight = 400;
    float letter_spacing = 0;
    float line_height = 14.4f;

    Style::Nav nav[4] = {};  // up, right, down, left
    String nav_target[4];
    TransformPtr transform;
};

// Per-element layout results, relative to the element's offset parent.
struct LayoutState {
    Box box;
    Vector2f relative_offset;   // border-box top-left relative to the parent's border-box top-left, before scrolling
    Vector2f absolute_offset;   // border-box top-left in document coordinates, scrolling included
    Vector2f scroll_offset;     // this element's own scroll position
    Vector2f scroll_size;       // content extents measured from the padding box
    float scrollbar_width = 0;  // vertical bar
    float scrollbar_height = 0; // horizontal bar
    bool laid_out = false;
    Vector2f smooth_target;
    bool smooth_scrolling = false;

    // What the last layout was asked for. While the element and its subtree
    // are unchanged, the same request keeps the last result.
    struct Request {
        float cb_w = 0, cb_h = 0, forced_w = 0, forced_h = 0;
        bool shrink = false;
        bool in_flow = false;
        // Sizes a thousandth of a pixel apart (rounding in flex sums) ask alike.
        bool operator==(const Request& o) const {
            auto near = [](float a, float b) { return a == b || (a - b < 0.001f && b - a < 0.001f); };
            return shrink == o.shrink && in_flow == o.in_flow && near(cb_w, o.cb_w) && near(cb_h, o.cb_h) && near(forced_w, o.forced_w) && near(forced_h, o.forced_h);
        }
    };
    struct Measured {
        Request request;
        Box box;
    };
    // Vertical margins after collapsing with the first and last children's:
    // the largest positive and the most negative of each.
    float margin_top_pos = 0, margin_top_neg = 0, margin_bottom_pos = 0, margin_bottom_neg = 0;

    bool cache_valid = false;
    Request last_request;
    std::uint32_t cache_epoch = 0;
    std::vector<Element*> escaping;  // absolutely placed descendants whose containing block is further out
    Measured measured[6];
    int num_measured = 0, next_measured = 0;
    Box final_box;              // the layout's own box while a measured one is lent out
    bool box_borrowed = false;
    bool max_content_valid = false;
    float max_content = 0;
};

struct TextLine {
    String text;       // transformed text of the line
    Vector2f position; // top-left relative to the text element's parent content box
    float width = 0;
    float baseline = 0;
};

class Element : public EnableObserverPtr<Element> {
public:
    explicit Element(const String& tag);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // Identity and attributes.
    const String& GetTagName() const { return tag_; }
    const String& GetId() const { return id_; }
    void SetId(const String& id);
    void SetAttribute(const String& name, const Variant& value);
    template <typename T>
    T GetAttribute(const String& name, const T& def) const {
        auto it = attributes_.find(name);
        return it == attributes_.end() ? def : it->second.Get<T>(def);
    }
    const Variant* GetAttribute(const String& name) const;
    bool HasAttribute(const String& name) const { return attributes_.count(name) != 0; }
    void RemoveAttribute(const String& name);
    const ElementAttributes& GetAttributes() const { return attributes_; }
    void SetClass(const String& name, bool activate);
    bool IsClassSet(const String& name) const;
    void SetClassNames(const String& names);
    String GetClassNames() const;
    const StringList& GetClassList() const { return classes_; }
    void SetPseudoClass(const String& name, bool activate);
    bool IsPseudoClassSet(const String& name) const;

    // Tree.
    Element* GetParentNode() const { return parent_; }
    ElementDocument* GetOwnerDocument() const;
    Context* GetContext() const;
    int GetNumChildren(bool include_non_dom_elements = false) const;
    Element* GetChild(int index) const;
    Element* GetFirstChild() const { return GetChild(0); }
    Element* GetLastChild() const;
    Element* GetNextSibling() const;
    Element* GetPreviousSibling() const;
    bool HasChildNodes() const { return num_dom_children_ > 0; }
    Element* AppendChild(ElementPtr element, bool dom_element = true);
    Element* InsertBefore(ElementPtr element, Element* adjacent);
    ElementPtr RemoveChild(Element* element);
    Element* GetElementById(const String& id);
    void GetElementsByTagName(ElementList& out, const String& tag);
    void GetElementsByClassName(ElementList& out, const String& class_name);
    bool IsAncestorOf(const Element* e) const;
    bool IsDomElement() const { return dom_; }

    // Markup.
    void SetInnerRML(const String& rml);
    String GetInnerRML() const;
    virtual void GetRML(String& out) const;

    // Style: local properties, the specified value after the cascade and
    // inheritance, and resolved computed values.
    bool SetProperty(const String& name, const String& value);
    bool SetProperty(PropertyId id, const Property& property);
    void RemoveProperty(const String& name);
    void RemoveProperty(PropertyId id);
    const Property* GetLocalProperty(PropertyId id) const;
    const Property* GetLocalProperty(const String& name) const;
    const PropertyMap& GetLocalStyleProperties() const { return local_.GetProperties(); }
    const Property* GetProperty(PropertyId id);
    const Property* GetProperty(const String& name);
    template <typename T>
    T GetProperty(const String& name) {
        const Property* p = GetProperty(name);
        return p ? p->Get<T>() : T();
    }
    const ComputedValues& GetComputedValues();
    // Brings style and layout up to date for queries made between frames.
    void UpdateLayoutIfNeeded();

    // Geometry.
    const Box& GetBox();
    Vector2f GetAbsoluteOffset(BoxArea area = BoxArea::Content);
    float GetAbsoluteLeft();
    float GetAbsoluteTop();
    float GetOffsetLeft();
    float GetOffsetTop();
    float GetOffsetWidth();
    float GetOffsetHeight();
    Element* GetOffsetParent();
    float GetClientLeft();
    float GetClientTop();
    float GetClientWidth();
    float GetClientHeight();
    float GetScrollLeft();
    float GetScrollTop();
    void SetScrollLeft(float v);
    void SetScrollTop(float v);
    float GetScrollWidth();
    float GetScrollHeight();
    void ScrollIntoView(const ScrollIntoViewOptions& options);
    void ScrollIntoView(bool align_with_top = true);
    bool IsVisible(bool include_ancestors = false);
    bool IsPointWithinElement(Vector2f point);

    // Focus and events.
    bool Focus(bool focus_visible = false);
    void Blur();
    void Click();
    void AddEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);
    void AddEventListener(EventId id, EventListener* listener, bool in_capture_phase = false);
    void RemoveEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);
    bool DispatchEvent(const String& type, const Dictionary& parameters);
    bool DispatchEvent(const String& type, const Dictionary& parameters, bool interruptible, bool bubbles);

    // Hooks for element kinds.
    virtual void OnAttributeChange(const ElementAttributes& changed_attributes);
    virtual void OnChildAdd(Element*) {}
    virtual void OnChildRemove(Element*) {}
    virtual void OnUpdate() {}
    virtual void ProcessDefaultAction(Event& event);
    // Intrinsic content size for replaced elements (images); false when none.
    virtual bool GetIntrinsicDimensions(Vector2f& dimensions, float& ratio);
    virtual bool IsTextNode() const { return false; }

    // Engine internals shared between the translation units.
    struct Internal;
    LayoutState& GetLayout() { return layout_; }
    const LayoutState& GetLayout() const { return layout_; }
    const Property& GetSpecified(PropertyId id) const { return specified_[static_cast<size_t>(id)]; }
    const ComputedValues& ComputedUnchecked() const { return computed_; }
    Affine2D& GetRenderTransform() { return render_transform_; }
    float GetEffectiveOpacity() const { return effective_opacity_; }

protected:
    // This element needs styling again (with its subtree when the change can
    // alter how descendants match).
    void DirtyStyle(bool subtree = false);
    // This element's layout, and so its ancestors', is out of date.
    void DirtyLayout();
    void DirtyStructure();
    // A class, pseudo-class or id changed: restyle only as far as rules can see it.
    void DirtySelectorState(char kind, const String& name);

    friend struct Internal;
    friend class ElementDocument;
    friend class Context;

    String tag_;
    String id_;
    ElementAttributes attributes_;
    StringList classes_;
    std::set<String> pseudo_classes_;
    Element* parent_ = nullptr;
    ElementDocument* owner_document_ = nullptr;
    std::vector<ElementPtr> children_;  // DOM children first, then the others
    int num_dom_children_ = 0;
    bool dom_ = true;

    bool restyle_ = true;           // own style out of date
    bool restyle_subtree_ = true;   // every descendant's too
    bool restyle_child_ = false;    // some descendant's

    PropertyDictionary local_;
    PropertyDictionary inline_style_;  // from the "style" attribute
    std::vector<Property> specified_;
    ComputedValues computed_;
    LayoutState layout_;
    Affine2D render_transform_;  // document space to screen, this element's and its ancestors' transforms
    float effective_opacity_ = 1;

    struct ListenerEntry {
        EventId id;
        String type;
        ObserverPtr<EventListener> listener;
        bool capture;
    };
    std::vector<ListenerEntry> listeners_;

public:
    // Text and inline layout results (text nodes and inline content).
    std::vector<TextLine> text_lines_;
};

class ElementText : public Element {
public:
    ElementText() : Element("#text") {}
    explicit ElementText(String text) : Element("#text"), text_(std::move(text)) {}
    const String& GetText() const { return text_; }
    void SetText(const String& text);
    bool IsTextNode() const override { return true; }
    void GetRML(String& out) const override;

private:
    String text_;
};

enum class ModalFlag { None, Modal, Keep };
enum class FocusFlag { None, Document, Keep, Auto };

struct DocumentHeader {
    String source;
    StringList rcss_inline;
    StringList rcss_external;
};

class ElementDocument : public Element {
public:
    explicit ElementDocument(const String& tag = "body");
    ~ElementDocument() override;

    Context* GetDocumentContext() const { return context_; }
    void Show(ModalFlag modal = ModalFlag::None, FocusFlag focus = FocusFlag::Auto);
    void Hide();
    void Close();
    void PullToFront();
    void PushToBack();
    bool IsModal() const { return modal_; }
    bool IsShown() const { return shown_; }
    void ProcessHeader(const DocumentHeader* header);
    const String& GetSourceURL() const { return source_url_; }
    void SetSourceURL(const String& url) { source_url_ = url; }
    const SharedStyleSheetContainer& GetStyleSheetContainer() const { return style_sheet_; }
    void SetStyleSheetContainer(SharedStyleSheetContainer sheet);
    ElementPtr CreateElement(const String& tag);
    ElementPtr CreateTextNode(const String& text);
    // Resolves a path relative to the document's source folder.
    String ResolvePath(const String& path) const;

    // Brings style and layout of this document up to date.
    void UpdateDocument();
    bool IsLayoutDirty() const { return layout_dirty_ || style_dirty_; }
    void MarkStyleDirty() { DirtyStyle(true); }
    void MarkLayoutDirty() { DirtyLayout(); }
    void MarkPositionsDirty() { positions_dirty_ = true; }

private:
    friend class Context;
    friend class Element;
    friend struct Element::Internal;
    Context* context_ = nullptr;
    SharedStyleSheetContainer style_sheet_;
    String source_url_;
    bool shown_ = false;
    bool modal_ = false;
    bool style_dirty_ = true;
    bool layout_dirty_ = true;
    bool positions_dirty_ = true;
    std::unique_ptr<internal::PaintOrder> paint_order_;  // kept while nothing that paints changes
    bool paint_dirty_ = true;
};

// A named element kind; the factory asks the instancer registered for a tag.
class ElementInstancer {
public:
    virtual ~ElementInstancer() = default;
    virtual ElementPtr InstanceElement(Element* parent, const String& tag, const XMLAttributes& attributes) = 0;
    virtual void ReleaseElement(Element* element) { delete element; }
};

template <typename T>
class ElementInstancerGeneric : public ElementInstancer {
public:
    ElementPtr InstanceElement(Element*, const String& tag, const XMLAttributes&) override { return ElementPtr(new T(tag)); }
};

class EventListenerInstancer {
public:
    virtual ~EventListenerInstancer() = default;
    virtual EventListener* InstanceEventListener(const String& value, Element* element) = 0;
};

}  // namespace Rml
