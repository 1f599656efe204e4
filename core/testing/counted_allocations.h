#pragma once
// What a test program holds on the heap, counted by replacing the global
// allocation functions. Include it in one file of a program of its own,
// never under the thread sanitizer, whose run-time owns these functions.

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vesk_testing {

inline std::atomic<uint64_t> live_bytes{0};
inline std::atomic<uint64_t> peak_bytes{0};

inline void* allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    const uint64_t now = live_bytes += malloc_usable_size(p);
    uint64_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

inline void release(void* p) {
    if (p != nullptr) {
        live_bytes -= malloc_usable_size(p);
        std::free(p);
    }
}

// The most held at once from now on, above what is held now.
class PeakFromHere {
public:
    PeakFromHere() : base(live_bytes.load()) { peak_bytes = base; }
    uint64_t above() const { return peak_bytes.load() - base; }

private:
    uint64_t base;
};

} // namespace vesk_testing

void* operator new(std::size_t size) { return vesk_testing::allocate(size); }
void* operator new[](std::size_t size) { return vesk_testing::allocate(size); }
void operator delete(void* p) noexcept { vesk_testing::release(p); }
void operator delete[](void* p) noexcept { vesk_testing::release(p); }
void operator delete(void* p, std::size_t) noexcept { vesk_testing::release(p); }
void operator delete[](void* p, std::size_t) noexcept { vesk_testing::release(p); }
