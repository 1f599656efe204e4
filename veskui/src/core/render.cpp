// Geometry for documents: backgrounds, borders with per-side colours and
// rounded corners, text, images, opacity, transforms and clipping, sent
// through the render interface.
#include "font.h"
#include "rml/controls.h"
#include "stacking.h"

#include <algorithm>
#include <cmath>

namespace Rml::internal {

namespace {

using Clip = ClipRect;

Colourb Fade(Colourb c, float opacity) {
    c.alpha = static_cast<byte>(std::lround(static_cast<float>(c.alpha) * std::clamp(opacity, 0.f, 1.f)));
    return c;
}

Colourb Multiply(Colourb a, Colourb b) {
    auto m = [](byte x, byte y) { return static_cast<byte>((static_cast<int>(x) * y + 127) / 255); };
    return Colourb(m(a.red, b.red), m(a.green, b.green), m(a.blue, b.blue), m(a.alpha, b.alpha));
}

class Renderer {
public:
    Renderer(RenderInterface* ri, Vector2i vp) : ri_(ri), viewport_(vp) {}

    void Finish() {
        if (scissor_on_) ri_->EnableScissorRegion(false);
        if (transform_set_) ri_->SetTransform(nullptr);
    }

    void Item(const PaintItem& item);

private:
    void Draw(std::vector<Vertex>& v, std::vector<int>& i, TextureHandle tex, Vector2f translation, const Clip& clip, const Affine2D& transform);
    void DrawBox(Rml::Element* e, const ComputedValues& cv, float opacity, const Clip& clip, const Affine2D& tr);
    void DrawText(Rml::Element* t, float opacity, const Clip& clip, const Affine2D& tr);
    void DrawQuad(Vector2f origin, Vector2f pos, Vector2f size, Colourb c, TextureHandle tex, Vector2f uv0, Vector2f uv1, const Clip& clip, const Affine2D& tr);
    void DrawInput(ElementFormControlInput* input, float opacity, const Clip& clip, const Affine2D& tr);

    RenderInterface* ri_;
    Vector2i viewport_;
    bool scissor_on_ = false;
    int sx_ = 0, sy_ = 0, sw_ = -1, sh_ = -1;
    bool transform_set_ = false;
    Affine2D current_;
};

void Renderer::Draw(std::vector<Vertex>& v, std::vector<int>& idx, TextureHandle tex, Vector2f translation, const Clip& clip, const Affine2D& transform) {
    if (v.empty() || idx.empty()) return;
    if (clip.active) {
        // Clips are axis-aligned on screen: a transformed clip becomes its bounding box.
        Vector2f a = transform.Apply({clip.x0, clip.y0}), b = transform.Apply({clip.x1, clip.y0});
        Vector2f c = transform.Apply({clip.x0, clip.y1}), d = transform.Apply({clip.x1, clip.y1});
        float x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
        float y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
        int x = static_cast<int>(std::floor(x0)), y = static_cast<int>(std::floor(y0));
        int w = std::max(0, static_cast<int>(std::ceil(x1)) - x), h = std::max(0, static_cast<int>(std::ceil(y1)) - y);
        if (w == 0 || h == 0) return;
        if (!scissor_on_) {
            ri_->EnableScissorRegion(true);
            scissor_on_ = true;
        }
        if (x != sx_ || y != sy_ || w != sw_ || h != sh_) {
            ri_->SetScissorRegion(x, y, w, h);
            sx_ = x, sy_ = y, sw_ = w, sh_ = h;
        }
    } else if (scissor_on_) {
        ri_->EnableScissorRegion(false);
        scissor_on_ = false;
    }
    bool identity = transform.IsIdentity();
    if (identity ? transform_set_ : (!transform_set_ || !(transform.a == current_.a && transform.b == current_.b && transform.c == current_.c && transform.d == current_.d && transform.tx == current_.tx && transform.ty == current_.ty))) {
        if (identity) {
            ri_->SetTransform(nullptr);
            transform_set_ = false;
        } else {
            Matrix4f m = transform.ToMatrix();
            ri_->SetTransform(&m);
            transform_set_ = true;
            current_ = transform;
        }
    }
    ri_->RenderGeometry(v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()), tex, translation);
}

void Renderer::DrawQuad(Vector2f origin, Vector2f pos, Vector2f size, Colourb c, TextureHandle tex, Vector2f uv0, Vector2f uv1, const Clip& clip, const Affine2D& tr) {
    std::vector<Vertex> v(4);
    v[0] = {pos, c, uv0};
    v[1] = {{pos.x + size.x, pos.y}, c, {uv1.x, uv0.y}};
    v[2] = {pos + size, c, uv1};
    v[3] = {{pos.x, pos.y + size.y}, c, {uv0.x, uv1.y}};
    std::vector<int> i{0, 1, 2, 0, 2, 3};
    Draw(v, i, tex, origin, clip, tr);
}

// Points of a rounded rectangle, clockwise from the top-left corner; each
// corner has the same number of points so two outlines can be joined.
void RoundedOutline(Vector2f pos, Vector2f size, const float radii[4], int segments, std::vector<Vector2f>& out) {
    out.clear();
    const float pi = 3.14159265358979f;
    Vector2f centres[4] = {{pos.x + radii[0], pos.y + radii[0]},
                           {pos.x + size.x - radii[1], pos.y + radii[1]},
                           {pos.x + size.x - radii[2], pos.y + size.y - radii[2]},
                           {pos.x + radii[3], pos.y + size.y - radii[3]}};
    for (int c = 0; c < 4; ++c) {
        float start = pi + static_cast<float>(c) * pi / 2;
        for (int s = 0; s <= segments; ++s) {
            float a = start + static_cast<float>(s) * (pi / 2) / static_cast<float>(segments);
            out.push_back({centres[c].x + std::cos(a) * radii[c], centres[c].y + std::sin(a) * radii[c]});
        }
    }
}

void Renderer::DrawBox(Rml::Element* e, const ComputedValues& cv, float opacity, const Clip& clip, const Affine2D& tr) {
    const LayoutState& l = e->GetLayout();
    Vector2f size = l.box.GetSize(BoxArea::Border);
    if (size.x <= 0 || size.y <= 0) return;
    float bw[4];
    for (int i = 0; i < 4; ++i) bw[i] = l.box.GetEdge(BoxArea::Border, static_cast<BoxEdge>(i));
    bool has_bg = cv.background_color.alpha > 0;
    bool has_border = false;
    for (int i = 0; i < 4; ++i)
        if (bw[i] > 0 && cv.border_color[i].alpha > 0) has_border = true;
    if (!has_bg && !has_border) return;

    // Radii, scaled down together when they do not fit the box.
    float r[4];
    for (int i = 0; i < 4; ++i) r[i] = std::max(0.f, cv.border_radius[i].Resolve(std::min(size.x, size.y)));
    float f = 1;
    auto fit = [&](float a, float b, float len) {
        if (a + b > len && a + b > 0) f = std::min(f, len / (a + b));
    };
    fit(r[0], r[1], size.x);
    fit(r[3], r[2], size.x);
    fit(r[0], r[3], size.y);
    fit(r[1], r[2], size.y);
    for (float& x : r) x *= f;
    bool rounded = r[0] > 0 || r[1] > 0 || r[2] > 0 || r[3] > 0;
    float maxr = std::max({r[0], r[1], r[2], r[3]});
    int segments = rounded ? std::clamp(static_cast<int>(std::ceil(maxr / 2)), 2, 16) : 1;

    // Inner radii shrink by the adjoining border widths.
    float ir[4] = {std::max(0.f, r[0] - std::max(bw[3], bw[0])), std::max(0.f, r[1] - std::max(bw[0], bw[1])),
                   std::max(0.f, r[2] - std::max(bw[1], bw[2])), std::max(0.f, r[3] - std::max(bw[2], bw[3]))};
    std::vector<Vector2f> outer, inner;
    RoundedOutline({0, 0}, size, r, segments, outer);
    Vector2f ipos(bw[3], bw[0]);
    Vector2f isize(std::max(0.f, size.x - bw[1] - bw[3]), std::max(0.f, size.y - bw[0] - bw[2]));
    RoundedOutline(ipos, isize, ir, segments, inner);
    Vector2f origin = l.absolute_offset;

    if (has_bg) {
        Colourb c = Fade(cv.background_color, opacity);
        std::vector<Vertex> v;
        std::vector<int> idx;
        if (!rounded) {
            v = {{ipos, c, {}}, {{ipos.x + isize.x, ipos.y}, c, {}}, {ipos + isize, c, {}}, {{ipos.x, ipos.y + isize.y}, c, {}}};
            idx = {0, 1, 2, 0, 2, 3};
        } else {
            v.push_back({ipos + isize * 0.5f, c, {}});
            for (auto& p : inner) v.push_back({p, c, {}});
            int n = static_cast<int>(inner.size());
            for (int k = 0; k < n; ++k) {
                idx.push_back(0);
                idx.push_back(1 + k);
                idx.push_back(1 + (k + 1) % n);
            }
        }
        Draw(v, idx, 0, origin, clip, tr);
    }
    if (has_border) {
        // Each segment between the outlines takes the colour of its side; a
        // corner's first half belongs to the side before it.
        std::vector<Vertex> v;
        std::vector<int> idx;
        int per_corner = segments + 1;
        int n = static_cast<int>(outer.size());
        static const int before[4] = {3, 0, 1, 2};  // left, top, right, bottom
        for (int k = 0; k < n; ++k) {
            int corner = k / per_corner, within = k % per_corner;
            int side;
            if (within == segments) side = corner;  // the straight edge after corner c is side c
            else side = static_cast<float>(within) + 0.5f < static_cast<float>(segments) / 2.f ? before[corner] : corner;
            if (!(bw[side] > 0) || cv.border_color[side].alpha == 0) continue;
            Colourb c = Fade(cv.border_color[side], opacity);
            int k2 = (k + 1) % n;
            int base = static_cast<int>(v.size());
            v.push_back({outer[static_cast<size_t>(k)], c, {}});
            v.push_back({outer[static_cast<size_t>(k2)], c, {}});
            v.push_back({inner[static_cast<size_t>(k2)], c, {}});
            v.push_back({inner[static_cast<size_t>(k)], c, {}});
            for (int q : {0, 1, 2, 0, 2, 3}) idx.push_back(base + q);
        }
        Draw(v, idx, 0, origin, clip, tr);
    }
}

void Renderer::DrawText(Rml::Element* t, float opacity, const Clip& clip, const Affine2D& tr) {
    const ComputedValues& cv = t->ComputedUnchecked();
    if (t->text_lines_.empty() || cv.color.alpha == 0) return;
    FontSize* fs = GetFontSize(cv);
    if (!fs) return;
    Colourb colour = Fade(cv.color, opacity);
    float inv = 1.f / static_cast<float>(AtlasSize());
    // One batch per atlas page.
    std::unordered_map<int, std::pair<std::vector<Vertex>, std::vector<int>>> batches;
    for (const TextLine& line : t->text_lines_) {
        float x = line.position.x;
        float baseline = line.position.y + line.baseline;
        for (size_t i = 0; i < line.text.size();) {
            char32_t cp = NextCodepoint(line.text, i);
            const Glyph& g = fs->GetGlyph(cp);
            if (g.page >= 0) {
                auto& [v, idx] = batches[g.page];
                int base = static_cast<int>(v.size());
                Vector2f p(std::round(x + g.bearing_x), std::round(baseline - g.bearing_y));
                Vector2f s(static_cast<float>(g.width), static_cast<float>(g.height));
                Vector2f uv0(static_cast<float>(g.atlas_x) * inv, static_cast<float>(g.atlas_y) * inv);
                Vector2f uv1(static_cast<float>(g.atlas_x + g.width) * inv, static_cast<float>(g.atlas_y + g.height) * inv);
                v.push_back({p, colour, uv0});
                v.push_back({{p.x + s.x, p.y}, colour, {uv1.x, uv0.y}});
                v.push_back({p + s, colour, uv1});
                v.push_back({{p.x, p.y + s.y}, colour, {uv0.x, uv1.y}});
                for (int q : {0, 1, 2, 0, 2, 3}) idx.push_back(base + q);
            }
            x += g.advance + cv.letter_spacing;
        }
    }
    std::vector<int> pages;
    for (auto& [page, b] : batches) pages.push_back(page);
    std::sort(pages.begin(), pages.end());
    for (int page : pages) {
        auto& [v, idx] = batches[page];
        Draw(v, idx, fs->GetPageTexture(page, ri_), t->GetLayout().absolute_offset, clip, tr);
    }
}

void Renderer::DrawInput(ElementFormControlInput* input, float opacity, const Clip& clip, const Affine2D& tr) {
    Context* ctx = input->GetContext();
    if (!ctx || ctx->GetFocusElement() != input) return;
    ElementText* text = input->GetTextElement();
    if (!text) return;
    const ComputedValues& cv = text->ComputedUnchecked();
    String display = input->GetDisplayText();
    // Byte offsets of the value map to the display text character by character.
    auto display_offset = [&](size_t value_index) {
        if (!input->IsPassword()) return value_index;
        String v = input->GetValue();
        size_t chars = 0;
        for (size_t i = 0; i < value_index && i < v.size();) {
            NextCodepoint(v, i);
            ++chars;
        }
        return chars;
    };
    Vector2f origin = text->GetLayout().absolute_offset;
    size_t b, e;
    input->GetSelection(b, e);
    float xb = MeasureText(cv, std::string_view(display).substr(0, display_offset(b)));
    float xe = MeasureText(cv, std::string_view(display).substr(0, display_offset(e)));
    if (e > b) DrawQuad(origin, {xb, 0}, {xe - xb, cv.line_height}, Fade(Colourb(cv.color.red, cv.color.green, cv.color.blue, 80), opacity), 0, {}, {}, clip, tr);
    float xc = MeasureText(cv, std::string_view(display).substr(0, display_offset(input->GetCaretIndex())));
    DrawQuad(origin, {xc, 0}, {1, cv.line_height}, Fade(cv.color, opacity), 0, {}, {}, clip, tr);
}

void Renderer::Item(const PaintItem& item) {
    Rml::Element* e = item.element;
    const LayoutState& l = e->GetLayout();
    const ComputedValues& cv = e->ComputedUnchecked();
    float opacity = item.opacity;
    if (opacity <= 0) return;
    const Clip& clip = item.clip;
    const Affine2D& tr = item.transform;
    bool visible = cv.visibility == Style::Visibility::Visible;
    if (item.overlay) {
        if (visible)
            if (auto* input = dynamic_cast<ElementFormControlInput*>(e)) DrawInput(input, opacity, clip, tr);
        return;
    }
    if (clip.active && tr.IsIdentity()) {
        // Nothing of the element's own box shows outside the clip; its children may still.
        Vector2f o = l.absolute_offset, s = l.box.GetSize(BoxArea::Border);
        if (o.x >= clip.x1 || o.y >= clip.y1 || o.x + s.x <= clip.x0 || o.y + s.y <= clip.y0) visible = false;
    }
    if (!visible) return;
    if (e->IsTextNode()) {
        DrawText(e, opacity, clip, tr);
        return;
    }
    DrawBox(e, cv, opacity, clip, tr);
    Vector2f content_pos = l.box.GetPosition(BoxArea::Content);
    Vector2f content = l.box.GetSize(BoxArea::Content);
    if (auto* img = dynamic_cast<ElementImage*>(e)) {
        if (TextureHandle tex = img->GetTexture())
            DrawQuad(l.absolute_offset, content_pos, content, Fade(cv.image_color, opacity), tex, {0, 0}, {1, 1}, clip, tr);
    } else if (auto* svg = dynamic_cast<ElementSvg*>(e)) {
        Vector2i px(static_cast<int>(std::lround(content.x)), static_cast<int>(std::lround(content.y)));
        if (TextureHandle tex = svg->GetTexture(px))
            DrawQuad(l.absolute_offset, content_pos, content, Fade(Multiply(cv.color, cv.image_color), opacity), tex, {0, 0}, {1, 1}, clip, tr);
    }
}

struct TextureCache {
    std::unordered_map<String, std::pair<TextureHandle, Vector2i>> by_source;
};

TextureCache& Textures() {
    static TextureCache t;
    return t;
}

// Moves on whenever a cached texture is released, so images that hold a
// handle from the cache know to fetch it again.
std::uint64_t g_texture_generation = 1;

}  // namespace

void RenderDocument(ElementDocument* document, RenderInterface* render, Vector2i viewport) {
    const std::vector<PaintItem>& items = GetPaintOrder(document);
    Renderer r(render, viewport);
    for (const PaintItem& item : items) r.Item(item);
    r.Finish();
}

void ReleaseRenderResources() {
    RenderInterface* ri = GetRenderInterface();
    for (auto& [src, t] : Textures().by_source)
        if (ri && t.first) ri->ReleaseTexture(t.first);
    Textures().by_source.clear();
    ++g_texture_generation;
    ReleaseFontTextures();
}

std::uint64_t SourceTextureGeneration() { return g_texture_generation; }

bool LoadSourceTexture(const String& source, TextureHandle& handle, Vector2i& dims) {
    auto& cache = Textures().by_source;
    auto it = cache.find(source);
    if (it != cache.end()) {
        handle = it->second.first;
        dims = it->second.second;
        return true;
    }
    RenderInterface* ri = GetRenderInterface();
    if (!ri) return false;
    TextureHandle h = 0;
    Vector2i d;
    if (!ri->LoadTexture(h, d, source)) return false;
    cache[source] = {h, d};
    handle = h;
    dims = d;
    return true;
}

ElementPtr InstanceBuiltIn(const String& instancer, const String& tag) {
    if (instancer == "#text") return std::make_unique<ElementText>();
    if (instancer == "body") return std::make_unique<ElementDocument>(tag);
    if (instancer == "input") return std::make_unique<ElementFormControlInput>(tag);
    if (instancer == "select") return std::make_unique<ElementFormControlSelect>(tag);
    if (instancer == "img") return std::make_unique<ElementImage>(tag);
    if (instancer == "svg") return std::make_unique<ElementSvg>(tag);
    return std::make_unique<Element>(tag);
}

}  // namespace Rml::internal

namespace Rml {

bool ReleaseTexture(const String& source) {
    RML_UI_LOCK();
    auto& cache = internal::Textures().by_source;
    auto it = cache.find(source);
    if (it == cache.end()) return false;
    if (RenderInterface* ri = GetRenderInterface())
        if (it->second.first) ri->ReleaseTexture(it->second.first);
    cache.erase(it);
    ++internal::g_texture_generation;
    return true;
}

void ReleaseTextures() {
    RML_UI_LOCK();
    internal::ReleaseRenderResources();
}

}  // namespace Rml
