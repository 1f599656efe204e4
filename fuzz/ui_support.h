#pragma once
// One UI context for the UI targets: a fixed clock, a render interface that
// draws nothing, and quiet logging.

#include "rml/core.h"

namespace vesk_fuzz {

class QuietSystem : public Rml::SystemInterface {
public:
    double GetElapsedTime() override { return 1.0; }
    bool LogMessage(Rml::Log::Type, const Rml::String&) override { return true; }
};

class NullRenderer : public Rml::RenderInterface {
public:
    void RenderGeometry(Rml::Vertex*, int, int*, int, Rml::TextureHandle, const Rml::Vector2f&) override {}
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
    bool LoadTexture(Rml::TextureHandle&, Rml::Vector2i&, const Rml::String&) override { return false; }
    bool GenerateTexture(Rml::TextureHandle& handle, const Rml::byte*, const Rml::Vector2i&) override {
        handle = 1;
        return true;
    }
    void ReleaseTexture(Rml::TextureHandle) override {}
    void SetTransform(const Rml::Matrix4f*) override {}
};

inline Rml::Context* ui_context() {
    static QuietSystem system;
    static NullRenderer renderer;
    static Rml::Context* context = [] {
        Rml::SetSystemInterface(&system);
        Rml::SetRenderInterface(&renderer);
        Rml::Initialise();
        return Rml::CreateContext("fuzz", {640, 480});
    }();
    return context;
}

} // namespace vesk_fuzz
