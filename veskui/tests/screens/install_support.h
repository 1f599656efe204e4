#pragma once
// A scratch application folder with a mods folder, and tiny zips written
// by the tests with libzip.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../framework/mod_saves.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"

namespace installtest {

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, std::string>>;

inline void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Sets or clears the file system's immutable flag (no rename, no change)
// with chattr, as a user would; false where that cannot be done (not
// allowed, or a file system without the flag).
inline bool set_immutable(const fs::path& path, bool on) {
    const std::string command = std::string("chattr ") + (on ? "+i" : "-i") + " '" + path.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// 2024-01-01 12:00 UTC.
inline constexpr time_t fixed_zip_time = 1704110400;

// Entries in the given order, stored or deflated.
inline void write_zip(const fs::path& path, const Entries& entries, bool deflate = false) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_NE(source, nullptr);
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << name;
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 0);
        // One time for every entry: the same entries make the same bytes
        // whenever they are written, also across a tick of the entries' clock.
        ASSERT_EQ(zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), fixed_zip_time, 0), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Makes both records of the named entry of the archive at `path` say it
// unpacks to `size` bytes; the number of records changed (2 when it was
// found).
inline int set_recorded_size(const fs::path& path, const std::string& name, uint32_t size) {
    std::string bytes = read_file(path);
    int patched = 0;
    // Signature, then where the name's length and the name and the size stand.
    const std::tuple<std::string, size_t, size_t, size_t> records[] = {
        {std::string("PK\x03\x04", 4), 26, 30, 22},
        {std::string("PK\x01\x02", 4), 28, 46, 24},
    };
    for (const auto& [signature, length_at, name_at, size_at] : records) {
        for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
            const size_t length = static_cast<unsigned char>(bytes[at + length_at]) |
                                  static_cast<size_t>(static_cast<unsigned char>(bytes[at + length_at + 1])) << 8;
            if (length == name.size() && bytes.compare(at + name_at, name.size(), name) == 0) {
                for (int k = 0; k < 4; ++k) bytes[at + size_at + k] = static_cast<char>((size >> (8 * k)) & 0xFF);
                ++patched;
            }
        }
    }
    write_file(path, bytes);
    return patched;
}

inline std::string manifest(const std::string& id, const std::string& name, const std::string& version) {
    return R"({"game_id":"vd","id":")" + id + R"(","display_name":")" + name + R"(","version":")" + version +
           R"(","authors":["A"],"minimum_vesk_version":"0.0.0"})";
}

// Bytes of a mod package: its manifest and one more file.
inline std::string package_bytes(const fs::path& scratch, const std::string& id, const std::string& name,
                                 const std::string& version) {
    fs::path p = scratch / ("tmp_" + id + ".zip");
    write_zip(p, {{"mod.json", manifest(id, name, version)}, {"data.bin", "payload of " + id}});
    std::string bytes = read_file(p);
    fs::remove(p);
    return bytes;
}

// An application folder of its own for the run's mods folder.
class ScratchApp {
public:
    void create() {
        // Under the system's temporary folder, as TMPDIR says.
        std::string pattern = (fs::temp_directory_path() / "vd_install_XXXXXX").string();
        root = mkdtemp(pattern.data());
        previous = vesk::app_data_dir();
        vesk::set_app_data_dir(root / "app");
        vesk::mods::registry().add_game("vd"); // the game the program registers; the mods here are for it
        fs::create_directories(mods());
        fs::create_directories(drops());
    }
    void remove() {
        fwtest::leave_mod_list();  // a test may have pointed the list into the folder
        vesk::set_app_data_dir(previous);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path mods() const { return root / "app" / "mods"; }
    fs::path drops() const { return root / "drops"; }
    fs::path drop_package(const std::string& file, const std::string& id, const std::string& name,
                          const std::string& version) {
        fs::path p = drops() / file;
        write_zip(p, {{"mod.json", manifest(id, name, version)}, {"data.bin", "payload of " + id}});
        return p;
    }
    // Every file below the mods folder, relative, sorted.
    std::vector<std::string> mods_listing() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(mods())) {
            if (!e.is_directory()) {
                out.push_back(fs::relative(e.path(), mods()).string());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path root, previous;
};

class InstallFolder : public ::testing::Test, public ScratchApp {
protected:
    void SetUp() override { create(); }
    void TearDown() override { remove(); }
};

} // namespace installtest
