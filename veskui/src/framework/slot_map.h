#pragma once
// Generational slot map behind context and resource ids. Values live in
// pages of 4096 slots that never move, so a value's address stays valid for
// as long as its slot is live; ids carry a 10-bit generation so a stale id is
// caught instead of reaching a reused slot.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <utility>
#include <vector>

namespace veskui {

inline constexpr uint32_t null_slot_id = 0xFFFFFFFFu;

template <typename T>
class SlotMap {
public:
    static constexpr uint32_t page_slots = 4096;
    static constexpr uint32_t max_pages = 256;
    static constexpr uint32_t index_mask = 0xFFFFF;
    static constexpr uint32_t generation_mask = 0x3FF;
    // Freed ids wait behind this many later frees before they come back.
    static constexpr size_t reuse_delay = 64;

    struct Meta {
        uint16_t generation = 0;
        uint8_t free = 0;
    };

    SlotMap() = default;
    SlotMap(const SlotMap&) = delete;
    SlotMap& operator=(const SlotMap&) = delete;
    ~SlotMap() { clear(); }

    // Constructs a value in a new or recycled slot; the null id when all
    // 1,048,576 slots are taken (nothing is constructed then).
    template <typename... Args>
    uint32_t insert(Args&&... args) {
        if (free_ids_.size() > reuse_delay) {
            uint32_t id = free_ids_.front();
            uint32_t index = id & index_mask;
            Page& page = pages_[index / page_slots];
            uint32_t slot = index % page_slots;
            new (&page.values[slot]) T(std::forward<Args>(args)...);
            free_ids_.pop_front();
            page.meta[slot].free = 0;
            ++live_;
            return id;
        }
        if (pages_.empty() || pages_.back().used == page_slots) {
            if (pages_.size() == max_pages) {
                return null_slot_id;
            }
            add_page();
        }
        Page& page = pages_.back();
        uint32_t slot = page.used;
        uint32_t index = static_cast<uint32_t>(pages_.size() - 1) * page_slots + slot;
        new (&page.values[slot]) T(std::forward<Args>(args)...);
        page.meta[slot] = Meta{1, 0};
        ++page.used;
        if (index > max_index_) {
            max_index_ = index;
        }
        ++live_;
        return (index & index_mask) | ((1u & generation_mask) << 20);
    }

    // The validity test: index in range, page present, generation matching.
    bool valid(uint32_t id) const {
        if (id == null_slot_id) {
            return false;
        }
        uint32_t index = id & index_mask;
        uint32_t page_no = (id >> 12) & 0xFF;
        if (index > max_index_ || page_no >= pages_.size()) {
            return false;
        }
        const Page& page = pages_[page_no];
        if (!page.meta || !page.values) {
            return false;
        }
        return page.meta[id & (page_slots - 1)].generation == ((id >> 20) & generation_mask);
    }

    // The live value of a valid id, else null.
    T* get(uint32_t id) {
        if (!valid(id)) {
            return nullptr;
        }
        Page& page = pages_[(id >> 12) & 0xFF];
        uint32_t slot = id & (page_slots - 1);
        return page.meta[slot].free ? nullptr : &page.values[slot];
    }
    const T* get(uint32_t id) const { return const_cast<SlotMap*>(this)->get(id); }

    // Destroys the value and queues the slot for reuse with the next
    // generation; false (nothing changed) for an id that does not resolve.
    // A slot whose generation would no longer fit an id is retired for good.
    bool erase(uint32_t id) {
        uint32_t index = id & index_mask;
        uint32_t page_no = index / page_slots;
        uint32_t gen_bits = (id >> 20) & generation_mask;
        if (id == null_slot_id || index > max_index_ || page_no >= pages_.size()) {
            return false;
        }
        Page& page = pages_[page_no];
        if (!page.meta) {
            return false;
        }
        uint32_t slot = index % page_slots;
        Meta& meta = page.meta[slot];
        if (meta.free || gen_bits == 0 || meta.generation == 0 || meta.generation != gen_bits) {
            return false;
        }
        uint32_t g = meta.generation;
        meta.generation = static_cast<uint16_t>(g + 1);
        meta.free = 1;
        page.values[slot].~T();
        --live_;
        if (g + 1 <= generation_mask) {
            free_ids_.push_back(index | (((g + 1) << 20) & 0x3FFFFFFFu));
        }
        return true;
    }

    void clear() {
        for_each([](uint32_t, T& value) { value.~T(); });
        for (Page& page : pages_) {
            ::operator delete(page.block, std::align_val_t(page_alignment));
        }
        pages_.clear();
        free_ids_.clear();
        live_ = 0;
        max_index_ = 0;
    }

    // Visits live values in index order with their ids.
    template <typename F>
    void for_each(F&& f) {
        if (pages_.empty()) {
            return;
        }
        for (uint32_t index = 0; index <= max_index_; ++index) {
            Page& page = pages_[index / page_slots];
            if (!page.meta) {
                index += page_slots - 1;
                continue;
            }
            uint32_t slot = index % page_slots;
            if (slot >= page.used) {
                continue;
            }
            const Meta& meta = page.meta[slot];
            if (meta.free) {
                continue;
            }
            f(index | ((uint32_t(meta.generation) << 20) & 0x3FF00000u), page.values[slot]);
        }
    }

    uint32_t size() const { return live_; }
    uint32_t max_index() const { return max_index_; }
    size_t page_count() const { return pages_.size(); }
    size_t queued_free_ids() const { return free_ids_.size(); }

private:
    static constexpr size_t page_alignment = alignof(T) > 16 ? alignof(T) : 16;

    struct Page {
        void* block = nullptr;
        T* values = nullptr;
        Meta* meta = nullptr;
        uint32_t used = 0;
    };

    void add_page() {
        size_t value_bytes = sizeof(T) * page_slots;
        void* block = ::operator new(value_bytes + sizeof(Meta) * page_slots, std::align_val_t(page_alignment));
        Page page;
        page.block = block;
        page.values = static_cast<T*>(block);
        page.meta = new (static_cast<char*>(block) + value_bytes) Meta[page_slots];
        pages_.push_back(page);
    }

    std::vector<Page> pages_;
    std::deque<uint32_t> free_ids_;
    uint32_t live_ = 0;
    uint32_t max_index_ = 0;
};

} // namespace veskui
