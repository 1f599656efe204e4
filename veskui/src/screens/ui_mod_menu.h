#pragma once
// The "mods" tab's page: the list of the current game's mods with their
// thumbnails, the selected mod's details, reordering by dragging an entry,
// and a footer to install mods, rescan and open the mods folder. One exists
// at a time; other threads reach it only through the two request functions.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/ui_element.h"
#include "vesk/config/option.h"
#include "vesk/mods/registry.h"

namespace veskui {

class Button;
class Modal;
class Container;
class IconButton;
class Image;
class Label;
class ModDetailsPanel;
class ScrollContainer;

// The launcher keeps the mod id of the game it shows.
void update_game_mod_id(const std::string& mod_id);
const std::string& get_game_mod_id();

// Builds the mod menu into a page element; the "mods" tab's page builder.
class ModMenu;
ModMenu* build_mod_menu(ContextId context, Element* parent);

void request_mod_menu_refresh(bool rescan);
void update_mod_menu();
void open_mods_folder();

// The entry nearest to position p among the measured tops: ties and a
// non-finite first distance keep the earlier entry; 0 with no tops.
uint32_t nearest_entry(float p, const std::vector<float>& tops);
// The spacer that opens for a drop at position k of an entry dragged from a.
inline uint32_t drop_spacer_index(uint32_t k, uint32_t a) { return k > a ? k + 1 : k; }

class ModEntryView : public Element {
public:
    ModEntryView(ResourceId id, Element* parent);
    ~ModEntryView() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModEntryView"; }

    void set_mod(const vesk::mods::ModSummary& mod, const std::string& thumbnail_src, float opacity);

    Image* get_thumbnail() const { return thumbnail; }
    Label* get_name_label() const { return name_label; }
    Label* get_description_label() const { return description_label; }
    Style& get_focus_style() { return focus_style; }

private:
    Image* thumbnail = nullptr;
    Element* text_column = nullptr;
    Label* name_label = nullptr;
    Label* description_label = nullptr;
    Style checked_style;
    Style hover_style;
    Style checked_hover_style;
    Style focus_style;
};

class ModEntryButton : public Element {
public:
    ModEntryButton(ResourceId id, Element* parent, uint32_t index, std::function<void(uint32_t)> selected,
                   std::function<void(uint32_t, const EventDrag&)> dragged);
    ~ModEntryButton() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModEntryButton"; }

    uint32_t get_index() const { return index; }
    ModEntryView* get_view() const { return view; }

private:
    uint32_t index;
    ModEntryView* view = nullptr;
    std::function<void(uint32_t)> selected_callback;
    std::function<void(uint32_t, const EventDrag&)> drag_callback;
};

class ModEntrySpacer : public Element {
public:
    ModEntrySpacer(ResourceId id, Element* parent);
    ~ModEntrySpacer() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModEntrySpacer"; }

    // Heights in dp; animate moves toward the target at 1000 dp per second.
    void set_height_at_once(float height);
    void animate_to(float height);
    void set_highlighted(bool on);

    float get_current_height() const { return current_height; }
    float get_target_height() const { return target_height; }

private:
    void settle_or_continue();

    float current_height = 0.0f;
    float target_height = 0.0f;
    uint64_t last_step_time = 0;
};

class ModMenu : public Element {
public:
    ModMenu(ResourceId id, Element* parent);
    ~ModMenu() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ModMenu"; }

    int32_t get_selected_index() const { return selected_index; }
    const std::vector<ModEntryButton*>& get_entries() const { return entries; }
    const std::vector<ModEntrySpacer*>& get_spacers() const { return spacers; }
    const std::vector<vesk::mods::ModSummary>& get_mods() const { return mods; }
    uint32_t get_drop_index() const { return drop_index; }
    Container* get_body() const { return body; }
    Container* get_empty_notice() const { return empty_notice; }
    ModDetailsPanel* get_details_panel() const { return details_panel; }
    ModEntryView* get_drag_view() const { return drag_view; }
    Button* get_install_button() const { return install_button; }
    IconButton* get_refresh_button() const { return refresh_button; }
    Button* get_open_folder_button() const { return open_folder_button; }
    ScrollContainer* get_list() const { return list; }
    Label* get_failure_notice() const { return failure_notice; }

    // Sets the flags the next update consumes; a later request's rescan flag wins.
    void request_refresh(bool rescan) {
        refresh_requested = true;
        rescan_requested = rescan;
        queue_update();
    }

    void mod_dragged(uint32_t index, const EventDrag& drag);
    void mod_selected(uint32_t index);
    void mod_toggled(bool enabled);
    void mod_configure_requested();
    void refresh_mods(bool rescan);
    bool apply_texture_pack_option(const vesk::config::OptionDef& option, const vesk::config::OptionValue& value);

private:
    void create_mod_list();
    void open_install_dialog();
    void close_mod_config();
    void show_scan_failures();
    float entry_opacity(const vesk::mods::ModSummary& mod) const;
    ModEntrySpacer* drop_spacer(uint32_t k, uint32_t a) const { return spacers[drop_spacer_index(k, a)]; }

    Container* body = nullptr;
    Container* list_column = nullptr;
    ScrollContainer* list = nullptr;
    ModDetailsPanel* details_panel = nullptr;
    Container* empty_notice = nullptr;
    Label* failure_notice = nullptr;
    Container* footer = nullptr;
    Button* install_button = nullptr;
    IconButton* refresh_button = nullptr;
    Button* open_folder_button = nullptr;
    int32_t selected_index = -1;
    std::vector<ModEntryButton*> entries;
    std::vector<ModEntrySpacer*> spacers;
    std::vector<float> entry_tops;
    ModEntryView* drag_view = nullptr;
    float drag_start_y = 0.0f;
    float drag_entry_top = 0.0f;
    uint32_t drop_index = 0;
    std::vector<vesk::mods::ModSummary> mods;
    std::set<std::string> thumbnail_names;
    std::string game_mod_id;
    bool refresh_requested = false;
    bool rescan_requested = false;
};

// The menu that exists, or null.
ModMenu* get_mod_menu();
// The modal "Configure" opens; null before the first menu was built.
Modal* get_mod_config_modal();

} // namespace veskui
