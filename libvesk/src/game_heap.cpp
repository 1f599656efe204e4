#include "vesk/game_heap.h"

#include <sys/mman.h>

#include <bit>
#include <cstdio>

#include "vesk/cpu_context.h"
#include "vesk/memory.h"
#include "vesk/mips_ops.h"
#include "vesk/sections.h"

namespace vesk {

namespace {

// Fragments are keyed by their offset from the arena start, in a table with one
// record per 16-byte granule (reserved, touched only where fragments begin).
// Free fragments sit in bins by floor(log2(size)); an allocation takes the
// first fragment of the smallest non-empty bin whose every fragment is large
// enough, so both operations take constant time.
struct Fragment {
    uint32_t word = 0; // size | used; 0 where no fragment begins
    uint32_t prev_phys = none; // neighbour below, or none
    uint32_t bin_prev = none;
    uint32_t bin_next = none;
    static constexpr uint32_t none = 0xFFFFFFFFu;
    static constexpr uint32_t used_bit = 1;

    uint32_t size() const { return word & ~(game_heap_alignment - 1); }
    bool used() const { return word & used_bit; }
    void set_size(uint32_t s) { word = s | (word & used_bit); }
    void set_used(bool u) { word = u ? (word | used_bit) : (word & ~used_bit); }
};
static_assert(sizeof(Fragment) == 16);

constexpr int bin_count = 32;

struct Heap {
    uint32_t offset = 0;
    uint32_t size = 0;
    Fragment* table = nullptr; // size / 16 records
    size_t table_bytes = 0;
    uint32_t fragment_count = 0;
    uint32_t bins[bin_count];
    uint32_t bin_mask = 0;
    GameHeapStats stats;
    bool ready = false;

    static int bin_of(uint32_t size) { return 31 - std::countl_zero(size); }

    Fragment& at(uint32_t off) { return table[off / game_heap_alignment]; }
    const Fragment& at(uint32_t off) const { return table[off / game_heap_alignment]; }
    bool begins(uint32_t off) const { return off % game_heap_alignment == 0 && off < size && at(off).word != 0; }

    void create(uint32_t off, uint32_t sz, uint32_t prev) {
        at(off) = Fragment{sz, prev, Fragment::none, Fragment::none};
        ++fragment_count;
    }
    void erase(uint32_t off) {
        at(off).word = 0;
        --fragment_count;
    }

    void bin_insert(uint32_t off) {
        Fragment& f = at(off);
        int b = bin_of(f.size());
        f.bin_prev = Fragment::none;
        f.bin_next = bins[b];
        if (bins[b] != Fragment::none) at(bins[b]).bin_prev = off;
        bins[b] = off;
        bin_mask |= 1u << b;
        ++stats.free_fragments;
    }

    void bin_remove(uint32_t off) {
        Fragment& f = at(off);
        int b = bin_of(f.size());
        if (f.bin_prev != Fragment::none) at(f.bin_prev).bin_next = f.bin_next;
        else bins[b] = f.bin_next;
        if (f.bin_next != Fragment::none) at(f.bin_next).bin_prev = f.bin_prev;
        if (bins[b] == Fragment::none) bin_mask &= ~(1u << b);
        --stats.free_fragments;
    }

    void release_table() {
        if (table) munmap(table, table_bytes);
        table = nullptr;
        table_bytes = 0;
    }

    void init(uint32_t off, uint32_t sz) {
        release_table();
        for (uint32_t& b : bins) b = Fragment::none;
        bin_mask = 0;
        fragment_count = 0;
        stats = {};
        offset = off;
        size = sz & ~(game_heap_alignment - 1);
        stats.offset = off;
        stats.size = size;
        ready = false;
        if (size == 0) return;
        // Fresh anonymous pages read as zero: no fragment anywhere yet.
        table_bytes = size_t{size} / game_heap_alignment * sizeof(Fragment);
        void* m = mmap(nullptr, table_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) {
            std::fprintf(stderr, "[ERROR] vesk heap: cannot reserve its bookkeeping\n");
            table_bytes = 0;
            size = stats.size = 0;
            return;
        }
        table = static_cast<Fragment*>(m);
        create(0, size, Fragment::none);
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
        uint32_t off = Fragment::none;
        if (candidates) {
            off = bins[std::countr_zero(candidates)];
        } else {
            // Near exhaustion only: look a few fragments into need's own bin.
            int b = bin_of(need);
            int looked = 0;
            for (uint32_t f = bins[b]; f != Fragment::none && looked < 16; f = at(f).bin_next, ++looked)
                if (at(f).size() >= need) {
                    off = f;
                    break;
                }
        }
        if (off == Fragment::none) return Fragment::none;
        bin_remove(off);
        Fragment& f = at(off);
        uint32_t rest = f.size() - need;
        if (rest >= game_heap_alignment) {
            f.set_size(need);
            uint32_t split = off + need;
            uint32_t after = split + rest;
            create(split, rest, off);
            if (after < size) at(after).prev_phys = split;
            bin_insert(split);
        }
        f.set_used(true);
        stats.used_bytes += f.size();
        ++stats.live_blocks;
        return off;
    }

    bool free(uint32_t off) {
        if (!begins(off) || !at(off).used()) return false;
        Fragment& f = at(off);
        f.set_used(false);
        stats.used_bytes -= f.size();
        --stats.live_blocks;
        // Merge with the next neighbour.
        uint32_t next = off + f.size();
        if (next < size) {
            Fragment& n = at(next);
            if (!n.used()) {
                bin_remove(next);
                f.set_size(f.size() + n.size());
                uint32_t after = next + n.size();
                erase(next);
                if (after < size) at(after).prev_phys = off;
            }
        }
        // And with the one below.
        if (f.prev_phys != Fragment::none && !at(f.prev_phys).used()) {
            uint32_t prev = f.prev_phys;
            Fragment& p = at(prev);
            bin_remove(prev);
            p.set_size(p.size() + f.size());
            uint32_t after = prev + p.size();
            erase(off);
            if (after < size) at(after).prev_phys = prev;
            off = prev;
        }
        bin_insert(off);
        return true;
    }

    bool check() const {
        if (!ready) return true;
        uint32_t off = 0, prev = Fragment::none, free_count = 0, tiles = 0;
        bool prev_free = false;
        while (off < size) {
            if (!begins(off)) return false;
            const Fragment& f = at(off);
            if (f.size() == 0 || f.prev_phys != prev) return false;
            if (!f.used()) {
                if (prev_free) return false;
                ++free_count;
            }
            prev_free = !f.used();
            prev = off;
            off += f.size();
            ++tiles;
        }
        if (off != size || fragment_count != tiles) return false;
        uint32_t listed = 0;
        for (int b = 0; b < bin_count; ++b)
            for (uint32_t f = bins[b]; f != Fragment::none; f = at(f).bin_next) {
                if (!begins(f) || at(f).used() || bin_of(at(f).size()) != b) return false;
                ++listed;
            }
        return listed == free_count && free_count == stats.free_fragments;
    }
};

Heap g_heap;

} // namespace

void init_game_heap(uint8_t*, uint32_t start) {
    const uint64_t rounded = (uint64_t{start} + game_heap_alignment - 1) & ~uint64_t{game_heap_alignment - 1};
    const uint32_t offset = static_cast<uint32_t>(rounded - rdram_base_vram);
    // Mods that fill usable memory to its end (or a start outside it) leave no
    // room: a heap past the end would hand out blocks that fault when used.
    const uint32_t size = offset < rdram_usable_size ? static_cast<uint32_t>(rdram_usable_size - offset) : 0;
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
