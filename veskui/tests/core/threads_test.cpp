// Documents changed from another thread while frames are drawn: every change
// goes through the UI lock. Run under ThreadSanitizer to see races.
#include "fixture.h"
#include "recording.h"

#include <atomic>
#include <thread>

using namespace Rml;
using uitest::DocumentTest;

class ThreadsTest : public DocumentTest {
protected:
    void SetUp() override {
        SetRenderInterface(&render);
        DocumentTest::SetUp();
        Sheet("div { display: block; } .row { display: flex; height: 20px; } .on { background-color: #ff0000; }");
        Body(R"X(<div id="list" style="overflow-y: auto; height: 100px"><div class="row" id="pulse">pulse</div><div class="row"><input id="in" type="text"/></div></div>)X");
    }
    void TearDown() override {
        DocumentTest::TearDown();
        SetRenderInterface(nullptr);
    }
    uitest::RecordingRender render;
};

TEST_F(ThreadsTest, WritesFromAnotherThreadWhileFramesAreDrawn) {
    constexpr int kRounds = 200;
    std::atomic<bool> go{false};
    std::atomic<int> written{0};
    Element* pulse = Get("pulse");
    Element* list = Get("list");
    std::thread writer([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i) {
            // Single calls take the lock themselves ...
            pulse->SetProperty(PropertyId::BorderTopColor, Property(Colourb(255, 255, 255, static_cast<byte>(i)), Unit::COLOUR));
            pulse->SetClass("on", i % 2 == 0);
            // ... a batch holds it around the whole change.
            {
                std::lock_guard<std::recursive_mutex> lock(GetUILock());
                Element* row = list->AppendChild(document->CreateElement("div"));
                row->SetClassNames("row");
                row->SetInnerRML("row " + std::to_string(i));
                if (list->GetNumChildren() > 6) list->RemoveChild(list->GetChild(2));
            }
            static_cast<ElementText*>(pulse->GetFirstChild())->SetText("pulse " + std::to_string(i));
            written.store(i + 1);
        }
    });
    go.store(true);
    int frames = 0;
    while (written.load() < kRounds || frames < 10) {
        context->Update();
        context->Render();
        context->ProcessMouseMove(10, 10 + frames % 50, 0);
        ++frames;
        if (frames > 100000) break;
    }
    writer.join();
    context->Update();
    EXPECT_EQ(static_cast<ElementText*>(pulse->GetFirstChild())->GetText(), "pulse " + std::to_string(kRounds - 1));
    EXPECT_EQ(list->GetNumChildren(), 6);
    EXPECT_FALSE(pulse->IsClassSet("on"));
}
