#pragma once
// Append-only storage whose elements never move, so readers on other threads
// can use an element while a writer appends. Writers must be serialised by the
// owner; readers need no lock. Elements are default-constructed a chunk at a time.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace veskinput::detail {

template <class T, size_t ChunkSize, size_t MaxChunks>
class StableTable {
public:
    static constexpr size_t capacity = ChunkSize * MaxChunks;

    StableTable() = default;
    StableTable(const StableTable&) = delete;
    StableTable& operator=(const StableTable&) = delete;
    ~StableTable() { clear(); }

    size_t size() const { return size_.load(std::memory_order_acquire); }

    // The published element at index, or null.
    T* get(int64_t index) const {
        if (index < 0 || static_cast<size_t>(index) >= size()) {
            return nullptr;
        }
        T* chunk = chunks_[static_cast<size_t>(index) / ChunkSize].load(std::memory_order_acquire);
        return &chunk[static_cast<size_t>(index) % ChunkSize];
    }

    // Writer: the next element, not yet visible to readers; null when full.
    T* next_slot() {
        const size_t index = size_.load(std::memory_order_relaxed);
        if (index >= capacity) {
            return nullptr;
        }
        auto& chunk_ptr = chunks_[index / ChunkSize];
        T* chunk = chunk_ptr.load(std::memory_order_relaxed);
        if (chunk == nullptr) {
            chunk = new T[ChunkSize];
            chunk_ptr.store(chunk, std::memory_order_release);
        }
        return &chunk[index % ChunkSize];
    }

    // Writer: makes the slot from next_slot() visible; returns its index.
    size_t publish() {
        const size_t index = size_.load(std::memory_order_relaxed);
        size_.store(index + 1, std::memory_order_release);
        return index;
    }

    // Only while no other thread uses the table.
    void clear() {
        size_.store(0, std::memory_order_relaxed);
        for (auto& chunk : chunks_) {
            delete[] chunk.exchange(nullptr, std::memory_order_relaxed);
        }
    }

private:
    std::array<std::atomic<T*>, MaxChunks> chunks_{};
    std::atomic<size_t> size_{0};
};

} // namespace veskinput::detail
