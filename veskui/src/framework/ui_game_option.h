#pragma once
// One entry of the launcher's list: a full-width row of large text that runs
// its callback when clicked and pulses its text while focused.

#include <cstdint>
#include <functional>
#include <string>

#include "framework/ui_element.h"

namespace veskui {

class Label;

class GameOption : public Element {
public:
    // alignment 0 start, 1 centre, 2 end; anything else leaves it to the sheet.
    GameOption(ResourceId id, Element* parent, std::string text, std::function<void()> callback, int alignment);
    ~GameOption() override;

    // Changes the entry's text (the element's own set_text does nothing). It
    // hides that virtual one on purpose: the entry's text is its label's.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    void set_text(const std::string& text);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    void set_callback(std::function<void()> new_callback) { callback = std::move(new_callback); }

    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "GameOption"; }

    const std::string& get_text() const { return text; }
    Label* get_label() const { return label; }
    Style& get_focus_style() { return focus_style; }

private:
    std::string text;
    std::function<void()> callback;
    Label* label = nullptr;
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    Style hover_disabled_style;
};

} // namespace veskui
