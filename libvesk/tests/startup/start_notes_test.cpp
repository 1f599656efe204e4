// The one message a start shows of what it put right: a few notes, each a
// few lines at most, the rest whole in a file of the data folder that the
// message names; and the notes of a record whose names fill megabytes.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../files/scratch_dir.h"
#include "vesk/mods/installer_copies.h"
#include "vesk/start_notes.h"

namespace fs = std::filesystem;
using vesk::test::read_text;
using vesk::test::ScratchDir;

namespace {

// Whether the bytes are whole UTF-8 sequences.
bool whole_utf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; k++) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
    return n;
}

// Note i of a kind: short; one long paragraph of accented words; a short
// paragraph followed by a long one.
std::string note(int kind, int i) {
    const std::string id = "note " + std::to_string(1000 + i) + ":";
    if (kind == 0) return id + " m" + std::to_string(i) + ".vkm was not installed. Install it again.";
    std::string words;
    while (words.size() < 3000) words += " d\xc3\xa9j\xc3\xa0 vu";
    if (kind == 1) return id + words;
    return id + " look at a, b, c and 400 more in the mods folder.\n\nEvery one of them:" + words;
}

} // namespace

// However many notes a start has, and however long: the message holds each
// once, the first 20 of them, each with at least its first 600 bytes and at
// most its first paragraph; it is never cut inside a character; when it
// leaves anything out, every note is written whole to start_notes.txt in the
// data folder, each once, and the message's last line names that file;
// otherwise no such file is written.
TEST(StartNotes, TheMessageHoldsAFewNotesAFewLinesEachAndTheFileHoldsThemAll) {
    const size_t bound = vesk::max_shown_note_bytes;
    for (const int kind : {0, 1, 2}) {
        for (const int count : {1, 12, 20, 21, 200}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(count) + " notes");
            ScratchDir dir;
            const fs::path file = dir / "start_notes.txt";
            std::vector<std::string> notes;
            for (int i = 0; i < count; i++) {
                notes.push_back(note(kind, i));
                if (i % 3 == 0) notes.push_back(note(kind, i)); // told twice
            }
            const std::string message = vesk::start_notes_message(notes, dir.path());
            const size_t shown = std::min<size_t>(count, 20);
            EXPECT_TRUE(whole_utf8(message));
            EXPECT_LE(message.size(), shown * (bound + 2) + 400 + file.string().size());
            bool left_out = count > 20;
            for (int i = 0; i < count; i++) {
                const std::string& whole = note(kind, i);
                const std::string paragraph = whole.substr(0, whole.find("\n\n"));
                const std::string id = whole.substr(0, whole.find(':') + 1);
                if (static_cast<size_t>(i) >= shown) {
                    EXPECT_EQ(message.find(id), std::string::npos) << id;
                    continue;
                }
                EXPECT_EQ(count_of(message, id), 1u) << id;
                EXPECT_NE(message.find(whole.substr(0, std::min<size_t>(600, paragraph.size()))), std::string::npos)
                    << id;
                if (paragraph.size() <= bound) {
                    EXPECT_NE(message.find(paragraph), std::string::npos) << id;
                }
                EXPECT_EQ(message.find("Every one of them"), std::string::npos);
                left_out = left_out || paragraph.size() < whole.size() || paragraph.size() > bound;
            }
            if (!left_out) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
                EXPECT_EQ(message.find("start_notes.txt"), std::string::npos);
                continue;
            }
            const std::string last = message.substr(message.rfind("\n\n") + 2);
            EXPECT_NE(last.find("in full, is written in " + file.string() + "."), std::string::npos) << last;
            EXPECT_EQ(last.find("... and " + std::to_string(count - 20) + " more.") == 0, count > 20) << last;
            const std::string written = read_text(file);
            for (int i = 0; i < count; i++) {
                EXPECT_EQ(count_of(written, note(kind, i)), 1u) << i;
            }
        }
    }
    EXPECT_EQ(vesk::start_notes_message({}, fs::temp_directory_path()), "");
}

// The file cannot be written (a folder stands at its name): the message says
// so, and every note goes whole to standard error.
TEST(StartNotes, WhenTheFileCannotBeWrittenTheNotesGoToStandardError) {
    ScratchDir dir;
    fs::create_directory(dir / "start_notes.txt");
    std::vector<std::string> notes;
    for (int i = 0; i < 30; i++) notes.push_back(note(0, i));
    testing::internal::CaptureStderr();
    const std::string message = vesk::start_notes_message(notes, dir.path());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("Every note was written to standard error, since " + (dir / "start_notes.txt").string() +
                           " could not be written."),
              std::string::npos)
        << message;
    for (const std::string& n : notes) EXPECT_NE(said.find(n + "\n"), std::string::npos) << n;
    EXPECT_TRUE(fs::is_directory(dir / "start_notes.txt"));
}

// A record within its bounds whose targets bear the longest names (3,900 of
// 1,019 bytes, 4 MB), none of them marked: the start leaves them and tells
// it in a note that names the first few and how many more, every name whole
// in its last paragraph; the message holds the first part and the file all.
TEST(StartNotes, ARecordOfThousandsOfLongNamesIsToldAsACountAndTheFirstFew) {
    ScratchDir dir;
    const fs::path mods = dir / "mods";
    const std::vector<std::string> parts = {std::string(200, 'd'), std::string(200, 'e'), std::string(200, 'f'),
                                            std::string(200, 'g')};
    fs::path folder = mods;
    for (const std::string& part : parts) folder /= part;
    fs::create_directories(folder);
    nlohmann::json targets = nlohmann::json::array();
    std::vector<std::string> names;
    for (int i = 0; i < 3900; i++) {
        std::string last = std::to_string(10000 + i);
        last += std::string(1019 - 4 * 201 - last.size() - 4, 'x') + ".vkm";
        const std::string name = parts[0] + "/" + parts[1] + "/" + parts[2] + "/" + parts[3] + "/" + last;
        ASSERT_EQ(name.size(), 1019u);
        names.push_back(name);
        targets.push_back({{"name", name}, {"had", "nothing"}, {"placed", false}});
    }
    const std::string record =
        nlohmann::json{{"installs", {{{"id", 1}, {"phase", "committing"}, {"targets", targets}}}}}.dump();
    ASSERT_LE(record.size(), vesk::mods::max_record_bytes);
    vesk::test::write_text(vesk::mods::install_record_file(mods), record);

    const std::vector<std::string> notes = vesk::mods::finish_interrupted_installs(mods);
    ASSERT_EQ(notes.size(), 1u);
    const std::string& told = notes[0];
    const std::string head = told.substr(0, told.find("\n\n"));
    EXPECT_NE(head.find("and 3897 more in the mods folder"), std::string::npos) << head.substr(0, 2000);
    EXPECT_LE(head.size(), 1000u);
    // The last paragraph: every name on a line of its own, in the record's order.
    const std::string marker = "\n\nEvery one of them:\n";
    const size_t list = told.find(marker);
    ASSERT_NE(list, std::string::npos);
    std::vector<std::string> listed;
    for (size_t start = list + marker.size(); start <= told.size();) {
        const size_t end = std::min(told.find('\n', start), told.size());
        listed.push_back(told.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> quoted;
    for (const std::string& name : names) quoted.push_back("\"" + name + "\"");
    EXPECT_EQ(listed, quoted);
    EXPECT_TRUE(fs::is_directory(folder)) << "nothing of it was touched";

    const std::string message = vesk::start_notes_message(notes, dir.path());
    EXPECT_LE(message.size(), vesk::max_shown_note_bytes + 400 + dir.path().string().size());
    EXPECT_NE(message.find("and 3897 more"), std::string::npos) << message;
    EXPECT_NE(message.find((dir / "start_notes.txt").string()), std::string::npos) << message;
    EXPECT_NE(read_text(dir / "start_notes.txt").find(told), std::string::npos) << "the note whole";
}
