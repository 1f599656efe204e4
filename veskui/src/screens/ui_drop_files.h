#pragma once
// Installing dropped or picked mod files, reported through the prompt.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "screens/ui_mod_installer.h"
#include "vesk/version.h"

namespace veskui {

// One line of the overwrite question.
struct ModOverwrite {
    std::string old_name;
    std::string new_name;
    vesk::Version old_version;
    vesk::Version new_version;
};

// Nothing once a game has started; everything else is shown in prompts.
// Each path holds the bytes the system named the file with, whatever they
// are: the file is opened, installed and named by those.
void drop_files(const std::vector<std::filesystem::path>& paths);
// Its opening steps, holding the UI lock: the settings window at its mods
// tab and the notice. Returns the rest (staging, questions, install), to run
// once the lock is released; empty when there is nothing more to do. While
// a prompt waits for the user (the overwrite question, a message) or another
// drop is under way, the drop waits for run_waiting_drop_turn.
std::function<void()> begin_drop_files(const std::vector<std::filesystem::path>& paths);
// The main loop's, on each pass: the next waiting drop takes the window, as a
// direct drop does, once no prompt waits and no drop is under way; it stages
// on the calling thread with the notice drawn. Once a game runs no waiting
// drop is installed: the window tells which files were not. Never waits for
// the UI lock.
void run_waiting_drop_turn();
// The drops still waiting their turn when the program ends, as
// finish_drop_at_exit does them, told in one message.
void finish_waiting_drops_at_exit();
// The mods' part of the program's end: an overwrite question left open keeps
// nothing staged, then the waiting drops are done. In that order, so that
// they are judged by what is installed, not refused for its staged copies.
void end_mod_work_at_exit();
// A drop that still waited for the UI when the program ended, with the UI
// gone: installed when nothing needs asking, else refused, and either way
// every problem told with each file named (an error box or standard error).
void finish_drop_at_exit(const std::vector<std::filesystem::path>& paths);

// The pieces, for their tests.
std::string overwrite_line(const ModOverwrite& overwrite);
// The entries that replace a file, with the installed mod's name and version
// ("?" and 0.0.0 when the registry has not opened it).
std::vector<ModOverwrite> collect_overwrites(const ModInstallBatch& batch);

} // namespace veskui
