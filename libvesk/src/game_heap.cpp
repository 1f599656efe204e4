#include "vesk/game_heap.h"

#include <bit>
#include <cstdio>
#include <unordered_map>

#include "vesk/cpu_context.h"
#include "vesk/memory.h"
#include "vesk/mips_ops.h"
#include "vesk/sections.h"

namespace vesk {

namespace {

// Fragments are keyed by their offset from the arena start. Free fragments sit
// in bins by floor(log2(size)); an allocation takes the first fragment of the
// smallest non-empty bin whose every fragment is large enough, so both
// operations take constant time.
struct Fragment {
    uint32_t size = 0;
    uint32_t prev_phys = none; // neighbour below, or none
    bool used = false;
    uint32_t bin_prev = none;
    uint32_t bin_next = none;
    static constexpr uint32_t none = 0xFFFFFFFFu;
};

constexpr int bin_count = 32;

struct Heap {
    uint32_t offset = 0;
    uint32_t size = 0;
    std::unordered_map<uint32_t, Fragment> frags;
    uint32_t bins[bin_count];
    uint32_t bin_mask = 0;
    GameHeapStats stats;
    bool ready = false;

    static int bin_of(uint32_t size) { return 31 - std::countl_zero(size); }

    void bin_insert(uint32_t at) {
        Fragment& f = frags[at];
        int b = bin_of(f.size);
        f.bin_prev = Fragment::none;
        f.bin_next = bins[b];
        if (bins[b] != Fragment::none) frags[bins[b]].bin_prev = at;
        bins[b] = at;
        bin_mask |= 1u << b;
        ++stats.free_fragments;
    }

    void bin_remove(uint32_t at) {
        Fragment& f = frags[at];
        int b = bin_of(f.size);
        if (f.bin_prev != Fragment::none) frags[f.bin_prev].bin_next = f.bin_next;
        else bins[b] = f.bin_next;
        if (f.bin_next != Fragment::none) frags[f.bin_next].bin_prev = f.bin_prev;
        if (bins[b] == Fragment::none) bin_mask &= ~(1u << b);
        --stats.free_fragments;
    }

    uint32_t next_phys(uint32_t at) const { return at + frags.at(at).size; }

    void init(uint32_t off, uint32_t sz) {
        frags.clear();
        for (uint32_t& b : bins) b = Fragment::none;
        bin_mask = 0;
        stats = {};
        offset = off;
        size = sz & ~(game_heap_alignment - 1);
        stats.offset = off;
        stats.size = size;
        frags[0] = Fragment{size, Fragment::none, false, Fragment::none, Fragment::none};
        bin_insert(0);
        ready = true;
    }

    // Returns the fragment offset, or none.
    uint32_t alloc(uint32_t amount) {
        if (!ready || amount == 0 || amount > size) return Fragment::none;
        uint32_t need = (amount + game_heap_alignment - 1) & ~(game_heap_alignment - 1);
        // Smallest bin whose lower bound is at least need.
        int lo = bin_of(need);
        if ((1u << lo) < need) ++lo;
        uint32_t candidates = lo < bin_count ? bin_mask & ~((1u << lo) - 1) : 0;
        // The bin holding need itself may have a fragment large enough too.
        uint32_t at = Fragment::none;
        if (candidates) {
            at = bins[std::countr_zero(candidates)];
        } else {
            // Near exhaustion only: look a few fragments into need's own bin.
            int b = bin_of(need);
            int looked = 0;
            for (uint32_t f = bins[b]; f != Fragment::none && looked < 16; f = frags[f].bin_next, ++looked)
                if (frags[f].size >= need) {
                    at = f;
                    break;
                }
        }
        if (at == Fragment::none) return Fragment::none;
        bin_remove(at);
        Fragment& f = frags[at];
        uint32_t rest = f.size - need;
        if (rest >= game_heap_alignment) {
            f.size = need;
            uint32_t split = at + need;
            uint32_t after = split + rest;
            frags[split] = Fragment{rest, at, false, Fragment::none, Fragment::none};
            if (after < size) frags[after].prev_phys = split;
            bin_insert(split);
        }
        Fragment& g = frags[at];
        g.used = true;
        stats.used_bytes += g.size;
        ++stats.live_blocks;
        return at;
    }

    bool free(uint32_t at) {
        auto it = frags.find(at);
        if (it == frags.end() || !it->second.used) return false;
        Fragment& f = it->second;
        f.used = false;
        stats.used_bytes -= f.size;
        --stats.live_blocks;
        // Merge with the next neighbour.
        uint32_t next = at + f.size;
        if (next < size) {
            Fragment& n = frags[next];
            if (!n.used) {
                bin_remove(next);
                frags[at].size += n.size;
                uint32_t after = next + n.size;
                frags.erase(next);
                if (after < size) frags[after].prev_phys = at;
            }
        }
        // And with the one below.
        Fragment& cur = frags[at];
        if (cur.prev_phys != Fragment::none && !frags[cur.prev_phys].used) {
            uint32_t prev = cur.prev_phys;
            bin_remove(prev);
            frags[prev].size += cur.size;
            uint32_t after = prev + frags[prev].size;
            frags.erase(at);
            if (after < size) frags[after].prev_phys = prev;
            at = prev;
        }
        bin_insert(at);
        return true;
    }

    bool check() const {
        if (!ready) return true;
        uint32_t at = 0, prev = Fragment::none, free_count = 0;
        bool prev_free = false;
        while (at < size) {
            auto it = frags.find(at);
            if (it == frags.end()) return false;
            const Fragment& f = it->second;
            if (f.size == 0 || f.prev_phys != prev) return false;
            if (!f.used) {
                if (prev_free) return false;
                ++free_count;
            }
            prev_free = !f.used;
            prev = at;
            at += f.size;
        }
        if (at != size || frags.size() != count_tiles()) return false;
        uint32_t listed = 0;
        for (int b = 0; b < bin_count; ++b)
            for (uint32_t f = bins[b]; f != Fragment::none; f = frags.at(f).bin_next) {
                if (frags.at(f).used || bin_of(frags.at(f).size) != b) return false;
                ++listed;
            }
        return listed == free_count && free_count == stats.free_fragments;
    }

    size_t count_tiles() const {
        size_t n = 0;
        for (uint32_t at = 0; at < size; at += frags.at(at).size) ++n;
        return n;
    }
};

Heap g_heap;

} // namespace

void init_game_heap(uint8_t*, uint32_t start) {
    uint32_t rounded = (start + game_heap_alignment - 1) & ~(game_heap_alignment - 1);
    uint32_t offset = rounded - rdram_base_vram;
    uint32_t size = static_cast<uint32_t>(rdram_usable_size) - offset;
    std::printf("Initializing vesk heap at offset 0x%08X with size 0x%08X\n", offset, size);
    g_heap.init(offset, size);
}

void* alloc_in_heap(uint8_t* rdram, uint32_t size) {
    uint32_t at = g_heap.alloc(size);
    if (at == Fragment::none) {
        ++g_heap.stats.failed_allocations;
        return nullptr;
    }
    return rdram + g_heap.offset + at;
}

namespace {
bool free_offset(uint64_t host_offset) {
    if (!g_heap.ready || host_offset < g_heap.offset || host_offset >= uint64_t{g_heap.offset} + g_heap.size)
        return false;
    return g_heap.free(static_cast<uint32_t>(host_offset - g_heap.offset));
}
} // namespace

void free_in_heap(uint8_t* rdram, void* ptr) {
    if (!ptr) return;
    uint64_t off = static_cast<uint64_t>(static_cast<uint8_t*>(ptr) - rdram);
    if (!free_offset(off)) {
        ++g_heap.stats.refused_frees;
        std::fprintf(stderr, "[WARN] vesk_free: 0x%08X is not a block of the heap\n",
                     static_cast<uint32_t>(off + rdram_base_vram));
    }
}

GameHeapStats game_heap_stats() { return g_heap.stats; }
bool game_heap_check() { return g_heap.check(); }

void add_heap_exports() {
    add_base_export("vesk_alloc", vesk_alloc);
    add_base_export("vesk_free", vesk_free);
}

} // namespace vesk

extern "C" void vesk_alloc(uint8_t* rdram, CpuContext* ctx) {
    void* p = vesk::alloc_in_heap(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a0]));
    uint32_t vram = p ? static_cast<uint32_t>(static_cast<uint8_t*>(p) - rdram) + vesk::rdram_base_vram : 0;
    ctx->r[vesk::reg::v0] = vesk::sext32(vram);
}

extern "C" void vesk_free(uint8_t* rdram, CpuContext* ctx) {
    uint32_t vram = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    if (vram == 0) return;
    // Only addresses inside usable memory can name a block; others are never followed.
    if (vram - vesk::rdram_base_vram >= vesk::rdram_usable_size) {
        std::fprintf(stderr, "[WARN] vesk_free: 0x%08X is not a block of the heap\n", vram);
        return;
    }
    vesk::free_in_heap(rdram, rdram + (vram - vesk::rdram_base_vram));
}
