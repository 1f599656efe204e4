#include "rml/element.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Rml {

Matrix4f Matrix4f::FromAffine(float a, float b, float c, float d, float tx, float ty) {
    Matrix4f r;
    r(0, 0) = a;
    r(1, 0) = b;
    r(0, 1) = c;
    r(1, 1) = d;
    r(0, 3) = tx;
    r(1, 3) = ty;
    return r;
}

Matrix4f Matrix4f::operator*(const Matrix4f& o) const {
    Matrix4f r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += (*this)(row, k) * o(k, col);
            r(row, col) = s;
        }
    return r;
}

Affine2D Affine2D::operator*(const Affine2D& o) const {
    Affine2D r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

bool Affine2D::Invert(Affine2D& out) const {
    float det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return false;
    float inv = 1.0f / det;
    out.a = d * inv;
    out.b = -b * inv;
    out.c = -c * inv;
    out.d = a * inv;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
}

bool TransformPrimitive::operator==(const TransformPrimitive& o) const {
    if (type != o.type || num_values != o.num_values) return false;
    for (int i = 0; i < num_values; ++i)
        if (!(values[i] == o.values[i])) return false;
    return true;
}

namespace Transforms {
static TransformPrimitive Make(TransformPrimitive::Type t, NumericValue a, NumericValue b, int n) {
    TransformPrimitive p;
    p.type = t;
    p.values[0] = a;
    p.values[1] = b;
    p.num_values = n;
    return p;
}
TransformPrimitive TranslateX(float x, Unit u) { return Make(TransformPrimitive::Type::TRANSLATEX, {x, u}, {}, 1); }
TransformPrimitive TranslateY(float y, Unit u) { return Make(TransformPrimitive::Type::TRANSLATEY, {y, u}, {}, 1); }
TransformPrimitive Translate2D(float x, float y, Unit u) { return Make(TransformPrimitive::Type::TRANSLATE2D, {x, u}, {y, u}, 2); }
TransformPrimitive ScaleX(float x) { return Make(TransformPrimitive::Type::SCALEX, {x, Unit::NUMBER}, {}, 1); }
TransformPrimitive ScaleY(float y) { return Make(TransformPrimitive::Type::SCALEY, {y, Unit::NUMBER}, {}, 1); }
TransformPrimitive Scale2D(float x, float y) { return Make(TransformPrimitive::Type::SCALE2D, {x, Unit::NUMBER}, {y, Unit::NUMBER}, 2); }
TransformPrimitive Rotate2D(float angle, Unit u) { return Make(TransformPrimitive::Type::ROTATE2D, {angle, u}, {}, 1); }
}  // namespace Transforms

Property Transform::MakeProperty(PrimitiveList primitives) {
    return Property(std::make_shared<Transform>(std::move(primitives)), Unit::TRANSFORM);
}

static bool ParseFloatText(const String& s, float& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && (*b == ' ' || *b == '\t')) ++b;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr != b;
}

bool Variant::GetInto(bool& out) const {
    switch (v_.index()) {
    case BOOL: out = std::get<bool>(v_); return true;
    case INT: out = std::get<int>(v_) != 0; return true;
    case FLOAT: out = std::get<float>(v_) != 0; return true;
    case STRING: {
        const String& s = std::get<String>(v_);
        out = !(s.empty() || s == "0" || s == "false");
        return true;
    }
    default: return false;
    }
}

bool Variant::GetInto(int& out) const {
    switch (v_.index()) {
    case BOOL: out = std::get<bool>(v_) ? 1 : 0; return true;
    case INT: out = std::get<int>(v_); return true;
    case FLOAT: {
        float f = std::get<float>(v_);
        if (!std::isfinite(f) || f > 2147483520.0f || f < -2147483648.0f) return false;
        out = static_cast<int>(f);
        return true;
    }
    case STRING: {
        const String& s = std::get<String>(v_);
        auto r = std::from_chars(s.data(), s.data() + s.size(), out);
        return r.ec == std::errc() && r.ptr != s.data();
    }
    default: return false;
    }
}

bool Variant::GetInto(float& out) const {
    switch (v_.index()) {
    case BOOL: out = std::get<bool>(v_) ? 1.f : 0.f; return true;
    case INT: out = static_cast<float>(std::get<int>(v_)); return true;
    case FLOAT: out = std::get<float>(v_); return true;
    case STRING: return ParseFloatText(std::get<String>(v_), out);
    default: return false;
    }
}

static String FloatText(float f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}

bool Variant::GetInto(String& out) const {
    switch (v_.index()) {
    case BOOL: out = std::get<bool>(v_) ? "1" : "0"; return true;
    case INT: out = std::to_string(std::get<int>(v_)); return true;
    case FLOAT: out = FloatText(std::get<float>(v_)); return true;
    case STRING: out = std::get<String>(v_); return true;
    case COLOURB: {
        const Colourb& c = std::get<Colourb>(v_);
        out = "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," + std::to_string(c.alpha) + ")";
        return true;
    }
    default: return false;
    }
}

bool Variant::GetInto(Colourb& out) const {
    if (v_.index() != COLOURB) return false;
    out = std::get<Colourb>(v_);
    return true;
}

bool Variant::GetInto(TransformPtr& out) const {
    if (v_.index() != TRANSFORMPTR) return false;
    out = std::get<TransformPtr>(v_);
    return true;
}

bool Variant::operator==(const Variant& o) const {
    if (v_.index() != o.v_.index()) {
        // Numbers compare across their forms.
        auto numeric = [](size_t i) { return i == BOOL || i == INT || i == FLOAT; };
        if (numeric(v_.index()) && numeric(o.v_.index())) return Get<float>() == o.Get<float>();
        return false;
    }
    if (v_.index() == TRANSFORMPTR) {
        const auto& a = std::get<TransformPtr>(v_);
        const auto& b = std::get<TransformPtr>(o.v_);
        if (a == b) return true;
        if (!a || !b) return false;
        return *a == *b;
    }
    return v_ == o.v_;
}

String Property::ToString() const {
    String v = value.Get<String>();
    switch (unit) {
    case Unit::PX: return v + "px";
    case Unit::DP: return v + "dp";
    case Unit::PERCENT: return v + "%";
    case Unit::EM: return v + "em";
    case Unit::REM: return v + "rem";
    case Unit::DEG: return v + "deg";
    case Unit::RAD: return v + "rad";
    case Unit::VW: return v + "vw";
    case Unit::VH: return v + "vh";
    default: return v;
    }
}

// Events

static const std::pair<const char*, EventId> kEventNames[] = {
    {"mousedown", EventId::Mousedown}, {"mouseup", EventId::Mouseup}, {"click", EventId::Click},
    {"dblclick", EventId::Dblclick}, {"mouseover", EventId::Mouseover}, {"mouseout", EventId::Mouseout},
    {"mousemove", EventId::Mousemove}, {"mousescroll", EventId::Mousescroll}, {"focus", EventId::Focus},
    {"blur", EventId::Blur}, {"keydown", EventId::Keydown}, {"keyup", EventId::Keyup},
    {"textinput", EventId::Textinput}, {"change", EventId::Change}, {"submit", EventId::Submit},
    {"dragstart", EventId::Dragstart}, {"drag", EventId::Drag}, {"dragend", EventId::Dragend},
    {"dragover", EventId::Dragover}, {"dragdrop", EventId::Dragdrop}, {"dragout", EventId::Dragout},
    {"show", EventId::Show}, {"hide", EventId::Hide}, {"resize", EventId::Resize}, {"scroll", EventId::Scroll},
    {"load", EventId::Load}, {"unload", EventId::Unload},
};

EventId GetEventId(std::string_view type) {
    for (auto& [name, id] : kEventNames)
        if (type == name) return id;
    return EventId::Custom;
}

Event::Event(Element* target, EventId id, String type, Dictionary parameters, bool interruptible)
    : target_(target), id_(id), type_(std::move(type)), params_(std::move(parameters)), interruptible_(interruptible) {}

// Box

Vector2f Box::GetSize(BoxArea area) const {
    Vector2f s = content_;
    for (int a = static_cast<int>(BoxArea::Padding); a >= static_cast<int>(area); --a) {
        s.x += edges_[a][static_cast<int>(BoxEdge::Left)] + edges_[a][static_cast<int>(BoxEdge::Right)];
        s.y += edges_[a][static_cast<int>(BoxEdge::Top)] + edges_[a][static_cast<int>(BoxEdge::Bottom)];
    }
    return s;
}

float Box::GetCumulativeEdge(BoxArea area, BoxEdge edge) const {
    float s = 0;
    for (int a = static_cast<int>(BoxArea::Padding); a >= static_cast<int>(area); --a) s += edges_[a][static_cast<int>(edge)];
    return s;
}

Vector2f Box::GetPosition(BoxArea area) const {
    auto edge = [&](BoxArea a, BoxEdge e) { return edges_[static_cast<int>(a)][static_cast<int>(e)]; };
    switch (area) {
    case BoxArea::Margin: return {-edge(BoxArea::Margin, BoxEdge::Left), -edge(BoxArea::Margin, BoxEdge::Top)};
    case BoxArea::Border: return {0, 0};
    case BoxArea::Padding: return {edge(BoxArea::Border, BoxEdge::Left), edge(BoxArea::Border, BoxEdge::Top)};
    case BoxArea::Content:
        return {edge(BoxArea::Border, BoxEdge::Left) + edge(BoxArea::Padding, BoxEdge::Left),
                edge(BoxArea::Border, BoxEdge::Top) + edge(BoxArea::Padding, BoxEdge::Top)};
    }
    return {};
}

}  // namespace Rml
