#pragma once
// The seam through which the UI draws over the game: three process-wide hooks
// the UI installs and the application calls.

namespace cresk {
struct RenderInterface;
struct RenderDevice;
struct RenderCommandList;
struct RenderFramebuffer;
} // namespace cresk

namespace Ilvo {

struct RenderHooks {
    using InitHook = void (*)(cresk::RenderInterface*, cresk::RenderDevice*);
    // Records into the open list whose framebuffer is the swap chain's image;
    // never submits or presents.
    using DrawHook = void (*)(cresk::RenderCommandList*, cresk::RenderFramebuffer*);
    using DeinitHook = void (*)();

    static void set(InitHook init, DrawHook draw, DeinitHook deinit);
    static InitHook getInitHook();
    static DrawHook getDrawHook();
    static DeinitHook getDeinitHook();
};

} // namespace Ilvo
