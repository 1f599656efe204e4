#pragma once
// Clickable widgets: a text button, a round icon button, a capsule with an
// optional icon and text, and a bare pointer target with coordinates.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ui_element.h"

namespace veskui {

class Label;
class Svg;

enum class ButtonStyle : uint32_t { Primary = 0, Secondary = 1, Tertiary = 2, Success = 3, Warning = 4, Danger = 5, Basic = 6 };

// What Button, IconButton and PillButton share: the state styles, the
// colouring by ButtonStyle, the pressed callbacks and the event handling.
class ButtonBase : public Element {
public:
    void set_style(ButtonStyle style);
    void add_pressed_callback(std::function<void()> callback) { pressed_callbacks.push_back(std::move(callback)); }
    void process_event(const Event& event) override;

    ButtonStyle get_style() const { return style; }
    int32_t get_size() const { return size; }
    Style& get_hover_style() { return hover_style; }
    Style& get_focus_style() { return focus_style; }
    Style& get_disabled_style() { return disabled_style; }
    Style& get_hover_disabled_style() { return hover_disabled_style; }

protected:
    enum class Kind { Text, Icon, Pill };
    ButtonBase(ResourceId id, Element* parent, Kind kind, ButtonStyle style, int32_t size);
    // Layout, state styles and the focus ring; the subclass adds its content
    // and then calls set_style.
    void build(float ring_radius);
    // Recolours the icon after a state change; nothing by default.
    virtual void on_state(bool on) { (void)on; }

    Kind kind;
    ButtonStyle style;
    int32_t size;
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    Style hover_disabled_style;
    std::vector<std::function<void()>> pressed_callbacks;

private:
    bool styles_registered = false;
};

class Button : public ButtonBase {
public:
    Button(ResourceId id, Element* parent, const std::string& text, ButtonStyle style, int32_t size = 72);
    ~Button() override;
    void set_text(std::string_view text) override;
    std::string_view get_type_name() override { return "Button"; }
    Label* get_label() const { return label; }

private:
    Label* label = nullptr;
};

class IconButton : public ButtonBase {
public:
    IconButton(ResourceId id, Element* parent, const std::string& svg_src, ButtonStyle style, int32_t size = 56);
    ~IconButton() override;
    std::string_view get_type_name() override { return "IconButton"; }
    Svg* get_icon() const { return icon; }

protected:
    void on_state(bool on) override;

private:
    Svg* icon = nullptr;
};

class PillButton : public ButtonBase {
public:
    PillButton(ResourceId id, Element* parent, const std::string& text, const std::string& svg_src, ButtonStyle style, int32_t size = 72);
    ~PillButton() override;
    std::string_view get_type_name() override { return "PillButton"; }
    Svg* get_icon() const { return icon; }

protected:
    void on_state(bool on) override;

private:
    Svg* icon = nullptr;
};

class Clickable : public Element {
public:
    Clickable(ResourceId id, Element* parent, bool draggable);
    ~Clickable() override;
    void add_pressed_callback(std::function<void(float, float)> callback) { pressed_callbacks.push_back(std::move(callback)); }
    void add_dragged_callback(std::function<void(float, float, DragPhase)> callback) { dragged_callbacks.push_back(std::move(callback)); }
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Clickable"; }

private:
    std::vector<std::function<void(float, float)>> pressed_callbacks;
    std::vector<std::function<void(float, float, DragPhase)>> dragged_callbacks;
};

} // namespace veskui
