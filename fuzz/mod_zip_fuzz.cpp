// A mod package: a zip archive from the mods folder, its manifest and files,
// and the mod the registry opens from it.
#include "fuzz_support.h"
#include "vesk/mods/file_handle.h"
#include "vesk/mods/manifest.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"
#include "zip_checksums.h"

namespace {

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
    vesk_fuzz::fix_zip_checksums(zip);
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
    for (const char* name :
         {"mod.json", "mod_binary.bin", "mod_syms.bin", "thumb.dds", "thumb.png", "../mod.json", ""}) {
        const bool there = handle.has_entry(name);
        std::string why;
        const std::vector<char> bytes = handle.load_entry(name, exists, vesk::mods::max_mod_entry_size, &why);
        // What a read holds is bounded by the archive's size; an entry that is
        // there is read or refused with why, and one that is not says nothing.
        VESK_FUZZ_CHECK(bytes.size() <= zip.size() * 1032 + 1032);
        VESK_FUZZ_CHECK(exists ? there && why.empty() : bytes.empty() && there != why.empty());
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
