// Property names, defaults, inheritance and value parsers.
#include "rml/style_sheet.h"
#include "internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

namespace Rml {

namespace {

bool ParseNumberWithSuffix(std::string_view text, float& number, std::string_view& suffix) {
    text = internal::Trim(text);
    if (text.empty()) return false;
    const char* b = text.data();
    const char* e = b + text.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, number);
    if (r.ec != std::errc() || r.ptr == b || !std::isfinite(number)) return false;
    suffix = std::string_view(r.ptr, static_cast<size_t>(e - r.ptr));
    return true;
}

bool UnitFromSuffix(std::string_view s, Unit& unit) {
    String lower = internal::ToLower(s);
    static const std::pair<const char*, Unit> units[] = {
        {"px", Unit::PX}, {"dp", Unit::DP}, {"%", Unit::PERCENT}, {"em", Unit::EM}, {"rem", Unit::REM},
        {"vw", Unit::VW}, {"vh", Unit::VH}, {"deg", Unit::DEG}, {"rad", Unit::RAD},
    };
    for (auto& [name, u] : units)
        if (lower == name) {
            unit = u;
            return true;
        }
    return false;
}

class KeywordParser final : public PropertyParser {
public:
    bool ParseValue(Property& p, const String& value, const ParameterMap& params) const override {
        auto it = params.find(internal::ToLower(internal::Trim(value)));
        if (it == params.end()) return false;
        p.value = it->second;
        p.unit = Unit::KEYWORD;
        return true;
    }
};

class NumberParser final : public PropertyParser {
public:
    bool ParseValue(Property& p, const String& value, const ParameterMap&) const override {
        float n;
        std::string_view suffix;
        if (!ParseNumberWithSuffix(value, n, suffix) || !suffix.empty()) return false;
        p.value = n;
        p.unit = Unit::NUMBER;
        return true;
    }
};

// Lengths; "percent" in the parameters allows percentages, "angle" angles.
class LengthParser final : public PropertyParser {
public:
    bool ParseValue(Property& p, const String& value, const ParameterMap& params) const override {
        float n;
        std::string_view suffix;
        if (!ParseNumberWithSuffix(value, n, suffix)) return false;
        Unit unit;
        bool angle = params.count("angle") != 0;
        if (suffix.empty()) {
            unit = angle ? Unit::DEG : Unit::PX;
        } else {
            if (!UnitFromSuffix(suffix, unit)) return false;
            bool is_angle = unit == Unit::DEG || unit == Unit::RAD;
            if (is_angle != angle) return false;
            if (unit == Unit::PERCENT && !params.count("percent")) return false;
        }
        p.value = n;
        p.unit = unit;
        return true;
    }
};

class StringParser final : public PropertyParser {
public:
    bool ParseValue(Property& p, const String& value, const ParameterMap&) const override {
        std::string_view v = internal::Trim(value);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        p.value = String(v);
        p.unit = Unit::STRING;
        return true;
    }
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class ColourParser final : public PropertyParser {
public:
    bool ParseValue(Property& p, const String& text, const ParameterMap&) const override {
        String value(internal::Trim(text));
        if (value.empty()) return false;
        Colourb c;
        if (value[0] == '#') {
            size_t n = value.size() - 1;
            int d[8];
            for (size_t i = 0; i < n && i < 8; ++i)
                if ((d[i] = HexDigit(value[i + 1])) < 0) return false;
            if (n == 3 || n == 4) {
                c = Colourb(d[0] * 17, d[1] * 17, d[2] * 17, n == 4 ? d[3] * 17 : 255);
            } else if (n == 6 || n == 8) {
                c = Colourb(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5], n == 8 ? d[6] * 16 + d[7] : 255);
            } else {
                return false;
            }
        } else if (value.compare(0, 3, "rgb") == 0) {
            size_t open = value.find('(');
            size_t close = value.rfind(')');
            if (open == String::npos || close == String::npos || close < open) return false;
            StringList parts = internal::Split(std::string_view(value).substr(open + 1, close - open - 1), ',');
            bool has_alpha = value.size() > 3 && value[3] == 'a';
            if (parts.size() != (has_alpha ? 4u : 3u)) return false;
            float v[4] = {0, 0, 0, 1};
            for (size_t i = 0; i < parts.size(); ++i) {
                std::string_view suffix;
                if (!ParseNumberWithSuffix(parts[i], v[i], suffix)) return false;
                if (suffix == "%") v[i] = i < 3 ? v[i] * 2.55f : v[i] / 100.f;
                else if (!suffix.empty()) return false;
            }
            auto clamp = [](float f) { return static_cast<byte>(std::clamp(f, 0.f, 255.f)); };
            c = Colourb(clamp(v[0]), clamp(v[1]), clamp(v[2]), clamp(v[3] * 255.f));
        } else {
            static const std::pair<const char*, Colourb> names[] = {
                {"black", {0, 0, 0}}, {"white", {255, 255, 255}}, {"red", {255, 0, 0}}, {"lime", {0, 255, 0}},
                {"green", {0, 128, 0}}, {"blue", {0, 0, 255}}, {"yellow", {255, 255, 0}}, {"gray", {128, 128, 128}},
                {"grey", {128, 128, 128}}, {"silver", {192, 192, 192}}, {"orange", {255, 165, 0}},
                {"transparent", {0, 0, 0, 0}},
            };
            String lower = internal::ToLower(value);
            bool found = false;
            for (auto& [name, col] : names)
                if (lower == name) {
                    c = col;
                    found = true;
                }
            if (!found) return false;
        }
        p.value = c;
        p.unit = Unit::COLOUR;
        return true;
    }
};

class TransformParser final : public PropertyParser {
public:
    bool ParseValue(Property& p, const String& text, const ParameterMap&) const override {
        std::string_view v = internal::Trim(text);
        Transform::PrimitiveList list;
        if (internal::ToLower(v) != "none") {
            while (!v.empty()) {
                size_t open = v.find('(');
                size_t close = v.find(')');
                if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
                String name = internal::ToLower(internal::Trim(v.substr(0, open)));
                StringList args = internal::Split(v.substr(open + 1, close - open - 1), ',');
                v = internal::Trim(v.substr(close + 1));
                std::vector<NumericValue> nums;
                for (auto& a : args) {
                    float n;
                    std::string_view suffix;
                    if (!ParseNumberWithSuffix(a, n, suffix)) return false;
                    Unit u = Unit::NUMBER;
                    if (!suffix.empty() && !UnitFromSuffix(suffix, u)) return false;
                    nums.push_back({n, u});
                }
                auto len = [](NumericValue nv) {
                    if (nv.unit == Unit::NUMBER) nv.unit = Unit::PX;
                    return nv;
                };
                TransformPrimitive prim;
                if ((name == "translate" || name == "translate2d") && (nums.size() == 1 || nums.size() == 2)) {
                    prim = Transforms::Translate2D(0, 0);
                    prim.values[0] = len(nums[0]);
                    prim.values[1] = nums.size() == 2 ? len(nums[1]) : NumericValue{0, Unit::PX};
                } else if (name == "translatex" && nums.size() == 1) {
                    prim = Transforms::TranslateX(0);
                    prim.values[0] = len(nums[0]);
                } else if (name == "translatey" && nums.size() == 1) {
                    prim = Transforms::TranslateY(0);
                    prim.values[0] = len(nums[0]);
                } else if ((name == "scale" || name == "scale2d") && (nums.size() == 1 || nums.size() == 2)) {
                    prim = Transforms::Scale2D(nums[0].number, nums.size() == 2 ? nums[1].number : nums[0].number);
                } else if (name == "scalex" && nums.size() == 1) {
                    prim = Transforms::ScaleX(nums[0].number);
                } else if (name == "scaley" && nums.size() == 1) {
                    prim = Transforms::ScaleY(nums[0].number);
                } else if ((name == "rotate" || name == "rotate2d" || name == "rotatez") && nums.size() == 1) {
                    Unit u = nums[0].unit == Unit::NUMBER ? Unit::DEG : nums[0].unit;
                    if (u != Unit::DEG && u != Unit::RAD) return false;
                    prim = Transforms::Rotate2D(nums[0].number, u);
                } else {
                    return false;
                }
                list.push_back(prim);
            }
        }
        p = Transform::MakeProperty(std::move(list));
        return true;
    }
};

struct Spec {
    std::unordered_map<String, std::unique_ptr<PropertyParser>> parsers;
    std::vector<PropertyDefinition> definitions;
    std::unordered_map<String, PropertyId> names;
    std::mutex mutex;

    void Add(PropertyId id, const char* name, bool inherited, const char* def, std::initializer_list<PropertyDefinition::ParserRef> refs) {
        PropertyDefinition& d = definitions[static_cast<size_t>(id)];
        d.id = id;
        d.name = name;
        d.inherited = inherited;
        d.default_text = def;
        d.parsers = refs;
        names[name] = id;
    }

    Spec() {
        parsers["keyword"] = std::make_unique<KeywordParser>();
        parsers["number"] = std::make_unique<NumberParser>();
        parsers["length"] = std::make_unique<LengthParser>();
        parsers["string"] = std::make_unique<StringParser>();
        parsers["color"] = std::make_unique<ColourParser>();
        parsers["transform"] = std::make_unique<TransformParser>();
        definitions.resize(kNumPropertyIds);

        auto kw = [](std::initializer_list<const char*> words) {
            PropertyDefinition::ParserRef r{"keyword", {}};
            int i = 0;
            for (auto w : words) r.parameters[w] = i++;
            return r;
        };
        PropertyDefinition::ParserRef lp{"length", {{"percent", 1}}};
        PropertyDefinition::ParserRef len{"length", {}};
        PropertyDefinition::ParserRef num{"number", {}};
        PropertyDefinition::ParserRef col{"color", {}};
        PropertyDefinition::ParserRef str{"string", {}};
        auto autokw = kw({"auto"});
        auto nonekw = kw({"none"});
        using P = PropertyId;

        Add(P::Position, "position", false, "static", {kw({"static", "relative", "absolute", "fixed"})});
        Add(P::Top, "top", false, "auto", {autokw, lp});
        Add(P::Right, "right", false, "auto", {autokw, lp});
        Add(P::Bottom, "bottom", false, "auto", {autokw, lp});
        Add(P::Left, "left", false, "auto", {autokw, lp});
        Add(P::Width, "width", false, "auto", {autokw, lp});
        Add(P::Height, "height", false, "auto", {autokw, lp});
        // "auto" is 0 everywhere but on flex items (their content size).
        Add(P::MinWidth, "min-width", false, "auto", {autokw, lp});
        Add(P::MinHeight, "min-height", false, "auto", {autokw, lp});
        Add(P::MaxWidth, "max-width", false, "none", {nonekw, lp});
        Add(P::MaxHeight, "max-height", false, "none", {nonekw, lp});
        Add(P::PaddingTop, "padding-top", false, "0px", {lp});
        Add(P::PaddingRight, "padding-right", false, "0px", {lp});
        Add(P::PaddingBottom, "padding-bottom", false, "0px", {lp});
        Add(P::PaddingLeft, "padding-left", false, "0px", {lp});
        Add(P::MarginTop, "margin-top", false, "0px", {autokw, lp});
        Add(P::MarginRight, "margin-right", false, "0px", {autokw, lp});
        Add(P::MarginBottom, "margin-bottom", false, "0px", {autokw, lp});
        Add(P::MarginLeft, "margin-left", false, "0px", {autokw, lp});
        Add(P::BorderTopWidth, "border-top-width", false, "0px", {len});
        Add(P::BorderRightWidth, "border-right-width", false, "0px", {len});
        Add(P::BorderBottomWidth, "border-bottom-width", false, "0px", {len});
        Add(P::BorderLeftWidth, "border-left-width", false, "0px", {len});
        Add(P::BorderTopColor, "border-top-color", false, "white", {col});
        Add(P::BorderRightColor, "border-right-color", false, "white", {col});
        Add(P::BorderBottomColor, "border-bottom-color", false, "white", {col});
        Add(P::BorderLeftColor, "border-left-color", false, "white", {col});
        Add(P::BorderTopLeftRadius, "border-top-left-radius", false, "0px", {lp});
        Add(P::BorderTopRightRadius, "border-top-right-radius", false, "0px", {lp});
        Add(P::BorderBottomRightRadius, "border-bottom-right-radius", false, "0px", {lp});
        Add(P::BorderBottomLeftRadius, "border-bottom-left-radius", false, "0px", {lp});
        Add(P::BoxSizing, "box-sizing", false, "content-box", {kw({"content-box", "border-box"})});
        Add(P::Display, "display", false, "inline",
            {kw({"none", "block", "inline", "inline-block", "flow-root", "flex", "inline-flex", "table", "inline-table", "table-row", "table-row-group", "table-column", "table-column-group", "table-cell"})});
        Add(P::Visibility, "visibility", true, "visible", {kw({"visible", "hidden"})});
        Add(P::ZIndex, "z-index", false, "auto", {autokw, num});
        Add(P::OverflowX, "overflow-x", false, "visible", {kw({"visible", "hidden", "auto", "scroll"})});
        Add(P::OverflowY, "overflow-y", false, "visible", {kw({"visible", "hidden", "auto", "scroll"})});
        Add(P::BackgroundColor, "background-color", false, "transparent", {col});
        Add(P::Color, "color", true, "white", {col});
        Add(P::ImageColor, "image-color", false, "white", {col});
        Add(P::Opacity, "opacity", false, "1", {num});
        Add(P::Cursor, "cursor", true, "", {str});
        Add(P::PointerEvents, "pointer-events", true, "auto", {kw({"none", "auto"})});
        Add(P::JustifyContent, "justify-content", false, "flex-start", {kw({"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly"})});
        Add(P::AlignItems, "align-items", false, "stretch", {kw({"flex-start", "flex-end", "center", "baseline", "stretch"})});
        Add(P::AlignSelf, "align-self", false, "auto", {kw({"auto", "flex-start", "flex-end", "center", "baseline", "stretch"})});
        Add(P::FlexGrow, "flex-grow", false, "0", {num});
        Add(P::FlexShrink, "flex-shrink", false, "1", {num});
        Add(P::FlexBasis, "flex-basis", false, "auto", {autokw, lp});
        Add(P::FlexDirection, "flex-direction", false, "row", {kw({"row", "row-reverse", "column", "column-reverse"})});
        Add(P::FlexWrap, "flex-wrap", false, "nowrap", {kw({"nowrap", "wrap", "wrap-reverse"})});
        Add(P::RowGap, "row-gap", false, "0px", {lp});
        Add(P::ColumnGap, "column-gap", false, "0px", {lp});
        Add(P::FontFamily, "font-family", true, "", {str});
        Add(P::FontSize, "font-size", true, "12px", {lp});
        {
            PropertyDefinition::ParserRef weight{"keyword", {{"normal", 400}, {"bold", 700}, {"auto", 0}}};
            for (int w = 100; w <= 900; w += 100) weight.parameters[std::to_string(w)] = w;
            Add(P::FontWeight, "font-weight", true, "normal", {weight});
        }
        Add(P::FontStyle, "font-style", true, "normal", {kw({"normal", "italic"})});
        Add(P::LetterSpacing, "letter-spacing", true, "normal", {kw({"normal"}), len});
        Add(P::LineHeight, "line-height", true, "1.2", {kw({"normal"}), num, lp});
        Add(P::TextAlign, "text-align", true, "left", {kw({"left", "right", "center", "justify"})});
        Add(P::WhiteSpace, "white-space", true, "normal", {kw({"normal", "pre", "nowrap", "pre-wrap", "pre-line"})});
        Add(P::OverflowWrap, "overflow-wrap", true, "normal", {kw({"normal", "break-word", "anywhere"})});
        Add(P::TextTransform, "text-transform", true, "none", {kw({"none", "capitalize", "uppercase", "lowercase"})});
        Add(P::Drag, "drag", false, "none", {kw({"none", "drag", "drag-drop", "block", "clone"})});
        Add(P::TabIndex, "tab-index", false, "none", {kw({"none", "auto"})});
        Add(P::Focus, "focus", true, "auto", {kw({"none", "auto"})});
        auto nav = kw({"none", "auto", "horizontal", "vertical"});
        Add(P::NavUp, "nav-up", false, "none", {nav, str});
        Add(P::NavRight, "nav-right", false, "none", {nav, str});
        Add(P::NavDown, "nav-down", false, "none", {nav, str});
        Add(P::NavLeft, "nav-left", false, "none", {nav, str});
        Add(P::Transform, "transform", false, "none", {{"transform", {}}});

        for (auto& d : definitions) {
            if (d.id == PropertyId::Invalid) continue;
            if (!ParseWith(d, d.default_value, d.default_text)) d.default_value = Property(d.default_text, Unit::STRING);
            d.default_value.definition = &d;
        }
    }

    bool ParseWith(const PropertyDefinition& d, Property& out, const String& value) {
        for (auto& ref : d.parsers) {
            auto it = parsers.find(ref.name);
            if (it == parsers.end()) continue;
            Property p;
            if (it->second->ParseValue(p, value, ref.parameters)) {
                p.definition = &d;
                p.specificity = out.specificity;
                out = std::move(p);
                return true;
            }
        }
        return false;
    }
};

Spec& GetSpec() {
    static Spec spec;
    return spec;
}

}  // namespace

bool PropertyDefinition::ParseValue(Property& out, const String& value) const { return GetSpec().ParseWith(*this, out, value); }

const Property* PropertyDictionary::GetProperty(PropertyId id) const {
    auto it = props_.find(id);
    return it == props_.end() ? nullptr : &it->second;
}

void PropertyDictionary::Merge(const PropertyDictionary& other, int specificity_offset) {
    for (auto& [id, p] : other.props_) {
        Property q = p;
        q.specificity += specificity_offset;
        props_[id] = q;
    }
}

PropertyParser* StyleSheetProperties::GetParser(const String& name) {
    auto& spec = GetSpec();
    std::lock_guard lock(spec.mutex);
    auto it = spec.parsers.find(name);
    return it == spec.parsers.end() ? nullptr : it->second.get();
}

void StyleSheetProperties::RegisterParser(const String& name, std::unique_ptr<PropertyParser> parser) {
    auto& spec = GetSpec();
    std::lock_guard lock(spec.mutex);
    spec.parsers[name] = std::move(parser);
}

const PropertyDefinition* StyleSheetProperties::GetProperty(PropertyId id) {
    auto i = static_cast<size_t>(id);
    if (i == 0 || i >= kNumPropertyIds) return nullptr;
    return &GetSpec().definitions[i];
}

const PropertyDefinition* StyleSheetProperties::GetProperty(std::string_view name) { return GetProperty(GetPropertyId(name)); }

PropertyId StyleSheetProperties::GetPropertyId(std::string_view name) {
    auto& names = GetSpec().names;
    auto it = names.find(internal::ToLower(internal::Trim(name)));
    return it == names.end() ? PropertyId::Invalid : it->second;
}

String StyleSheetProperties::GetPropertyName(PropertyId id) {
    auto* d = GetProperty(id);
    return d ? d->name : String();
}

ShorthandId StyleSheetProperties::GetShorthandId(std::string_view name) {
    static const std::pair<const char*, ShorthandId> names[] = {
        {"margin", ShorthandId::Margin}, {"padding", ShorthandId::Padding}, {"border-width", ShorthandId::BorderWidth},
        {"border-color", ShorthandId::BorderColor}, {"border", ShorthandId::Border}, {"border-top", ShorthandId::BorderTop},
        {"border-right", ShorthandId::BorderRight}, {"border-bottom", ShorthandId::BorderBottom}, {"border-left", ShorthandId::BorderLeft},
        {"border-radius", ShorthandId::BorderRadius}, {"background", ShorthandId::Background}, {"flex", ShorthandId::Flex},
        {"overflow", ShorthandId::Overflow}, {"gap", ShorthandId::Gap}, {"inset", ShorthandId::Inset},
    };
    String lower = internal::ToLower(internal::Trim(name));
    for (auto& [n, id] : names)
        if (lower == n) return id;
    return ShorthandId::Invalid;
}

namespace {

bool ParseOne(PropertyDictionary& out, PropertyId id, const String& value) {
    const PropertyDefinition* d = StyleSheetProperties::GetProperty(id);
    if (!d) return false;
    Property p;
    if (!d->ParseValue(p, value)) return false;
    out.SetProperty(id, p);
    return true;
}

// Expands one to four values onto four properties in top, right, bottom, left order.
bool ParseBoxShorthand(PropertyDictionary& out, const StringList& values, std::array<PropertyId, 4> ids) {
    if (values.empty() || values.size() > 4) return false;
    static const int map[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    PropertyDictionary tmp;
    for (int i = 0; i < 4; ++i)
        if (!ParseOne(tmp, ids[i], values[map[values.size() - 1][i]])) return false;
    out.Merge(tmp);
    return true;
}

bool ParseBorderSide(PropertyDictionary& out, const StringList& values, const std::vector<PropertyId>& widths, const std::vector<PropertyId>& colours) {
    PropertyDictionary tmp;
    bool any = false;
    for (auto& v : values) {
        String lower = internal::ToLower(v);
        if (lower == "solid" || lower == "none") {
            if (lower == "none")
                for (auto id : widths) ParseOne(tmp, id, "0px");
            any = true;
            continue;
        }
        bool ok = true;
        for (auto id : widths) ok = ParseOne(tmp, id, v) && ok;
        if (ok) {
            any = true;
            continue;
        }
        ok = true;
        for (auto id : colours) ok = ParseOne(tmp, id, v) && ok;
        if (!ok) return false;
        any = true;
    }
    if (!any) return false;
    out.Merge(tmp);
    return true;
}

}  // namespace

bool StyleSheetProperties::ParsePropertyDeclaration(PropertyDictionary& dict, std::string_view name, std::string_view value_view) {
    String value(internal::Trim(value_view));
    if (value.empty()) return false;
    PropertyId id = GetPropertyId(name);
    if (id != PropertyId::Invalid) return ParseOne(dict, id, value);

    using P = PropertyId;
    StringList values = internal::SplitValues(value);
    switch (GetShorthandId(name)) {
    case ShorthandId::Margin: return ParseBoxShorthand(dict, values, {P::MarginTop, P::MarginRight, P::MarginBottom, P::MarginLeft});
    case ShorthandId::Padding: return ParseBoxShorthand(dict, values, {P::PaddingTop, P::PaddingRight, P::PaddingBottom, P::PaddingLeft});
    case ShorthandId::Inset: return ParseBoxShorthand(dict, values, {P::Top, P::Right, P::Bottom, P::Left});
    case ShorthandId::BorderWidth: return ParseBoxShorthand(dict, values, {P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth, P::BorderLeftWidth});
    case ShorthandId::BorderColor: return ParseBoxShorthand(dict, values, {P::BorderTopColor, P::BorderRightColor, P::BorderBottomColor, P::BorderLeftColor});
    case ShorthandId::BorderRadius:
        return ParseBoxShorthand(dict, values, {P::BorderTopLeftRadius, P::BorderTopRightRadius, P::BorderBottomRightRadius, P::BorderBottomLeftRadius});
    case ShorthandId::Border:
        return ParseBorderSide(dict, values, {P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth, P::BorderLeftWidth},
                               {P::BorderTopColor, P::BorderRightColor, P::BorderBottomColor, P::BorderLeftColor});
    case ShorthandId::BorderTop: return ParseBorderSide(dict, values, {P::BorderTopWidth}, {P::BorderTopColor});
    case ShorthandId::BorderRight: return ParseBorderSide(dict, values, {P::BorderRightWidth}, {P::BorderRightColor});
    case ShorthandId::BorderBottom: return ParseBorderSide(dict, values, {P::BorderBottomWidth}, {P::BorderBottomColor});
    case ShorthandId::BorderLeft: return ParseBorderSide(dict, values, {P::BorderLeftWidth}, {P::BorderLeftColor});
    case ShorthandId::Background: return values.size() == 1 && ParseOne(dict, P::BackgroundColor, values[0]);
    case ShorthandId::Overflow:
        if (values.size() == 1) values.push_back(values[0]);
        if (values.size() != 2) return false;
        {
            PropertyDictionary tmp;
            if (!ParseOne(tmp, P::OverflowX, values[0]) || !ParseOne(tmp, P::OverflowY, values[1])) return false;
            dict.Merge(tmp);
        }
        return true;
    case ShorthandId::Gap:
        if (values.size() == 1) values.push_back(values[0]);
        if (values.size() != 2) return false;
        {
            PropertyDictionary tmp;
            if (!ParseOne(tmp, P::RowGap, values[0]) || !ParseOne(tmp, P::ColumnGap, values[1])) return false;
            dict.Merge(tmp);
        }
        return true;
    case ShorthandId::Flex: {
        PropertyDictionary tmp;
        String first = values.empty() ? String() : internal::ToLower(values[0]);
        bool ok;
        if (values.size() == 1 && first == "none") ok = ParseOne(tmp, P::FlexGrow, "0") && ParseOne(tmp, P::FlexShrink, "0") && ParseOne(tmp, P::FlexBasis, "auto");
        else if (values.size() == 1 && first == "auto") ok = ParseOne(tmp, P::FlexGrow, "1") && ParseOne(tmp, P::FlexShrink, "1") && ParseOne(tmp, P::FlexBasis, "auto");
        else if (values.size() == 1) ok = ParseOne(tmp, P::FlexGrow, values[0]) && ParseOne(tmp, P::FlexShrink, "1") && ParseOne(tmp, P::FlexBasis, "0%");
        else if (values.size() == 2) ok = ParseOne(tmp, P::FlexGrow, values[0]) && ParseOne(tmp, P::FlexShrink, values[1]) && ParseOne(tmp, P::FlexBasis, "0%");
        else if (values.size() == 3) ok = ParseOne(tmp, P::FlexGrow, values[0]) && ParseOne(tmp, P::FlexShrink, values[1]) && ParseOne(tmp, P::FlexBasis, values[2]);
        else ok = false;
        if (!ok) return false;
        dict.Merge(tmp);
        return true;
    }
    case ShorthandId::Invalid: break;
    }
    return false;
}

void StyleSheetProperties::ParseDeclarations(PropertyDictionary& dict, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // Split at ';' outside quotes and parentheses.
        size_t j = i;
        int depth = 0;
        char quote = 0;
        for (; j < text.size(); ++j) {
            char c = text[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') quote = c;
            else if (c == '(') ++depth;
            else if (c == ')' && depth > 0) --depth;
            else if (c == ';' && depth == 0) break;
        }
        std::string_view decl = text.substr(i, j - i);
        i = j + 1;
        size_t colon = decl.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = internal::Trim(decl.substr(0, colon));
        std::string_view value = internal::Trim(decl.substr(colon + 1));
        if (value.size() >= 10 && internal::ToLower(value.substr(value.size() - 10)) == "!important") value = internal::Trim(value.substr(0, value.size() - 10));
        ParsePropertyDeclaration(dict, name, value);
    }
}

}  // namespace Rml
