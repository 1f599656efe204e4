#include "framework/ui_state.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace veskui;

namespace {

TEST(MenuActions, Lookups) {
    struct KeyCase {
        Rml::Input::KeyIdentifier key;
        MenuAction action;
    } keys[] = {
        {Rml::Input::KI_RETURN, MenuAction::Accept}, {Rml::Input::KI_F, MenuAction::Apply},
        {Rml::Input::KI_F15, MenuAction::Back},      {Rml::Input::KI_ESCAPE, MenuAction::Toggle},
        {Rml::Input::KI_F16, MenuAction::TabLeft},   {Rml::Input::KI_F17, MenuAction::TabRight},
        {Rml::Input::KI_A, MenuAction::None},        {Rml::Input::KI_UNKNOWN, MenuAction::None},
    };
    for (const KeyCase& c : keys) EXPECT_EQ(get_menu_action_for_key(c.key), c.action) << int(c.key);
    EXPECT_EQ(static_cast<int>(Rml::Input::KI_F), 17);
    EXPECT_EQ(static_cast<int>(Rml::Input::KI_F15), 121);

    struct InputCase {
        uint32_t action;
        uint32_t input;
        int32_t sdl_key;
    } inputs[] = {{0, 24, 0}, {1, 19, 0x0D}, {2, 21, 0x66}, {3, 20, 0x4000006A}, {4, 18, 0x1B}, {5, 22, 0x4000006B}, {6, 23, 0x4000006C}, {7, 24, 0}};
    for (const InputCase& c : inputs) {
        EXPECT_EQ(get_menu_action_input(static_cast<MenuAction>(c.action)), c.input) << c.action;
        EXPECT_EQ(get_menu_action_sdl_key(static_cast<MenuAction>(c.action)), c.sdl_key) << c.action;
    }
    for (int sc = 100; sc < 112; ++sc) EXPECT_EQ(is_hidden_menu_scancode(sc), sc >= 106 && sc <= 108) << sc;
}

TEST(EventQueue, EveryProducersEventsArriveInItsOwnOrder) {
    SDL_Event drained;
    while (try_deque_event(drained)) {
    }
    constexpr int kThreads = 4;
    constexpr int kEach = 3000;  // more than the initial room
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                SDL_Event e{};
                e.type = SDL_USEREVENT;
                e.user.code = t;
                e.user.windowID = static_cast<Uint32>(i);
                queue_event(e);
            }
        });
    }
    for (auto& t : threads) t.join();
    std::vector<int> next(kThreads, 0);
    int total = 0;
    SDL_Event e;
    while (try_deque_event(e)) {
        ASSERT_EQ(e.type, SDL_USEREVENT);
        int t = e.user.code;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(static_cast<int>(e.user.windowID), next[t]) << "producer " << t;
        next[t] = static_cast<int>(e.user.windowID) + 1;
        ++total;
    }
    EXPECT_EQ(total, kThreads * kEach);
    EXPECT_FALSE(try_deque_event(e));
}

TEST(UiStateRecord, StartsAtItsStatedValuesAndMakesDocumentsOnlyWithAContext) {
    EXPECT_EQ(get_ui_state(), nullptr);
    EXPECT_EQ(create_empty_document(), nullptr);
    auto previous = set_ui_state(std::make_unique<UiState>());
    EXPECT_EQ(previous, nullptr);
    UiState* s = get_ui_state();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->mouse_active || s->controller_active || s->input_mode_known || s->mode_changed);
    EXPECT_TRUE(s->shown.empty());
    EXPECT_EQ(s->last_mouse_x, 0);
    EXPECT_EQ(create_empty_document(), nullptr);
    EXPECT_NE(set_ui_state(nullptr), nullptr);
}

} // namespace

namespace {

// The main thread's F11 and drops while a file chooser on the UI thread holds
// the lock: refused without waiting, run once the lock is free.
TEST(UiLock, WorkRunsOnlyWhenTheLockIsFree) {
    std::mutex step_mutex;
    std::condition_variable step;
    bool held = false, release = false;
    std::thread holder([&] {
        std::lock_guard ui(ui_lock());
        std::unique_lock lock(step_mutex);
        held = true;
        step.notify_all();
        step.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(step_mutex);
        step.wait(lock, [&] { return held; });
    }
    int runs = 0;
    EXPECT_FALSE(run_if_ui_free([&] { ++runs; }));
    EXPECT_EQ(runs, 0);
    {
        std::lock_guard lock(step_mutex);
        release = true;
    }
    step.notify_all();
    holder.join();
    EXPECT_TRUE(run_if_ui_free([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    // The lock is the UI's own: held by the work, and free again after it.
    EXPECT_TRUE(run_if_ui_free([&] {
        std::thread other([&] { EXPECT_FALSE(run_if_ui_free([&] { ++runs; })); });
        other.join();
    }));
    EXPECT_EQ(runs, 1);
    std::thread after([&] { EXPECT_TRUE(run_if_ui_free([&] { ++runs; })); });
    after.join();
    EXPECT_EQ(runs, 2);
}

} // namespace
