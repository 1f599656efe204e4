#pragma once
// Full-screen windows in contexts of their own: a tinted backdrop, a panel
// with a header bar and a body, and a bar of input hints for the modal's
// menu actions. TabbedModal adds a row of tabs, one page per tab, and the
// checks by which a page may refuse to be left or closed.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/ui_element.h"

namespace veskui {

class ConfigHeaderFooter;
class Document;
class TabSet;

enum class ModalType : uint32_t { Normal = 0 };
enum class TabCloseContext : uint32_t { TabChange = 0, ModalClose = 1 };

class ModalOverlay : public Element {
public:
    ModalOverlay(ResourceId id, Element* parent);
    void process_event(const Event&) override {}
    std::string_view get_type_name() override { return "ModalOverlay"; }

    Element* owner;
};

class Modal : public Element {
public:
    Modal(ResourceId id, Document* parent, ContextId context, ModalType type);
    ~Modal() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Modal"; }
    virtual void open();
    // True when the modal closed.
    virtual bool close();

    // Binds (or rebinds) an action; an empty label gets no hint. Run with the
    // modal's context open.
    void set_menu_action(MenuAction action, std::function<void()> callback, std::string label);
    void set_on_close_callback(std::function<void()> callback) { close_callback = std::move(callback); }
    // Rebuilds the hints bar for the device and profile that drive the UI.
    void update_input_hints();

    bool is_open() const { return open_flag; }
    Element* get_frame() const { return frame; }
    ConfigHeaderFooter* get_header() const { return header; }
    ModalOverlay* get_overlay() const { return overlay; }
    Element* get_body() const { return body; }
    Element* get_hints_bar() const { return hints_bar; }
    ContextId get_context() const { return context; }
    ModalType get_modal_type() const { return type; }
    uint32_t get_hint_device() const { return hint_device; }
    int32_t get_hint_profile() const { return hint_profile; }

protected:
    struct MenuActionHandler {
        std::function<void()> callback;
        std::string label;
    };

    bool open_flag = false;
    Element* frame = nullptr;
    ConfigHeaderFooter* header = nullptr;
    ModalOverlay* overlay = nullptr;
    Element* body = nullptr;
    Element* hints_bar = nullptr;
    ModalType type;
    std::function<void()> close_callback;
    std::unordered_map<uint32_t, MenuActionHandler> menu_actions;
    uint32_t hint_device = 2;
    int32_t hint_profile = -1;
    ContextId context;
};

class TabContext {
public:
    TabContext(std::string name_, std::string id_, std::function<void(ContextId, Element*)> builder,
               std::function<bool(TabCloseContext)> check, std::function<void(TabCloseContext)> on_close)
        : name(std::move(name_)), id(std::move(id_)), page_builder(std::move(builder)), close_check(std::move(check)),
          close_callback(std::move(on_close)) {}
    virtual ~TabContext() = default;

    std::string name;
    std::string id;
    std::function<void(ContextId, Element*)> page_builder;
    std::function<bool(TabCloseContext)> close_check;
    std::function<void(TabCloseContext)> close_callback;
};

// Gives the action to each open modal among the document's children that the
// key event did not already pass through (its target is outside the modal).
void deliver_menu_action_to_open_modals(Document* document, MenuAction action, Rml::Element* target);

class TabbedModal : public Modal {
public:
    TabbedModal(ResourceId id, Document* parent, ContextId context, ModalType type);
    ~TabbedModal() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "TabbedModal"; }
    void open() override;
    bool close() override;

    // The page builder is required; the check and the close callback may be empty.
    void add_tab(std::string name, std::string id, std::function<void(ContextId, Element*)> page_builder,
                 std::function<bool(TabCloseContext)> close_check, std::function<void(TabCloseContext)> close_callback);
    void set_tab(int32_t index);
    void set_tab_by_id(const std::string& id);
    void set_tab_state(const std::string& id, int32_t state);

    TabSet* get_tab_set() const { return tab_set; }
    int32_t get_current_tab() const { return current_tab; }
    int32_t get_built_tab() const { return built_tab; }

protected:
    void initialize_tab(TabContext& tab);

private:
    bool names_tab(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(tabs.size()); }
    int32_t find_tab(const std::string& id) const;
    void select_tab(int32_t index);
    void step_tab(int32_t step);
    // Makes the active tab the one focus comes back to over this context.
    void remember_active_tab();

    std::vector<TabContext> tabs;
    TabSet* tab_set = nullptr;
    int32_t built_tab = -1;
    int32_t current_tab = -1;
};

// A new hidden context holding a new modal.
Modal* create_modal_context(ModalType type);
TabbedModal* create_tabbed_modal_context(ModalType type);

} // namespace veskui
