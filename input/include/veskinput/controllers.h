#pragma once
// Open game controllers, single-player mode, the player slots filled by player
// assignment, and the identities and records that tie a physical controller to
// its profile.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_joystick.h>

namespace veskinput {

// ---- Open controllers -------------------------------------------------------

struct ControllerState {
    SDL_GameController* controller = nullptr;
    bool rumble_unsupported = false;
};

// Guards the open-controller map and every SDL game-controller call made on
// its handles. Take no other lock while holding it.
std::mutex& controller_mutex();
// Keyed by joystick instance id. Only while holding controller_mutex().
std::unordered_map<int32_t, ControllerState>& open_controllers();

SDL_GameController* get_controller_by_instance(int32_t instance_id);
void register_controller(int32_t instance_id, SDL_GameController* controller);
// Only the map entry goes; the handle stays open.
void unregister_controller(int32_t instance_id);
// A controller that went away: its entry goes and its handle is closed. The
// player slots that held it lose it and keep its identity, so that it takes
// them again when it comes back (reclaim_player_slots). True when a
// committed player's controller went.
bool release_controller(int32_t instance_id);

// ---- Single-player mode -----------------------------------------------------

void set_single_player_mode(bool on);
bool is_single_player_mode();
// 1 in single-player mode, else 4.
uint64_t get_num_players();

// ---- Player slots -----------------------------------------------------------

inline constexpr uint64_t max_player_slots = 128;

struct PlayerDeviceSlot {
    SDL_GameController* controller = nullptr; // null for the keyboard and for an empty entry
    bool keyboard = false;
    uint64_t time = 0;                        // ns since start, assigned or last pressed
};

// `list` true selects the working list, false the committed list.
uint64_t get_assigned_player_count();
bool is_player_assigned(int n, bool list);
// An empty entry for n outside the list.
PlayerDeviceSlot get_player_device_entry(int n, bool list);
// 0 controller, 1 keyboard, 2 none (also while the player's controller is away).
int get_player_device_kind(int n, bool list);
// The player's entry lost its controller and waits for it to come back.
bool is_player_controller_away(int n, bool list);

// ---- Controller identity and records ----------------------------------------

struct ControllerInfo {
    uint64_t key = 0; // 0 only for the empty identity
    std::string serial;
    int32_t vendor = 0;
    int32_t product = 0;
    int32_t version = 0;
    int32_t crc16 = 0;

    friend bool operator==(const ControllerInfo&, const ControllerInfo&) = default;
};

struct ControllerRecord {
    uint64_t key = 0;
    std::string serial;
    int32_t vendor = 0;
    int32_t product = 0;
    int32_t version = 0;
    int32_t crc16 = 0;
    int32_t profile = -1;
};

// XXH3-64 over vendor, product, version and crc16 as 32-bit little-endian values.
uint64_t controller_identity_key(int32_t vendor, int32_t product, int32_t version, int32_t crc16);
// An identity with its key computed.
ControllerInfo make_controller_identity(std::string serial, int32_t vendor, int32_t product, int32_t version, int32_t crc16);
ControllerInfo controller_identity_from_guid(const char* serial, SDL_JoystickGUID guid);
ControllerInfo get_controller_identity(SDL_GameController* controller);
std::string controller_identity_string(const ControllerInfo& info);

// The controller-record table's size.
inline constexpr size_t max_controller_records = 64 * 256;

int32_t find_controller_record(const ControllerInfo& info);
// Get-or-add by key; the record ends up using `profile`. -1 when the table is full.
int32_t get_controller_record_index(const ControllerInfo& info, int32_t profile);
int32_t get_controller_profile_index(SDL_GameController* controller);
int32_t get_controller_record_count();
// The identity of the controller a player plays with, also while it is away;
// the empty identity for the keyboard, an empty entry or a player beyond the list.
ControllerInfo get_player_controller_identity(int n, bool list);
std::optional<ControllerRecord> get_controller_record(int32_t index);

// A controller that arrived: in the working and in the committed list, the
// first slot that lost a controller of this identity takes this handle.
// The committed player it serves again, or -1.
int reclaim_player_slots(SDL_GameController* controller, const ControllerInfo& identity);

} // namespace veskinput
