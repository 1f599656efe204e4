#pragma once
// Open-addressing map from console address to host function. Lookups touch one
// short probe run and never allocate or lock; writes happen only on the running
// game thread or before any game thread exists.

#include <cstdint>
#include <vector>

#include "vesk/cpu_context.h"

namespace vesk::detail {

class FunctionMap {
public:
    FunctionMap() { slots_.resize(initial_capacity); }

    TranslatedFunction find(uint32_t key) const {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.func == nullptr) return nullptr;
            if (s.key == key) return s.func;
        }
    }

    void insert(uint32_t key, TranslatedFunction func) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(key, func);
    }

    bool erase(uint32_t key) {
        size_t mask = slots_.size() - 1;
        size_t i = hash(key) & mask;
        for (;; i = (i + 1) & mask) {
            if (slots_[i].func == nullptr) return false;
            if (slots_[i].key == key) break;
        }
        // Backward-shift deletion keeps every probe run unbroken.
        size_t j = i;
        for (;;) {
            j = (j + 1) & mask;
            if (slots_[j].func == nullptr) break;
            size_t home = hash(slots_[j].key) & mask;
            bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
            if (movable) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = Slot{};
        --count_;
        return true;
    }

    void clear() {
        slots_.assign(initial_capacity, Slot{});
        count_ = 0;
    }

    size_t size() const { return count_; }

private:
    struct Slot {
        uint32_t key = 0;
        TranslatedFunction func = nullptr;
    };
    static constexpr size_t initial_capacity = 8192;

    static size_t hash(uint32_t key) {
        // Functions are 4-byte aligned; mix so that neighbours spread out.
        uint64_t h = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32);
    }

    void place(uint32_t key, TranslatedFunction func) {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.func == nullptr) {
                s.key = key;
                s.func = func;
                ++count_;
                return;
            }
            if (s.key == key) {
                s.func = func;
                return;
            }
        }
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        count_ = 0;
        for (const Slot& s : old)
            if (s.func) place(s.key, s.func);
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

} // namespace vesk::detail
