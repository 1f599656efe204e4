// The controls file: profiles, bindings and controller records.
#include "fuzz_support.h"
#include "internal_state.h"
#include "veskinput/controls_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    veskinput::detail::reset_input_state();
    std::filesystem::path path = vesk_fuzz::write_input("controls.json", data, size);
    std::filesystem::remove(vesk_fuzz::scratch_dir() / "controls.json.bak");
    (void)veskinput::load_controls(path);
    // What was read must write back out.
    (void)veskinput::save_controls(vesk_fuzz::scratch_dir() / "controls_out.json");
    veskinput::detail::reset_input_state();
    return 0;
}
