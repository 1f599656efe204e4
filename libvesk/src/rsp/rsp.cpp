#include "vesk/rsp.h"

#include <cstdio>
#include <cstring>

#include "vesk/memory.h"

namespace vesk::rsp {

alignas(16) uint8_t dmem[dmem_size];
uint16_t reciprocals[512];
uint16_t inverse_square_roots[512];

namespace {

MicrocodeFunction (*g_get_microcode)(const OSTask*) = nullptr;

constexpr uint32_t task_dmem = 0xFC0;
constexpr uint32_t task_words = 16;
constexpr uint32_t data_copy_size = 0xF80;

uint32_t task_word(const OSTask* task, uint32_t index) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(task) + 4 * index, 4);
    return v;
}

// Smallest c with a * c^2 >= 2^44.
uint64_t min_root(uint64_t a) {
    constexpr uint64_t target = 1ull << 44;
    uint64_t lo = 1, hi = 1ull << 22;
    while (lo < hi) {
        uint64_t mid = (lo + hi) / 2;
        if (a * mid * mid >= target)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

} // namespace

void set_callbacks(const Callbacks* callbacks) {
    g_get_microcode = callbacks ? callbacks->get_rsp_microcode : nullptr;
}

void init_tables() {
    reciprocals[0] = 0xFFFF;
    for (uint64_t i = 1; i < 512; ++i) {
        uint64_t v = (((1ull << 34) / (512 + i)) + 1) >> 8;
        reciprocals[i] = static_cast<uint16_t>(v);
    }
    for (uint64_t i = 0; i < 512; ++i) {
        uint64_t a = (512 + i) >> (i & 1);
        uint64_t b = min_root(a) - 1;
        if (b < (1ull << 17)) b = 1ull << 17;
        inverse_square_roots[i] = static_cast<uint16_t>(b >> 1);
    }
}

bool run_task(uint8_t* rdram, const OSTask* task) {
    const uint32_t type = task_word(task, 0);
    MicrocodeFunction ucode = g_get_microcode ? g_get_microcode(task) : nullptr;
    if (!ucode) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", type);
        return false;
    }

    for (uint32_t k = 0; k < task_words; ++k) dmem_st_u32(task_dmem + 4 * k, task_word(task, k));

    // The data segment is read as physical memory, 8-byte aligned, 24-bit.
    // Console memory and DMEM both keep words in host order, so from an
    // aligned start the copy is byte for byte.
    const uint32_t src = task_word(task, 6) & 0xFFFFF8u;
    std::memcpy(dmem, mem::host(rdram, rdram_base_vram + src), data_copy_size);

    const ExitReason reason = ucode(rdram, task_word(task, 4));
    if (reason == ExitReason::Finished) return true;
    std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", type,
                 static_cast<int>(reason));
    return false;
}

} // namespace vesk::rsp
