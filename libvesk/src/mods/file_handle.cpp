#include "vesk/mods/file_handle.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>

#include "vesk/files/regular_file.h"

namespace fs = std::filesystem;

namespace vesk::mods {

namespace {

// The smallest zip archive is its 22-byte end-of-central-directory record.
constexpr uint64_t min_zip_size = 22;

zip* open_archive(zip_source_t* source) {
    zip_error_t error;
    zip_error_init(&error);
    zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
    }
    return archive;
}

bool valid_entry_name(const std::string& name) {
    return !name.empty() && name.find('\0') == std::string::npos;
}

} // namespace

ZipModFileHandle::ZipModFileHandle(const fs::path& path, ModOpenStatus& status) {
    // Only a regular file, opened without waiting: a FIFO dropped on the
    // window would hold the program until something wrote to it.
    FileOpen found = FileOpen::Failed;
    const int fd = open_regular_file(path, found);
    if (fd < 0) {
        status = found == FileOpen::NotAFile ? ModOpenStatus::NotFileNorFolder : ModOpenStatus::ReadFailure;
        return;
    }
    struct stat st {};
    FILE* file = ::fstat(fd, &st) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        ::close(fd);
        status = ModOpenStatus::ReadFailure;
        return;
    }
    if (static_cast<uint64_t>(st.st_size) < min_zip_size) {
        std::fclose(file);
        status = ModOpenStatus::BadZip;
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    // The source owns the file from here on and closes it when freed.
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    zip_error_fini(&error);
    if (!source) {
        std::fclose(file);
        status = ModOpenStatus::BadZip;
        return;
    }
    archive = open_archive(source);
    status = archive ? ModOpenStatus::Good : ModOpenStatus::BadZip;
}

ZipModFileHandle::ZipModFileHandle(const void* data, size_t size, ModOpenStatus& status) {
    if (!data || size < min_zip_size) {
        status = ModOpenStatus::BadZip;
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip_error_fini(&error);
    if (!source) {
        status = ModOpenStatus::BadZip;
        return;
    }
    archive = open_archive(source);
    status = archive ? ModOpenStatus::Good : ModOpenStatus::BadZip;
}

ZipModFileHandle::~ZipModFileHandle() {
    if (archive) {
        zip_discard(archive);
    }
}

bool ZipModFileHandle::has_entry(const std::string& name) const {
    return archive && valid_entry_name(name) && zip_name_locate(archive, name.c_str(), 0) >= 0;
}

std::vector<char> ZipModFileHandle::load_entry(const std::string& name, bool& exists, uint64_t max_size) const {
    exists = false;
    max_size = std::min(max_size, max_mod_entry_size);
    if (!archive || !valid_entry_name(name)) {
        return {};
    }
    zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    if (index < 0) {
        return {};
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > max_size) {
        return {};
    }
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        return {};
    }
    // The recorded size is only a claim: read in pieces, so that memory follows
    // the bytes that really arrive, and stop past the cap.
    constexpr size_t piece = 64 * 1024;
    std::vector<char> bytes;
    bool ok = true;
    for (;;) {
        const size_t have = bytes.size();
        bytes.resize(have + piece);
        const zip_int64_t got = zip_fread(file, bytes.data() + have, piece);
        if (got < 0) {
            ok = false; // includes a checksum mismatch at the end
            break;
        }
        bytes.resize(have + static_cast<size_t>(got));
        if (bytes.size() > max_size) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
    }
    zip_fclose(file);
    if (!ok || bytes.size() != st.size) {
        return {};
    }
    exists = true;
    return bytes;
}

LooseModFileHandle::LooseModFileHandle(const fs::path& path, ModOpenStatus& status) : root_path(path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (ec) {
        status = ModOpenStatus::ReadFailure;
    } else if (!fs::is_directory(st)) {
        status = ModOpenStatus::NotFileNorFolder;
    } else {
        status = ModOpenStatus::Good;
    }
}

bool LooseModFileHandle::entry_file(const std::string& name, fs::path& out) const {
    if (!valid_entry_name(name)) {
        return false;
    }
    fs::path relative(name);
    if (relative.is_absolute() || relative.has_root_name()) {
        return false;
    }
    // Every step below the root must be a real folder or, last, a regular file:
    // no links and no way out through "..".
    fs::path current = root_path;
    for (const fs::path& part : relative) {
        if (part == ".." || part == "." || part.empty()) {
            return false;
        }
        current /= part;
        std::error_code ec;
        fs::file_status st = fs::symlink_status(current, ec);
        if (ec || fs::is_symlink(st)) {
            return false;
        }
    }
    std::error_code ec;
    fs::file_status st = fs::status(current, ec);
    if (ec || !fs::is_regular_file(st)) {
        return false;
    }
    out = current;
    return true;
}

bool LooseModFileHandle::has_entry(const std::string& name) const {
    fs::path path;
    return entry_file(name, path);
}

std::vector<char> LooseModFileHandle::load_entry(const std::string& name, bool& exists, uint64_t max_size) const {
    exists = false;
    max_size = std::min(max_size, max_mod_entry_size);
    fs::path path;
    if (!entry_file(name, path)) {
        return {};
    }
    // A FIFO put in the file's place since the look is not waited on.
    RegularFileStream in;
    if (in.open(path, false) != FileOpen::Opened || in.size() > max_size) {
        return {};
    }
    std::vector<char> bytes(static_cast<size_t>(in.size()), 0);
    if (!bytes.empty()) {
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())); // a file that shrank meanwhile leaves zeros
    }
    exists = true;
    return bytes;
}

} // namespace vesk::mods
