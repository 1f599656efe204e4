// A mod package: a zip archive from the mods folder, its manifest and files,
// and the mod the registry opens from it.
#include <zlib.h>

#include "fuzz_support.h"
#include "vesk/mods/file_handle.h"
#include "vesk/mods/manifest.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"

namespace {

uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8; }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

// Stored entries are given their true checksums, so that a change to their
// bytes reaches the reading of the mod instead of the archive's checksum check.
void fix_stored_checksums(std::vector<uint8_t>& zip) {
    const size_t n = zip.size();
    if (n < 22) return;
    size_t end = n - 22;
    while (le32(zip, end) != 0x06054B50) {
        if (end == 0 || n - end > 22 + 0xFFFF) return;
        end--;
    }
    size_t at = le32(zip, end + 16);
    for (uint32_t i = 0, count = le16(zip, end + 10); i < count; i++) {
        if (at > n || n - at < 46 || le32(zip, at) != 0x02014B50) return;
        const size_t local = le32(zip, at + 42);
        const uint32_t stored = le32(zip, at + 20);
        if (le16(zip, at + 10) == 0 && local <= n && n - local >= 30 && le32(zip, local) == 0x04034B50) {
            const size_t data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
            if (data <= n && stored <= n - data) {
                const uint32_t crc = uint32_t(crc32(0, zip.data() + data, stored));
                put32(zip, at + 16, crc);
                put32(zip, local + 14, crc);
            }
        }
        at += 46 + le16(zip, at + 28) + le16(zip, at + 30) + le16(zip, at + 32);
    }
}

vesk::mods::ModRegistry& registry() {
    static vesk::mods::ModRegistry* r = [] {
        // Mod settings are looked for in the scratch folder, never in the user's.
        vesk::set_app_data_dir(vesk_fuzz::scratch_dir());
        auto* made = new vesk::mods::ModRegistry();
        made->add_game("vd");
        made->set_mod_config_folder(vesk_fuzz::scratch_dir() / "mod_config");
        return made;
    }();
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> zip(data, data + size);
    fix_stored_checksums(zip);
    vesk::mods::ModOpenStatus status{};
    vesk::mods::ZipModFileHandle handle(zip.data(), zip.size(), status);
    if (status != vesk::mods::ModOpenStatus::Good) return 0;
    bool exists = false;
    std::vector<char> manifest = handle.load_entry("mod.json", exists);
    if (exists) {
        vesk::mods::ModDescriptor descriptor;
        std::string detail;
        (void)vesk::mods::parse_descriptor(descriptor, manifest, detail, nullptr);
    }
    for (const char* name : {"mod_binary.bin", "mod_syms.bin", "thumb.dds", "thumb.png", "../mod.json", ""}) {
        (void)handle.has_entry(name);
        (void)handle.load_entry(name, exists);
    }
    // As a mod built into the program (a manifest required), and as a
    // package of the mods folder that may go without one.
    vesk::mods::ModRegistry& mods = registry();
    const std::filesystem::path package = vesk_fuzz::write_input("package.vkm", zip.data(), zip.size());
    for (bool from_folder : {false, true}) {
        std::string detail;
        const vesk::mods::ModOpenStatus opened =
            from_folder ? mods.open_mod(package, detail, {}, false)
                        : mods.open_mod_from_memory(zip.data(), zip.size(), detail, {}, true);
        if (opened == vesk::mods::ModOpenStatus::Good) {
            (void)mods.mod_summaries_for_game("vd");
            if (mods.opened_mods.size() != 1 || !mods.mod_summary(mods.opened_mods[0].manifest.mod_id)) {
                __builtin_trap();
            }
        } else if (!mods.opened_mods.empty()) {
            __builtin_trap();
        }
        mods.clear_opened();
    }
    return 0;
}
