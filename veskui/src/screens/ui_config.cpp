#include "screens/ui_config.h"

#include <deque>
#include <stdexcept>

#include "framework/ui_config_page.h"
#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_render_hooks.h"
#include "screens/ui_config_state.h"
#include "screens/ui_mod_menu.h"
#include "screens/ui_options_page.h"
#include "screens/ui_prompt.h"
#include "vesk/game.h"
#include "vesk/runtime.h"
#include "veskinput/controls_file.h"

namespace veskui::config {

namespace {

using vesk::config::Config;

struct GroupEntry {
    std::string id;
    Config config;
};

struct Registry {
    // A deque keeps every group where it was created.
    std::deque<GroupEntry> groups;
    std::vector<TabEntry> tabs;
    bool loaded = false;
    TabbedModal* modal = nullptr;
    detail::TabFlags flags;
};

Registry& registry() {
    static Registry* r = new Registry; // lives until the process ends
    return *r;
}

TabbedModal* require_modal() {
    TabbedModal* modal = registry().modal;
    if (modal == nullptr) {
        throw std::runtime_error("Config modal has not been initialized.");
    }
    return modal;
}

bool config_tab_can_close(const std::string& name, const std::string& id, TabCloseContext why) {
    Config& group = get_config(id);
    if (!group.requires_confirmation || !group.has_pending_edits()) {
        return true;
    }
    const auto then_close = [why] {
        if (why == TabCloseContext::ModalClose) {
            get_modal()->close();
        }
    };
    open_choice_prompt(
        name + " options have unapplied changes.", "Would you like to apply or discard the changes?", "Apply", "Discard",
        [id, then_close] {
            get_config(id).commit_and_write();
            then_close();
        },
        [id, then_close] {
            get_config(id).discard_pending();
            then_close();
        },
        ButtonStyle::Success, ButtonStyle::Danger, 1);
    return false;
}

} // namespace

namespace detail {

TabFlags& tab_flags() { return registry().flags; }

void reset_registry() {
    Registry& r = registry();
    r.groups.clear();
    r.tabs.clear();
    r.loaded = false;
    r.modal = nullptr;
    r.flags = TabFlags{};
}

} // namespace detail

Config& create_config_tab(const std::string& name, const std::string& id, bool requires_confirmation) {
    Config& group = registry().groups.emplace_back(GroupEntry{id, Config(name, id, requires_confirmation)}).config;
    PageBuilder page = [id](ContextId context, Element* parent) {
        for (GroupEntry& entry : registry().groups) {
            if (entry.id == id) {
                context.create_element<ConfigPageOptionsMenu>(parent, &entry.config, true);
                return;
            }
        }
        throw std::runtime_error("No config with ID '" + id + "' has been added to the config modal.");
    };
    CloseCheck check = [name, id](TabCloseContext why) { return config_tab_can_close(name, id, why); };
    CloseAction action = [id](TabCloseContext) {
        Config& g = get_config(id);
        if (!g.requires_confirmation) {
            g.commit_and_write();
        }
    };
    add_tab(name, id, std::move(page), std::move(check), std::move(action));
    return group;
}

void add_tab(const std::string& name, const std::string& id, PageBuilder create_page, CloseCheck can_close,
             CloseAction on_close) {
    registry().tabs.push_back(TabEntry{name, id, std::move(create_page), std::move(can_close), std::move(on_close)});
}

const std::vector<TabEntry>& get_tabs() { return registry().tabs; }

Config& get_config(const std::string& id) {
    for (GroupEntry& entry : registry().groups) {
        if (entry.id == id) {
            return entry.config;
        }
    }
    throw std::runtime_error("Could not find config with ID '" + id + "'.");
}

void finalize() {
    Registry& r = registry();
    if (r.loaded) {
        throw std::runtime_error("Configurations have already been loaded.");
    }
    for (GroupEntry& entry : r.groups) {
        entry.config.read_from_disk();
    }
    veskinput::load_controls(vesk::app_data_dir() / "controls.json");
    r.loaded = true;
}

void init_modal() {
    Registry& r = registry();
    if (!r.loaded) {
        throw std::runtime_error("Configurations have not been loaded. Call veskui::config::finalize() first.");
    }
    if (r.modal != nullptr) {
        throw std::runtime_error("Config modal has already been initialized.");
    }
    TabbedModal* modal = create_tabbed_modal_context(ModalType::Normal);
    r.modal = modal;
    ContextId context = modal->get_context();
    context.open();
    for (const TabEntry& tab : r.tabs) {
        modal->add_tab(tab.name, tab.id, tab.create_page, tab.can_close, tab.on_close);
    }
    modal->set_tab(0);
    Element* icons = modal->get_header()->right;
    auto* quit = context.create_element<IconButton>(icons, "icons/Quit.svg", ButtonStyle::Basic, 56);
    quit->add_pressed_callback([] {
        if (vesk::game_has_started()) {
            open_quit_game_prompt();
        } else {
            vesk::request_exit();
        }
    });
    auto* close = context.create_element<IconButton>(icons, "icons/X.svg", ButtonStyle::Basic, 56);
    close->add_pressed_callback([] { get_modal()->close(); });
    context.close();
}

ContextId get_modal_context() { return require_modal()->get_context(); }

void open_modal() { require_modal()->open(); }

TabbedModal* get_modal() { return require_modal(); }

namespace {

void close_in_its_context(Modal* modal) {
    ContextId context = modal->get_context();
    const bool opened = context.open_if_not_already();
    modal->close();
    if (opened) {
        context.close();
    }
}

} // namespace

void close_modal_for_exit() {
    Registry& r = registry();
    if (r.modal == nullptr || !r.modal->is_open()) {
        return;
    }
    // A mod's options window over the Mods tab saves them when it closes.
    if (Modal* mod_options = get_mod_config_modal(); mod_options != nullptr && mod_options->is_open()) {
        close_in_its_context(mod_options);
    }
    // Nobody is left to answer the apply or discard question.
    for (GroupEntry& entry : r.groups) {
        if (entry.config.requires_confirmation && entry.config.has_pending_edits()) {
            entry.config.discard_pending();
        }
    }
    close_in_its_context(r.modal);
}

void select_tab(const std::string& id) {
    TabbedModal* modal = registry().modal;
    if (modal == nullptr) {
        throw std::runtime_error("No tab with ID '" + id + "' has been added to the config modal.");
    }
    modal->set_tab_by_id(id);
}

} // namespace veskui::config
