#include <sys/mman.h>

#include "vesk/memory.h"

namespace vesk {

uint8_t* reserve_rdram() {
    void* base = mmap(nullptr, rdram_reserved_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    if (mprotect(base, rdram_usable_size, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, rdram_reserved_size);
        return nullptr;
    }
    return static_cast<uint8_t*>(base);
}

void release_rdram(uint8_t* rdram) {
    if (rdram) munmap(rdram, rdram_reserved_size);
}

} // namespace vesk
