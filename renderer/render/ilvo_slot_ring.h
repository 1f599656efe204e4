#pragma once
// The four-slot ring between the "Gfx Thread" and a processor thread. The
// producer fills the slot at the write cursor and publishes it; the thread
// takes slots at the read cursor and gives each back once it is done with it.
// The producer may not publish into the slot after the write cursor while that
// slot has not been given back.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Ilvo {

class SlotRing {
public:
    static constexpr int32_t SlotCount = 4;
    static int32_t next(int32_t cursor) { return (cursor + 1) & 3; }

    // The workload ring starts with slot 3 given back, the present ring with
    // slot 0: the present ring holds one more request.
    explicit SlotRing(int32_t releasedCursor) : released(releasedCursor) {}

    // Publishes the slot at the write cursor; false when the ring is full.
    bool tryAdvance();
    // Publishes, spinning without a lock held while the ring is full.
    void advance();
    // Makes the thread take the last published slot again (slot 3 before
    // anything was published).
    void repeatLast();
    // The last published slot, read without the lock.
    int32_t lastIndex() const;
    // Waits for a published slot while running holds; -1 when it stopped.
    // moreWaiting tells whether another slot was published behind it.
    int32_t take(const std::atomic<bool>& running, bool* moreWaiting = nullptr);
    void release();
    // True while a published slot waits to be taken.
    bool hasWaiting();
    // Wakes every thread waiting in take (after running was cleared).
    void wakeAll();

    int32_t readCursor() const { return read; }
    int32_t writeCursor() const { return write; }
    int32_t releasedCursor() const { return released; }

private:
    std::mutex mutex;
    std::condition_variable condition;
    // Atomic for the lock-free reads; changed only under the mutex.
    std::atomic<int32_t> read{0};
    std::atomic<int32_t> write{0};
    std::atomic<int32_t> released;
};

} // namespace Ilvo
