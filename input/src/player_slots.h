#pragma once
// The two player-slot lists. Game threads and the VI thread read them while
// holding the controller mutex, so reading takes no lock: a sequence counter
// lets a reader retry until it saw an entry and the count from one write.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "veskinput/controllers.h"

namespace veskinput::detail {

class AssignmentList {
public:
    struct Snapshot {
        PlayerDeviceSlot slot;
        uint64_t count = 0;
    };

    uint64_t count() const;
    // Entry n (an empty entry when n is 128 or more) and the count, consistent.
    Snapshot read(uint64_t n) const;

    // Writers; serialised among themselves.
    void clear();
    // False when the list is full.
    bool append(const PlayerDeviceSlot& slot);
    void set_time(uint64_t n, uint64_t time);
    void copy_from(const AssignmentList& other);
    // The controller went away: every entry holding it loses it and keeps
    // its identity instead. False when none held it.
    bool lose_controller(SDL_GameController* controller, const ControllerInfo& identity);
    // The first entry that lost a controller of this identity takes this
    // one: its number, or -1 when there is none.
    int reclaim(const ControllerInfo& identity, SDL_GameController* controller);
    // The identity entry n keeps while its controller is away.
    std::optional<ControllerInfo> lost_identity(uint64_t n) const;

private:
    struct Entry {
        std::atomic<SDL_GameController*> controller{nullptr};
        std::atomic<bool> keyboard{false};
        std::atomic<uint64_t> time{0};
    };

    void begin_write();
    void end_write();
    void clear_locked();

    std::array<Entry, max_player_slots> entries_{};
    // Identities of the controllers entries lost; under write_mutex_.
    std::array<std::optional<ControllerInfo>, max_player_slots> lost_{};
    std::atomic<uint64_t> count_{0};
    std::atomic<uint32_t> sequence_{0};
    mutable std::mutex write_mutex_;
};

AssignmentList& working_list();
AssignmentList& committed_list();

} // namespace veskinput::detail
