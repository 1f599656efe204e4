// Text inputs and selects.
#include "rml/controls.h"
#include "internal.h"

#include <algorithm>
#include <cmath>

namespace Rml {

// Text input

ElementFormControlInput::ElementFormControlInput(const String& tag) : Element(tag) {
    auto text = std::make_unique<ElementText>();
    text->SetProperty(PropertyId::WhiteSpace, Property(static_cast<int>(Style::WhiteSpace::Pre), Unit::KEYWORD));
    text_ = static_cast<ElementText*>(AppendChild(std::move(text), false));
    SetProperty(PropertyId::OverflowX, Property(static_cast<int>(Style::Overflow::Hidden), Unit::KEYWORD));
    SetProperty(PropertyId::Cursor, Property(String("text"), Unit::STRING));
}

ElementFormControlInput::~ElementFormControlInput() = default;

String ElementFormControlInput::GetValue() const { return value_; }

bool ElementFormControlInput::IsPassword() const { return GetAttribute<String>("type", "") == "password"; }

static String SanitiseLine(const String& in) {
    // One line of valid UTF-8: control characters go, broken bytes become U+FFFD.
    String out;
    for (size_t i = 0; i < in.size();) {
        char32_t cp = internal::NextCodepoint(in, i);
        if (cp < 0x20 || cp == 0x7F) continue;
        internal::AppendUtf8(out, cp);
    }
    return out;
}

void ElementFormControlInput::SetValue(const String& value) {
    RML_UI_LOCK();
    value_ = SanitiseLine(value);
    caret_ = anchor_ = value_.size();
    syncing_ = true;
    SetAttribute("value", value_);
    syncing_ = false;
    SyncText();
}

void ElementFormControlInput::OnAttributeChange(const ElementAttributes& changed) {
    Element::OnAttributeChange(changed);
    if (syncing_) return;
    auto it = changed.find("value");
    if (it != changed.end()) {
        value_ = SanitiseLine(it->second.Get<String>());
        caret_ = anchor_ = value_.size();
        SyncText();
    }
    if (changed.count("type")) SyncText();
}

String ElementFormControlInput::GetDisplayText() const {
    if (!IsPassword()) return value_;
    String out;
    for (size_t i = 0; i < value_.size();) {
        internal::NextCodepoint(value_, i);
        out += '*';
    }
    return out;
}

void ElementFormControlInput::SyncText() {
    if (text_) text_->SetText(GetDisplayText());
}

size_t ElementFormControlInput::PrevChar(size_t i) const {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(value_[i]) & 0xC0) == 0x80) --i;
    return i;
}

size_t ElementFormControlInput::NextChar(size_t i) const {
    if (i >= value_.size()) return value_.size();
    internal::NextCodepoint(value_, i);
    return i;
}

void ElementFormControlInput::SetCaretIndex(size_t index) {
    RML_UI_LOCK();
    index = std::min(index, value_.size());
    while (index > 0 && index < value_.size() && (static_cast<unsigned char>(value_[index]) & 0xC0) == 0x80) --index;
    caret_ = anchor_ = index;
}

void ElementFormControlInput::GetSelection(size_t& begin, size_t& end) const {
    begin = std::min(caret_, anchor_);
    end = std::max(caret_, anchor_);
}

void ElementFormControlInput::SetSelectionRange(size_t begin, size_t end) {
    RML_UI_LOCK();
    SetCaretIndex(begin);
    size_t b = anchor_;
    SetCaretIndex(end);
    anchor_ = b;
}

String ElementFormControlInput::GetSelectedText() const {
    size_t b, e;
    GetSelection(b, e);
    return value_.substr(b, e - b);
}

void ElementFormControlInput::DeleteSelection() {
    size_t b, e;
    GetSelection(b, e);
    value_.erase(b, e - b);
    caret_ = anchor_ = b;
}

void ElementFormControlInput::Insert(const String& text) {
    String clean = SanitiseLine(text);
    DeleteSelection();
    value_.insert(caret_, clean);
    caret_ += clean.size();
    anchor_ = caret_;
}

void ElementFormControlInput::Changed() {
    syncing_ = true;
    SetAttribute("value", value_);
    syncing_ = false;
    SyncText();
    Dictionary params;
    params["value"] = value_;
    DispatchEvent("change", params);
}

size_t ElementFormControlInput::GetIndexAt(float x) {
    RML_UI_LOCK();
    if (!text_) return 0;
    UpdateLayoutIfNeeded();
    const ComputedValues& cv = text_->ComputedUnchecked();
    String display = GetDisplayText();
    float local = x - text_->GetLayout().absolute_offset.x;
    // Walk the characters of the value and of what is shown side by side.
    size_t vi = 0, di = 0, best = 0;
    float best_distance = std::abs(local);
    while (vi < value_.size()) {
        internal::NextCodepoint(value_, vi);
        internal::NextCodepoint(display, di);
        float distance = std::abs(local - internal::MeasureText(cv, std::string_view(display).substr(0, di)));
        if (distance < best_distance) {
            best_distance = distance;
            best = vi;
        }
    }
    return best;
}

void ElementFormControlInput::DragCaret(float x) {
    RML_UI_LOCK();
    caret_ = GetIndexAt(x);
}

void ElementFormControlInput::ProcessDefaultAction(Event& event) {
    Element::ProcessDefaultAction(event);
    if (event.GetTargetElement() != this || HasAttribute("disabled")) return;
    if (event.GetId() == EventId::Mousedown && event.GetParameter<int>("button", 0) == 0) {
        caret_ = GetIndexAt(event.GetParameter<float>("mouse_x", 0));
        if (!event.GetParameter<bool>("shift_key", false)) anchor_ = caret_;
        return;
    }
    if (event.GetId() == EventId::Dblclick) {
        // The word under the caret; a password is one word.
        auto is_space = [&](size_t i) { return !IsPassword() && (value_[i] == ' ' || value_[i] == '\t'); };
        size_t b = caret_, e = caret_;
        while (b > 0 && !is_space(PrevChar(b))) b = PrevChar(b);
        while (e < value_.size() && !is_space(e)) e = NextChar(e);
        anchor_ = b;
        caret_ = e;
        return;
    }
    if (event.GetId() == EventId::Textinput) {
        String text = event.GetParameter<String>("text", "");
        if (text == "\n" || text == "\r") return;
        Insert(text);
        Changed();
        return;
    }
    if (event.GetId() != EventId::Keydown) return;
    int key = event.GetParameter<int>("key_identifier", 0);
    bool ctrl = event.GetParameter<bool>("ctrl_key", false);
    bool shift = event.GetParameter<bool>("shift_key", false);
    auto move = [&](size_t to) {
        caret_ = to;
        if (!shift) anchor_ = caret_;
    };
    size_t b, e;
    GetSelection(b, e);
    switch (key) {
    case Input::KI_LEFT: move(shift || b == e ? PrevChar(caret_) : b); break;
    case Input::KI_RIGHT: move(shift || b == e ? NextChar(caret_) : e); break;
    case Input::KI_HOME: move(0); break;
    case Input::KI_END: move(value_.size()); break;
    case Input::KI_BACK:
        if (b == e) anchor_ = PrevChar(caret_);
        DeleteSelection();
        Changed();
        break;
    case Input::KI_DELETE:
        if (b == e) anchor_ = NextChar(caret_);
        DeleteSelection();
        Changed();
        break;
    case Input::KI_A:
        if (ctrl) {
            anchor_ = 0;
            caret_ = value_.size();
        }
        break;
    case Input::KI_C:
    case Input::KI_X:
        // A password is never handed to the clipboard.
        if (ctrl && b != e && !IsPassword()) {
            GetSystemInterface()->SetClipboardText(GetSelectedText());
            if (key == Input::KI_X) {
                DeleteSelection();
                Changed();
            }
        }
        break;
    case Input::KI_V:
        if (ctrl) {
            String clip;
            GetSystemInterface()->GetClipboardText(clip);
            Insert(clip);
            Changed();
        }
        break;
    default: break;
    }
}

// Select

ElementFormControlSelect::ElementFormControlSelect(const String& tag) : Element(tag) {
    value_element_ = AppendChild(std::make_unique<Element>("selectvalue"), false);
    arrow_element_ = AppendChild(std::make_unique<Element>("selectarrow"), false);
    box_element_ = AppendChild(std::make_unique<Element>("selectbox"), false);
    box_element_->SetProperty(PropertyId::Display, Property(0, Unit::KEYWORD));
    box_element_->SetProperty(PropertyId::Position, Property(static_cast<int>(Style::Position::Absolute), Unit::KEYWORD));
    box_element_->SetProperty(PropertyId::Top, Property(100.f, Unit::PERCENT));
    box_element_->SetProperty(PropertyId::Left, Property(0.f, Unit::PX));
    box_element_->SetProperty(PropertyId::Width, Property(100.f, Unit::PERCENT));
    value_element_->SetProperty(PropertyId::PointerEvents, Property(0, Unit::KEYWORD));
}

void ElementFormControlSelect::OnChildAdd(Element* child) {
    // Options appended to the select move into the list box.
    if (child->GetParentNode() == this && child->IsDomElement() && child->GetTagName() == "option") {
        box_element_->AppendChild(RemoveChild(child));
        if (child->HasAttribute("selected") && selection_ < 0) Choose(GetNumOptions() - 1, false);
    }
}

int ElementFormControlSelect::GetNumOptions() const { return box_element_->GetNumChildren(); }

Element* ElementFormControlSelect::GetOption(int index) const { return box_element_->GetChild(index); }

int ElementFormControlSelect::Add(const String& rml, const String& value, int before, bool selectable) {
    RML_UI_LOCK();
    ElementPtr opt = std::make_unique<Element>("option");
    opt->SetAttribute("value", value);
    if (!selectable) opt->SetAttribute("disabled", true);
    Element* raw;
    if (before >= 0 && before < GetNumOptions()) raw = box_element_->InsertBefore(std::move(opt), GetOption(before));
    else raw = box_element_->AppendChild(std::move(opt));
    raw->SetInnerRML(rml);
    for (int i = 0; i < GetNumOptions(); ++i)
        if (GetOption(i) == raw) return i;
    return -1;
}

void ElementFormControlSelect::Remove(int index) {
    RML_UI_LOCK();
    Element* o = GetOption(index);
    if (!o) return;
    box_element_->RemoveChild(o);
    if (selection_ == index) {
        selection_ = -1;
        SyncValue();
    } else if (selection_ > index) {
        --selection_;
    }
}

void ElementFormControlSelect::RemoveAll() {
    RML_UI_LOCK();
    while (GetNumOptions() > 0) box_element_->RemoveChild(GetOption(GetNumOptions() - 1));
    selection_ = -1;
    SyncValue();
}

void ElementFormControlSelect::SetValue(const String& value) {
    RML_UI_LOCK();
    for (int i = 0; i < GetNumOptions(); ++i)
        if (GetOption(i)->GetAttribute<String>("value", "") == value) {
            Choose(i, false);
            return;
        }
}

String ElementFormControlSelect::GetValue() const { return GetAttribute<String>("value", ""); }

void ElementFormControlSelect::SetSelection(int index) {
    RML_UI_LOCK();
    Choose(index, false);
}

void ElementFormControlSelect::SyncValue() {
    Element* o = GetOption(selection_);
    value_element_->SetInnerRML(o ? o->GetInnerRML() : String());
    for (int i = 0; i < GetNumOptions(); ++i) GetOption(i)->SetPseudoClass("checked", i == selection_);
}

void ElementFormControlSelect::Choose(int index, bool notify) {
    Element* o = GetOption(index);
    if (!o) return;
    bool changed = index != selection_;
    selection_ = index;
    String value = o->GetAttribute<String>("value", "");
    SetAttribute("value", value);
    SyncValue();
    if (notify && changed) {
        Dictionary params;
        params["value"] = value;
        DispatchEvent("change", params);
    }
}

void ElementFormControlSelect::ShowSelectBox() {
    RML_UI_LOCK();
    if (open_) return;
    open_ = true;
    highlight_ = selection_;
    box_element_->SetProperty(PropertyId::Display, Property(static_cast<int>(Style::Display::Block), Unit::KEYWORD));
    value_element_->SetPseudoClass("checked", true);
    SetPseudoClass("checked", true);
}

void ElementFormControlSelect::HideSelectBox() {
    RML_UI_LOCK();
    if (!open_) return;
    open_ = false;
    box_element_->SetProperty(PropertyId::Display, Property(0, Unit::KEYWORD));
    value_element_->SetPseudoClass("checked", false);
    SetPseudoClass("checked", false);
}

void ElementFormControlSelect::OnUpdate() {
    // An option chosen from markup gets its text after it was chosen.
    if (Element* o = GetOption(selection_)) {
        String rml = o->GetInnerRML();
        if (rml != value_element_->GetInnerRML()) value_element_->SetInnerRML(rml);
    }
    // The list closes when focus leaves the select.
    if (!open_) return;
    Context* ctx = GetContext();
    Element* f = ctx ? ctx->GetFocusElement() : nullptr;
    if (!f || !IsAncestorOf(f)) HideSelectBox();
}

void ElementFormControlSelect::ProcessDefaultAction(Event& event) {
    Element::ProcessDefaultAction(event);
    if (HasAttribute("disabled")) return;
    Element* target = event.GetTargetElement();
    if (event.GetId() == EventId::Click) {
        // The click may land on an option or its contents.
        for (Element* e = target; e && e != this; e = e->GetParentNode()) {
            if (e->GetParentNode() == box_element_) {
                if (!e->HasAttribute("disabled")) {
                    int index = -1;
                    for (int i = 0; i < GetNumOptions(); ++i)
                        if (GetOption(i) == e) index = i;
                    HideSelectBox();
                    Choose(index, true);
                }
                return;
            }
        }
        if (open_) HideSelectBox();
        else ShowSelectBox();
        return;
    }
    if (event.GetId() == EventId::Keydown && target == this) {
        int key = event.GetParameter<int>("key_identifier", 0);
        if (!open_) return;
        if (key == Input::KI_UP || key == Input::KI_DOWN) {
            int n = GetNumOptions();
            if (n == 0) return;
            int step = key == Input::KI_UP ? -1 : 1;
            int i = highlight_;
            for (int k = 0; k < n; ++k) {
                i = std::clamp(i + step, 0, n - 1);
                if (!GetOption(i)->HasAttribute("disabled")) break;
            }
            highlight_ = i;
            for (int j = 0; j < n; ++j) GetOption(j)->SetPseudoClass("hover", j == highlight_);
            event.StopPropagation();
        } else if (key == Input::KI_RETURN || key == Input::KI_NUMPADENTER) {
            HideSelectBox();
            Choose(highlight_, true);
            event.StopPropagation();
        } else if (key == Input::KI_ESCAPE) {
            HideSelectBox();
            event.StopPropagation();
        }
    }
}

}  // namespace Rml
