#include "vesk/mods/file_handle.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>

#include "vesk/files/regular_file.h"
#include "vesk/zip_method.h"

namespace fs = std::filesystem;

namespace vesk::mods {

namespace {

// The smallest zip archive is its 22-byte end-of-central-directory record.
constexpr uint64_t min_zip_size = 22;

// The most a deflate stream gives per byte of its data (a run of 258-byte
// copies at two bits each), with room for a short stream's own overhead.
constexpr uint64_t max_deflate_ratio = 1032;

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

std::string too_large(uint64_t size, uint64_t max_size) {
    return "it is " + std::to_string(size) + " bytes, more than the " + std::to_string(max_size) +
           " bytes it may take";
}

bool valid_entry_name(const std::string& name) {
    return !name.empty() && name.find('\0') == std::string::npos;
}

} // namespace

ZipModFileHandle::ZipModFileHandle(const fs::path& path, ModOpenStatus& status, int* open_error) {
    int ignored = 0;
    int& why = open_error != nullptr ? *open_error : ignored;
    why = 0;
    // Only a regular file, opened without waiting: a FIFO dropped on the
    // window would hold the program until something wrote to it.
    FileOpen found = FileOpen::Failed;
    const int fd = open_regular_file(path, found, true, &why);
    if (fd < 0) {
        status = found == FileOpen::NotAFile ? ModOpenStatus::NotFileNorFolder : ModOpenStatus::ReadFailure;
        if (found == FileOpen::NotAFile) why = 0;
        return;
    }
    struct stat st {};
    FILE* file = ::fstat(fd, &st) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        why = errno != 0 ? errno : EIO;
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
    archive_size = static_cast<uint64_t>(st.st_size);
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
    archive_size = size;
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

std::vector<char> ZipModFileHandle::load_entry(const std::string& name, bool& exists, uint64_t max_size,
                                               std::string* why) const {
    exists = false;
    if (why) {
        why->clear();
    }
    if (!archive || !valid_entry_name(name)) {
        return {};
    }
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    if (index < 0) {
        return {};
    }
    std::vector<char> bytes;
    std::string refused;
    exists = read_zip_entry(archive, archive_size, static_cast<uint64_t>(index), max_size, bytes, refused);
    if (why) {
        *why = std::move(refused);
    }
    return bytes;
}

bool read_zip_entry(zip* archive, uint64_t archive_size, uint64_t index, uint64_t max_size, std::vector<char>& bytes,
                    std::string& why) {
    bytes.clear();
    max_size = std::min(max_size, max_mod_entry_size);
    zip_stat_t st;
    zip_stat_init(&st);
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
    if (zip_stat_index(archive, index, 0, &st) != 0 || (st.valid & needed) != needed) {
        why = "its record in the archive cannot be read";
        return false;
    }
    const std::string size = std::to_string(st.size);
    const std::string packed = std::to_string(st.comp_size);
    if (st.size > max_size) {
        why = too_large(st.size, max_size);
        return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        why = "it is encrypted";
        return false;
    }
    if (st.comp_size > archive_size) {
        why = "it records " + packed + " bytes of data, more than the whole archive's " +
              std::to_string(archive_size);
        return false;
    }
    // The buffer is sized from the record, so the record must be one the
    // data can give; other methods could give far more than any bound.
    if (st.comp_method == ZIP_CM_STORE) {
        if (st.comp_size != st.size) {
            why = "it records " + size + " bytes for " + packed + " bytes of stored data";
            return false;
        }
    } else if (st.comp_method == ZIP_CM_DEFLATE) {
        if (st.size > st.comp_size * max_deflate_ratio + max_deflate_ratio) {
            why = "it records " + size + " bytes, more than its " + packed + " bytes of deflate data can give";
            return false;
        }
    } else {
        const char* known = zip_method_name(static_cast<uint32_t>(st.comp_method));
        why = "it is packed with method " + std::to_string(st.comp_method) +
              (known != nullptr ? std::string(" (") + known + ")" : std::string()) +
              "; only stored and deflated entries are read";
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) {
        why = std::string("it cannot be read: ") + zip_strerror(archive);
        return false;
    }
    try {
        bytes.resize(static_cast<size_t>(st.size));
    } catch (const std::bad_alloc&) {
        zip_fclose(file);
        why = "there is not enough memory for its " + size + " bytes";
        return false;
    }
    // Exactly the recorded size, then one byte more to see data that gives
    // more: its decoding stops there.
    const zip_int64_t got = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
    char more = 0;
    const zip_int64_t past = got == static_cast<zip_int64_t>(bytes.size()) ? zip_fread(file, &more, 1) : 0;
    if (got < 0 || past < 0) {
        // A checksum that does not match fails the last read.
        why = zip_error_code_zip(zip_file_get_error(file)) == ZIP_ER_CRC
                  ? "its data does not match its checksum"
                  : std::string("it cannot be read: ") + zip_file_strerror(file);
    } else if (static_cast<uint64_t>(got) < st.size) {
        why = "its data gives " + std::to_string(got) + " bytes, not the " + size + " it records";
    } else if (past > 0) {
        why = "its data gives more than the " + size + " bytes it records";
    }
    zip_fclose(file);
    if (!why.empty()) {
        bytes = {};
        return false;
    }
    return true;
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

std::vector<char> LooseModFileHandle::load_entry(const std::string& name, bool& exists, uint64_t max_size,
                                                 std::string* why) const {
    exists = false;
    if (why) {
        why->clear();
    }
    const auto refuse = [&](std::string text) {
        if (why) {
            *why = std::move(text);
        }
        return std::vector<char>();
    };
    max_size = std::min(max_size, max_mod_entry_size);
    fs::path path;
    if (!entry_file(name, path)) {
        return {};
    }
    // A FIFO put in the file's place since the look is not waited on.
    RegularFileStream in;
    const FileOpen opened = in.open(path, false);
    if (opened == FileOpen::Absent) {
        return {};
    }
    if (opened == FileOpen::NotAFile) {
        return refuse("it " + is_not_a_file(path, false));
    }
    if (opened != FileOpen::Opened) {
        return refuse("it cannot be opened: " + std::error_code(in.error(), std::system_category()).message());
    }
    const uint64_t size = in.size();
    if (size > max_size) {
        return refuse(too_large(size, max_size));
    }
    // Exactly the size it had when opened: a file that changes meanwhile is
    // refused rather than cut or padded.
    std::vector<char> bytes(static_cast<size_t>(size));
    if (!bytes.empty()) {
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const auto got = static_cast<uint64_t>(in.gcount());
    const bool more = got == size && in.peek() != std::char_traits<char>::eof();
    if (in.bad()) {
        return refuse("it cannot be read");
    }
    if (got < size) {
        return refuse("its file gives " + std::to_string(got) + " bytes, not the " + std::to_string(size) +
                      " it held when opened");
    }
    if (more) {
        return refuse("its file gives more than the " + std::to_string(size) + " bytes it held when opened");
    }
    exists = true;
    return bytes;
}

} // namespace vesk::mods
