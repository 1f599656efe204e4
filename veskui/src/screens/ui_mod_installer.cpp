#include "screens/ui_mod_installer.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <system_error>

#include "vesk/mods/file_handle.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/manifest.h"

namespace veskui {

namespace fs = std::filesystem;

namespace {

const char* const extracted_mods_message =
    "The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP file(s) "
    "directly.";

std::string narrow(const fs::path& path) { return path.string(); }

bool is_package_extension(const fs::path& path) {
    fs::path ext = path.extension();
    return ext == ".vkm" || ext == ".ilz";
}

// Whether anything, a dangling link included, sits at the path.
bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

ZipPtr open_zip(const fs::path& path) {
    int error = 0;
    return ZipPtr(zip_open(path.c_str(), ZIP_RDONLY, &error));
}

// "ilvo.json" at the archive's root, letter case ignored.
bool has_texture_database(const fs::path& path) {
    ZipPtr archive = open_zip(path);
    return archive && zip_name_locate(archive.get(), "ilvo.json", ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS) >= 0;
}

// Reads the manifest, or recognises a texture pack, into the entry. pack_version
// is what a texture pack gets: 0.0.0 dropped whole, unknown inside an archive.
bool examine_package(const fs::path& file, const vesk::mods::ZipModFileHandle& handle, const fs::path& target,
                     const vesk::Version& pack_version, PendingModInstall& entry) {
    bool exists = false;
    std::vector<char> manifest = handle.load_entry("mod.json", exists, vesk::mods::max_manifest_size);
    if (exists) {
        vesk::mods::ModDescriptor descriptor;
        std::string detail;
        if (vesk::mods::parse_descriptor(descriptor, manifest, detail, nullptr) != vesk::mods::ModOpenStatus::Good) {
            return false;
        }
        entry.mod_id = descriptor.mod_id;
        entry.display_name = descriptor.display_name;
        entry.version = descriptor.version;
        entry.target = target;
        return true;
    }
    if (target.extension() == ".ilz" && has_texture_database(file)) {
        entry.mod_id = target.stem().string();
        entry.display_name = entry.mod_id;
        entry.version = pack_version;
        entry.target = target;
        return true;
    }
    return false;
}

bool deprecated(const PendingModInstall& entry, const std::string& name, ModInstallBatch& batch) {
    if (!vesk::mods::mod_version_deprecated(entry.mod_id, entry.version)) {
        return false;
    }
    batch.errors.push_back("Ignoring " + name + " for installation. " +
                           vesk::mods::deprecation_reason_text(vesk::mods::mod_deprecation_reason(entry.mod_id)));
    return true;
}

enum class Extract { Ok, CannotOpen, Failed };

// Streams one entry into the staged file; the staged file is gone again on failure.
Extract extract_entry(zip_t* archive, zip_uint64_t index, const fs::path& staged) {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    if (!out) {
        return Extract::CannotOpen;
    }
    bool ok = false;
    if (zip_file_t* file = zip_fopen_index(archive, index, 0)) {
        std::vector<char> buffer(extract_buffer_size);
        uint64_t offset = 0;
        zip_int64_t n = 0;
        ok = true;
        while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0) {
            size_t size = static_cast<size_t>(n);
            if (write_zip_entry_to_stream(out, offset, buffer.data(), size) != size) {
                ok = false;
                break;
            }
            offset += size;
        }
        if (n < 0) {
            ok = false;
        }
        if (zip_fclose(file) != 0) {
            ok = false;
        }
    }
    out.close();
    if (!ok || out.fail()) {
        remove_quietly(staged);
        return Extract::Failed;
    }
    return Extract::Ok;
}

void stage_mod_package(const fs::path& path, const vesk::mods::ZipModFileHandle& zip, ModInstallBatch& batch) {
    fs::path file_name = path.filename();
    std::string name = narrow(file_name);
    fs::path target = vesk::mods::mods_directory() / file_name;
    fs::path staged = staged_path(target);
    PendingModInstall entry;
    bool valid = examine_package(path, zip, target, vesk::Version{0, 0, 0, ""}, entry);
    if (deprecated(entry, name, batch)) {
        return;
    }
    if (!valid) {
        batch.errors.push_back(narrow(path) + " is not a mod.");
        remove_quietly(staged);
        return;
    }
    std::error_code ec;
    // A link at the staged name would carry the copy elsewhere.
    bool copied = !path_exists(staged) && fs::copy_file(path, staged, fs::copy_options::none, ec) && !ec;
    if (!copied) {
        batch.errors.push_back("Unable to install " + name + " to mod directory.");
        return;
    }
    entry.replaces_existing = path_exists(target);
    batch.pending.push_back(std::move(entry));
}

void stage_mods_from_archive(const fs::path& path, ModInstallBatch& batch) {
    std::string archive_name = narrow(path.filename());
    const std::string failed = "Failed to install " + archive_name + " to mod directory.";
    ZipPtr archive = open_zip(path);
    if (!archive) {
        batch.errors.push_back(archive_name + " is not a valid zip or mod.");
        return;
    }
    fs::path mods_dir = vesk::mods::mods_directory();
    std::vector<fs::path> libraries;
    size_t owner = SIZE_MAX;
    bool package_seen = false;
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (raw == nullptr) {
            continue;
        }
        fs::path target;
        if (!entry_target_path(mods_dir, raw, target)) {
            continue;
        }
        std::string entry_name = narrow(target.filename());
        fs::path staged = staged_path(target);
        if (is_package_extension(target)) {
            package_seen = true;
            PendingModInstall entry;
            Extract result = extract_entry(archive.get(), index, staged);
            if (result == Extract::CannotOpen) {
                batch.errors.push_back("Unable to write to mod directory.");
                continue;
            }
            if (result == Extract::Failed) {
                batch.errors.push_back(failed);
                continue;
            }
            const std::string invalid = "Invalid mod (" + entry_name + ") in " + archive_name + ".";
            bool valid = false;
            {
                vesk::mods::ModOpenStatus status = vesk::mods::ModOpenStatus::Good;
                vesk::mods::ZipModFileHandle inner(staged, status);
                if (status != vesk::mods::ModOpenStatus::Good) {
                    batch.errors.push_back(invalid);
                } else {
                    valid = examine_package(staged, inner, target, vesk::Version{}, entry);
                    if (deprecated(entry, entry_name, batch)) {
                        valid = false;
                    } else if (!valid) {
                        batch.errors.push_back(invalid);
                    }
                }
            }
            if (!valid) {
                remove_quietly(staged);
                continue;
            }
            entry.replaces_existing = path_exists(target);
            if (owner == SIZE_MAX && target.extension() == ".vkm") {
                owner = batch.pending.size();
            }
            batch.pending.push_back(std::move(entry));
        } else if (is_native_library_file(target)) {
            if (extract_entry(archive.get(), index, staged) != Extract::Ok) {
                batch.errors.push_back(failed);
                continue;
            }
            libraries.push_back(target);
        }
    }
    for (const fs::path& library : libraries) {
        if (owner != SIZE_MAX) {
            PendingModInstall& entry = batch.pending[owner];
            entry.extra_targets.push_back(library);
            entry.replaces_existing = entry.replaces_existing || path_exists(library);
        } else {
            remove_quietly(staged_path(library));
        }
    }
    if (!package_seen) {
        batch.errors.push_back("No mods found in " + archive_name + ".");
    }
}

// Replaces an existing destination; falls back to copying across volumes.
bool move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) {
        return true;
    }
    if (ec != std::errc::cross_device_link) {
        return false;
    }
    ec.clear();
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) || ec) {
        return false;
    }
    remove_quietly(from);
    return true;
}

} // namespace

// The loader opens a code mod's library under this platform's suffix; ".dll"
// stays recognised so a Windows build's library is still refused when dropped.
bool is_native_library_file(const fs::path& path) {
    const fs::path ext = path.extension();
#ifdef _WIN32
    return ext == ".dll";
#else
    return ext == ".dll" || ext == ".so";
#endif
}

fs::path staged_path(const fs::path& target) { return fs::path(target.string() + ".new"); }
fs::path backup_path(const fs::path& target) { return fs::path(target.string() + ".old"); }

bool entry_target_path(const fs::path& mods_dir, const std::string& entry_name, fs::path& out) {
    if (entry_name.empty() || entry_name.size() > max_entry_name_bytes) {
        return false;
    }
    // Both separators count: an archive made elsewhere may use either.
    if (entry_name.front() == '/' || entry_name.front() == '\\' ||
        entry_name.find(':') != std::string::npos || entry_name.find('\0') != std::string::npos) {
        return false;
    }
    std::vector<std::string> parts;
    std::string part;
    for (char c : entry_name) {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    fs::path result = mods_dir;
    for (const std::string& p : parts) {
        if (p == "..") {
            return false;
        }
        if (p.empty() || p == ".") {
            continue;
        }
        result /= p;
        std::error_code ec;
        // A link inside the mods folder could point anywhere.
        if (fs::is_symlink(fs::symlink_status(result, ec))) {
            return false;
        }
    }
    std::error_code ec;
    if (result == mods_dir || fs::is_symlink(fs::symlink_status(staged_path(result), ec))) {
        return false;
    }
    out = result;
    return true;
}

size_t write_zip_entry_to_stream(std::ostream& stream, uint64_t offset, const void* data, size_t size) {
    stream.seekp(static_cast<std::streamoff>(offset), std::ios::beg);
    stream.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return stream.good() ? size : 0;
}

void stage_mod_installation(const std::vector<fs::path>& paths, ModInstallBatch& batch) {
    batch.errors.clear();
    batch.pending.clear();
    for (const fs::path& path : paths) {
        if (is_native_library_file(path)) {
            batch.errors.push_back(extracted_mods_message);
            return;
        }
    }
    for (const fs::path& path : paths) {
        vesk::mods::ModOpenStatus status = vesk::mods::ModOpenStatus::Good;
        vesk::mods::ZipModFileHandle zip(path, status);
        if (status != vesk::mods::ModOpenStatus::Good) {
            batch.errors.push_back(narrow(path.filename()) + " is not a valid zip or mod.");
            continue;
        }
        if (is_package_extension(path)) {
            stage_mod_package(path, zip, batch);
        } else {
            stage_mods_from_archive(path, batch);
        }
    }
}

void commit_staged_file(std::vector<std::string>& messages, const fs::path& target) {
    fs::path staged = staged_path(target);
    fs::path backup = backup_path(target);
    const std::string failure = "Unable to rename " + narrow(target.filename()) + ".";
    bool existed = path_exists(target);
    if (existed) {
        remove_quietly(backup);
        if (!move_file(target, backup)) {
            remove_quietly(staged);
            messages.push_back(failure);
            return;
        }
    }
    if (!move_file(staged, target)) {
        remove_quietly(staged);
        if (existed) {
            move_file(backup, target);
        }
        messages.push_back(failure);
        return;
    }
    remove_quietly(backup);
}

void commit_mod_installation(const ModInstallBatch& batch, std::vector<std::string>& messages) {
    messages.clear();
    for (const PendingModInstall& entry : batch.pending) {
        commit_staged_file(messages, entry.target);
        for (const fs::path& extra : entry.extra_targets) {
            commit_staged_file(messages, extra);
        }
    }
}

void discard_mod_installation(const ModInstallBatch& batch) {
    for (const PendingModInstall& entry : batch.pending) {
        remove_quietly(staged_path(entry.target));
        for (const fs::path& extra : entry.extra_targets) {
            remove_quietly(staged_path(extra));
        }
    }
}

} // namespace veskui
