// A render interface that records what it is asked to draw.
#pragma once

#include "rml/core.h"

#include <vector>

namespace uitest {

struct DrawCall {
    std::vector<Rml::Vertex> vertices;
    std::vector<int> indices;
    Rml::TextureHandle texture;
    Rml::Vector2f translation;
    bool scissor;
    int scissor_rect[4];
    bool transformed;
    Rml::Matrix4f transform;
};

class RecordingRender : public Rml::RenderInterfaceCompatibility {
public:
    void RenderGeometry(Rml::Vertex* v, int nv, int* idx, int ni, Rml::TextureHandle tex, const Rml::Vector2f& translation) override {
        DrawCall c;
        c.vertices.assign(v, v + nv);
        c.indices.assign(idx, idx + ni);
        c.texture = tex;
        c.translation = translation;
        c.scissor = scissor;
        for (int i = 0; i < 4; ++i) c.scissor_rect[i] = rect[i];
        c.transformed = transformed;
        c.transform = transform;
        calls.push_back(std::move(c));
    }
    void EnableScissorRegion(bool enable) override { scissor = enable; }
    void SetScissorRegion(int x, int y, int w, int h) override {
        rect[0] = x, rect[1] = y, rect[2] = w, rect[3] = h;
    }
    bool LoadTexture(Rml::TextureHandle& handle, Rml::Vector2i& dims, const std::string& source) override {
        loads.push_back(source);
        if (source == "missing") return false;
        handle = next++;
        dims = {32, 16};
        return true;
    }
    bool GenerateTexture(Rml::TextureHandle& handle, const Rml::byte* pixels, const Rml::Vector2i& dims) override {
        handle = next++;
        generated.push_back({pixels, pixels + static_cast<size_t>(dims.x) * static_cast<size_t>(dims.y) * 4});
        generated_dims.push_back(dims);
        return true;
    }
    void ReleaseTexture(Rml::TextureHandle h) override { released.push_back(h); }
    void SetTransform(const Rml::Matrix4f* m) override {
        transformed = m != nullptr;
        transform = m ? *m : Rml::Matrix4f();
    }

    std::vector<DrawCall> calls;
    std::vector<std::string> loads;
    std::vector<std::vector<Rml::byte>> generated;
    std::vector<Rml::Vector2i> generated_dims;
    std::vector<Rml::TextureHandle> released;
    bool scissor = false;
    int rect[4] = {};
    bool transformed = false;
    Rml::Matrix4f transform;
    Rml::TextureHandle next = 2;
};

}  // namespace uitest
