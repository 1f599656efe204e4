// A configuration group's JSON file, as the user or another program left it.
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "vesk/config/config.h"
#include "vesk/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        vesk::set_app_data_dir(vesk_fuzz::scratch_dir());
        return true;
    }();
    (void)ready;
    vesk::config::Config config("General", "general", true);
    config.define_enum_option("quality", "Quality", "", {{0, "low", "Low"}, {1, "high", "High"}, {5, "ultra", "Ultra"}},
                              1);
    config.define_number_option("scale", "Scale", "", -10, 10, 0.5, 1, false, 1.5);
    config.define_percent_option("volume", "Volume", "", 50);
    config.define_string_option("label", "Label", "", "none");
    config.define_bool_option("flag", "Flag", "", false);
    config.grey_when("label", "flag", {true});
    config.conceal_when("scale", "quality", {uint32_t{5}});
    std::filesystem::path path = config.file_path();
    vesk_fuzz::write_input(path.filename().string(), data, size);
    std::filesystem::remove(vesk_fuzz::scratch_dir() / (path.filename().string() + ".bak"));
    if (config.read_from_disk()) {
        (void)config.serialize_json();
        config.discard_pending();
    }
    return 0;
}
