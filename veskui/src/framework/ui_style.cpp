#include "framework/ui_style.h"

#include "framework/ui_element.h"

namespace veskui {

using P = Rml::PropertyId;

namespace {

Rml::Property keyword(int value) { return Rml::Property(value, Rml::Unit::KEYWORD); }
Rml::Property number(float value) { return Rml::Property(value, Rml::Unit::NUMBER); }
Rml::Property colour(const Color& c) { return Rml::Property(Rml::Colourb(c.r, c.g, c.b, c.a), Rml::Unit::COLOUR); }

// Out-of-range keyword enumerations write the first keyword.
int clamped(uint32_t value, uint32_t max) { return value > max ? 0 : static_cast<int>(value); }

constexpr int keyword_auto = 1;
constexpr int keyword_none = 0;

P nav_property(NavDirection direction) {
    return static_cast<P>(static_cast<uint32_t>(P::NavUp) + static_cast<uint32_t>(direction));
}

} // namespace

Rml::Unit to_rml(Unit unit) {
    switch (unit) {
    case Unit::Px: return Rml::Unit::PX;
    case Unit::Dp: return Rml::Unit::DP;
    case Unit::Percent: return Rml::Unit::PERCENT;
    }
    return Rml::Unit::UNKNOWN;
}

Color resolve_theme_color(ThemeColor color, int32_t alpha) {
    Color c = get_theme_color(color);
    if (alpha != -1) {
        c.a = static_cast<uint8_t>(alpha & 0xFF);
    }
    return c;
}

Style::Style(ResourceId id) : resource_id(id) {}

Style::~Style() = default;

void Style::set_property(Rml::PropertyId id, const Rml::Property& value) { properties[id] = value; }

void Style::clear_property(Rml::PropertyId id) { properties.erase(id); }

void Style::set_nav_auto(NavDirection direction) { set_property(nav_property(direction), keyword(keyword_auto)); }

void Style::set_nav_none(NavDirection direction) { set_property(nav_property(direction), keyword(keyword_none)); }

void Style::set_nav(NavDirection direction, Element* target) {
    set_property(nav_property(direction), Rml::Property("#" + target->get_id(), Rml::Unit::STRING));
}

void Style::set_nav_manual(NavDirection direction, const std::string& target) {
    set_property(nav_property(direction), Rml::Property(target, Rml::Unit::STRING));
}

void Style::set_length(Rml::PropertyId id, float value, Unit unit) { set_property(id, Rml::Property(value, to_rml(unit))); }

void Style::set_keyword(Rml::PropertyId id, int value) { set_property(id, keyword(value)); }

void Style::set_theme_color_property(Rml::PropertyId id, ThemeColor color, int32_t alpha) {
    set_property(id, colour(resolve_theme_color(color, alpha)));
}

void Style::set_position(Position position) {
    switch (position) {
    case Position::Absolute: set_keyword(P::Position, 2); break;
    case Position::Relative: set_keyword(P::Position, 1); break;
    }
}

void Style::set_left(float value, Unit unit) { set_length(P::Left, value, unit); }
void Style::set_top(float value, Unit unit) { set_length(P::Top, value, unit); }
void Style::set_right(float value, Unit unit) { set_length(P::Right, value, unit); }
void Style::set_bottom(float value, Unit unit) { set_length(P::Bottom, value, unit); }

void Style::set_inset(float value, Unit unit) {
    set_length(P::Top, value, unit);
    set_length(P::Left, value, unit);
    set_length(P::Right, value, unit);
    set_length(P::Bottom, value, unit);
}

void Style::set_width(float value, Unit unit) { set_length(P::Width, value, unit); }
void Style::set_height(float value, Unit unit) { set_length(P::Height, value, unit); }
void Style::set_width_auto() { set_keyword(P::Width, keyword_auto); }
void Style::set_height_auto() { set_keyword(P::Height, keyword_auto); }
void Style::set_min_width(float value, Unit unit) { set_length(P::MinWidth, value, unit); }
void Style::set_min_height(float value, Unit unit) { set_length(P::MinHeight, value, unit); }
void Style::set_max_width(float value, Unit unit) { set_length(P::MaxWidth, value, unit); }
void Style::set_max_height(float value, Unit unit) { set_length(P::MaxHeight, value, unit); }

void Style::set_padding(float value, Unit unit) {
    set_length(P::PaddingLeft, value, unit);
    set_length(P::PaddingTop, value, unit);
    set_length(P::PaddingRight, value, unit);
    set_length(P::PaddingBottom, value, unit);
}

void Style::set_padding_left(float value, Unit unit) { set_length(P::PaddingLeft, value, unit); }
void Style::set_padding_top(float value, Unit unit) { set_length(P::PaddingTop, value, unit); }
void Style::set_padding_right(float value, Unit unit) { set_length(P::PaddingRight, value, unit); }
void Style::set_padding_bottom(float value, Unit unit) { set_length(P::PaddingBottom, value, unit); }

void Style::set_margin(float value, Unit unit) {
    set_length(P::MarginLeft, value, unit);
    set_length(P::MarginTop, value, unit);
    set_length(P::MarginRight, value, unit);
    set_length(P::MarginBottom, value, unit);
}

void Style::set_margin_left(float value, Unit unit) { set_length(P::MarginLeft, value, unit); }
void Style::set_margin_top(float value, Unit unit) { set_length(P::MarginTop, value, unit); }
void Style::set_margin_right(float value, Unit unit) { set_length(P::MarginRight, value, unit); }
void Style::set_margin_bottom(float value, Unit unit) { set_length(P::MarginBottom, value, unit); }

void Style::set_margin_auto() {
    set_keyword(P::MarginLeft, keyword_auto);
    set_keyword(P::MarginTop, keyword_auto);
    set_keyword(P::MarginRight, keyword_auto);
    set_keyword(P::MarginBottom, keyword_auto);
}

void Style::set_margin_left_auto() { set_keyword(P::MarginLeft, keyword_auto); }
void Style::set_margin_right_auto() { set_keyword(P::MarginRight, keyword_auto); }

void Style::set_border_width(float value, Unit unit) {
    set_length(P::BorderTopWidth, value, unit);
    set_length(P::BorderBottomWidth, value, unit);
    set_length(P::BorderLeftWidth, value, unit);
    set_length(P::BorderRightWidth, value, unit);
}

void Style::set_border_left_width(float value, Unit unit) { set_length(P::BorderLeftWidth, value, unit); }
void Style::set_border_top_width(float value, Unit unit) { set_length(P::BorderTopWidth, value, unit); }
void Style::set_border_bottom_width(float value, Unit unit) { set_length(P::BorderBottomWidth, value, unit); }

void Style::set_border_radius(float value, Unit unit) {
    set_length(P::BorderTopLeftRadius, value, unit);
    set_length(P::BorderTopRightRadius, value, unit);
    set_length(P::BorderBottomLeftRadius, value, unit);
    set_length(P::BorderBottomRightRadius, value, unit);
}

void Style::set_border_top_left_radius(float value, Unit unit) { set_length(P::BorderTopLeftRadius, value, unit); }
void Style::set_border_top_right_radius(float value, Unit unit) { set_length(P::BorderTopRightRadius, value, unit); }
void Style::set_border_bottom_left_radius(float value, Unit unit) { set_length(P::BorderBottomLeftRadius, value, unit); }
void Style::set_border_bottom_right_radius(float value, Unit unit) { set_length(P::BorderBottomRightRadius, value, unit); }

void Style::set_background_color(const Color& color) { set_property(P::BackgroundColor, colour(color)); }
void Style::set_background_color(ThemeColor color, int32_t alpha) { set_theme_color_property(P::BackgroundColor, color, alpha); }

void Style::set_border_color(const Color& color) {
    set_property(P::BorderTopColor, colour(color));
    set_property(P::BorderBottomColor, colour(color));
    set_property(P::BorderLeftColor, colour(color));
    set_property(P::BorderRightColor, colour(color));
}

void Style::set_border_color(ThemeColor color, int32_t alpha) { set_border_color(resolve_theme_color(color, alpha)); }
void Style::set_border_left_color(ThemeColor color, int32_t alpha) { set_theme_color_property(P::BorderLeftColor, color, alpha); }
void Style::set_border_top_color(ThemeColor color, int32_t alpha) { set_theme_color_property(P::BorderTopColor, color, alpha); }
void Style::set_border_bottom_color(ThemeColor color, int32_t alpha) { set_theme_color_property(P::BorderBottomColor, color, alpha); }

void Style::set_color(const Color& color) { set_property(P::Color, colour(color)); }
void Style::set_color(ThemeColor color, int32_t alpha) { set_theme_color_property(P::Color, color, alpha); }
void Style::set_image_color(ThemeColor color, int32_t alpha) { set_theme_color_property(P::ImageColor, color, alpha); }

void Style::set_cursor(Cursor cursor) {
    switch (cursor) {
    case Cursor::None: set_property(P::Cursor, Rml::Property(std::string(), Rml::Unit::STRING)); break;
    case Cursor::Pointer: set_property(P::Cursor, Rml::Property(std::string("pointer"), Rml::Unit::STRING)); break;
    }
}

void Style::set_opacity(float opacity) { set_property(P::Opacity, number(opacity)); }
void Style::set_z_index(int z) { set_property(P::ZIndex, Rml::Property(z, Rml::Unit::NUMBER)); }
void Style::set_z_index_auto() { set_keyword(P::ZIndex, keyword_auto); }

void Style::set_display(Display display) {
    uint32_t v = static_cast<uint32_t>(display);
    set_keyword(P::Display, v < 14 ? static_cast<int>(v) : 1);
    if (v != 0) {
        remembered_display = v;
    }
}

Display Style::get_display() const {
    auto it = properties.find(P::Display);
    if (it == properties.end()) {
        return Display::Block;
    }
    int value = 0;
    if (!it->second.value.GetInto(value)) {
        return Display::None;
    }
    uint32_t low = static_cast<uint32_t>(value) & 0xFF;
    return low < 14 ? static_cast<Display>(low) : Display::Block;
}

void Style::hide() {
    Display d = get_display();
    if (d == Display::None) {
        return;
    }
    remembered_display = static_cast<uint32_t>(d);
    set_property(P::Display, keyword(0));
}

void Style::show() { set_display(static_cast<Display>(remembered_display)); }

void Style::set_justify_content(JustifyContent value) { set_keyword(P::JustifyContent, clamped(static_cast<uint32_t>(value), 5)); }
void Style::set_flex_grow(float value) { set_property(P::FlexGrow, number(value)); }
void Style::set_flex_shrink(float value) { set_property(P::FlexShrink, number(value)); }
void Style::set_flex_basis(float value, Unit unit) { set_length(P::FlexBasis, value, unit); }
void Style::set_flex_basis_auto() { set_keyword(P::FlexBasis, keyword_auto); }

void Style::set_flex(float grow, float shrink) {
    set_property(P::FlexGrow, number(grow));
    set_property(P::FlexShrink, number(shrink));
    set_keyword(P::FlexBasis, keyword_auto);
}

void Style::set_flex(float grow, float shrink, float basis, Unit unit) {
    set_property(P::FlexGrow, number(grow));
    set_property(P::FlexShrink, number(shrink));
    set_flex_basis(basis, unit);
}

void Style::set_flex_direction(FlexDirection value) {
    switch (value) {
    case FlexDirection::Row: set_keyword(P::FlexDirection, 0); break;
    case FlexDirection::Column: set_keyword(P::FlexDirection, 2); break;
    case FlexDirection::RowReverse: set_keyword(P::FlexDirection, 1); break;
    case FlexDirection::ColumnReverse: set_keyword(P::FlexDirection, 3); break;
    }
}

void Style::set_align_items(AlignItems value) { set_keyword(P::AlignItems, clamped(static_cast<uint32_t>(value), 4)); }

void Style::set_overflow(Overflow value) {
    int v = clamped(static_cast<uint32_t>(value), 3);
    set_keyword(P::OverflowX, v);
    set_keyword(P::OverflowY, v);
}

void Style::set_overflow_x(Overflow value) { set_keyword(P::OverflowX, clamped(static_cast<uint32_t>(value), 3)); }
void Style::set_overflow_y(Overflow value) { set_keyword(P::OverflowY, clamped(static_cast<uint32_t>(value), 3)); }
void Style::set_font_size(float value, Unit unit) { set_length(P::FontSize, value, unit); }
void Style::set_line_height(float value, Unit unit) { set_length(P::LineHeight, value, unit); }

void Style::set_font_style(FontStyle value) {
    switch (value) {
    case FontStyle::Normal: set_keyword(P::FontStyle, 0); break;
    case FontStyle::Italic: set_keyword(P::FontStyle, 1); break;
    }
}

void Style::set_font_weight(uint16_t weight) { set_keyword(P::FontWeight, weight); }

void Style::set_typography(Typography preset) {
    const TypographyPreset& t = get_typography(preset);
    set_length(P::FontSize, t.font_size, Unit::Dp);
    set_length(P::LetterSpacing, t.letter_spacing, Unit::Dp);
    set_length(P::LineHeight, t.line_height, Unit::Dp);
    set_keyword(P::FontWeight, static_cast<int>(t.font_weight & 0xFFFF));
    set_font_style(static_cast<FontStyle>(t.font_style));
}

void Style::set_font_family(std::string_view family) {
    set_property(P::FontFamily, Rml::Property(std::string(family), Rml::Unit::UNKNOWN));
}

void Style::set_text_align(TextAlign value) { set_keyword(P::TextAlign, clamped(static_cast<uint32_t>(value), 3)); }
void Style::set_white_space(WhiteSpace value) { set_keyword(P::WhiteSpace, clamped(static_cast<uint32_t>(value), 4)); }
void Style::set_overflow_wrap(OverflowWrap value) {
    set_keyword(P::OverflowWrap, clamped(static_cast<uint32_t>(value), 2));
}
void Style::set_text_transform(TextTransform value) { set_keyword(P::TextTransform, clamped(static_cast<uint32_t>(value), 3)); }

void Style::set_gap(float value, Unit unit) {
    set_length(P::RowGap, value, unit);
    set_length(P::ColumnGap, value, unit);
}

void Style::set_row_gap(float value, Unit unit) { set_length(P::RowGap, value, unit); }
void Style::set_column_gap(float value, Unit unit) { set_length(P::ColumnGap, value, unit); }
void Style::set_drag(Drag value) { set_keyword(P::Drag, clamped(static_cast<uint32_t>(value), 4)); }
void Style::set_tab_index(TabIndex value) { set_keyword(P::TabIndex, value == TabIndex::Auto ? keyword_auto : keyword_none); }
void Style::set_tab_index_auto() { set_keyword(P::TabIndex, keyword_auto); }
void Style::set_tab_index_none() { set_keyword(P::TabIndex, keyword_none); }
void Style::set_focusable(bool focusable) { set_keyword(P::Focus, focusable ? keyword_auto : keyword_none); }

void Style::set_pointer_events(PointerEvents value) {
    switch (value) {
    case PointerEvents::None: set_keyword(P::PointerEvents, keyword_none); break;
    case PointerEvents::Auto: set_keyword(P::PointerEvents, keyword_auto); break;
    }
}

Rml::TransformPtr Style::get_transform() const {
    auto it = properties.find(P::Transform);
    if (it == properties.end()) {
        return nullptr;
    }
    Rml::TransformPtr held;
    return it->second.value.GetInto(held) ? held : nullptr;
}

// Each primitive kind occurs once, in the order of first use; a new value
// replaces the old one in place.
void Style::set_transform(const Rml::TransformPrimitive& primitive) {
    Rml::Transform::PrimitiveList merged;
    if (Rml::TransformPtr held = get_transform()) {
        bool replaced = false;
        for (const Rml::TransformPrimitive& p : held->GetPrimitives()) {
            if (p.type == primitive.type) {
                merged.push_back(primitive);
                replaced = true;
            } else {
                merged.push_back(p);
            }
        }
        if (!replaced) {
            merged.push_back(primitive);
        }
    } else {
        merged.push_back(primitive);
    }
    set_property(P::Transform, Rml::Transform::MakeProperty(std::move(merged)));
}

void Style::set_translate_2D(float x, float y, Unit unit) { set_transform(Rml::Transforms::Translate2D(x, y, to_rml(unit))); }
void Style::set_scale_2D(float x, float y) { set_transform(Rml::Transforms::Scale2D(x, y)); }
void Style::set_rotation(float degrees) { set_transform(Rml::Transforms::Rotate2D(degrees, Rml::Unit::DEG)); }

} // namespace veskui
