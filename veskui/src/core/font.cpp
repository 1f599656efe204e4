// Font faces through FreeType: selection by family, weight and style with
// fallback faces, glyph metrics and a glyph atlas per face and size.
#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace Rml::internal {

namespace {

constexpr int kAtlasSize = 512;
constexpr int kMaxGlyphPixels = 256;

struct Face {
    std::shared_ptr<const std::vector<byte>> data;  // FreeType reads from it for the face's life
    FT_Face face = nullptr;
    String family;  // lower case
    Style::FontStyle style = Style::FontStyle::Normal;
    int weight = 400;
    bool fallback = false;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

struct FontSystem {
    FT_Library library = nullptr;
    std::vector<std::unique_ptr<Face>> faces;
    std::unordered_map<std::uint64_t, std::unique_ptr<FontSize>> sizes;  // face index << 32 | pixel size
    ~FontSystem() { Reset(); }
    void Reset() {
        sizes.clear();
        faces.clear();
        if (library) FT_Done_FreeType(library);
        library = nullptr;
    }
    bool Init() {
        if (!library && FT_Init_FreeType(&library) != 0) library = nullptr;
        return library != nullptr;
    }
};

FontSystem& Fonts() {
    static FontSystem fs;
    return fs;
}

int FaceWeight(FT_Face face) {
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
        if (os2->usWeightClass >= 100 && os2->usWeightClass <= 1000) return os2->usWeightClass;
    return (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
}

// Adds the faces of a font file; a collection gives all of its faces (a
// family's regular and bold in one file, say). True when any face was added.
bool AddFace(std::vector<byte> bytes, const String& family_override, Style::FontStyle style_override, bool override_style, Style::FontWeight weight, bool fallback) {
    FontSystem& fs = Fonts();
    if (!fs.Init() || bytes.empty()) return false;
    auto data = std::make_shared<const std::vector<byte>>(std::move(bytes));
    bool any = false;
    FT_Long count = 1;
    for (FT_Long index = 0; index < count && index < 64; ++index) {
        auto f = std::make_unique<Face>();
        f->data = data;
        if (FT_New_Memory_Face(fs.library, f->data->data(), static_cast<FT_Long>(f->data->size()), index, &f->face) != 0) {
            f->face = nullptr;
            break;
        }
        count = f->face->num_faces;
        if (!(f->face->face_flags & FT_FACE_FLAG_SCALABLE)) continue;
        FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
        f->family = ToLower(family_override.empty() ? String(f->face->family_name ? f->face->family_name : "") : family_override);
        f->style = override_style ? style_override : ((f->face->style_flags & FT_STYLE_FLAG_ITALIC) ? Style::FontStyle::Italic : Style::FontStyle::Normal);
        f->weight = weight == Style::FontWeight::Auto ? FaceWeight(f->face) : static_cast<int>(weight);
        f->fallback = fallback;
        fs.faces.push_back(std::move(f));
        any = true;
    }
    return any;
}

int SelectFace(const ComputedValues& cv) {
    FontSystem& fs = Fonts();
    int best = -1;
    int best_score = 1 << 30;
    for (size_t i = 0; i < fs.faces.size(); ++i) {
        const Face& f = *fs.faces[i];
        // Family first, then style, then the nearest weight.
        int score = (f.family == cv.font_family ? 0 : f.fallback ? 2000000 : 1000000) + (f.style == cv.font_style ? 0 : 10000) + std::abs(f.weight - cv.font_weight);
        if (score < best_score) {
            best_score = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace

FontSize* GetFontSize(const ComputedValues& cv) {
    FontSystem& fs = Fonts();
    int face = SelectFace(cv);
    if (face < 0) return nullptr;
    int px = std::clamp(static_cast<int>(std::lround(cv.font_size)), 1, 1024);
    std::uint64_t key = (static_cast<std::uint64_t>(face) << 32) | static_cast<std::uint32_t>(px);
    auto it = fs.sizes.find(key);
    if (it != fs.sizes.end()) return it->second.get();
    auto size = std::make_unique<FontSize>();
    size->face_index = face;
    size->pixel_size = px;
    FT_Face f = fs.faces[static_cast<size_t>(face)]->face;
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(px)) == 0) {
        size->ascent = static_cast<float>(f->size->metrics.ascender) / 64.f;
        size->descent = -static_cast<float>(f->size->metrics.descender) / 64.f;
        size->line_gap = static_cast<float>(f->size->metrics.height) / 64.f - size->ascent - size->descent;
    }
    FontSize* raw = size.get();
    fs.sizes[key] = std::move(size);
    return raw;
}

// Which face draws a code point: the chosen face, else the first fallback face that has it.
static int FaceFor(int face, char32_t cp) {
    FontSystem& fs = Fonts();
    if (FT_Get_Char_Index(fs.faces[static_cast<size_t>(face)]->face, cp) != 0) return face;
    for (size_t i = 0; i < fs.faces.size(); ++i)
        if (fs.faces[i]->fallback && static_cast<int>(i) != face && FT_Get_Char_Index(fs.faces[i]->face, cp) != 0) return static_cast<int>(i);
    return face;
}

const Glyph& FontSize::GetGlyph(char32_t cp) {
    auto it = glyphs.find(cp);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    FontSystem& fs = Fonts();
    int fi = FaceFor(face_index, cp);
    g.face_index = fi;
    FT_Face f = fs.faces[static_cast<size_t>(fi)]->face;
    FT_UInt index = FT_Get_Char_Index(f, cp);
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixel_size)) == 0 && FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) == 0) {
        g.advance = static_cast<float>(f->glyph->advance.x) / 64.f;
        if (f->glyph->format != FT_GLYPH_FORMAT_BITMAP) FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL);
        const FT_Bitmap& bm = f->glyph->bitmap;
        int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        if (w > 0 && h > 0 && w <= kMaxGlyphPixels && h <= kMaxGlyphPixels &&
            (bm.pixel_mode == FT_PIXEL_MODE_GRAY || bm.pixel_mode == FT_PIXEL_MODE_MONO || bm.pixel_mode == FT_PIXEL_MODE_BGRA)) {
            g.bearing_x = static_cast<float>(f->glyph->bitmap_left);
            g.bearing_y = static_cast<float>(f->glyph->bitmap_top);
            g.width = w;
            g.height = h;
            Place(g, bm);
        }
    }
    if (!std::isfinite(g.advance) || g.advance < 0 || g.advance > 4096) g.advance = 0;
    return glyphs.emplace(cp, g).first->second;
}

void FontSize::Place(Glyph& g, const FT_Bitmap& bm) {
    // Shelf packing with one pixel of padding; a full page starts a new one.
    if (pages.empty() || shelf_x + g.width + 1 > kAtlasSize) {
        shelf_x = 1;
        shelf_y += shelf_h + 1;
        shelf_h = 0;
    }
    if (pages.empty() || shelf_y + g.height + 1 > kAtlasSize) {
        pages.emplace_back();
        pages.back().pixels.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize * 4, 0);
        shelf_x = shelf_y = 1;
        shelf_h = 0;
    }
    AtlasPage& page = pages.back();
    g.page = static_cast<int>(pages.size() - 1);
    g.atlas_x = shelf_x;
    g.atlas_y = shelf_y;
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            byte* px = &page.pixels[(static_cast<size_t>(shelf_y + y) * kAtlasSize + static_cast<size_t>(shelf_x + x)) * 4];
            if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
                px[0] = row[x * 4 + 2];
                px[1] = row[x * 4 + 1];
                px[2] = row[x * 4 + 0];
                px[3] = row[x * 4 + 3];
            } else {
                byte a = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
                px[0] = px[1] = px[2] = 255;
                px[3] = a;
            }
        }
    }
    page.dirty = true;
    shelf_x += g.width + 1;
    shelf_h = std::max(shelf_h, g.height);
}

int AtlasSize() { return kAtlasSize; }

FontSize::~FontSize() {
    if (RenderInterface* ri = GetRenderInterface())
        for (auto& p : pages)
            if (p.texture) ri->ReleaseTexture(p.texture);
}

TextureHandle FontSize::GetPageTexture(int page, RenderInterface* ri) {
    if (page < 0 || page >= static_cast<int>(pages.size()) || !ri) return 0;
    AtlasPage& p = pages[static_cast<size_t>(page)];
    if (p.dirty || !p.texture) {
        if (p.texture) ri->ReleaseTexture(p.texture);
        p.texture = 0;
        TextureHandle h = 0;
        if (ri->GenerateTexture(h, p.pixels.data(), Vector2i(kAtlasSize, kAtlasSize))) p.texture = h;
        p.dirty = false;
    }
    return p.texture;
}

int GetGlyphFace(const ComputedValues& cv, char32_t cp) {
    FontSize* fs = GetFontSize(cv);
    if (!fs) return -1;
    return fs->GetGlyph(cp).face_index;
}

String GetFaceFamily(int face) {
    auto& faces = Fonts().faces;
    return face >= 0 && face < static_cast<int>(faces.size()) ? faces[static_cast<size_t>(face)]->family : String();
}

int GetFaceWeight(int face) {
    auto& faces = Fonts().faces;
    return face >= 0 && face < static_cast<int>(faces.size()) ? faces[static_cast<size_t>(face)]->weight : 0;
}

int GetNumFaces() { return static_cast<int>(Fonts().faces.size()); }

bool FaceHasGlyph(int face, char32_t cp) {
    auto& faces = Fonts().faces;
    return face >= 0 && face < static_cast<int>(faces.size()) && FT_Get_Char_Index(faces[static_cast<size_t>(face)]->face, cp) != 0;
}

FontMetrics GetFontMetrics(const ComputedValues& values) {
    FontMetrics m;
    if (FontSize* fs = GetFontSize(values)) {
        m.ascent = fs->ascent;
        m.descent = fs->descent;
        m.line_gap = fs->line_gap;
        return m;
    }
    // Without any face, text is measured with fixed proportions so layout still works.
    m.ascent = values.font_size * 0.8f;
    m.descent = values.font_size * 0.2f;
    return m;
}

float MeasureText(const ComputedValues& values, std::string_view text) {
    FontSize* fs = GetFontSize(values);
    float w = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = NextCodepoint(text, i);
        w += (fs ? fs->GetGlyph(cp).advance : values.font_size * 0.5f) + values.letter_spacing;
    }
    return w;
}

void ResetFonts() { Fonts().Reset(); }

void ReleaseFontTextures() {
    for (auto& [k, s] : Fonts().sizes)
        for (auto& p : s->pages) {
            p.texture = 0;
            p.dirty = true;
        }
}

}  // namespace Rml::internal

namespace Rml {

bool LoadFontFace(const String& file_path, bool fallback_face, Style::FontWeight weight) {
    RML_UI_LOCK();
    std::ifstream in(file_path, std::ios::binary);
    if (!in) {
        Log::Message(Log::LT_ERROR, "Failed to open font file '%s'", file_path.c_str());
        return false;
    }
    std::vector<byte> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!internal::AddFace(std::move(data), {}, Style::FontStyle::Normal, false, weight, fallback_face)) {
        Log::Message(Log::LT_ERROR, "Failed to load font face from '%s'", file_path.c_str());
        return false;
    }
    // Text measures differently with the new face.
    internal::InvalidateAllLayouts();
    return true;
}

bool LoadFontFace(const byte* data, int data_size, const String& family, Style::FontStyle style, Style::FontWeight weight, bool fallback_face) {
    RML_UI_LOCK();
    if (!data || data_size <= 0) return false;
    std::vector<byte> copy(data, data + data_size);
    if (!internal::AddFace(std::move(copy), family, style, true, weight, fallback_face)) return false;
    internal::InvalidateAllLayouts();
    return true;
}

}  // namespace Rml
