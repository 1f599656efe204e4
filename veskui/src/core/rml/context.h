// Contexts, the engine's global set-up, the host interfaces (rendering,
// system) and input identifiers.
#pragma once

#include "rml/element.h"

#include <mutex>

namespace Rml {

namespace Input {
enum KeyIdentifier : unsigned char {
    KI_UNKNOWN = 0,
    KI_SPACE = 1,
    KI_0 = 2, KI_1, KI_2, KI_3, KI_4, KI_5, KI_6, KI_7, KI_8, KI_9,
    KI_A = 12, KI_B, KI_C, KI_D, KI_E, KI_F, KI_G, KI_H, KI_I, KI_J, KI_K, KI_L, KI_M,
    KI_N, KI_O, KI_P, KI_Q, KI_R, KI_S, KI_T, KI_U, KI_V, KI_W, KI_X, KI_Y, KI_Z,
    KI_OEM_1 = 38,       // ;
    KI_OEM_PLUS = 39,
    KI_OEM_COMMA = 40,
    KI_OEM_MINUS = 41,
    KI_OEM_PERIOD = 42,
    KI_OEM_2 = 43,       // /
    KI_OEM_3 = 44,       // `
    KI_OEM_4 = 45,       // [
    KI_OEM_5 = 46,       // backslash
    KI_OEM_6 = 47,       // ]
    KI_OEM_7 = 48,       // quote
    KI_NUMPAD0 = 51, KI_NUMPAD1, KI_NUMPAD2, KI_NUMPAD3, KI_NUMPAD4, KI_NUMPAD5, KI_NUMPAD6, KI_NUMPAD7, KI_NUMPAD8, KI_NUMPAD9,
    KI_NUMPADENTER = 61,
    KI_MULTIPLY = 62,
    KI_ADD = 63,
    KI_SEPARATOR = 64,
    KI_SUBTRACT = 65,
    KI_DECIMAL = 66,
    KI_DIVIDE = 67,
    KI_OEM_NEC_EQUAL = 68,
    KI_BACK = 69,
    KI_TAB = 70,
    KI_CLEAR = 71,
    KI_RETURN = 72,
    KI_PAUSE = 73,
    KI_CAPITAL = 74,
    KI_ESCAPE = 81,
    KI_PRIOR = 86,
    KI_NEXT = 87,
    KI_END = 88,
    KI_HOME = 89,
    KI_LEFT = 90,
    KI_UP = 91,
    KI_RIGHT = 92,
    KI_DOWN = 93,
    KI_INSERT = 98,
    KI_DELETE = 99,
    KI_HELP = 100,
    KI_F1 = 107, KI_F2, KI_F3, KI_F4, KI_F5, KI_F6, KI_F7, KI_F8, KI_F9, KI_F10, KI_F11, KI_F12,
    KI_F13, KI_F14, KI_F15, KI_F16, KI_F17, KI_F18, KI_F19, KI_F20, KI_F21, KI_F22, KI_F23, KI_F24,
    KI_NUMLOCK = 131,
    KI_SCROLL = 132,
    KI_LSHIFT = 138,
    KI_RSHIFT = 139,
    KI_LCONTROL = 140,
    KI_RCONTROL = 141,
    KI_LMENU = 142,
    KI_RMENU = 143,
    KI_LMETA = 175,
    KI_RMETA = 176,
};
enum KeyModifier { KM_CTRL = 1 << 0, KM_SHIFT = 1 << 1, KM_ALT = 1 << 2, KM_META = 1 << 3, KM_CAPSLOCK = 1 << 4, KM_NUMLOCK = 1 << 5, KM_SCROLLLOCK = 1 << 6 };
}  // namespace Input

struct Vertex {
    Vector2f position;
    Colourb colour;
    Vector2f tex_coord;
};
static_assert(sizeof(Vertex) == 20, "vertices are 20 bytes");

// Immediate-mode render interface: geometry is sent every frame.
class RenderInterfaceCompatibility {
public:
    virtual ~RenderInterfaceCompatibility() = default;
    virtual void RenderGeometry(Vertex* vertices, int num_vertices, int* indices, int num_indices, TextureHandle texture, const Vector2f& translation) = 0;
    virtual void EnableScissorRegion(bool enable) = 0;
    virtual void SetScissorRegion(int x, int y, int width, int height) = 0;
    virtual bool LoadTexture(TextureHandle& texture_handle, Vector2i& texture_dimensions, const String& source) = 0;
    virtual bool GenerateTexture(TextureHandle& texture_handle, const byte* source, const Vector2i& source_dimensions) = 0;
    virtual void ReleaseTexture(TextureHandle texture) = 0;
    virtual void SetTransform(const Matrix4f* transform) = 0;
    RenderInterfaceCompatibility* GetAdaptedInterface() { return this; }
};
using RenderInterface = RenderInterfaceCompatibility;

namespace Log {
enum Type { LT_ALWAYS, LT_ERROR, LT_ASSERT, LT_WARNING, LT_INFO, LT_DEBUG, LT_MAX };
void Message(Type type, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace Log

class SystemInterface {
public:
    virtual ~SystemInterface() = default;
    virtual double GetElapsedTime();
    virtual int TranslateString(String& translated, const String& input);
    virtual void JoinPath(String& translated_path, const String& document_path, const String& path);
    virtual bool LogMessage(Log::Type type, const String& message);
    virtual void SetMouseCursor(const String& cursor_name);
    virtual void SetClipboardText(const String& text);
    virtual void GetClipboardText(String& text);
    virtual void ActivateKeyboard(Vector2f caret_position, float line_height);
    virtual void DeactivateKeyboard();

private:
    String clipboard_;  // used when no host clipboard is installed
};

class Plugin {
public:
    enum EventClass { EVT_BASIC = 1, EVT_DOCUMENT = 2, EVT_ELEMENT = 4, EVT_ALL = 7 };
    virtual ~Plugin() = default;
    virtual int GetEventClasses() { return EVT_ALL; }
    virtual void OnInitialise() {}
    virtual void OnShutdown() {}
    virtual void OnContextCreate(Context*) {}
    virtual void OnContextDestroy(Context*) {}
    virtual void OnDocumentOpen(Context*, const String&) {}
    virtual void OnDocumentLoad(ElementDocument*) {}
    virtual void OnDocumentUnload(ElementDocument*) {}
    virtual void OnElementCreate(Element*) {}
    virtual void OnElementDestroy(Element*) {}
};

class Context {
public:
    Context(const String& name, Vector2i dimensions);
    ~Context();

    const String& GetName() const { return name_; }
    void SetDimensions(Vector2i dimensions);
    Vector2i GetDimensions() const { return dimensions_; }
    void SetDensityIndependentPixelRatio(float ratio);
    float GetDensityIndependentPixelRatio() const { return dp_ratio_; }

    ElementDocument* CreateDocument(const String& instancer_name = "body");
    ElementDocument* LoadDocumentFromMemory(const String& rml, const String& source_url = "[from memory]");
    void UnloadDocument(ElementDocument* document);
    void UnloadAllDocuments();
    int GetNumDocuments() const { return static_cast<int>(documents_.size()); }
    ElementDocument* GetDocument(int index) const;
    ElementDocument* GetDocument(const String& id) const;

    // Applies style, layout, scrolling and element updates.
    bool Update();
    // Draws every shown document through the render interface.
    bool Render();

    Element* GetFocusElement() const { return focus_; }
    Element* GetHoverElement() const { return hover_; }
    Vector2i GetMousePosition() const { return mouse_position_; }
    Element* GetElementAtPoint(Vector2f point, const Element* ignore = nullptr);

    // Input; each returns true when the event was not consumed.
    bool ProcessKeyDown(Input::KeyIdentifier key, int key_modifier_state);
    bool ProcessKeyUp(Input::KeyIdentifier key, int key_modifier_state);
    bool ProcessTextInput(char character);
    bool ProcessTextInput(const String& string);
    bool ProcessMouseMove(int x, int y, int key_modifier_state);
    bool ProcessMouseButtonDown(int button_index, int key_modifier_state);
    bool ProcessMouseButtonUp(int button_index, int key_modifier_state);
    bool ProcessMouseWheel(float wheel_delta, int key_modifier_state);
    bool ProcessMouseLeave();

    // Engine internals.
    bool SetFocus(Element* element, bool focus_visible);
    void OnElementDetach(Element* element);
    RenderInterface* GetRenderInterface() const;
    float GetTime() const;
    void AddSmoothScroller(Element* element);

private:
    friend class ElementDocument;
    void UpdateHoverChain(const Dictionary& params);
    // The hovered elements inside the subtree leave the hover chain as the
    // pointer leaving them would (a document being hidden).
    void LeaveHoverInside(Element* subtree);
    void GenerateMouseParams(Dictionary& params, int button = -1) const;
    void GenerateKeyParams(Dictionary& params, Input::KeyIdentifier key, int modifiers) const;
    bool HandleTab(bool forward);
    Element* FindDraggable(Element* element) const;
    // Scroll bars: a press on a thumb starts dragging it, on the track it
    // pages, on an arrow it steps; true when the press was on a scroll bar.
    bool PressScrollbar(Element* target);
    void DragScrollbar();

    String name_;
    Vector2i dimensions_;
    float dp_ratio_ = 1;
    std::vector<ElementDocument*> documents_;  // owned, back to front
    std::vector<ObserverPtr<Element>> smooth_;
    double last_update_ = -1;
    String cursor_;
    Element* focus_ = nullptr;
    Element* hover_ = nullptr;
    std::vector<Element*> hover_chain_;
    std::vector<Element*> active_chain_;
    Element* active_ = nullptr;
    Element* drag_ = nullptr;
    Element* drag_candidate_ = nullptr;
    bool drag_started_ = false;
    bool drag_verbose_ = false;
    Vector2i mouse_position_;
    Vector2i drag_start_position_;
    bool mouse_inside_ = false;
    int mouse_buttons_ = 0;
    double last_click_time_ = -1;
    ObserverPtr<Element> thumb_owner_;  // the scroller whose thumb is being dragged
    bool thumb_vertical_ = true;
    float thumb_grab_ = 0;         // mouse position along the bar at the press
    float thumb_start_scroll_ = 0; // scroll position at the press
};

namespace Factory {
void RegisterElementInstancer(const String& name, ElementInstancer* instancer);
ElementInstancer* GetElementInstancer(const String& tag);
ElementPtr InstanceElement(Element* parent, const String& instancer, const String& tag, const XMLAttributes& attributes);
void RegisterEventListenerInstancer(EventListenerInstancer* instancer);
EventListener* InstanceEventListener(const String& value, Element* element);
SharedStyleSheetContainer InstanceStyleSheetString(const String& string);
}  // namespace Factory

// Counts of the engine's work, for tests and benchmarks.
namespace Diagnostics {
struct LayoutCounters {
    std::uint64_t style_passes = 0;        // documents whose style was brought up to date
    std::uint64_t styled_elements = 0;     // elements whose style was computed
    std::uint64_t layout_passes = 0;       // documents laid out
    std::uint64_t formatted_elements = 0;  // element boxes formatted (cached ones not counted)
};
LayoutCounters GetLayoutCounters();
void ResetLayoutCounters();
}  // namespace Diagnostics

namespace Debugger {
bool Initialise(Context* context);
void Shutdown();
void SetVisible(bool visible);
bool IsVisible();
}  // namespace Debugger

// The UI lock: one recursive mutex over every context, document and element
// and the engine's global state (fonts, textures, factories).
//
// The draw thread holds it for each whole frame (Context::Update, Render and
// the input calls take it themselves as well). Threads that build or change
// documents meanwhile (the main and Gfx threads) must hold it around each
// batch of changes; every mutating call of the engine also takes it on its
// own (element tree and attribute, property, class, text, focus, scroll and
// event calls, document and context creation and removal, fonts and
// textures), so a single call is safe from any thread. Reading an element's
// state from another thread (attributes, computed values, boxes) needs the
// caller to hold the lock, and so does destroying an element outside a
// document. Lock order: the UI lock first, then any lock of the framework's
// own (a context's lock, the context map's lock); the framework must take
// the UI lock before it opens a context, never while it holds one.
std::recursive_mutex& GetUILock();

bool Initialise();
void Shutdown();
bool IsInitialised();
void SetRenderInterface(RenderInterface* render_interface);
RenderInterface* GetRenderInterface();
void SetSystemInterface(SystemInterface* system_interface);
SystemInterface* GetSystemInterface();
Context* CreateContext(const String& name, Vector2i dimensions);
bool RemoveContext(const String& name);
Context* GetContext(const String& name);
Context* GetContext(int index);
int GetNumContexts();
void RegisterPlugin(Plugin* plugin);
void UnregisterPlugin(Plugin* plugin);
const std::vector<Plugin*>& GetPlugins();
// Releases the texture loaded for a source; true when one was released.
bool ReleaseTexture(const String& source);
void ReleaseTextures();
bool LoadFontFace(const String& file_path, bool fallback_face = false, Style::FontWeight weight = Style::FontWeight::Auto);
bool LoadFontFace(const byte* data, int data_size, const String& family, Style::FontStyle style, Style::FontWeight weight = Style::FontWeight::Auto, bool fallback_face = false);

}  // namespace Rml
