// The program's entry: prepares the process, registers the game, builds the
// configuration and hands the port's callbacks to the runtime.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "audio_output.h"
#include "cheats.h"
#include "crash_handler.h"
#include "port_assets.h"
#include "framework/ui_program.h"
#include "framework/ui_theme.h"
#include "framework/ui_typography.h"
#include "port_callbacks.h"
#include "port_errors.h"
#include "port_options.h"
#include "port_window.h"
#include "screens/ui_config.h"
#include "screens/ui_drop_files.h"
#include "screens/ui_mod_installer.h"
#include "section_table.h"
#include "translated_functions.h"
#include "veskinput/controllers.h"
#include "veskinput/game_input.h"
#include "veskinput/events.h"
#include "veskinput/input.h"
#include "veskinput/profiles.h"
#include "nuvoline/error.h"
#include "vesk/files/data_folder.h"
#include "vesk/game.h"
#include "vesk/quick_end.h"
#include "vesk/runtime.h"
#include "vesk/startup.h"

namespace vd {

namespace {

constexpr const char* project_version_text = "0.1.0";
constexpr const char* program_id = "vdvesk";

const std::vector<vesk::GameEntry> game_entries = [] {
    vesk::GameEntry e;
    e.rom_hash = 0xF5F240B373301B9Dull;
    e.internal_name = "VANDREL";
    e.display_name = "Vandrel: Oskarune";
    e.game_id = "vd.n64.us.1.0";
    e.mod_game_id = "vd";
    e.save_type = 5;
    e.reserved_flag = true;
    e.entry_address = 0x80028400;
    e.entry_function = func_80028400;
    e.thread_init = nullptr;
    e.on_init = on_game_init;
    return std::vector<vesk::GameEntry>{e};
}();

[[noreturn]] void print_terminate_reason() {
    if (std::exception_ptr active = std::current_exception()) {
        try {
            std::rethrow_exception(active);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "UNHANDLED EXCEPTION: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "UNHANDLED EXCEPTION: (unrecognized exception type)\n");
        }
    } else {
        std::fprintf(stderr, "std::terminate() called with no active exception.\n");
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::abort();
}

void register_section_table() {
    vesk::set_section_tables(game_sections, game_section_count, game_section_slot_count);
    install_crash_handler(game_sections, game_section_count);
}

// The UI's blue accents become green: swap the green and blue bytes.
void tint_theme_colours() {
    using veskui::ThemeColor;
    static constexpr ThemeColor tinted[] = {
        ThemeColor::Background1, ThemeColor::Background2, ThemeColor::Background3,  ThemeColor::BGOverlay,
        ThemeColor::ModalOverlay, ThemeColor::BGShadow2,  ThemeColor::Primary,      ThemeColor::PrimaryL,
        ThemeColor::PrimaryD,    ThemeColor::PrimaryA5,   ThemeColor::PrimaryA20,   ThemeColor::PrimaryA30,
        ThemeColor::PrimaryA50,  ThemeColor::PrimaryA80,  ThemeColor::Elevated,     ThemeColor::ElevatedSoft,
        ThemeColor::ElevatedBorder, ThemeColor::ElevatedBorderHard, ThemeColor::A,  ThemeColor::AL,
        ThemeColor::AD,          ThemeColor::AA5,         ThemeColor::AA20,         ThemeColor::AA30,
        ThemeColor::AA50,        ThemeColor::AA80,
    };
    for (ThemeColor c : tinted) {
        veskui::Color v = veskui::get_theme_color(c);
        veskui::set_theme_color(c, {v.r, v.b, v.g, v.a});
    }
}

void set_default_bindings() {
    using veskinput::GameInput;
    using veskinput::InputField;
    constexpr uint32_t axis = 4;
    constexpr uint32_t button = 3;
    veskinput::set_default_mapping(GameInput::Y_AXIS_POS, {InputField{axis, 4}});
    veskinput::set_default_mapping(GameInput::Y_AXIS_NEG, {InputField{axis, -4}});
    veskinput::set_default_mapping(GameInput::X_AXIS_NEG, {InputField{axis, -3}});
    veskinput::set_default_mapping(GameInput::X_AXIS_POS, {InputField{axis, 3}});
    veskinput::set_default_mapping(GameInput::Z, {InputField{axis, 6}});
    veskinput::set_default_mapping(GameInput::R, {InputField{axis, 5}});
    veskinput::set_default_mapping(GameInput::C_UP, {InputField{axis, -2}, InputField{button, 7}});
    veskinput::set_default_mapping(GameInput::C_DOWN, {InputField{axis, 2}, InputField{button, 10}});
    veskinput::set_default_mapping(GameInput::C_LEFT, {InputField{axis, -1}, InputField{button, 3}});
    veskinput::set_default_mapping(GameInput::C_RIGHT, {InputField{axis, 1}, InputField{button, 1}});
}

int main_volume_percent() {
    try {
        return static_cast<int>(veskui::config::get_main_volume());
    } catch (const std::exception&) {
        return 100; // no sound tab: full volume
    }
}

// Once the runtime has stopped, however the end came about.
void finish_ui_work_at_exit() {
    // A drop or F11 that still waited for a file chooser is done now.
    veskinput::finish_held_ui_work();
    // No staged copy outlives the program; the drops that waited for a
    // question to be answered are told in one box.
    veskui::end_mod_work_at_exit();
}

int run(int argc, char** argv) {
    std::set_terminate(print_terminate_reason);
    // The file chooser's toolkit draws without OpenGL, yet probes the GL
    // driver as it opens its display; a display lost during the probe
    // crashed the program inside the driver. Set before any thread runs.
    setenv("GDK_GL", "disable", 0);

    vesk::Version version;
    if (!vesk::Version::parse(project_version_text, version)) {
        std::fprintf(stderr, "Invalid version string: %s\n", project_version_text);
        return 1;
    }

    // Nobody is there to answer a box in automated runs.
    if (wants_no_message_boxes(argc, argv)) {
        set_message_boxes_enabled(false);
    }
    // Messages until the window is up (settings replaced by their backup)
    // are shown there, not only on standard error.
    nuvoline::hold_error_messages();

    register_section_table();
    set_crash_message_box(show_crash_box);
    tint_theme_colours();

    veskui::programconfig::set_program_name(program_name);
    veskui::programconfig::set_program_id(program_id);

    set_sdl_hints();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !open_audio_device(44100)) {
        std::fprintf(stderr, "Continuing without sound.\n");
    }
    set_main_volume_source(main_volume_percent);

    veskui::register_primary_font("Exo2.ttf", "Exo 2");
    // Without its assets the launcher would show no text: end here instead.
    if (!check_assets(veskui::get_primary_font_file())) {
        return 1;
    }

    // Without a display no window can be made: found out before the data
    // folder and the settings files are written, not after.
    const std::string window_text = window_problem();
    if (!window_text.empty()) {
        nuvoline::show_error_message(window_text.c_str());
        nuvoline::show_held_error_messages(show_error_box);
        return 1;
    }

    const std::filesystem::path app_folder = veskui::get_app_folder_path();
    // The settings are loaded (and their defaults written) before the runtime
    // makes its folders: the folder is made ready, and claimed against a
    // second copy of the program, before anything is written.
    const std::string folder_problem = vesk::claim_data_folder(app_folder);
    if (!folder_problem.empty()) {
        nuvoline::show_error_message(folder_problem.c_str());
        nuvoline::show_held_error_messages(show_error_box);
        return 1;
    }
    vesk::set_app_data_dir(app_folder);
    set_crash_log_folder(app_folder.string().c_str()); // the log falls back to "crash_log.txt" there

    for (const vesk::GameEntry& entry : game_entries) {
        vesk::register_game(entry);
    }

    set_default_bindings();
    veskinput::set_single_player_mode(true);

    veskui::config::GeneralTabOptions general_rows;
    general_rows.rumble_strength = true;
    add_general_options(veskui::config::create_general_tab(general_rows, "General"));
    add_graphics_options(veskui::config::create_graphics_tab("Graphics"));
    veskui::config::create_controls_tab("Controls");
    veskui::config::create_sound_tab("Sound");
    veskui::config::create_mods_tab("Mods");
    cheats::add_cheats_tabs();

    veskui::config::finalize();
    if (local_multiplayer_enabled()) {
        veskinput::set_single_player_mode(false);
    }

    vesk::RuntimeStartupInfo info;
    info.argc = argc;
    info.argv = argv;
    info.project_version = version;
    info.window_handle = vesk::WindowHandle{nullptr, 0xFFFFFFFFu};
    info.rsp_callbacks.get_rsp_microcode = rsp_microcode_for_task;
    info.renderer_callbacks.create_render_context = make_render_context;
    info.renderer_callbacks.api_display_name = nullptr;
    info.audio_callbacks.push_samples = queue_audio_samples;
    info.audio_callbacks.samples_pending = audio_frames_remaining;
    info.audio_callbacks.reopen_output = reopen_audio_device;
    info.input_callbacks.refresh_inputs = veskinput::poll_input;
    info.input_callbacks.read_pad = veskinput::get_n64_input;
    info.input_callbacks.drive_rumble = veskinput::set_rumble;
    info.input_callbacks.pad_device_info = controller_device_info;
    info.gfx_callbacks.open_gfx_system = init_sdl;
    info.gfx_callbacks.open_window = create_main_window;
    info.gfx_callbacks.pump_gfx_system = per_frame_update;
    info.events_callbacks.on_vertical_retrace = veskinput::update_rumble;
    info.events_callbacks.on_gfx_ready = nullptr;
    info.error_handling_callbacks.show_error_text = show_error_box;
    info.thread_callbacks.thread_display_name = game_thread_name;
    const bool requeue[7] = {true, true, true, false, false, false, true}; // timer SP SI AI VI PI DP
    for (int i = 0; i < 7; ++i) {
        info.message_requeue_flags[i] = requeue[i];
    }

    // A lost display ends the program from wherever it was met, past this return.
    vesk::set_work_after_stop(finish_ui_work_at_exit);
    return vesk::start_runtime(info);
}

} // namespace

} // namespace vd

int main(int argc, char** argv) {
    const int status = vd::run(argc, argv);
    vd::finish_ui_work_at_exit();
    // End at once: static destructors and exit handlers never run; what
    // was registered for a quick exit (the renderer's compile threads, ended
    // first so that the exit frees memory at normal priority) does.
    vesk::quick_end(status);
}
