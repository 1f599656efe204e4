// A mod package: a zip archive from the mods folder, its manifest and files.
#include "fuzz_support.h"
#include "vesk/mods/file_handle.h"
#include "vesk/mods/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::mods::ModOpenStatus status{};
    vesk::mods::ZipModFileHandle handle(data, size, status);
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
    return 0;
}
