// A pack's low-mip cache file: its records, and the textures and copies made
// from them on an in-memory device.
#include "fake_render_device.h"
#include "textures/ilvo_low_mip_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<Ilvo::LowMipCacheRecord> records;
    if (Ilvo::readLowMipCache(data, size, records)) {
        for (const Ilvo::LowMipCacheRecord& record : records) {
            for (const Ilvo::LowMipCacheLevel& level : record.levels) {
                // Every level the copies read lies inside the file, on its boundary.
                if (level.offset % Ilvo::lowMipCacheAlignment != 0 || level.offset > size ||
                    level.size > size - level.offset || level.rowWidth == 0) {
                    __builtin_trap();
                }
            }
        }
    }
    Ilvo::test::FakeDevice device;
    Ilvo::test::FakeCommandList list;
    std::unique_ptr<cresk::RenderBuffer> upload;
    Ilvo::LowMipCacheTextures textures;
    uint64_t bytes = 0;
    const bool loaded = Ilvo::loadLowMipCache(&device, &list, data, size, upload, textures, bytes);
    if (!loaded && (!textures.empty() || bytes != 0)) {
        __builtin_trap();
    }
    return 0;
}
