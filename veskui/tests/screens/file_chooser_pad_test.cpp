// The desktop's file chooser, up over the window as "Load ROM" shows it, and
// a virtual game controller whose presses come through SDL's queue and the
// input layer's event loop: B and Back close the chooser as cancelled, and
// what the pad pressed while it was up never reaches the window behind.
// GTK can be set up once per process, so each case runs in a child process.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../framework/virtual_pads.h"
#include "core/ilvo_file_dialog.h"
#include "framework/ui_program.h"
#include "framework/ui_state.h"
#include "screens/ui_config.h"

#if VESKUI_HAVE_GTK3
#include <gtk/gtk.h>
#endif

namespace {

#if VESKUI_HAVE_GTK3

std::atomic<bool> chooser_shown{false};

GtkDialog* shown_chooser() {
    GList* windows = gtk_window_list_toplevels();
    GtkDialog* found = nullptr;
    for (GList* w = windows; w != nullptr; w = w->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) {
            found = GTK_DIALOG(w->data);
        }
    }
    g_list_free(windows);
    return found;
}

// On GTK's thread, while the chooser runs.
gboolean watch_chooser(gpointer) {
    chooser_shown.store(shown_chooser() != nullptr);
    return G_SOURCE_CONTINUE;
}

// The hang guard's way out: the chooser answered as the user would.
gboolean cancel_chooser(gpointer) {
    if (GtkDialog* dialog = shown_chooser()) {
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// Hang guards, not speed goals.
template <typename Done> bool wait_for(Done done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        veskinput::test::SdlPads::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Opens the chooser from a thread of its own, as the launcher's "Load ROM"
// does from the UI's, presses A and then the button on the pad, and reports
// whether the chooser closed as cancelled with nothing left for the window.
[[noreturn]] void chooser_closed_by(SDL_GameControllerButton button) {
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    Ilvo::FileDialog::setBackend(Ilvo::makeNativeFileDialogBackend());
    (void)veskui::set_file_dialogs_backend(nullptr);  // the desktop's chooser
    veskui::config::create_general_tab(veskui::config::GeneralTabOptions{}, "General");  // the event loop reads it
    fwtest::VirtualPads pads;
    SDL_GameController* pad = pads.ok() ? pads.plug("Chooser pad") : nullptr;
    if (pad == nullptr) {
        std::fprintf(stderr, "no virtual pad: %s\n", SDL_GetError());
        std::_Exit(1);
    }
    SDL_Event drained;
    while (veskui::try_deque_event(drained)) {
    }

    const guint watch = g_timeout_add(20, watch_chooser, nullptr);
    std::atomic<bool> answered{false};
    bool chosen = true;
    std::thread ui([&] {
        veskui::open_file_dialog([&](bool ok, std::filesystem::path) {
            chosen = ok;
            answered.store(true);
        });
    });
    bool ok = wait_for([] { return chooser_shown.load(); }, 60);
    if (!ok) {
        std::fprintf(stderr, "no chooser came up\n");
    }
    fwtest::VirtualPads::press(pad, SDL_CONTROLLER_BUTTON_A);  // the chooser's own: nothing
    fwtest::VirtualPads::press(pad, button);
    if (!wait_for([&] { return answered.load(); }, 30)) {
        std::fprintf(stderr, "the pad's button left the chooser up\n");
        ok = false;
        g_timeout_add(20, cancel_chooser, nullptr);
    }
    ui.join();
    g_source_remove(watch);
    if (chosen) {
        std::fprintf(stderr, "the chooser did not answer as cancelled\n");
        ok = false;
    }
    // The presses were for the chooser: none reaches the window behind it
    // (a release is harmless there).
    SDL_Event e;
    while (veskui::try_deque_event(e)) {
        if (e.type == SDL_CONTROLLERBUTTONDOWN) {
            std::fprintf(stderr, "button %d reached the window\n", e.cbutton.button);
            ok = false;
        }
    }
    if (Ilvo::FileDialog::isOpen.load()) {
        std::fprintf(stderr, "the chooser still counts as open\n");
        ok = false;
    }
    std::_Exit(ok ? 0 : 1);
}

class FileChooserPad : public ::testing::TestWithParam<SDL_GameControllerButton> {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || std::getenv("DISPLAY")[0] == '\0') {
            GTEST_SKIP() << "no display";
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_P(FileChooserPad, ClosesTheChooserAsCancelled) {
    EXPECT_EXIT(chooser_closed_by(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(BAndBack, FileChooserPad,
                         ::testing::Values(SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_BACK),
                         [](const auto& info) { return info.param == SDL_CONTROLLER_BUTTON_B ? "B" : "Back"; });

#endif

} // namespace
