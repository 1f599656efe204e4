#pragma once
// What the targets share: a scratch folder per fuzzing process, a way to
// put the input into a file there, for parsers that read files, a file's
// bytes, and a broken rule said before the run ends.

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace vesk_fuzz {

inline const std::filesystem::path& scratch_dir() {
    // Never destroyed: the exit handler that removes the folder runs after
    // the static destructors, which would have emptied the path already.
    static const std::filesystem::path& dir = *[] {
        auto* d = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            ("vesk_fuzz_" + std::to_string(::getpid())));
        std::filesystem::remove_all(*d);
        std::filesystem::create_directories(*d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch_dir(), ec);
        });
        return d;
    }();
    return dir;
}

inline std::filesystem::path write_input(const std::string& name, const uint8_t* data, size_t size) {
    std::filesystem::path p = scratch_dir() / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return p;
}

// Takes a little-endian u32 off the front of the input (0 when too short).
inline uint32_t take_u32(const uint8_t*& data, size_t& size) {
    if (size < 4) return 0;
    uint32_t v = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
    data += 4;
    size -= 4;
    return v;
}

// A file's bytes; empty when it cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a plain file at path; none for anything else or nothing.
inline std::optional<std::string> plain_file_text(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) {
        return std::nullopt;
    }
    return file_text(path);
}

[[noreturn]] inline void fail(const char* file, int line, const char* rule) {
    std::fprintf(stderr, "%s:%d: %s\n", file, line, rule);
    __builtin_trap();
}

} // namespace vesk_fuzz

// A rule the run must keep: broken, it is said and the run ends.
#define VESK_FUZZ_CHECK(rule) ((rule) ? (void)0 : vesk_fuzz::fail(__FILE__, __LINE__, #rule))
