// Element kinds with behaviour of their own: text inputs, selects, images
// and SVG icons.
#pragma once

#include "rml/element.h"

namespace Rml {

// <input type="text"> and <input type="password">: a one-line text field with
// a caret, a selection and the clipboard. Every edit sets the "value"
// attribute and sends "change" with the parameter "value".
class ElementFormControlInput : public Element {
public:
    explicit ElementFormControlInput(const String& tag);
    ~ElementFormControlInput() override;

    String GetValue() const;
    void SetValue(const String& value);
    bool IsPassword() const;
    // Caret and selection in bytes of the value, always on character boundaries.
    size_t GetCaretIndex() const { return caret_; }
    void SetCaretIndex(size_t index);
    void GetSelection(size_t& begin, size_t& end) const;
    void SetSelectionRange(size_t begin, size_t end);
    String GetSelectedText() const;
    // What the field shows: the value, or one mask character per character.
    String GetDisplayText() const;
    ElementText* GetTextElement() const { return text_; }

    void OnAttributeChange(const ElementAttributes& changed) override;
    void ProcessDefaultAction(Event& event) override;
    // The character boundary nearest to a document x position, in bytes of the value.
    size_t GetIndexAt(float x);
    // While the mouse is held after a press in the field: the caret follows
    // it and the selection runs from where the press was.
    void DragCaret(float x);

private:
    void Insert(const String& text);
    void DeleteSelection();
    void Changed();
    void SyncText();
    size_t PrevChar(size_t i) const;
    size_t NextChar(size_t i) const;

    String value_;
    size_t caret_ = 0;
    size_t anchor_ = 0;
    ElementText* text_ = nullptr;
    bool syncing_ = false;
};

// <select>: options live in the non-DOM "selectbox" child; "selectvalue"
// shows the chosen one and carries :checked while the list is open.
class ElementFormControlSelect : public Element {
public:
    explicit ElementFormControlSelect(const String& tag);

    void SetValue(const String& value);
    String GetValue() const;
    int GetSelection() const { return selection_; }
    void SetSelection(int index);
    int GetNumOptions() const;
    Element* GetOption(int index) const;
    int Add(const String& rml, const String& value, int before = -1, bool selectable = true);
    void Remove(int index);
    void RemoveAll();
    void ShowSelectBox();
    void HideSelectBox();
    bool IsSelectBoxVisible() const { return open_; }
    // The option the keys point at while the list is open; -1 when closed.
    int GetHighlight() const { return open_ ? highlight_ : -1; }

    void OnChildAdd(Element* child) override;
    void ProcessDefaultAction(Event& event) override;
    void OnUpdate() override;

private:
    void Choose(int index, bool notify);
    void SyncValue();

    Element* value_element_ = nullptr;
    Element* arrow_element_ = nullptr;
    Element* box_element_ = nullptr;
    int selection_ = -1;
    bool open_ = false;
    int highlight_ = -1;
};

// <img src>: a texture by registered name or from an image file.
class ElementImage : public Element {
public:
    explicit ElementImage(const String& tag) : Element(tag) {}
    ~ElementImage() override;
    bool GetIntrinsicDimensions(Vector2f& dimensions, float& ratio) override;
    void OnAttributeChange(const ElementAttributes& changed) override;
    TextureHandle GetTexture();

private:
    bool Load();
    TextureHandle texture_ = 0;
    Vector2i dimensions_;
    bool loaded_ = false;
    bool owned_ = false;  // generated from a file here, released with the element
    std::uint64_t generation_ = 0;  // of the texture cache when a borrowed handle was taken
};

// <svg src>: an SVG file rasterised at its laid-out size and tinted by colour.
class ElementSvg : public Element {
public:
    explicit ElementSvg(const String& tag) : Element(tag) {}
    ~ElementSvg() override;
    bool GetIntrinsicDimensions(Vector2f& dimensions, float& ratio) override;
    void OnAttributeChange(const ElementAttributes& changed) override;
    TextureHandle GetTexture(Vector2i size);

private:
    bool LoadSource();
    void ReleaseTexture();
    String svg_data_;
    Vector2f intrinsic_;
    bool source_loaded_ = false;
    bool source_ok_ = false;
    TextureHandle texture_ = 0;
    Vector2i texture_size_;
};

// Rasterises SVG bytes to RGBA (white, coverage in alpha when tinting);
// false for data that is not a usable SVG.
bool RasteriseSvg(const String& data, Vector2i size, std::vector<byte>& rgba, bool to_white);
bool GetSvgDimensions(const String& data, Vector2f& size);

}  // namespace Rml
