#pragma once
// What a start tells the user of what it put right, in one message that a
// window can show: each note once, a few of them, each cut to a few lines.
// Whatever the message leaves out is written whole to a file in the data
// folder, which the message names.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

inline constexpr size_t most_start_notes_shown = 20;
inline constexpr size_t max_shown_note_bytes = 800;

// "start_notes.txt" in the data folder.
std::filesystem::path start_notes_file(const std::filesystem::path& data_folder);

// A note as a message shows it: its first paragraph (up to the first blank
// line), cut at max_shown_note_bytes with "…" (never inside a UTF-8
// sequence). `cut` tells whether anything of it was left out.
std::string shown_note(std::string_view note, bool& cut);

// The start's one message: each note once, in the order first met, at most
// most_start_notes_shown of them, each as shown_note gives it. When anything
// is left out, every note is written whole to the notes file, which the
// message names; should that fail, the message says so and the notes go to
// standard error. Empty when there is nothing to tell.
std::string start_notes_message(const std::vector<std::string>& notes, const std::filesystem::path& data_folder);

} // namespace vesk
