// A texture pack archive: opened as a pack (or refused with why), walked and
// every file read.
// An input that begins with "BASE", a length byte and that many bytes opens
// the archive after them with those bytes as the folder inside it that holds
// the pack, as a pack record may name one; any other input is the archive,
// opened whole.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "textures/ilvo_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string base;
    if (size >= 5 && std::memcmp(data, "BASE", 4) == 0 && size - 5 >= data[4]) {
        base.assign(reinterpret_cast<const char*>(data + 5), data[4]);
        size -= 5 + base.size();
        data += 5 + base.size();
    }
    const auto path = vesk_fuzz::write_input("pack.zip", data, size);
    std::string why;
    auto zip = Ilvo::FileSystemZip::create(path, base, &why);
    if (!zip) {
        // A pack refused is refused with why.
        VESK_FUZZ_CHECK(!why.empty());
        return 0;
    }
    VESK_FUZZ_CHECK(why.empty());
    Ilvo::ReadBudget budget;
    const Ilvo::FileSystemIterator end = zip->end();
    for (Ilvo::FileSystemIterator it = zip->begin(); !it->equals(*end); it->increment()) {
        // Both ways a pack is read: into a buffer of the caller's, and whole
        // into one of the recorded size.
        std::vector<uint8_t> buffer(zip->getSize(it->value()));
        (void)zip->load(it->value(), buffer.data(), buffer.size());
        Ilvo::FileBytes bytes;
        (void)zip->read(it->value(), bytes, budget);
    }
    return 0;
}
