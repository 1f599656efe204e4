#pragma once
// A one-line text field over the engine's input control: keeps the text,
// reports every edit and can mask what is typed.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ui_element.h"

namespace veskui {

class TextInput : public Element {
public:
    TextInput(ResourceId id, Element* parent, bool text_visible);
    ~TextInput() override;

    // Shows the text without calling any callback.
    void set_text(std::string_view text) override;
    void add_text_changed_callback(std::function<void(const std::string&)> callback) { text_changed_callbacks.push_back(std::move(callback)); }
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "TextInput"; }

    const std::string& get_text() const { return text; }

private:
    std::string text;
    std::vector<std::function<void(const std::string&)>> text_changed_callbacks;
    std::function<void(bool)> focus_callback;
    Style focus_style;
    Style disabled_style;
};

} // namespace veskui
