// Basic value types of the UI document engine: vectors, colours, variants,
// property values and transforms.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Rml {

using String = std::string;
using StringList = std::vector<std::string>;
using byte = unsigned char;
using TextureHandle = std::uintptr_t;

struct Vector2f {
    float x = 0, y = 0;
    Vector2f() = default;
    Vector2f(float x_, float y_) : x(x_), y(y_) {}
    Vector2f operator+(Vector2f o) const { return {x + o.x, y + o.y}; }
    Vector2f operator-(Vector2f o) const { return {x - o.x, y - o.y}; }
    Vector2f operator*(float s) const { return {x * s, y * s}; }
    bool operator==(const Vector2f&) const = default;
};

struct Vector2i {
    int x = 0, y = 0;
    Vector2i() = default;
    Vector2i(int x_, int y_) : x(x_), y(y_) {}
    bool operator==(const Vector2i&) const = default;
};

struct Colourb {
    byte red = 255, green = 255, blue = 255, alpha = 255;
    Colourb() = default;
    Colourb(byte r, byte g, byte b, byte a = 255) : red(r), green(g), blue(b), alpha(a) {}
    bool operator==(const Colourb&) const = default;
};

// 4x4 matrix in column-major storage (element 12 and 13 are the x and y translation).
struct Matrix4f {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static Matrix4f Identity() { return {}; }
    static Matrix4f FromAffine(float a, float b, float c, float d, float tx, float ty);
    const float* data() const { return m.data(); }
    float& operator()(int row, int col) { return m[col * 4 + row]; }
    float operator()(int row, int col) const { return m[col * 4 + row]; }
    Matrix4f operator*(const Matrix4f& o) const;
    bool operator==(const Matrix4f&) const = default;
};

// A 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine2D {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vector2f Apply(Vector2f p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine2D operator*(const Affine2D& o) const;  // this after o
    bool Invert(Affine2D& out) const;
    bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    Matrix4f ToMatrix() const { return Matrix4f::FromAffine(a, b, c, d, tx, ty); }
};

// Unit codes of property values. The length codes are fixed (percent 32,
// px 64, dp 128) because host code compares them numerically.
enum class Unit : std::uint32_t {
    UNKNOWN = 0,
    KEYWORD = 1 << 0,
    STRING = 1 << 1,
    COLOUR = 1 << 2,
    NUMBER = 1 << 3,
    EM = 1 << 4,
    PERCENT = 1 << 5,
    PX = 1 << 6,
    DP = 1 << 7,
    VW = 1 << 8,
    VH = 1 << 9,
    REM = 1 << 10,
    DEG = 1 << 11,
    RAD = 1 << 12,
    TRANSFORM = 1 << 13,
};

struct NumericValue {
    float number = 0;
    Unit unit = Unit::PX;
    bool operator==(const NumericValue&) const = default;
};

struct TransformPrimitive {
    enum class Type : std::uint8_t { TRANSLATEX, TRANSLATEY, TRANSLATE2D, SCALEX, SCALEY, SCALE2D, ROTATE2D };
    Type type = Type::TRANSLATE2D;
    NumericValue values[2];
    int num_values = 2;
    bool operator==(const TransformPrimitive& o) const;
};

namespace Transforms {
TransformPrimitive TranslateX(float x, Unit unit = Unit::PX);
TransformPrimitive TranslateY(float y, Unit unit = Unit::PX);
TransformPrimitive Translate2D(float x, float y, Unit unit = Unit::PX);
TransformPrimitive ScaleX(float x);
TransformPrimitive ScaleY(float y);
TransformPrimitive Scale2D(float x, float y);
TransformPrimitive Rotate2D(float angle, Unit unit = Unit::DEG);
}  // namespace Transforms

struct Property;
class Transform;
using TransformPtr = std::shared_ptr<Transform>;

class Transform {
public:
    using PrimitiveList = std::vector<TransformPrimitive>;
    Transform() = default;
    explicit Transform(PrimitiveList primitives) : primitives_(std::move(primitives)) {}
    static Property MakeProperty(PrimitiveList primitives);
    const PrimitiveList& GetPrimitives() const { return primitives_; }
    PrimitiveList& GetPrimitives() { return primitives_; }
    void AddPrimitive(const TransformPrimitive& p) { primitives_.push_back(p); }
    size_t GetNumPrimitives() const { return primitives_.size(); }
    const TransformPrimitive& GetPrimitive(size_t i) const { return primitives_[i]; }
    bool operator==(const Transform& o) const { return primitives_ == o.primitives_; }

private:
    PrimitiveList primitives_;
};

// A tagged value: attributes, event parameters and property values.
class Variant {
public:
    enum Type { NONE, BOOL, INT, FLOAT, STRING, COLOURB, TRANSFORMPTR };
    Variant() = default;
    Variant(bool v) : v_(v) {}
    Variant(int v) : v_(v) {}
    Variant(unsigned v) : v_(static_cast<int>(v)) {}
    Variant(float v) : v_(v) {}
    Variant(double v) : v_(static_cast<float>(v)) {}
    Variant(const char* v) : v_(String(v)) {}
    Variant(String v) : v_(std::move(v)) {}
    Variant(std::string_view v) : v_(String(v)) {}
    Variant(Colourb v) : v_(v) {}
    Variant(TransformPtr v) : v_(std::move(v)) {}

    Type GetType() const { return static_cast<Type>(v_.index()); }
    bool IsEmpty() const { return v_.index() == 0; }
    void Clear() { v_ = std::monostate{}; }

    // Converting reads; GetInto answers false when the value has no form of T.
    bool GetInto(bool& out) const;
    bool GetInto(int& out) const;
    bool GetInto(float& out) const;
    bool GetInto(String& out) const;
    bool GetInto(Colourb& out) const;
    bool GetInto(TransformPtr& out) const;
    template <typename T>
    T Get(T def = T()) const {
        T out{};
        return GetInto(out) ? out : def;
    }
    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }

private:
    std::variant<std::monostate, bool, int, float, String, Colourb, TransformPtr> v_;
};

using Dictionary = std::unordered_map<String, Variant>;
using XMLAttributes = Dictionary;
using ElementAttributes = Dictionary;

struct PropertyDefinition;
struct PropertySource {
    String url;
    int line = 0;
    String rule;
};

struct Property {
    Variant value;
    Unit unit = Unit::UNKNOWN;
    int specificity = -1;
    const PropertyDefinition* definition = nullptr;
    std::shared_ptr<const PropertySource> source;

    Property() = default;
    template <typename T>
    Property(T v, Unit u, int spec = -1) : value(std::move(v)), unit(u), specificity(spec) {}

    template <typename T>
    T Get() const {
        return value.Get<T>();
    }
    NumericValue GetNumericValue() const { return {value.Get<float>(), unit}; }
    String ToString() const;
    // Properties compare by value and unit only.
    bool operator==(const Property& o) const { return unit == o.unit && value == o.value; }
    bool operator!=(const Property& o) const { return !(*this == o); }
};

// Property ids, in the ascending order in which local style maps are iterated.
// nav-up, nav-right, nav-down and nav-left are consecutive.
enum class PropertyId : std::uint8_t {
    Invalid = 0,
    Position,
    Top,
    Right,
    Bottom,
    Left,
    Width,
    Height,
    MinWidth,
    MinHeight,
    MaxWidth,
    MaxHeight,
    PaddingTop,
    PaddingRight,
    PaddingBottom,
    PaddingLeft,
    MarginTop,
    MarginRight,
    MarginBottom,
    MarginLeft,
    BorderTopWidth,
    BorderRightWidth,
    BorderBottomWidth,
    BorderLeftWidth,
    BorderTopColor,
    BorderRightColor,
    BorderBottomColor,
    BorderLeftColor,
    BorderTopLeftRadius,
    BorderTopRightRadius,
    BorderBottomRightRadius,
    BorderBottomLeftRadius,
    BoxSizing,
    Display,
    Visibility,
    ZIndex,
    OverflowX,
    OverflowY,
    BackgroundColor,
    Color,
    ImageColor,
    Opacity,
    Cursor,
    PointerEvents,
    JustifyContent,
    AlignItems,
    AlignSelf,
    FlexGrow,
    FlexShrink,
    FlexBasis,
    FlexDirection,
    FlexWrap,
    RowGap,
    ColumnGap,
    FontFamily,
    FontSize,
    FontWeight,
    FontStyle,
    LetterSpacing,
    LineHeight,
    TextAlign,
    WhiteSpace,
    OverflowWrap,
    TextTransform,
    Drag,
    TabIndex,
    Focus,
    NavUp,
    NavRight,
    NavDown,
    NavLeft,
    Transform,
    NumDefinedIds
};
constexpr size_t kNumPropertyIds = static_cast<size_t>(PropertyId::NumDefinedIds);

// Keyword indices in the order each property lists its keywords.
namespace Style {
enum class Position : std::uint8_t { Static, Relative, Absolute, Fixed };
enum class Display : std::uint8_t { None, Block, Inline, InlineBlock, FlowRoot, Flex, InlineFlex, Table, InlineTable, TableRow, TableRowGroup, TableColumn, TableColumnGroup, TableCell };
enum class Visibility : std::uint8_t { Visible, Hidden };
enum class BoxSizing : std::uint8_t { ContentBox, BorderBox };
enum class Overflow : std::uint8_t { Visible, Hidden, Auto, Scroll };
enum class JustifyContent : std::uint8_t { FlexStart, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class AlignItems : std::uint8_t { FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class AlignSelf : std::uint8_t { Auto, FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class FlexDirection : std::uint8_t { Row, RowReverse, Column, ColumnReverse };
enum class FlexWrap : std::uint8_t { Nowrap, Wrap, WrapReverse };
enum class FontStyle : std::uint8_t { Normal, Italic };
enum class FontWeight : std::uint16_t { Auto = 0, Normal = 400, Bold = 700 };
enum class TextAlign : std::uint8_t { Left, Right, Center, Justify };
enum class WhiteSpace : std::uint8_t { Normal, Pre, Nowrap, Prewrap, Preline };
enum class OverflowWrap : std::uint8_t { Normal, BreakWord, Anywhere };
enum class TextTransform : std::uint8_t { None, Capitalize, Uppercase, Lowercase };
enum class Drag : std::uint8_t { None, Drag, DragDrop, Block, Clone };
enum class TabIndex : std::uint8_t { None, Auto };
enum class Focus : std::uint8_t { None, Auto };
enum class PointerEvents : std::uint8_t { None, Auto };
enum class Nav : std::uint8_t { None, Auto, Horizontal, Vertical };
}  // namespace Style

}  // namespace Rml
