#include "framework/ui_element.h"
#include "framework/ui_modal.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include <concurrentqueue.h>

#include "framework/ui_document.h"
#include "framework/ui_state.h"
#include "rml/context.h"
#include "rml/controls.h"
#include "vesk/printable_text.h"

namespace veskui {

using P = Rml::PropertyId;

namespace {

moodycamel::ConcurrentQueue<QueuedCallback>& ui_callback_queue() {
    static moodycamel::ConcurrentQueue<QueuedCallback> queue(32 * 32);
    return queue;
}

constexpr uint32_t bit(EventType type) { return events(type); }

} // namespace

size_t StyleNameHash::operator()(std::string_view name) const noexcept {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback) {
    try {
        ui_callback_queue().enqueue(QueuedCallback{resource, event, callback});
    } catch (const std::bad_alloc&) {
        // Out of memory: the record is dropped.
    }
}

bool try_dequeue_ui_callback(QueuedCallback& out) { return ui_callback_queue().try_dequeue(out); }

std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\n': out += "<br/>"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

namespace {

// A paragraph's line breaks, whichever form they were written in, as LF.
std::string with_plain_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
        if (c == '\r') {
            out += '\n';
            i += next(1) == '\n' ? 1 : 0; // CR LF is one break; a lone CR ends a line too
        } else if (c == 0xC2 && next(1) == 0x85) {
            out += '\n'; // U+0085, next line
            i += 1;
        } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            out += '\n'; // U+2028, U+2029
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

std::string single_line_text(std::string_view text) { return vesk::printable(text); }

std::string paragraph_text(std::string_view text) { return vesk::printable_lines(with_plain_line_breaks(text)); }

Element::Element(ResourceId id_, Element* parent_, uint32_t events_mask_, std::string_view tag, bool can_set_text_)
    : Style(id_), text_allowed(can_set_text_) {
    Rml::ElementDocument* document = get_current_context().get_document();
    std::lock_guard lock(ui_lock());
    owned_rml_element = document->CreateElement(std::string(tag));
    rml_element = owned_rml_element.get();
    rml_alive = rml_element->GetObserverPtr();
    if (parent_) {
        if (Rml::Element* parent_rml = parent_->get_rml_element()) {
            rml_element = parent_rml->AppendChild(std::move(owned_rml_element));
        }
        if (!parent_->text_allowed) {
            parent_->children.push_back(this);
            if (parent_->shim) {
                get_current_context().add_loose_element(this);
            }
        }
        parent = parent_;
        parent_alive = parent_->GetObserverPtr();
    }
    set_display(Display::Block);
    set_property(P::BoxSizing, Rml::Property(1, Rml::Unit::KEYWORD));
    set_events_enabled(events_mask_);
}

Element::Element(ResourceId id_, Rml::Element* rml_element_) : Style(id_), rml_element(rml_element_), shim(true) {
    if (rml_element) {
        rml_alive = rml_element->GetObserverPtr();
    }
}

Element::~Element() {
    std::lock_guard lock(ui_lock());
    if (!shim) {
        // A derived constructor that throws leaves no destroy_resource call:
        // the parent must not keep the freed pointer, nor the context's list
        // of elements hung below a wrapped engine element.
        if (parent && parent_alive && parent->shim) {
            get_current_context().forget_loose_element(this);
        }
        detach_from_parent();
        if (!children.empty()) {
            ContextId context = get_current_context();
            std::vector<Element*> doomed = std::move(children);
            children.clear();
            for (Element* child : doomed) {
                context.destroy_resource(child);
            }
        }
        // Appended to a parent: taking it out destroys it. The engine may have
        // dropped it already (a parent's inner markup replaced).
        if (!owned_rml_element) {
            if (Rml::Element* e = rml_alive.get()) {
                if (Rml::Element* p = e->GetParentNode()) {
                    p->RemoveChild(e);
                }
            }
        }
    }
    owned_rml_element.reset();
    DetachObserverBlock();
}

void Element::set_property(Rml::PropertyId property, const Rml::Property& value) {
    if (Rml::Element* e = get_rml_element()) {
        e->SetProperty(property, value);
    }
    Style::set_property(property, value);
}

void Element::clear_property(Rml::PropertyId property) {
    if (Rml::Element* e = get_rml_element()) {
        e->RemoveProperty(property);
    }
    Style::clear_property(property);
}

bool Element::handle_navigation(Rml::Event&) { return false; }
void Element::process_event(const Event&) {}
void Element::process_focus_within(bool) {}

void Element::notify_focus_within(bool gained) {
    // A handler may destroy elements on the way: the chain is taken first.
    std::vector<std::pair<Element*, Rml::ObserverPtr<Rml::EventListener>>> chain;
    for (Element* e = this; e->parent && e->parent_alive; e = e->parent) {
        chain.emplace_back(e->parent, e->parent->GetObserverPtr());
    }
    for (auto& [element, alive] : chain) {
        if (alive) {
            element->process_focus_within(gained);
        }
    }
}
ElementValue Element::get_input_value() { return std::monostate{}; }
void Element::set_input_value(const ElementValue&) {}

void Element::queue_text(std::string text) { get_current_context().queue_set_text(this, std::move(text)); }

void Element::set_text(std::string_view text) {
    if (!text_allowed) {
        return;
    }
    queue_text(escape_text(text));
}

void Element::set_text_unsafe(std::string_view text) {
    if (!text_allowed) {
        return;
    }
    queue_text(std::string(text));
}

void Element::ProcessEvent(Rml::Event& event) {
    ContextId previous = try_close_current_context();
    ContextId context = ContextId::null();
    bool opened_here = false;
    Rml::Element* target = event.GetTargetElement();
    if (target) {
        context = get_context_from_document(target->GetOwnerDocument());
        if (!(context == ContextId::null())) {
            opened_here = context.open_if_not_already();
        }
    }
    Document* root = context == ContextId::null() ? nullptr : context.get_root_element();
    const Rml::Dictionary& params = event.GetParameters();
    auto param_float = [&](const char* name) { return event.GetParameter<float>(name, 0.0f); };
    bool target_phase = event.GetPhase() == Rml::EventPhase::Target;
    // A callback may destroy this element while it handles the event.
    Rml::ObserverPtr<Rml::EventListener> self = GetObserverPtr();

    switch (event.GetId()) {
    case Rml::EventId::Click: handle_event(Event::click(param_float("mouse_x"), param_float("mouse_y"))); break;
    case Rml::EventId::Mousedown:
    case Rml::EventId::Mouseup: {
        auto it = params.find("button");
        if (it == params.end()) {
            break;
        }
        int button = it->second.Get<int>(-1);
        if (button < 0 || button > 2) {
            break;
        }
        handle_event(Event::mouse_button(param_float("mouse_x"), param_float("mouse_y"), button, event.GetId() == Rml::EventId::Mousedown));
        break;
    }
    case Rml::EventId::Drag: handle_event(Event::drag(param_float("mouse_x"), param_float("mouse_y"), DragPhase::Move)); break;
    case Rml::EventId::Keydown: {
        int key = event.GetParameter<int>("key_identifier", 0);
        if (events_mask & bit(EventType::Navigate)) {
            if (handle_navigation(event) || !self) {
                break;
            }
            switch (key) {
            case Rml::Input::KI_LEFT: handle_event(Event::navigate(NavDirection::Left)); break;
            case Rml::Input::KI_UP: handle_event(Event::navigate(NavDirection::Up)); break;
            case Rml::Input::KI_RIGHT: handle_event(Event::navigate(NavDirection::Right)); break;
            case Rml::Input::KI_DOWN: handle_event(Event::navigate(NavDirection::Down)); break;
            default: break;
            }
        }
        if (self && (events_mask & bit(EventType::MenuAction))) {
            MenuAction action = get_menu_action_for_key(static_cast<Rml::Input::KeyIdentifier>(key & 0xFF));
            if (action != MenuAction::None) {
                handle_event(Event::menu_action(action));
            }
        }
        // Focus left on the document (a window opened with the mouse) passes
        // no modal on the way up: the document hands the action on.
        if (self && root == this) {
            MenuAction action = get_menu_action_for_key(static_cast<Rml::Input::KeyIdentifier>(key & 0xFF));
            if (action != MenuAction::None) {
                deliver_menu_action_to_open_modals(root, action, target);
            }
        }
        break;
    }
    case Rml::EventId::Mouseover:
        if (target_phase) {
            handle_event(Event::hover(true));
            if (root && self) {
                root->note_hovered_element(this);
            }
        }
        break;
    case Rml::EventId::Mouseout:
        if (target_phase) {
            handle_event(Event::hover(false));
        }
        break;
    case Rml::EventId::Focus:
        if (target_phase) {
            handle_event(Event::focus(true));
            if (root && self && root != this) {
                root->request_focus_record();
            }
            if (self) {
                notify_focus_within(true);
            }
        }
        break;
    case Rml::EventId::Blur:
        if (target_phase) {
            handle_event(Event::focus(false));
            if (self) {
                notify_focus_within(false);
            }
        }
        break;
    case Rml::EventId::Dragstart:
        if (target_phase) {
            handle_event(Event::drag(param_float("mouse_x"), param_float("mouse_y"), DragPhase::Start));
        }
        break;
    case Rml::EventId::Dragend:
        if (target_phase) {
            handle_event(Event::drag(param_float("mouse_x"), param_float("mouse_y"), DragPhase::End));
        }
        break;
    case Rml::EventId::Change:
        if (target_phase && (events_mask & bit(EventType::Text))) {
            Rml::Element* e = get_rml_element();
            const Rml::Variant* value = e ? e->GetAttribute("value") : nullptr;
            if (value) {
                handle_event(Event::text(value->Get<std::string>()));
            }
        }
        break;
    default: break;
    }

    if (opened_here) {
        context.close();
    }
    if (!(previous == ContextId::null())) {
        previous.open();
    }
}

void Element::clear_children() {
    if (children.empty()) {
        return;
    }
    ContextId context = get_current_context();
    std::vector<Element*> doomed = std::move(children);
    children.clear();
    for (Element* child : doomed) {
        context.destroy_resource(child);
    }
}

bool Element::remove_child(ResourceId child, bool destroy) {
    auto it = std::find_if(children.begin(), children.end(), [&](Element* e) { return e->get_resource_id() == child; });
    if (it == children.end()) {
        return false;
    }
    Element* found = *it;
    children.erase(it);
    if (destroy) {
        get_current_context().destroy_resource(found);
    }
    return true;
}

void Element::set_parent(Element* new_parent) {
    if (!parent) {
        return;
    }
    std::lock_guard lock(ui_lock());
    auto it = std::find_if(parent->children.begin(), parent->children.end(), [&](Element* e) { return e->get_resource_id() == get_resource_id(); });
    if (it != parent->children.end()) {
        parent->children.erase(it);
    }
    if (Rml::Element* e = get_rml_element()) {
        if (Rml::Element* p = e->GetParentNode()) {
            owned_rml_element = p->RemoveChild(e);
        }
    }
    parent = new_parent;
    parent_alive = new_parent->GetObserverPtr();
    if (owned_rml_element) {
        if (Rml::Element* p = new_parent->get_rml_element()) {
            rml_element = p->AppendChild(std::move(owned_rml_element));
        }
    }
    if (!new_parent->text_allowed) {
        new_parent->children.push_back(this);
        if (new_parent->shim) {
            get_current_context().add_loose_element(this);
        }
    }
}

void Element::detach_from_parent() {
    if (!parent || !parent_alive) {
        return;
    }
    auto& list = parent->children;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
    }
}

Element Element::get_child_by_tag(std::string_view tag) {
    std::lock_guard lock(ui_lock());
    Rml::Element* e = get_rml_element();
    int count = e ? e->GetNumChildren(true) : 0;
    for (int i = 0; i < count; ++i) {
        Rml::Element* child = e->GetChild(i);
        if (child && child->GetTagName() == tag) {
            return Element(ResourceId{0}, child);
        }
    }
    throw std::runtime_error("Select element has no child with the specified tag name");
}

void Element::set_attribute(const std::string& name, const std::string& value) {
    if (Rml::Element* e = get_rml_element()) {
        e->SetAttribute(name, value);
    }
}

void Element::set_value_attribute(std::string_view value) { set_attribute("value", std::string(value)); }
void Element::set_src(std::string_view src) { set_attribute("src", std::string(src)); }

void Element::set_id(const std::string& new_id) {
    id = new_id;
    if (Rml::Element* e = get_rml_element()) {
        e->SetId(new_id);
    }
}

void Element::set_select_value(std::string_view value) {
    Rml::Element* e = get_rml_element();
    if (!e || e->GetTagName() != "select") {
        return;
    }
    if (auto* select = dynamic_cast<Rml::ElementFormControlSelect*>(e)) {
        select->SetValue(std::string(value));
    }
}

bool Element::is_pseudo_class_set(const std::string& name) {
    std::lock_guard lock(ui_lock());
    Rml::Element* e = get_rml_element();
    return e && e->IsPseudoClassSet(name);
}

void Element::add_style(Style* style, std::string_view name) { add_style(style, {name}); }

void Element::add_style(Style* style, std::initializer_list<std::string_view> names) {
    uint32_t index = static_cast<uint32_t>(styles.size());
    uint32_t pending = 0;
    for (std::string_view name : names) {
        style_names.emplace(std::string(name), index);
        if (enabled_names.find(name) == enabled_names.end()) {
            ++pending;
        }
    }
    styles.push_back(style);
    pending_names.push_back(pending);
}

void Element::set_style_enabled(std::string_view name, bool enable) {
    auto found = enabled_names.find(name);
    bool is_enabled_now = found != enabled_names.end();
    if (enable == is_enabled_now) {
        return;
    }
    if (enable) {
        enabled_names.emplace(name);
    } else {
        enabled_names.erase(found);
    }
    auto [first, last] = style_names.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (enable) {
            --pending_names[it->second];
        } else {
            ++pending_names[it->second];
        }
    }
    apply_styles();
}

bool Element::is_style_enabled(std::string_view name) const { return enabled_names.find(name) != enabled_names.end(); }

void Element::apply_styles() {
    std::lock_guard lock(ui_lock());
    apply_properties(*this);
    for (size_t i = 0; i < styles.size(); ++i) {
        if (pending_names[i] == 0) {
            apply_properties(*styles[i]);
        }
    }
}

// Only what differs reaches the engine, so a hover switch does not restyle
// unchanged properties.
void Element::apply_properties(const Style& style) {
    Rml::Element* e = get_rml_element();
    if (!e) {
        return;
    }
    for (const auto& [property, value] : style.get_properties()) {
        const Rml::Property* local = e->GetLocalProperty(property);
        if (!local || local->unit != value.unit || local->value != value.value) {
            e->SetProperty(property, value);
        }
    }
}

void Element::set_enabled(bool enabled_) {
    enabled = enabled_;
    propagate_disabled(disabled_from_parent);
}

void Element::propagate_disabled(bool disabled_by_ancestor) {
    disabled_from_parent = disabled_by_ancestor;
    bool effective = disabled_by_ancestor || !enabled;
    if (effective == disabled) {
        return;
    }
    disabled = effective;
    if (Rml::Element* e = get_rml_element()) {
        if (disabled) {
            e->SetAttribute("disabled", true);
        } else {
            e->RemoveAttribute("disabled");
        }
    }
    if (events_mask & bit(EventType::Enable)) {
        handle_event(Event::enable(!disabled));
    }
    for (Element* child : children) {
        child->propagate_disabled(disabled);
    }
}

// Listeners are attached once per kind, however often a kind is asked for.
void Element::set_events_enabled(uint32_t mask) {
    events_mask = mask;
    Rml::Element* e = get_rml_element();
    if (!e) {
        return;
    }
    auto attach = [&](uint32_t kind, std::initializer_list<const char*> names) {
        if (!(mask & kind) || (attached_events & kind)) {
            return;
        }
        attached_events |= kind;
        for (const char* name : names) {
            e->AddEventListener(name, this, false);
        }
    };
    attach(bit(EventType::Click), {"click"});
    attach(bit(EventType::MouseButton), {"mousedown", "mouseup"});
    attach(bit(EventType::Focus), {"focus", "blur"});
    attach(bit(EventType::Hover), {"mouseover", "mouseout"});
    attach(bit(EventType::Drag), {"drag", "dragstart", "dragend"});
    attach(bit(EventType::Text), {"change"});
    uint32_t keys = bit(EventType::Navigate) | bit(EventType::MenuAction);
    if ((mask & keys) && !(attached_events & keys)) {
        attached_events |= keys;
        e->AddEventListener("keydown", this, false);
    }
}

void Element::handle_event(const Event& event) {
    for (const UICallback& callback : callbacks) {
        queue_ui_callback(get_resource_id(), event, callback);
    }
    process_event(event);
}

void Element::queue_update() { get_current_context().queue_element_update(get_resource_id()); }

float Element::get_absolute_left() {
    Rml::Element* e = get_rml_element();
    return e ? e->GetAbsoluteLeft() : 0.0f;
}

float Element::get_absolute_top() {
    Rml::Element* e = get_rml_element();
    return e ? e->GetAbsoluteTop() : 0.0f;
}

float Element::get_offset_top() {
    Rml::Element* e = get_rml_element();
    return e ? e->GetOffsetTop() : 0.0f;
}

float Element::get_client_width() {
    Rml::Element* e = get_rml_element();
    return e ? e->GetClientWidth() : 0.0f;
}

float Element::get_client_height() {
    Rml::Element* e = get_rml_element();
    return e ? e->GetClientHeight() : 0.0f;
}

float Element::get_scroll_top() {
    Rml::Element* e = get_rml_element();
    return e ? e->GetScrollTop() : 0.0f;
}

bool Element::focus() {
    Rml::Element* e = get_rml_element();
    return e && e->Focus(false);
}

void Element::scroll_into_view(bool smooth) {
    if (Rml::Element* e = get_rml_element()) {
        e->ScrollIntoView(Rml::ScrollIntoViewOptions(Rml::ScrollAlignment::Nearest, Rml::ScrollAlignment::Nearest,
                                                     smooth ? Rml::ScrollBehavior::Smooth : Rml::ScrollBehavior::Instant));
    }
}

void Element::enable_focus() {
    set_tab_index_auto();
    set_focusable(true);
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    set_nav_auto(NavDirection::Left);
    set_nav_auto(NavDirection::Right);
}

void Element::set_as_navigation_container(NavigationType type) {
    nav_container = true;
    navigation_type = type;
    if (Element* container = find_navigation_container()) {
        container->navigation_children.push_back(this);
    }
}

Element* Element::find_navigation_container() {
    for (Element* p = parent; p; p = p->parent) {
        if (p->nav_container) {
            return p;
        }
    }
    return nullptr;
}

namespace {

// Own visibility, ancestors not counted.
bool visible(Element* element) {
    Rml::Element* e = element->get_rml_element();
    return e && e->IsVisible(false);
}

bool focus_auto(Element* element) {
    Rml::Element* e = element->get_rml_element();
    return e && e->GetComputedValues().focus == Rml::Style::Focus::Auto;
}

bool tab_index_auto(Element* element) {
    Rml::Element* e = element->get_rml_element();
    return e && e->GetComputedValues().tab_index == Rml::Style::TabIndex::Auto;
}

} // namespace

int Element::get_visibility_state() {
    std::lock_guard lock(ui_lock());
    if (visible(this) && enabled && focus_auto(this)) {
        return tab_index_auto(this) ? 1 : 0;
    }
    return 2;
}

void Element::collect_tabbable_descendants(Element* out) {
    std::lock_guard lock(ui_lock());
    for (Element* child : children) {
        if (!visible(child) || !child->enabled || !focus_auto(child)) {
            continue;
        }
        if (tab_index_auto(child)) {
            out->navigation_children.push_back(child);
        } else {
            child->collect_tabbable_descendants(out);
        }
    }
}

void Element::rebuild_navigation_children(Element* out, Element* keep) {
    std::lock_guard lock(ui_lock());
    if (!visible(this)) {
        return;
    }
    for (Element* child : children) {
        if (child == keep) {
            out->navigation_children.push_back(child);
            continue;
        }
        if (!visible(child) || !child->enabled) {
            continue;
        }
        if (child->get_visibility_state() == 1 || child->nav_container) {
            out->navigation_children.push_back(child);
        }
        if (child->nav_container) {
            child->navigation_children.clear();
            child->rebuild_navigation_children(child, keep);
            if (child->navigation_children.empty()) {
                child->collect_tabbable_descendants(child);
            }
            if (child->navigation_children.empty()) {
                out->navigation_children.pop_back();
            }
        } else {
            child->rebuild_navigation_children(out, keep);
        }
    }
}

} // namespace veskui
