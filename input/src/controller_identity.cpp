#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include <xxhash.h>

#include "internal_state.h"
#include "stable_table.h"
#include "veskinput/controllers.h"

namespace veskinput {
namespace {

// The identity never changes once published; the profile may be re-pointed.
struct StoredRecord {
    ControllerInfo info;
    std::atomic<int32_t> profile{-1};
    // Made by the program for a controller that arrived, and pointing at the
    // profile it was made with since: not the user's.
    std::atomic<bool> made_by_program{false};
};

struct RecordTable {
    std::mutex write_mutex; // serialises adds and guards the key index
    detail::StableTable<StoredRecord, 64, max_controller_records / 64> records;
    std::unordered_map<uint64_t, int32_t> key_index;
};

RecordTable& records() {
    static RecordTable instance;
    return instance;
}

void put_le32(uint8_t* out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

uint64_t controller_identity_key(int32_t vendor, int32_t product, int32_t version, int32_t crc16) {
    std::array<uint8_t, 16> bytes{};
    put_le32(&bytes[0], vendor);
    put_le32(&bytes[4], product);
    put_le32(&bytes[8], version);
    put_le32(&bytes[12], crc16);
    return XXH3_64bits(bytes.data(), bytes.size());
}

ControllerInfo make_controller_identity(std::string serial, int32_t vendor, int32_t product, int32_t version, int32_t crc16) {
    ControllerInfo info;
    info.serial = std::move(serial);
    info.vendor = vendor;
    info.product = product;
    info.version = version;
    info.crc16 = crc16;
    info.key = controller_identity_key(vendor, product, version, crc16);
    return info;
}

ControllerInfo controller_identity_from_guid(const char* serial, SDL_JoystickGUID guid) {
    Uint16 vendor = 0;
    Uint16 product = 0;
    Uint16 version = 0;
    Uint16 crc16 = 0;
    SDL_GetJoystickGUIDInfo(guid, &vendor, &product, &version, &crc16);
    return make_controller_identity(serial != nullptr ? serial : "", vendor, product, version, crc16);
}

ControllerInfo get_controller_identity(SDL_GameController* controller) {
    if (controller == nullptr) {
        return {};
    }
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    if (joystick == nullptr) {
        return {};
    }
    return controller_identity_from_guid(SDL_JoystickGetSerial(joystick), SDL_JoystickGetGUID(joystick));
}

std::string controller_identity_string(const ControllerInfo& info) {
    return "SERIAL_" + info.serial + "_VID_" + std::to_string(info.vendor) + "_PID_" + std::to_string(info.product) +
           "_VERSION_" + std::to_string(info.version) + "_CRC16_" + std::to_string(info.crc16);
}

int32_t find_controller_record(const ControllerInfo& info) {
    RecordTable& t = records();
    std::lock_guard lock(t.write_mutex);
    const auto it = t.key_index.find(info.key);
    return it != t.key_index.end() ? it->second : -1;
}

int32_t get_controller_record_index(const ControllerInfo& info, int32_t profile) {
    RecordTable& t = records();
    std::lock_guard lock(t.write_mutex);
    if (const auto it = t.key_index.find(info.key); it != t.key_index.end()) {
        StoredRecord* record = t.records.get(it->second);
        if (record->profile.exchange(profile, std::memory_order_acq_rel) != profile) {
            record->made_by_program.store(false, std::memory_order_relaxed);
        }
        return it->second;
    }
    StoredRecord* slot = t.records.next_slot();
    if (slot == nullptr) {
        return -1;
    }
    slot->info = info;
    slot->profile.store(profile, std::memory_order_relaxed);
    slot->made_by_program.store(false, std::memory_order_relaxed);
    const auto index = static_cast<int32_t>(t.records.publish());
    t.key_index.emplace(info.key, index);
    return index;
}

int32_t get_controller_profile_index(SDL_GameController* controller) {
    if (controller == nullptr) {
        return -1;
    }
    ControllerInfo info;
    {
        // The handle may come from a list read on another thread while its
        // controller went away and was closed.
        std::lock_guard lock(controller_mutex());
        if (detail::controller_closed(controller)) {
            return -1;
        }
        info = get_controller_identity(controller);
    }
    if (info.key == 0) {
        return -1;
    }
    const int32_t index = find_controller_record(info);
    if (index < 0) {
        return -1;
    }
    return records().records.get(index)->profile.load(std::memory_order_acquire);
}

int32_t get_controller_record_count() { return static_cast<int32_t>(records().records.size()); }

std::optional<ControllerRecord> get_controller_record(int32_t index) {
    const StoredRecord* r = records().records.get(index);
    if (r == nullptr) {
        return std::nullopt;
    }
    ControllerRecord out;
    out.key = r->info.key;
    out.serial = r->info.serial;
    out.vendor = r->info.vendor;
    out.product = r->info.product;
    out.version = r->info.version;
    out.crc16 = r->info.crc16;
    out.profile = r->profile.load(std::memory_order_acquire);
    return out;
}

namespace detail {

void mark_record_made_by_program(int32_t index) {
    if (StoredRecord* r = records().records.get(index)) {
        r->made_by_program.store(true, std::memory_order_relaxed);
    }
}

bool record_made_by_program(int32_t index) {
    const StoredRecord* r = records().records.get(index);
    return r != nullptr && r->made_by_program.load(std::memory_order_relaxed);
}

void reset_controller_records() {
    RecordTable& t = records();
    std::lock_guard lock(t.write_mutex);
    t.records.clear();
    t.key_index.clear();
}

} // namespace detail
} // namespace veskinput
