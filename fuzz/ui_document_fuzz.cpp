// UI documents: markup with inline style, laid out and drawn once.
#include <string>

#include "rml/core.h"
#include "ui_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rml::Context* c = vesk_fuzz::ui_context();
    std::string rml(reinterpret_cast<const char*>(data), size);
    if (Rml::ElementDocument* document = c->LoadDocumentFromMemory(rml, "fuzz.rml")) {
        document->Show(Rml::ModalFlag::None, Rml::FocusFlag::None);
        c->Update();
        c->Render();
        c->ProcessMouseMove(10, 10, 0);
        c->ProcessKeyDown(Rml::Input::KI_TAB, 0);
        c->Update();
    }
    c->UnloadAllDocuments();
    c->Update();
    return 0;
}
