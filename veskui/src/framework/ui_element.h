#pragma once
// The host object behind one engine element: writes its style through, keeps
// its host children, switches named styles, carries its enabled state down
// the tree and turns the engine's events into the UI's own.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "framework/ui_style.h"
#include "rml/element.h"

namespace veskui {

enum class EventType : uint32_t {
    None = 0,
    Click = 1,
    Focus = 2,
    Hover = 3,
    Enable = 4,
    Drag = 5,
    Text = 6,
    Update = 7,
    Navigate = 8,
    MouseButton = 9,
    MenuAction = 10,
};

constexpr uint32_t events(EventType type) { return 1u << static_cast<uint32_t>(type); }
template <typename... Types>
constexpr uint32_t events(EventType first, Types... rest) {
    return events(first) | events(rest...);
}

enum class DragPhase : uint32_t { Start = 1, Move = 2, End = 3 };
enum class MenuAction : uint32_t { None = 0, Accept = 1, Apply = 2, Back = 3, Toggle = 4, TabLeft = 5, TabRight = 6 };
enum class NavigationType : uint32_t { Spatial = 1, Vertical = 2, Horizontal = 3, GridVertical = 4, GridHorizontal = 5 };

struct EventClick { float x, y; };
struct EventFocus { bool active; };
struct EventHover { bool active; };
struct EventEnable { bool active; };
struct EventDrag { float x, y; DragPhase phase; };
struct EventText { std::string text; };
struct EventNavigate { NavDirection direction; };
struct EventMouseButton { float x, y; int32_t button; bool pressed; };
struct EventMenuAction { MenuAction action; };
struct EventUpdate {};

struct Event {
    EventType type = EventType::None;
    std::variant<EventClick, EventFocus, EventHover, EventEnable, EventDrag, EventText, EventNavigate, EventMouseButton, EventMenuAction, EventUpdate>
        variant{EventUpdate{}};

    static Event click(float x, float y) { return {EventType::Click, EventClick{x, y}}; }
    static Event focus(bool active) { return {EventType::Focus, EventFocus{active}}; }
    static Event hover(bool active) { return {EventType::Hover, EventHover{active}}; }
    static Event enable(bool active) { return {EventType::Enable, EventEnable{active}}; }
    static Event drag(float x, float y, DragPhase phase) { return {EventType::Drag, EventDrag{x, y, phase}}; }
    static Event text(std::string text) { return {EventType::Text, EventText{std::move(text)}}; }
    static Event update() { return {EventType::Update, EventUpdate{}}; }
    static Event navigate(NavDirection direction) { return {EventType::Navigate, EventNavigate{direction}}; }
    static Event mouse_button(float x, float y, int32_t button, bool pressed) { return {EventType::MouseButton, EventMouseButton{x, y, button, pressed}}; }
    static Event menu_action(MenuAction action) { return {EventType::MenuAction, EventMenuAction{action}}; }
};

// 0 u32, 1 float, 2 double, 3 empty.
using ElementValue = std::variant<uint32_t, float, double, std::monostate>;

// Opaque to the element: queued once per event for whoever drains the queue.
struct UICallback {
    uint32_t words[3] = {0, 0, 0};
};

struct QueuedCallback {
    ResourceId resource;
    Event event;
    UICallback callback;
};

// Copies the record into the process-wide callback queue (the calling
// thread's own producer); dropped only when no memory can be had.
void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback);
// Takes the oldest record of some producer; false when the queue is empty.
bool try_dequeue_ui_callback(QueuedCallback& out);

// Newline to "<br/>", and the four markup characters to their entities.
std::string escape_text(std::string_view text);

// A name from a file for one line of text, as the messages quote names:
// every control character (C0, DEL, C1), the line and paragraph separators
// and the marks that turn the text's direction written as its escape ("\n",
// "\x1B", "\u2028"), bytes that are no UTF-8 as "\xE9".
std::string single_line_text(std::string_view text);
// A text from a file for a paragraph: line breaks (LF, CR LF, CR, U+0085,
// U+2028, U+2029) become LF and tabs stay; every other control character is
// written as single_line_text writes it.
std::string paragraph_text(std::string_view text);

// FNV-1a over the bytes of a style name.
struct StyleNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept;
};
struct StyleNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

class Element : public Style, public Rml::EventListener {
public:
    Element(ResourceId id, Element* parent, uint32_t events_mask, std::string_view tag, bool can_set_text);
    // Wraps an engine element it did not create (a shim): nothing is set on it.
    Element(ResourceId id, Rml::Element* rml_element);
    ~Element() override;

    // Style
    void set_property(Rml::PropertyId id, const Rml::Property& value) override;
    void clear_property(Rml::PropertyId id) override;
    bool is_element() const override { return true; }

    virtual bool handle_navigation(Rml::Event& event);
    virtual void process_event(const Event& event);
    // Focus gained or lost by an element below this one. Focus events reach
    // only their target; a row or an option that must follow the focus of
    // its controls (to scroll into view) hears it here. Does nothing.
    virtual void process_focus_within(bool gained);
    virtual ElementValue get_input_value();
    virtual void set_input_value(const ElementValue& value);
    virtual std::string_view get_type_name() { return "Element"; }
    virtual void set_text(std::string_view text);

    // Rml::EventListener
    void ProcessEvent(Rml::Event& event) override;
    void OnAttach(Rml::Element*) override {}
    void OnDetach(Rml::Element*) override {}

    // Tree
    void clear_children();
    bool remove_child(ResourceId child, bool destroy = true);
    void set_parent(Element* new_parent);
    // Drops this element from its parent's list (the context calls it when
    // the element is destroyed, so no list keeps a dangling pointer).
    void detach_from_parent();
    // A temporary wrapper around the first engine child with the tag; throws
    // std::runtime_error when none matches.
    Element get_child_by_tag(std::string_view tag);

    // Text and attributes
    void set_text_unsafe(std::string_view text);
    void set_attribute(const std::string& name, const std::string& value);
    void set_value_attribute(std::string_view value);
    void set_src(std::string_view src);
    void set_id(const std::string& id);
    void set_select_value(std::string_view value);
    bool is_pseudo_class_set(const std::string& name);

    // Named styles
    void add_style(Style* style, std::string_view name);
    void add_style(Style* style, std::initializer_list<std::string_view> names);
    void set_style_enabled(std::string_view name, bool enable);
    bool is_style_enabled(std::string_view name) const;
    void apply_styles();
    void apply_properties(const Style& style);

    // Enabled state
    void set_enabled(bool enabled);
    bool is_enabled() const { return enabled && !disabled_from_parent; }
    void propagate_disabled(bool disabled_by_ancestor);

    // Events
    void set_events_enabled(uint32_t mask);
    void handle_event(const Event& event);
    void queue_update();
    void add_callback(const UICallback& callback) { callbacks.push_back(callback); }

    // Geometry, focus, scrolling
    float get_absolute_left();
    float get_absolute_top();
    float get_offset_top();
    float get_client_width();
    float get_client_height();
    float get_scroll_top();
    bool focus();
    void scroll_into_view(bool smooth);
    void enable_focus();

    // Navigation state
    void set_as_navigation_container(NavigationType type);
    Element* find_navigation_container();
    void set_nav_wrapping(bool wrapping) { nav_wrapping = wrapping; }
    void set_as_primary_focus(bool primary) { primary_focus = primary; }
    // 1 tabbable, 0 focusable but out of the tab order, 2 neither.
    int get_visibility_state();
    void collect_tabbable_descendants(Element* out);
    void rebuild_navigation_children(Element* out, Element* keep);

    // Readers
    Rml::Element* get_rml_element() const { return rml_alive.get(); }
    const std::string& get_id() const { return id; }
    const std::string& get_debug_name() const { return debug_name; }
    void set_debug_name(std::string name) { debug_name = std::move(name); }
    Element* get_parent() const { return parent; }
    const std::vector<Element*>& get_children() const { return children; }
    uint32_t get_events_mask() const { return events_mask; }
    bool is_shim() const { return shim; }
    bool can_set_text() const { return text_allowed; }
    bool is_disabled() const { return disabled; }
    bool is_navigation_container() const { return nav_container; }
    bool get_nav_wrapping() const { return nav_wrapping; }
    bool is_primary_focus() const { return primary_focus; }
    NavigationType get_navigation_type() const { return navigation_type; }
    std::vector<Element*>& get_navigation_children() { return navigation_children; }

protected:
    Rml::Element* rml_element = nullptr;
    std::string debug_name;
    bool nav_container = false;
    NavigationType navigation_type = NavigationType::Spatial;

private:
    void queue_text(std::string text);
    void notify_focus_within(bool gained);

    Rml::ElementPtr owned_rml_element;
    Rml::ObserverPtr<Rml::Element> rml_alive;  // turns null when the engine drops the element
    uint32_t events_mask = 0;
    uint32_t attached_events = 0;
    std::vector<Style*> styles;
    std::vector<uint32_t> pending_names;
    std::unordered_set<std::string, StyleNameHash, StyleNameEqual> enabled_names;
    std::unordered_multimap<std::string, uint32_t, StyleNameHash, StyleNameEqual> style_names;
    std::vector<UICallback> callbacks;
    Element* parent = nullptr;
    Rml::ObserverPtr<Rml::EventListener> parent_alive;  // null once the parent is destroyed
    std::vector<Element*> children;
    std::string id;
    bool shim = false;
    bool enabled = true;
    bool disabled = false;
    bool disabled_from_parent = false;
    bool text_allowed = false;
    bool nav_wrapping = false;
    bool primary_focus = false;
    std::vector<Element*> navigation_children;
};

} // namespace veskui
