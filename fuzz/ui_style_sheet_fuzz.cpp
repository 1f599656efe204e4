// UI style sheets, applied to a small fixed document.
#include <memory>
#include <string>

#include "rml/core.h"
#include "ui_support.h"

namespace {

const char* const body =
    "<div id=\"a\" class=\"x y\"><p>text <span class=\"y\">more</span></p><button id=\"b\">Go</button>"
    "<input type=\"range\" min=\"0\" max=\"10\"/><img src=\"missing.png\"/></div>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rml::Context* c = vesk_fuzz::ui_context();
    std::string rcss(reinterpret_cast<const char*>(data), size);
    auto sheet = std::make_shared<Rml::StyleSheetContainer>();
    sheet->LoadStyleSheetFromString(rcss, "fuzz.rcss");
    Rml::ElementDocument* document = c->CreateDocument();
    document->SetStyleSheetContainer(sheet);
    document->SetInnerRML(body);
    document->Show(Rml::ModalFlag::None, Rml::FocusFlag::None);
    c->Update();
    c->Render();
    std::vector<Rml::Selector> selectors;
    (void)Rml::ParseSelectorList(rcss, selectors);
    c->UnloadAllDocuments();
    c->Update();
    return 0;
}
