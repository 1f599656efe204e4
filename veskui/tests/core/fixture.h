// A context with one document for the engine's tests.
#pragma once

#include "rml/core.h"

#include <gtest/gtest.h>

namespace uitest {

// A clock the test moves by hand.
class TestSystem : public Rml::SystemInterface {
public:
    double GetElapsedTime() override { return now; }
    double now = 0;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        Rml::SetSystemInterface(&system);
        Rml::Initialise();
        context = Rml::CreateContext("test", {800, 600});
        document = context->CreateDocument();
        document->Show(Rml::ModalFlag::None, Rml::FocusFlag::None);
    }
    void TearDown() override { Rml::Shutdown(); }

    void Sheet(const std::string& rcss) {
        auto sheet = std::make_shared<Rml::StyleSheetContainer>();
        sheet->LoadStyleSheetFromString(rcss, "test.rcss");
        document->SetStyleSheetContainer(sheet);
    }
    void Body(const std::string& rml) {
        document->SetInnerRML(rml);
        context->Update();
    }
    Rml::Element* Get(const std::string& id) {
        Rml::Element* e = document->GetElementById(id);
        EXPECT_NE(e, nullptr) << id;
        return e;
    }
    struct Rect {
        float x, y, w, h;
    };
    Rect BorderBox(const std::string& id) {
        Rml::Element* e = Get(id);
        if (!e) return {-1, -1, -1, -1};
        Rml::Vector2f o = e->GetAbsoluteOffset(Rml::BoxArea::Border);
        Rml::Vector2f s = e->GetBox().GetSize(Rml::BoxArea::Border);
        return {o.x, o.y, s.x, s.y};
    }

    // One frame of 1/60 s.
    void Frame() {
        system.now += 1.0 / 60.0;
        context->Update();
    }

    TestSystem system;
    Rml::Context* context = nullptr;
    Rml::ElementDocument* document = nullptr;
};

#define EXPECT_RECT(r, X, Y, W, H)         \
    do {                                   \
        auto rr = (r);                     \
        EXPECT_FLOAT_EQ(rr.x, X) << "x";   \
        EXPECT_FLOAT_EQ(rr.y, Y) << "y";   \
        EXPECT_FLOAT_EQ(rr.w, W) << "w";   \
        EXPECT_FLOAT_EQ(rr.h, H) << "h";   \
    } while (0)

}  // namespace uitest
