// Font internals shared by text layout and drawing.
#pragma once

#include "internal.h"

struct FT_Bitmap_;

namespace Rml::internal {

struct Glyph {
    float advance = 0;
    float bearing_x = 0, bearing_y = 0;
    int width = 0, height = 0;
    int atlas_x = 0, atlas_y = 0;
    int page = -1;
    int face_index = -1;
};

struct AtlasPage {
    std::vector<byte> pixels;  // RGBA, white with coverage in alpha (colour glyphs keep their colours)
    TextureHandle texture = 0;
    bool dirty = true;
};

struct FontSize {
    ~FontSize();
    int face_index = -1;
    int pixel_size = 0;
    float ascent = 0, descent = 0, line_gap = 0;
    std::unordered_map<char32_t, Glyph> glyphs;
    std::vector<AtlasPage> pages;
    int shelf_x = 1, shelf_y = 1, shelf_h = 0;

    const Glyph& GetGlyph(char32_t cp);
    TextureHandle GetPageTexture(int page, RenderInterface* ri);

private:
    void Place(Glyph& g, const FT_Bitmap_& bm);
};

FontSize* GetFontSize(const ComputedValues& cv);
int AtlasSize();
// The face that draws a code point (the fallback for missing glyphs), -1 without faces.
int GetGlyphFace(const ComputedValues& cv, char32_t cp);
String GetFaceFamily(int face);
int GetFaceWeight(int face);
int GetNumFaces();
bool FaceHasGlyph(int face, char32_t cp);
void ReleaseFontTextures();

}  // namespace Rml::internal
