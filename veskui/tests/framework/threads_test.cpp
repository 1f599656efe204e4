// Contexts built on two threads while a third draws frames: the UI lock is
// taken before any context's own lock, so none of them can deadlock.
#include "fixture.h"

#include <atomic>
#include <thread>

using namespace veskui;
using fwtest::Probe;

namespace {

using ThreadsTest = fwtest::UiTest;

TEST_F(ThreadsTest, BuildersAndTheDrawThreadShareContexts) {
    ContextId contexts[2] = {create_context_with_document(), create_context_with_document()};
    constexpr int kElements = 200;
    std::atomic<int> done{0};
    std::vector<Probe*> built[2];
    auto builder = [&](int which) {
        ContextId ctx = contexts[which];
        for (int i = 0; i < kElements; ++i) {
            ctx.open();
            Probe* p = ctx.create_element<Probe>(ctx.get_root_element(), events(EventType::Update), true);
            p->set_text("row " + std::to_string(i));
            built[which].push_back(p);
            ctx.close();
        }
        done.fetch_add(1);
    };
    std::thread a(builder, 0), b(builder, 1);
    // The draw thread: a whole frame under the UI lock, each context opened in turn.
    auto frame = [&] {
        std::lock_guard lock(ui_lock());
        for (ContextId ctx : contexts) {
            ctx.open();
            ctx.process_updates();
            ctx.close();
        }
        engine->Update();
    };
    while (done.load() < 2) frame();
    a.join();
    b.join();
    frame();
    for (int which = 0; which < 2; ++which) {
        ASSERT_EQ(built[which].size(), static_cast<size_t>(kElements));
        for (Probe* p : built[which]) EXPECT_EQ(p->count(EventType::Update), 1u);
        EXPECT_EQ(built[which].back()->get_rml_element()->GetInnerRML(), "row " + std::to_string(kElements - 1));
    }
}

} // namespace
