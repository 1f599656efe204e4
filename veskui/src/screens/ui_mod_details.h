#pragma once
// The right-hand part of the mod menu: the selected mod's thumbnail, name,
// version, authors and description, its enable toggle with a note on why it
// may be locked, and "Configure". The menu decides every state it shows.

#include <cstdint>
#include <functional>
#include <string>

#include "framework/ui_element.h"
#include "vesk/mods/registry.h"

namespace veskui {

class Button;
class Container;
class Image;
class Label;
class ScrollContainer;
class Toggle;

// "Authors:" and the authors joined by ", ".
std::string mod_authors_text(const std::vector<std::string>& authors);

class ModDetailsPanel : public Element {
public:
    ModDetailsPanel(ResourceId id, Element* parent);
    ~ModDetailsPanel() override;
    std::string_view get_type_name() override { return "ModDetailsPanel"; }

    void set_mod_toggled_callback(std::function<void(bool)> callback) { toggled_callback = std::move(callback); }
    void set_configure_callback(std::function<void()> callback) { configure_callback = std::move(callback); }
    void set_mod_details(const vesk::mods::ModSummary& mod, const std::string& thumbnail_src, bool checked,
                         bool toggle_enabled, bool note_visible, bool configure_enabled, uint32_t deprecation_reason);
    void disable_toggle();

    const vesk::mods::ModSummary& get_mod() const { return mod; }
    Image* get_thumbnail() const { return thumbnail; }
    Label* get_title_label() const { return title_label; }
    Label* get_version_label() const { return version_label; }
    Label* get_authors_label() const { return authors_label; }
    Label* get_description_label() const { return description_label; }
    Toggle* get_enable_toggle() const { return enable_toggle; }
    Label* get_note_label() const { return note_label; }
    Button* get_configure_button() const { return configure_button; }

private:
    vesk::mods::ModSummary mod;
    Container* thumbnail_column = nullptr;
    Image* thumbnail = nullptr;
    Container* header = nullptr;
    Container* title_column = nullptr;
    Label* title_label = nullptr;
    Label* version_label = nullptr;
    ScrollContainer* body = nullptr;
    Label* description_label = nullptr;
    Label* authors_label = nullptr;
    Container* footer = nullptr;
    Container* toggle_row = nullptr;
    Toggle* enable_toggle = nullptr;
    Label* note_label = nullptr;
    Button* configure_button = nullptr;
    std::function<void(bool)> toggled_callback;
    std::function<void()> configure_callback;
};

} // namespace veskui
