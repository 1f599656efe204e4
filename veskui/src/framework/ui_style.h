#pragma once
// A host-side set of style properties with one typed setter per property the
// UI uses. Every setter ends in the virtual set_property: a plain Style (a
// named style such as "hover") only records, an element writes through.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "framework/ui_theme.h"
#include "framework/ui_typography.h"
#include "framework/ui_context.h"
#include "rml/types.h"

namespace veskui {

enum class Unit : uint32_t { Px = 0, Dp = 1, Percent = 2 };
enum class NavDirection : uint32_t { Up = 0, Right = 1, Down = 2, Left = 3 };

enum class Position : uint32_t { Absolute = 0, Relative = 1 };
enum class Display : uint32_t {
    None = 0,
    Block,
    Inline,
    InlineBlock,
    FlowRoot,
    Flex,
    InlineFlex,
    Table,
    InlineTable,
    TableRow,
    TableRowGroup,
    TableColumn,
    TableColumnGroup,
    TableCell,
};
enum class JustifyContent : uint32_t { FlexStart = 0, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class AlignItems : uint32_t { FlexStart = 0, FlexEnd, Center, Baseline, Stretch };
enum class Overflow : uint32_t { Visible = 0, Hidden, Auto, Scroll };
enum class FlexDirection : uint32_t { Row = 0, Column = 1, RowReverse = 2, ColumnReverse = 3 };
enum class FontStyle : uint32_t { Normal = 0, Italic = 1 };
enum class TextAlign : uint32_t { Left = 0, Right, Center, Justify };
enum class WhiteSpace : uint32_t { Normal = 0, Pre, Nowrap, Prewrap, Preline };
enum class OverflowWrap : uint32_t { Normal = 0, BreakWord, Anywhere };
enum class TextTransform : uint32_t { None = 0, Capitalize, Uppercase, Lowercase };
enum class Drag : uint32_t { None = 0, Drag, DragDrop, Block, Clone };
enum class TabIndex : uint32_t { None = 0, Auto = 1 };
enum class PointerEvents : uint32_t { None = 0, Auto = 1 };
enum class Cursor : uint32_t { None = 0, Pointer = 1 };

class Style {
public:
    explicit Style(ResourceId id = ResourceId{});
    Style(const Style&) = delete;
    Style& operator=(const Style&) = delete;
    virtual ~Style();

    virtual void set_property(Rml::PropertyId id, const Rml::Property& value);
    virtual void clear_property(Rml::PropertyId id);
    virtual void set_nav_auto(NavDirection direction);
    virtual void set_nav_none(NavDirection direction);
    virtual void set_nav(NavDirection direction, Element* target);
    virtual void set_nav_manual(NavDirection direction, const std::string& target);
    virtual bool is_element() const { return false; }

    ResourceId get_resource_id() const { return resource_id; }
    const std::map<Rml::PropertyId, Rml::Property>& get_properties() const { return properties; }

    void set_position(Position position);
    void set_left(float value, Unit unit = Unit::Dp);
    void set_top(float value, Unit unit = Unit::Dp);
    void set_right(float value, Unit unit = Unit::Dp);
    void set_bottom(float value, Unit unit = Unit::Dp);
    void set_inset(float value, Unit unit = Unit::Dp);
    void set_width(float value, Unit unit = Unit::Dp);
    void set_height(float value, Unit unit = Unit::Dp);
    void set_width_auto();
    void set_height_auto();
    void set_min_width(float value, Unit unit = Unit::Dp);
    void set_min_height(float value, Unit unit = Unit::Dp);
    void set_max_width(float value, Unit unit = Unit::Dp);
    void set_max_height(float value, Unit unit = Unit::Dp);
    void set_padding(float value, Unit unit = Unit::Dp);
    void set_padding_left(float value, Unit unit = Unit::Dp);
    void set_padding_top(float value, Unit unit = Unit::Dp);
    void set_padding_right(float value, Unit unit = Unit::Dp);
    void set_padding_bottom(float value, Unit unit = Unit::Dp);
    void set_margin(float value, Unit unit = Unit::Dp);
    void set_margin_left(float value, Unit unit = Unit::Dp);
    void set_margin_top(float value, Unit unit = Unit::Dp);
    void set_margin_right(float value, Unit unit = Unit::Dp);
    void set_margin_bottom(float value, Unit unit = Unit::Dp);
    void set_margin_auto();
    void set_margin_left_auto();
    void set_margin_right_auto();
    void set_border_width(float value, Unit unit = Unit::Dp);
    void set_border_left_width(float value, Unit unit = Unit::Dp);
    void set_border_top_width(float value, Unit unit = Unit::Dp);
    void set_border_bottom_width(float value, Unit unit = Unit::Dp);
    void set_border_radius(float value, Unit unit = Unit::Dp);
    void set_border_top_left_radius(float value, Unit unit = Unit::Dp);
    void set_border_top_right_radius(float value, Unit unit = Unit::Dp);
    void set_border_bottom_left_radius(float value, Unit unit = Unit::Dp);
    void set_border_bottom_right_radius(float value, Unit unit = Unit::Dp);
    void set_background_color(const Color& color);
    void set_background_color(ThemeColor color, int32_t alpha = -1);
    void set_border_color(const Color& color);
    void set_border_color(ThemeColor color, int32_t alpha = -1);
    void set_border_left_color(ThemeColor color, int32_t alpha = -1);
    void set_border_top_color(ThemeColor color, int32_t alpha = -1);
    void set_border_bottom_color(ThemeColor color, int32_t alpha = -1);
    void set_color(const Color& color);
    void set_color(ThemeColor color, int32_t alpha = -1);
    void set_image_color(ThemeColor color, int32_t alpha = -1);
    void set_cursor(Cursor cursor);
    void set_opacity(float opacity);
    void set_z_index(int z);
    void set_z_index_auto();
    void set_display(Display display);
    Display get_display() const;
    void hide();
    void show();
    void set_justify_content(JustifyContent value);
    void set_flex_grow(float value);
    void set_flex_shrink(float value);
    void set_flex_basis(float value, Unit unit = Unit::Dp);
    void set_flex_basis_auto();
    void set_flex(float grow, float shrink);
    void set_flex(float grow, float shrink, float basis, Unit unit = Unit::Dp);
    void set_flex_direction(FlexDirection value);
    void set_align_items(AlignItems value);
    void set_overflow(Overflow value);
    void set_overflow_x(Overflow value);
    void set_overflow_y(Overflow value);
    void set_font_size(float value, Unit unit = Unit::Dp);
    void set_line_height(float value, Unit unit = Unit::Dp);
    void set_font_style(FontStyle value);
    void set_font_weight(uint16_t weight);
    void set_typography(Typography preset);
    void set_font_family(std::string_view family);
    void set_text_align(TextAlign value);
    void set_white_space(WhiteSpace value);
    // A word wider than its line is broken where it must (after a '/' where one fits).
    void set_overflow_wrap(OverflowWrap value);
    void set_text_transform(TextTransform value);
    void set_gap(float value, Unit unit = Unit::Dp);
    void set_row_gap(float value, Unit unit = Unit::Dp);
    void set_column_gap(float value, Unit unit = Unit::Dp);
    void set_drag(Drag value);
    void set_tab_index(TabIndex value);
    void set_tab_index_auto();
    void set_tab_index_none();
    void set_focusable(bool focusable);
    void set_pointer_events(PointerEvents value);
    void set_translate_2D(float x, float y, Unit unit = Unit::Dp);
    void set_scale_2D(float x, float y);
    void set_rotation(float degrees);
    // The transform in this style's own map, or null.
    Rml::TransformPtr get_transform() const;

protected:
    void set_resource_id(ResourceId id) { resource_id = id; }

    std::map<Rml::PropertyId, Rml::Property> properties;

private:
    void set_length(Rml::PropertyId id, float value, Unit unit);
    void set_keyword(Rml::PropertyId id, int keyword);
    void set_theme_color_property(Rml::PropertyId id, ThemeColor color, int32_t alpha);
    void set_transform(const Rml::TransformPrimitive& primitive);

    uint32_t remembered_display = 1;
    ResourceId resource_id;
};

// The engine's unit code of a length unit; 0 for a value outside the enum.
Rml::Unit to_rml(Unit unit);
// A theme colour with its alpha replaced by the low byte of alpha, unless -1.
Color resolve_theme_color(ThemeColor color, int32_t alpha);

} // namespace veskui
