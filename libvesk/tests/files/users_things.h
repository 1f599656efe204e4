#pragma once
// What a user may have put at a name the program also uses: their own file, a
// link (to their file or to nothing), a folder with their file inside. A
// picture of what stands at a name, to be compared byte for byte later.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace vesk::test {

enum class UsersThing { File, Link, LinkToNothing, Folder };
inline constexpr UsersThing users_things[] = {UsersThing::File, UsersThing::Link, UsersThing::LinkToNothing,
                                              UsersThing::Folder};

inline const char* users_thing_name(UsersThing thing) {
    switch (thing) {
    case UsersThing::File: return "the user's file";
    case UsersThing::Link: return "a link to the user's file";
    case UsersThing::LinkToNothing: return "a link to nothing";
    case UsersThing::Folder: return "the user's folder";
    }
    return "?";
}

// Puts the thing at `at`; a link leads to "<at>.letter" beside it.
inline void lay_users_thing(UsersThing thing, const std::filesystem::path& at) {
    const std::filesystem::path letter = at.string() + ".letter";
    switch (thing) {
    case UsersThing::File: {
        static const char bytes[] = "my own words\n\0 and bytes\xff";
        write_text(at, std::string(bytes, sizeof bytes - 1));
        break;
    }
    case UsersThing::Link:
        write_text(letter, "my letter");
        std::filesystem::create_symlink(letter, at);
        break;
    case UsersThing::LinkToNothing: std::filesystem::create_symlink(letter, at); break;
    case UsersThing::Folder: write_text(at / "inside.txt", "kept inside"); break;
    }
}

// What stands at the name, and what it holds: equal pictures, equal bytes.
inline std::string picture_of(const std::filesystem::path& at) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::symlink_status(at, ec);
    if (std::filesystem::is_symlink(st)) {
        const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
        return "a link to " + to.string() + " (" + picture_of(to) + ")";
    }
    if (std::filesystem::is_regular_file(st)) return "a file holding [" + read_text(at) + "]";
    if (std::filesystem::is_directory(st)) {
        std::string text = "a folder of {";
        std::vector<std::filesystem::path> inside;
        for (const auto& entry : std::filesystem::directory_iterator(at, ec)) inside.push_back(entry.path());
        std::sort(inside.begin(), inside.end());
        for (const auto& p : inside) text += p.filename().string() + ": " + picture_of(p) + "; ";
        return text + "}";
    }
    return std::filesystem::exists(st) ? "something else" : "nothing";
}

// The names in a folder.
inline std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

} // namespace vesk::test
