#include <atomic>
#include <thread>
#include <unordered_set>

#include "internal_state.h"
#include "player_slots.h"
#include "veskinput/controllers.h"

namespace veskinput {
namespace {

struct OpenControllers {
    std::mutex mutex;
    std::unordered_map<int32_t, ControllerState> map;
    // Handles closed here: a copy read from a list before it was cleared
    // must not reach SDL. A handle SDL gives out again leaves the set.
    std::unordered_set<SDL_GameController*> closed;
};

OpenControllers& open() {
    static OpenControllers instance;
    return instance;
}

std::atomic<bool> single_player_mode{false};

} // namespace

std::mutex& controller_mutex() { return open().mutex; }
std::unordered_map<int32_t, ControllerState>& open_controllers() { return open().map; }

SDL_GameController* get_controller_by_instance(int32_t instance_id) {
    std::lock_guard lock(controller_mutex());
    const auto& map = open_controllers();
    const auto it = map.find(instance_id);
    return it != map.end() ? it->second.controller : nullptr;
}

void register_controller(int32_t instance_id, SDL_GameController* controller) {
    std::lock_guard lock(controller_mutex());
    open_controllers()[instance_id].controller = controller;
    open().closed.erase(controller);
}

void unregister_controller(int32_t instance_id) {
    std::lock_guard lock(controller_mutex());
    open_controllers().erase(instance_id);
}

bool release_controller(int32_t instance_id) {
    SDL_GameController* handle = nullptr;
    ControllerInfo identity;
    {
        std::lock_guard lock(controller_mutex());
        auto& map = open_controllers();
        const auto it = map.find(instance_id);
        if (it == map.end()) {
            return false;
        }
        handle = it->second.controller;
        map.erase(it);
        if (handle == nullptr) {
            return false;
        }
        identity = get_controller_identity(handle);
        detail::forget_open_controller(handle);
    }
    // The game's readers use a slot's handle under the controller mutex, and
    // a copy read elsewhere is checked against the closed set under it: once
    // the slots let go, nothing reaches the handle but this close.
    detail::working_list().lose_controller(handle, identity);
    const bool committed = detail::committed_list().lose_controller(handle, identity);
    std::lock_guard lock(controller_mutex());
    open().closed.insert(handle);
    SDL_GameControllerClose(handle);
    return committed;
}

int reclaim_player_slots(SDL_GameController* controller, const ControllerInfo& identity) {
    if (controller == nullptr || identity.key == 0) {
        return -1;
    }
    detail::working_list().reclaim(identity, controller);
    return detail::committed_list().reclaim(identity, controller);
}

namespace detail {
bool controller_closed(SDL_GameController* controller) { return open().closed.count(controller) != 0; }
void store_single_player_mode(bool on) { single_player_mode.store(on, std::memory_order_release); }
} // namespace detail
bool is_single_player_mode() { return single_player_mode.load(std::memory_order_acquire); }
uint64_t get_num_players() { return is_single_player_mode() ? 1 : 4; }

// ---- Player slots -----------------------------------------------------------

namespace detail {

uint64_t AssignmentList::count() const { return count_.load(std::memory_order_acquire); }

AssignmentList::Snapshot AssignmentList::read(uint64_t n) const {
    Snapshot out;
    for (;;) {
        const uint32_t before = sequence_.load(std::memory_order_acquire);
        if (before & 1) {
            std::this_thread::yield(); // a write is in progress
            continue;
        }
        out.count = count_.load(std::memory_order_relaxed);
        if (n < max_player_slots) {
            const Entry& e = entries_[n];
            out.slot.controller = e.controller.load(std::memory_order_relaxed);
            out.slot.keyboard = e.keyboard.load(std::memory_order_relaxed);
            out.slot.time = e.time.load(std::memory_order_relaxed);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == before) {
            return out;
        }
    }
}

void AssignmentList::begin_write() {
    sequence_.store(sequence_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void AssignmentList::end_write() {
    sequence_.store(sequence_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void AssignmentList::clear_locked() {
    for (Entry& e : entries_) {
        e.controller.store(nullptr, std::memory_order_relaxed);
        e.keyboard.store(false, std::memory_order_relaxed);
        e.time.store(0, std::memory_order_relaxed);
    }
    lost_.fill(std::nullopt);
    count_.store(0, std::memory_order_relaxed);
}

void AssignmentList::clear() {
    std::lock_guard lock(write_mutex_);
    begin_write();
    clear_locked();
    end_write();
}

bool AssignmentList::append(const PlayerDeviceSlot& slot) {
    std::lock_guard lock(write_mutex_);
    const uint64_t n = count_.load(std::memory_order_relaxed);
    if (n >= max_player_slots) {
        return false;
    }
    begin_write();
    entries_[n].controller.store(slot.controller, std::memory_order_relaxed);
    entries_[n].keyboard.store(slot.keyboard, std::memory_order_relaxed);
    entries_[n].time.store(slot.time, std::memory_order_relaxed);
    lost_[n].reset();
    count_.store(n + 1, std::memory_order_relaxed);
    end_write();
    return true;
}

void AssignmentList::set_time(uint64_t n, uint64_t time) {
    std::lock_guard lock(write_mutex_);
    if (n >= count_.load(std::memory_order_relaxed)) {
        return;
    }
    begin_write();
    entries_[n].time.store(time, std::memory_order_relaxed);
    end_write();
}

void AssignmentList::copy_from(const AssignmentList& other) {
    if (&other == this) {
        return;
    }
    // Holding the source's writer lock keeps it still while it is copied.
    std::scoped_lock lock(write_mutex_, other.write_mutex_);
    const uint64_t count = other.count_.load(std::memory_order_relaxed);
    begin_write();
    for (uint64_t n = 0; n < max_player_slots; ++n) {
        const Entry& from = other.entries_[n];
        entries_[n].controller.store(from.controller.load(std::memory_order_relaxed), std::memory_order_relaxed);
        entries_[n].keyboard.store(from.keyboard.load(std::memory_order_relaxed), std::memory_order_relaxed);
        entries_[n].time.store(from.time.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    lost_ = other.lost_;
    count_.store(count, std::memory_order_relaxed);
    end_write();
}

bool AssignmentList::lose_controller(SDL_GameController* controller, const ControllerInfo& identity) {
    if (controller == nullptr) {
        return false;
    }
    std::lock_guard lock(write_mutex_);
    const uint64_t count = count_.load(std::memory_order_relaxed);
    bool lost = false;
    begin_write();
    for (uint64_t n = 0; n < count; ++n) {
        if (entries_[n].controller.load(std::memory_order_relaxed) == controller) {
            entries_[n].controller.store(nullptr, std::memory_order_relaxed);
            lost_[n] = identity;
            lost = true;
        }
    }
    end_write();
    return lost;
}

int AssignmentList::reclaim(const ControllerInfo& identity, SDL_GameController* controller) {
    std::lock_guard lock(write_mutex_);
    const uint64_t count = count_.load(std::memory_order_relaxed);
    for (uint64_t n = 0; n < count; ++n) {
        if (lost_[n] == identity) {
            begin_write();
            entries_[n].controller.store(controller, std::memory_order_relaxed);
            lost_[n].reset();
            end_write();
            return static_cast<int>(n);
        }
    }
    return -1;
}

std::optional<ControllerInfo> AssignmentList::lost_identity(uint64_t n) const {
    std::lock_guard lock(write_mutex_);
    if (n >= count_.load(std::memory_order_relaxed)) {
        return std::nullopt;
    }
    return lost_[n];
}

AssignmentList& working_list() {
    static AssignmentList list;
    return list;
}

AssignmentList& committed_list() {
    static AssignmentList list;
    return list;
}

void reset_controllers() {
    {
        std::lock_guard lock(controller_mutex());
        open_controllers().clear();
        open().closed.clear();
    }
    single_player_mode.store(false);
    working_list().clear();
    committed_list().clear();
}

} // namespace detail

namespace {
detail::AssignmentList& select(bool list) { return list ? detail::working_list() : detail::committed_list(); }
} // namespace

uint64_t get_assigned_player_count() { return detail::committed_list().count(); }

bool is_player_assigned(int n, bool list) {
    if (n < 0 || static_cast<uint64_t>(n) >= max_player_slots) {
        return false;
    }
    return static_cast<uint64_t>(n) < select(list).count();
}

PlayerDeviceSlot get_player_device_entry(int n, bool list) {
    if (n < 0 || static_cast<uint64_t>(n) >= max_player_slots) {
        return {};
    }
    const auto snapshot = select(list).read(static_cast<uint64_t>(n));
    return static_cast<uint64_t>(n) < snapshot.count ? snapshot.slot : PlayerDeviceSlot{};
}

int get_player_device_kind(int n, bool list) {
    if (n < 0 || static_cast<uint64_t>(n) >= max_player_slots) {
        return 2;
    }
    const auto snapshot = select(list).read(static_cast<uint64_t>(n));
    if (static_cast<uint64_t>(n) >= snapshot.count) {
        return 2;
    }
    if (snapshot.slot.controller != nullptr) {
        return 0;
    }
    return snapshot.slot.keyboard ? 1 : 2;
}

ControllerInfo get_player_controller_identity(int n, bool list) {
    if (n < 0 || static_cast<uint64_t>(n) >= max_player_slots) {
        return {};
    }
    const PlayerDeviceSlot entry = get_player_device_entry(n, list);
    if (entry.controller != nullptr) {
        // A copy of the handle: its controller may have gone meanwhile.
        std::lock_guard lock(controller_mutex());
        return detail::controller_closed(entry.controller) ? ControllerInfo{} : get_controller_identity(entry.controller);
    }
    return select(list).lost_identity(static_cast<uint64_t>(n)).value_or(ControllerInfo{});
}

bool is_player_controller_away(int n, bool list) {
    if (n < 0 || static_cast<uint64_t>(n) >= max_player_slots) {
        return false;
    }
    return get_player_device_entry(n, list).controller == nullptr &&
           select(list).lost_identity(static_cast<uint64_t>(n)).has_value();
}

} // namespace veskinput
