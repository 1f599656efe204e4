#include "render/ilvo_slot_ring.h"

namespace Ilvo {

bool SlotRing::tryAdvance() {
    {
        std::lock_guard lock(mutex);
        const int32_t following = next(write);
        if (released == following) {
            return false;
        }
        write = following;
    }
    condition.notify_all();
    return true;
}

void SlotRing::advance() {
    while (!tryAdvance()) {
    }
}

void SlotRing::repeatLast() {
    {
        std::lock_guard lock(mutex);
        const int32_t w = write;
        read = w > 0 ? w - 1 : 3;
    }
    condition.notify_all();
}

int32_t SlotRing::lastIndex() const {
    const int32_t w = write;
    return w > 0 ? w - 1 : 3;
}

int32_t SlotRing::take(const std::atomic<bool>& running, bool* moreWaiting) {
    std::unique_lock lock(mutex);
    condition.wait(lock, [&] { return write != read || !running.load(); });
    if (!running.load()) {
        return -1;
    }
    const int32_t index = read;
    read = next(index);
    if (moreWaiting != nullptr) {
        *moreWaiting = write != read;
    }
    return index;
}

void SlotRing::release() {
    std::lock_guard lock(mutex);
    released = next(released.load());
}

void SlotRing::wakeAll() {
    // Taking the lock orders the wake-up after a waiter's test of running.
    { std::lock_guard lock(mutex); }
    condition.notify_all();
}

bool SlotRing::hasWaiting() {
    std::lock_guard lock(mutex);
    return write != read;
}

} // namespace Ilvo
