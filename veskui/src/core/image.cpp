// Images and SVG icons.
#include "internal.h"
#include "rml/controls.h"

#include <librsvg/rsvg.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Rml {

namespace internal {
bool LoadSourceTexture(const String& source, TextureHandle& handle, Vector2i& dims);
std::uint64_t SourceTextureGeneration();
}

namespace {

constexpr int kMaxImageSide = 8192;

bool ReadFile(const String& path, String& out) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > (64u << 20)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

String ResolveSource(const Element* e, const String& src) {
    if (ElementDocument* d = e->GetOwnerDocument()) return d->ResolvePath(src);
    return src;
}

}  // namespace

// Images

ElementImage::~ElementImage() {
    RML_UI_LOCK();
    if (owned_ && texture_)
        if (RenderInterface* ri = GetRenderInterface()) ri->ReleaseTexture(texture_);
}

void ElementImage::OnAttributeChange(const ElementAttributes& changed) {
    Element::OnAttributeChange(changed);
    if (changed.count("src")) {
        if (owned_ && texture_)
            if (RenderInterface* ri = GetRenderInterface()) ri->ReleaseTexture(texture_);
        texture_ = 0;
        owned_ = false;
        loaded_ = false;
        dimensions_ = {};
        DirtyLayout();
    }
}

bool ElementImage::Load() {
    // A texture borrowed from the cache is fetched again after a release.
    if (loaded_ && !owned_ && generation_ != internal::SourceTextureGeneration()) {
        loaded_ = false;
        texture_ = 0;
    }
    if (loaded_) return texture_ != 0 || dimensions_.x > 0;
    RenderInterface* ri = GetRenderInterface();
    if (!ri) return false;
    loaded_ = true;
    String src = GetAttribute<String>("src", "");
    if (src.empty()) return false;
    // An image file among the assets is decoded here; any other source is a
    // name the render interface knows.
    String bytes;
    if (ReadFile(ResolveSource(this, src), bytes)) {
        const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
        int len = static_cast<int>(bytes.size());
        int w = 0, h = 0, comp = 0;
        if (stbi_info_from_memory(data, len, &w, &h, &comp) && w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide) {
            if (stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &comp, 4)) {
                TextureHandle t = 0;
                if (ri->GenerateTexture(t, px, Vector2i(w, h))) {
                    texture_ = t;
                    owned_ = true;
                    dimensions_ = {w, h};
                }
                stbi_image_free(px);
                return texture_ != 0;
            }
        }
        Log::Message(Log::LT_WARNING, "Could not decode image '%s'", src.c_str());
        return false;
    }
    generation_ = internal::SourceTextureGeneration();
    if (!internal::LoadSourceTexture(src, texture_, dimensions_)) return false;
    return true;
}

bool ElementImage::GetIntrinsicDimensions(Vector2f& dimensions, float& ratio) {
    Load();
    dimensions = {static_cast<float>(dimensions_.x), static_cast<float>(dimensions_.y)};
    ratio = dimensions_.y > 0 ? dimensions.x / dimensions.y : 0;
    return true;
}

TextureHandle ElementImage::GetTexture() {
    Load();
    return texture_;
}

// SVG

bool GetSvgDimensions(const String& data, Vector2f& size) {
    GError* err = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data.data()), data.size(), &err);
    if (!h) {
        if (err) g_error_free(err);
        return false;
    }
    gdouble w = 0, hh = 0;
    bool ok = rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hh);
    if (!ok) {
        RsvgRectangle viewport{0, 0, 100, 100}, ink{}, logical{};
        if (rsvg_handle_get_geometry_for_layer(h, nullptr, &viewport, &ink, &logical, nullptr)) {
            w = logical.width;
            hh = logical.height;
            ok = true;
        }
    }
    g_object_unref(h);
    if (!ok || !std::isfinite(w) || !std::isfinite(hh) || w <= 0 || hh <= 0) return false;
    size = {static_cast<float>(w), static_cast<float>(hh)};
    return true;
}

bool RasteriseSvg(const String& data, Vector2i size, std::vector<byte>& rgba, bool to_white) {
    if (size.x <= 0 || size.y <= 0 || size.x > kMaxImageSide || size.y > kMaxImageSide) return false;
    GError* err = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data.data()), data.size(), &err);
    if (!h) {
        if (err) g_error_free(err);
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.x, size.y);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_t* cr = cairo_create(surface);
        RsvgRectangle viewport{0, 0, static_cast<double>(size.x), static_cast<double>(size.y)};
        ok = rsvg_handle_render_document(h, cr, &viewport, &err);
        if (err) g_error_free(err);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    if (ok) {
        const unsigned char* src = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        rgba.resize(static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 4);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                // Cairo stores premultiplied BGRA in native order.
                std::uint32_t px;
                std::memcpy(&px, src + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 4, 4);
                byte a = static_cast<byte>(px >> 24);
                byte* out = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(size.x) + static_cast<size_t>(x)) * 4];
                if (to_white) {
                    out[0] = out[1] = out[2] = 255;
                } else {
                    auto un = [&](std::uint32_t c) { return a ? static_cast<byte>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a)) : byte(0); };
                    out[0] = un((px >> 16) & 0xFF);
                    out[1] = un((px >> 8) & 0xFF);
                    out[2] = un(px & 0xFF);
                }
                out[3] = a;
            }
    }
    cairo_surface_destroy(surface);
    g_object_unref(h);
    return ok;
}

ElementSvg::~ElementSvg() {
    RML_UI_LOCK();
    ReleaseTexture();
}

void ElementSvg::ReleaseTexture() {
    if (texture_)
        if (RenderInterface* ri = GetRenderInterface()) ri->ReleaseTexture(texture_);
    texture_ = 0;
    texture_size_ = {};
}

void ElementSvg::OnAttributeChange(const ElementAttributes& changed) {
    Element::OnAttributeChange(changed);
    if (changed.count("src")) {
        ReleaseTexture();
        source_loaded_ = false;
        source_ok_ = false;
        svg_data_.clear();
        DirtyLayout();
    }
}

bool ElementSvg::LoadSource() {
    if (source_loaded_) return source_ok_;
    String src = GetAttribute<String>("src", "");
    if (src.empty() || !GetOwnerDocument()) return false;
    source_loaded_ = true;
    source_ok_ = ReadFile(ResolveSource(this, src), svg_data_) && GetSvgDimensions(svg_data_, intrinsic_);
    if (!source_ok_) {
        svg_data_.clear();
        Log::Message(Log::LT_WARNING, "Could not load SVG '%s'", src.c_str());
    }
    return source_ok_;
}

bool ElementSvg::GetIntrinsicDimensions(Vector2f& dimensions, float& ratio) {
    if (!LoadSource()) {
        dimensions = {};
        ratio = 0;
        return true;
    }
    dimensions = intrinsic_;
    ratio = intrinsic_.y > 0 ? intrinsic_.x / intrinsic_.y : 0;
    return true;
}

TextureHandle ElementSvg::GetTexture(Vector2i size) {
    if (!LoadSource() || size.x <= 0 || size.y <= 0) return 0;
    if (texture_ && size == texture_size_) return texture_;
    ReleaseTexture();
    RenderInterface* ri = GetRenderInterface();
    std::vector<byte> px;
    if (!ri || !RasteriseSvg(svg_data_, size, px, true)) return 0;
    TextureHandle t = 0;
    if (ri->GenerateTexture(t, px.data(), size)) {
        texture_ = t;
        texture_size_ = size;
    }
    return texture_;
}

}  // namespace Rml
