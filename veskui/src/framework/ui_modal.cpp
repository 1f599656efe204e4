#include "framework/ui_modal.h"

#include "framework/ui_shown_contexts.h"
#include "framework/ui_config_page.h"
#include "framework/ui_containers.h"
#include "framework/ui_document.h"
#include "framework/ui_state.h"
#include "veskinput/controllers.h"
#include "veskinput/game_input.h"
#include "veskinput/profiles.h"

namespace veskui {

namespace {

constexpr uint32_t device_none = 2;

struct HintSource {
    uint32_t device = device_none;
    int32_t profile = -1;
};

// The device and profile whose bindings the hints show: the single-player
// profile of the device that navigated last, or player 0's in multiplayer.
HintSource current_hint_source() {
    if (veskinput::is_single_player_mode()) {
        if (is_controller_input_active()) {
            return {0, veskinput::get_sp_controller_profile_index()};
        }
        return {1, veskinput::get_sp_keyboard_profile_index()};
    }
    int kind = veskinput::get_player_device_kind(0, false);
    if (kind != 0 && kind != 1) {
        return {};
    }
    auto device = static_cast<uint32_t>(kind);
    return {device, veskinput::get_player_profile_index(0, static_cast<veskinput::InputDevice>(device))};
}

void fill(Element* e) {
    e->set_position(Position::Absolute);
    e->set_inset(0.0f);
}

} // namespace

ModalOverlay::ModalOverlay(ResourceId id, Element* parent)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable), "div", false), owner(parent) {
    set_display(Display::Block);
    fill(this);
    set_background_color(ThemeColor::BGOverlay);
}

Modal::Modal(ResourceId id, Document* parent, ContextId context_, ModalType type_)
    : Element(id, parent, events(EventType::MenuAction), "div", false), type(type_), context(context_) {
    set_display(Display::None);
    fill(this);

    ContextId here = get_current_context();
    overlay = here.create_element<ModalOverlay>(this);

    Element* wrapper = here.create_element<Element>(overlay, 0u, "div", false);
    wrapper->set_display(Display::Flex);
    fill(wrapper);
    wrapper->set_padding(64.0f);
    wrapper->set_align_items(AlignItems::Center);
    wrapper->set_justify_content(JustifyContent::Center);

    frame = here.create_element<Element>(wrapper, 0u, "div", false);
    frame->set_display(Display::Flex);
    frame->set_position(Position::Relative);
    frame->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    frame->set_flex_direction(FlexDirection::Column);
    frame->set_width(100.0f, Unit::Percent);
    frame->set_max_width(1920.0f);
    frame->set_height(100.0f, Unit::Percent);
    frame->set_margin_auto();
    frame->set_border_width(theme_border_width);
    frame->set_border_radius(theme_border_radius_large);
    frame->set_border_color(ThemeColor::Border);
    frame->set_background_color(ThemeColor::ModalOverlay);
    frame->set_as_navigation_container(NavigationType::Vertical);
    frame->set_nav_wrapping(true);

    header = here.create_element<ConfigHeaderFooter>(frame, true);
    header->set_padding_top(0.0f);
    header->set_padding_bottom(0.0f);
    header->set_padding_left(8.0f);
    header->set_padding_right(8.0f);
    header->set_border_top_left_radius(theme_border_radius_large);
    header->set_border_top_right_radius(theme_border_radius_large);

    body = here.create_element<Element>(frame, 0u, "div", false);
    body->set_display(Display::Flex);
    body->set_position(Position::Relative);
    body->set_flex_grow(1.0f);
    body->set_flex_shrink(1.0f);
    body->set_flex_basis_auto();
    body->set_flex_direction(FlexDirection::Row);
    body->set_width(100.0f, Unit::Percent);
    // The body gives up height to the header and scrolls its page instead:
    // without this, a flex item would not shrink below its content.
    body->set_min_height(0.0f);

    set_menu_action(MenuAction::Toggle, [this] { close(); }, "Close");
}

Modal::~Modal() = default;

void Modal::open() {
    if (!is_context_shown(context)) {
        show_context(context);
    }
    open_flag = true;
    set_display(Display::Block);
}

bool Modal::close() {
    if (is_context_shown(context)) {
        set_display(Display::None);
        hide_context(context);
    }
    open_flag = false;
    if (close_callback) {
        close_callback();
    }
    return true;
}

void Modal::set_menu_action(MenuAction action, std::function<void()> callback, std::string label) {
    menu_actions.insert_or_assign(static_cast<uint32_t>(action), MenuActionHandler{std::move(callback), std::move(label)});
    update_input_hints();
}

void Modal::update_input_hints() {
    ContextId here = get_current_context();
    if (hints_bar) {
        hints_bar->clear_children();
    } else {
        hints_bar = here.create_element<Element>(overlay, 0u, "div", false);
        hints_bar->set_position(Position::Absolute);
        hints_bar->set_bottom(0.0f);
        hints_bar->set_margin_left_auto();
        hints_bar->set_margin_right_auto();
        hints_bar->set_padding_left(64.0f);
        hints_bar->set_padding_right(64.0f);
        hints_bar->set_width(100.0f, Unit::Percent);
        hints_bar->set_max_width(2048.0f);
        hints_bar->set_height(64.0f);
        hints_bar->set_display(Display::Flex);
        hints_bar->set_justify_content(JustifyContent::FlexStart);
        hints_bar->set_align_items(AlignItems::Center);
        hints_bar->set_gap(32.0f);
    }
    HintSource source = current_hint_source();
    hint_device = source.device;
    hint_profile = source.profile;
    if (source.device == device_none) {
        return;
    }

    static constexpr MenuAction order[] = {MenuAction::Accept,  MenuAction::Back,     MenuAction::Toggle,
                                           MenuAction::TabLeft, MenuAction::TabRight, MenuAction::Apply};
    for (MenuAction action : order) {
        auto handler = menu_actions.find(static_cast<uint32_t>(action));
        if (handler == menu_actions.end() || handler->second.label.empty()) {
            continue;
        }
        uint32_t input = get_menu_action_input(action);
        if (input >= veskinput::num_game_inputs) {
            continue;
        }
        std::vector<veskinput::InputField> kept;
        for (uint64_t slot = 0; slot < veskinput::bindings_per_input; ++slot) {
            veskinput::InputField binding = veskinput::get_binding(source.profile, static_cast<veskinput::GameInput>(input), slot);
            if (binding.input_type == 0) {
                continue;
            }
            // The keys controller menu buttons are translated into stay out of sight.
            if (binding.input_type == static_cast<uint32_t>(veskinput::InputType::Keyboard) && is_hidden_menu_scancode(binding.input_id)) {
                continue;
            }
            kept.push_back(binding);
        }
        if (kept.empty()) {
            continue;
        }
        Element* group = here.create_element<Element>(hints_bar, 0u, "span", false);
        group->set_display(Display::Flex);
        group->set_flex_direction(FlexDirection::Row);
        group->set_align_items(AlignItems::Center);
        group->set_gap(4.0f);
        group->set_color(ThemeColor::TextA80);
        here.create_element<Label>(group, handler->second.label + ":", Typography{5});
        for (const veskinput::InputField& binding : kept) {
            Label* glyph = here.create_element<Label>(group, veskinput::binding_display_text(binding), Typography{5});
            glyph->set_font_family("promptfont");
            glyph->set_font_style(FontStyle::Normal);
            glyph->set_font_weight(400);
        }
    }
}

void Modal::process_event(const Event& event) {
    switch (event.type) {
    case EventType::MenuAction: {
        auto handler = menu_actions.find(static_cast<uint32_t>(std::get<EventMenuAction>(event.variant).action));
        if (handler != menu_actions.end()) {
            // The callback may rebind this action: call a copy.
            std::function<void()> callback = handler->second.callback;
            callback();
        }
        break;
    }
    case EventType::Update:
        if (open_flag) {
            HintSource source = current_hint_source();
            if (source.device != hint_device || source.profile != hint_profile) {
                update_input_hints();
            }
        }
        queue_update();
        break;
    default: break;
    }
}

void deliver_menu_action_to_open_modals(Document* document, MenuAction action, Rml::Element* target) {
    // A callback may close or rebuild modals: walk a copy, re-checking each.
    const std::vector<Element*> children = document->get_children();
    for (Element* child : children) {
        Modal* modal = dynamic_cast<Modal*>(child);
        if (modal == nullptr || !modal->is_open()) {
            continue;
        }
        Rml::Element* own = modal->get_rml_element();
        if (own != nullptr && target != nullptr && own->IsAncestorOf(target)) {
            continue;
        }
        modal->handle_event(Event::menu_action(action));
    }
}

TabbedModal::TabbedModal(ResourceId id, Document* parent, ContextId context_, ModalType type_) : Modal(id, parent, context_, type_) {
    set_menu_action(
        MenuAction::Back,
        [this] {
            if (tab_set) {
                tab_set->focus_active_tab();
            }
        },
        "Back");
    set_menu_action(MenuAction::TabLeft, [this] { step_tab(-1); }, "Previous Tab");
    set_menu_action(MenuAction::TabRight, [this] { step_tab(1); }, "Next Tab");
}

TabbedModal::~TabbedModal() = default;

void TabbedModal::add_tab(std::string name, std::string id, std::function<void(ContextId, Element*)> page_builder,
                          std::function<bool(TabCloseContext)> close_check, std::function<void(TabCloseContext)> close_callback) {
    tabs.emplace_back(std::move(name), std::move(id), std::move(page_builder), std::move(close_check), std::move(close_callback));
    initialize_tab(tabs.back());
}

void TabbedModal::initialize_tab(TabContext& tab) {
    if (!tab_set) {
        header->set_padding_left(0.0f);
        tab_set = get_current_context().create_element<TabSet>(header->left);
        tab_set->set_on_select([this](int index) { select_tab(index); });
    }
    tab_set->add_tab(tab.name);
}

int32_t TabbedModal::find_tab(const std::string& id) const {
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].id == id) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void TabbedModal::set_tab(int32_t index) {
    if (tab_set) {
        tab_set->set_active_tab(index, true);
    }
}

void TabbedModal::set_tab_by_id(const std::string& id) {
    int32_t index = find_tab(id);
    if (tab_set && index >= 0) {
        set_tab(index);
    }
}

void TabbedModal::set_tab_state(const std::string& id, int32_t state) {
    int32_t index = find_tab(id);
    if (tab_set && index >= 0) {
        tab_set->set_tab_state(index, state);
    }
}

void TabbedModal::select_tab(int32_t index) {
    // The tab that is current is not left (the window reopened on it, its
    // header chosen again): nothing to ask or tell.
    if (index == current_tab) {
        return;
    }
    // Only the tab shown in the open window is left here: the one the window
    // closed on was left when it closed, and choosing the tab to open on
    // (the launcher's entries) leaves nothing.
    if (open_flag && names_tab(current_tab)) {
        TabContext& tab = tabs[static_cast<size_t>(current_tab)];
        if (tab.close_check && !tab.close_check(TabCloseContext::TabChange)) {
            tab_set->set_active_tab(current_tab, false);
            return;
        }
        if (tab.close_callback) {
            tab.close_callback(TabCloseContext::TabChange);
        }
    }
    current_tab = index;
}

void TabbedModal::step_tab(int32_t step) {
    if (tabs.empty() || !tab_set) {
        return;
    }
    int32_t next = tab_set->find_enabled_tab(tab_set->get_active_index(), step);
    tab_set->set_active_tab(next, true);
    if (current_tab == next) {
        tab_set->focus_active_tab();
    }
}

void TabbedModal::open() {
    const bool was_open = open_flag;
    Modal::open();
    if (tab_set) {
        tab_set->focus_active_tab();
        remember_active_tab();
        if (was_open) {
            select_tab(tab_set->get_active_index());
        } else {
            current_tab = tab_set->get_active_index();
        }
    }
}

void TabbedModal::remember_active_tab() {
    const int32_t active = tab_set->get_active_index();
    if (active < 0 || active >= static_cast<int32_t>(tab_set->get_tabs().size())) {
        return;
    }
    // The focus record waits for this context's next update: a prompt shown
    // before it (a drop's notice) would hand the focus back, once it closes,
    // to the tab that had it when the window last closed.
    ContextId previous = try_close_current_context();
    context.open();
    context.get_root_element()->record_focus(tab_set->get_tabs()[static_cast<size_t>(active)]);
    context.close();
    if (previous != ContextId::null()) {
        previous.open();
    }
}

bool TabbedModal::close() {
    if (open_flag && names_tab(current_tab)) {
        TabContext& tab = tabs[static_cast<size_t>(current_tab)];
        if (tab.close_check && !tab.close_check(TabCloseContext::ModalClose)) {
            return false;
        }
        if (tab.close_callback) {
            tab.close_callback(TabCloseContext::ModalClose);
        }
    }
    return Modal::close();
}

void TabbedModal::process_event(const Event& event) {
    if (event.type == EventType::Update) {
        if (built_tab != current_tab) {
            body->clear_children();
            if (names_tab(current_tab)) {
                tabs[static_cast<size_t>(current_tab)].page_builder(context, body);
            }
            built_tab = current_tab;
        }
        queue_update();
    }
    Modal::process_event(event);
}

namespace {

template <typename T>
T* create_in_new_context(ModalType type) {
    ContextId context = create_context_with_document();
    context.open();
    T* modal = context.create_element<T>(context.get_root_element(), context, type);
    context.close();
    return modal;
}

} // namespace

Modal* create_modal_context(ModalType type) { return create_in_new_context<Modal>(type); }
TabbedModal* create_tabbed_modal_context(ModalType type) { return create_in_new_context<TabbedModal>(type); }

} // namespace veskui
