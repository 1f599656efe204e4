// A mod's "mod.json", with and without a configuration to define options in.
#include "fuzz_support.h"
#include "vesk/config/config.h"
#include "vesk/mods/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> manifest(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    std::string detail;
    vesk::mods::ModDescriptor plain;
    (void)vesk::mods::parse_descriptor(plain, manifest, detail, nullptr);
    vesk::config::Config config; // a mod's group
    vesk::mods::ModDescriptor with_config;
    (void)vesk::mods::parse_descriptor(with_config, manifest, detail, &config);
    (void)vesk::mods::parse_dependency_string(std::string_view(manifest.data(), manifest.size()));
    return 0;
}
