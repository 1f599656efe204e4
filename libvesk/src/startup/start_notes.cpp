#include "vesk/start_notes.h"
#include "vesk/printable_text.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string_view>
#include <unordered_set>

#include "vesk/files/backed_up_file.h"

namespace fs = std::filesystem;

namespace vesk {

namespace {

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Writes every note whole, after a line that says when; why not, or empty.
std::string write_notes(const std::vector<std::string_view>& notes, const fs::path& path) {
    std::ofstream out;
    open_output_temp(out, path, std::ios::out | std::ios::binary);
    if (out.good()) {
        char when[64] = "";
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        if (localtime_r(&now, &local) != nullptr) {
            std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", &local);
        }
        out << "What the start of " << when << " put right in the mods folder, in full:\n";
        for (std::string_view note : notes) {
            out << '\n' << note << '\n';
        }
    }
    std::error_code why;
    if (!finish_output_temp(out, path, false, &why)) {
        discard_output_temp(path);
        const std::string reason = write_failure_text(path, why);
        return reason.empty() ? "could not be written" : "could not be written: " + reason;
    }
    return {};
}

} // namespace

fs::path start_notes_file(const fs::path& data_folder) { return data_folder / "start_notes.txt"; }

std::string shown_note(std::string_view note, bool& cut) {
    size_t end = std::min(note.find("\n\n"), note.size());
    cut = end < note.size();
    if (end <= max_shown_note_bytes) {
        return std::string(note.substr(0, end));
    }
    cut = true;
    // Room for the mark; a word left whole where a space is near.
    constexpr std::string_view mark = " \u2026";
    end = max_shown_note_bytes - mark.size();
    while (end > 0 && continuation_byte(note[end])) --end;
    const size_t space = note.rfind(' ', end);
    if (space != std::string_view::npos && space > end - end / 8) end = space;
    return std::string(note.substr(0, end)) + std::string(mark);
}

std::string start_notes_message(const std::vector<std::string>& notes, const fs::path& data_folder) {
    std::vector<std::string_view> unique;
    std::unordered_set<std::string_view> seen;
    for (const std::string& note : notes) {
        if (seen.insert(note).second) unique.push_back(note);
    }
    if (unique.empty()) {
        return {};
    }
    bool left_out = unique.size() > most_start_notes_shown;
    std::string text = unique.size() == 1 ? std::string()
                                          : "The mods folder was put right after installs the program ended during:";
    for (size_t i = 0; i < unique.size() && i < most_start_notes_shown; i++) {
        bool cut = false;
        text += (text.empty() ? "" : "\n\n") + shown_note(unique[i], cut);
        left_out = left_out || cut;
    }
    if (!left_out) {
        return text;
    }
    const size_t more = unique.size() > most_start_notes_shown ? unique.size() - most_start_notes_shown : 0;
    const fs::path file = start_notes_file(data_folder);
    const std::string why = write_notes(unique, file);
    text += "\n\n";
    if (more > 0) {
        text += "... and " + std::to_string(more) + " more. ";
    }
    if (why.empty()) {
        return text + (more > 0 ? "Every note" : "The whole of it") + ", in full, is written in " +
               printable(file.string()) + ".";
    }
    for (std::string_view note : unique) {
        std::fprintf(stderr, "%s\n", printable_lines(note).c_str());
    }
    return text + (more > 0 ? "Every note" : "The whole of it") + " was written to standard error, since " +
           printable(file.string()) + " " + why + ".";
}

} // namespace vesk
