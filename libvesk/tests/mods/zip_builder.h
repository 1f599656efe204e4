#pragma once
// Tiny zip archives written by tests.

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../files/scratch_dir.h"

namespace vesk::test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Entries are packed with the given method (ZIP_CM_STORE, ZIP_CM_DEFLATE,
// ZIP_CM_BZIP2 ...) in the given order.
inline bool write_zip_packed(const std::filesystem::path& path, const ZipEntries& entries, zip_int32_t method) {
    std::filesystem::create_directories(path.parent_path());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return false;
    }
    for (const auto& [name, content] : entries) {
        // libzip reads the buffers at zip_close; they live in entries until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source) {
            zip_discard(archive);
            return false;
        }
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0);
        // One time for every entry (2024-01-01 12:00 UTC): the same entries
        // make the same bytes whenever they are written.
        if (zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), time_t{1704110400}, 0) != 0) {
            zip_discard(archive);
            return false;
        }
    }
    if (entries.empty()) {
        // libzip writes nothing for an empty archive; write the 22-byte record ourselves.
        zip_discard(archive);
        std::string record(22, '\0');
        record[0] = 'P';
        record[1] = 'K';
        record[2] = 5;
        record[3] = 6;
        write_text(path, record);
        return true;
    }
    return zip_close(archive) == 0;
}

// Entries are stored (or deflated when compress is set) in the given order.
inline bool write_zip(const std::filesystem::path& path, const ZipEntries& entries, bool compress = false) {
    return write_zip_packed(path, entries, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE);
}

// The offsets of the named entry's local header and central-directory record
// in an archive's bytes (npos when it has none), for tests that change what
// the records say. Only archives without zip64 records.
inline std::pair<size_t, size_t> zip_records_of(const std::string& bytes, const std::string& name) {
    const auto u16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const auto find = [&](const char* signature, size_t name_length_at, size_t name_at) {
        for (size_t at = bytes.find(signature, 0, 4); at != std::string::npos; at = bytes.find(signature, at + 1, 4)) {
            if (at + name_at <= bytes.size() && u16(at + name_length_at) == name.size() &&
                bytes.compare(at + name_at, name.size(), name) == 0) {
                return at;
            }
        }
        return std::string::npos;
    };
    return {find("PK\x03\x04", 26, 30), find("PK\x01\x02", 28, 46)};
}

// What a record says of an entry's data: its size unpacked, or packed.
enum class Recorded { Size, Packed };

// Writes `value` as that size of the named entry into both of its records.
inline bool set_recorded(std::string& bytes, const std::string& name, Recorded which, uint32_t value) {
    const auto [local, central] = zip_records_of(bytes, name);
    if (local == std::string::npos || central == std::string::npos) {
        return false;
    }
    const size_t local_field = local + (which == Recorded::Size ? 22 : 18);
    const size_t central_field = central + (which == Recorded::Size ? 24 : 20);
    for (int i = 0; i < 4; ++i) {
        bytes[local_field + i] = static_cast<char>(value >> (8 * i));
        bytes[central_field + i] = static_cast<char>(value >> (8 * i));
    }
    return true;
}

// The named entry's compressed size as its central-directory record gives it.
inline uint32_t recorded_packed_size(const std::string& bytes, const std::string& name) {
    const size_t central = zip_records_of(bytes, name).second;
    uint32_t value = 0;
    for (int i = 3; central != std::string::npos && i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[central + 20 + i]);
    }
    return value;
}

inline std::string zip_image(const ScratchDir& dir, const ZipEntries& entries, bool compress = false) {
    std::filesystem::path path = dir / "image.zip";
    write_zip(path, entries, compress);
    std::string bytes = read_text(path);
    std::filesystem::remove(path);
    return bytes;
}

} // namespace vesk::test
