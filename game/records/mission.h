#pragma once
// The mission script object, the ring lists the in-game module keeps its
// registries and member lists in, and the script's fixed addresses.

#include <cstdint>

#include "vesk/memory.h"

#include "records/objects.h"
#include "records/scene.h"

// Circular doubly linked list with a sentinel node (12 bytes).
struct RingList {
    static constexpr uint32_t sentinel = 0x04; // u32 RingNode
    static constexpr uint32_t count = 0x08;    // s32
    static constexpr uint32_t size = 12;
};

// A ring node has the list link's layout; here the ends meet at the sentinel.
using RingNode = ListLink;

// A virtual table entry: slot k at vtable + 8k.
struct VirtualSlot {
    static constexpr uint32_t delta = 0x00;    // s16 this-adjustment
    static constexpr uint32_t function = 0x04; // u32
    static constexpr uint32_t of(uint32_t vtable, uint32_t k) { return vtable + 8 * k; }
};

// The base of every level's mission script (52 bytes; derived classes are larger).
struct MissionScript {
    static constexpr uint32_t root_word = 0x00; // u32
    static constexpr uint32_t vtable = 0x04;    // u32
    static constexpr uint32_t events = 0x08;    // RingList of registered objects
    static constexpr uint32_t ending = 0x14;    // s32 1 once the outcome is declared
    static constexpr uint32_t end_time = 0x18;  // f32 game time after which the level ends
    static constexpr uint32_t failed = 0x1C;    // s32 0 won, 1 lost
    // The port's word in the base's unused tail (+0x20..+0x33, which no game
    // routine touches; blob fields start at +0x34): the outcome the player met
    // first, before its declaration waits for a message or a cut scene.
    static constexpr uint32_t met = 0x20;       // s32 MetOutcome
    static constexpr uint32_t size = 52;
    static constexpr uint32_t base_vtable = 0x80110784;
    static constexpr uint32_t class_id = 100;
};

enum class MetOutcome : int32_t { none = 0, won = 1, lost = 2 };

// Meeting an outcome: the first one met (a win or a loss) stands for the rest
// of the level. True when `o` stands (it is the first met, or the same one
// again); false when the other one was met first, and the caller then goes on
// as though it had not been met (no message, no pending flag, no cut scene).
inline bool meet_outcome(uint8_t* rdram, uint32_t script, MetOutcome o) {
    const int32_t m = vesk::ld_s32(rdram, script + MissionScript::met);
    if (m == static_cast<int32_t>(MetOutcome::none)) {
        vesk::st_s32(rdram, script + MissionScript::met, static_cast<int32_t>(o));
        return true;
    }
    return m == static_cast<int32_t>(o);
}

// Whether `o` still stands: nothing met yet, or `o` itself. Records nothing.
inline bool outcome_open(uint8_t* rdram, uint32_t script, MetOutcome o) {
    const int32_t m = vesk::ld_s32(rdram, script + MissionScript::met);
    return m == static_cast<int32_t>(MetOutcome::none) || m == static_cast<int32_t>(o);
}

// Whether the player has met an outcome, declared or still waiting.
inline bool outcome_met(uint8_t* rdram, uint32_t script) {
    return vesk::ld_s32(rdram, script + MissionScript::met) != static_cast<int32_t>(MetOutcome::none);
}

// An outcome met but not declared whose condition no longer holds (the unit it
// needs is gone) is no longer met: it comes again when the condition does.
inline void withdraw_outcome(uint8_t* rdram, uint32_t script, MetOutcome o) {
    if (vesk::ld_s32(rdram, script + MissionScript::ending) != 0) return;
    if (vesk::ld_s32(rdram, script + MissionScript::met) == static_cast<int32_t>(o))
        vesk::st_s32(rdram, script + MissionScript::met, static_cast<int32_t>(MetOutcome::none));
}

// An object on a script's event list.
struct ScriptEvent {
    static constexpr uint32_t vtable = 0x04; // u32
    static constexpr uint32_t done = 0x10;   // s32 non-zero once finished
};

// A record of the name-keyed mission registry (8 bytes).
struct ScriptKeyRecord {
    static constexpr uint32_t key = 0x00;    // u32 NUL-terminated string
    static constexpr uint32_t vtable = 0x04; // u32
    static constexpr uint32_t size = 8;
    static constexpr uint32_t base_vtable = 0x801107FC;
};

namespace mission {
constexpr uint32_t level_script = 0x801BE160;   // u32 the level's MissionScript
constexpr uint32_t key_registry = 0x801BE164;   // u32 RingList of ScriptKeyRecord, built on first use
constexpr uint32_t path_registry = 0x801BE168;  // RingList
constexpr uint32_t group_records = 0x801BE174;  // RingList
constexpr uint32_t base_descriptor = 0x801BE180; // 12-byte class descriptor of class id 100
constexpr uint32_t mission_key = 0x802D50E0;    // u16 two characters, high byte first
constexpr uint32_t current = 0x802D50E4;        // u32 script the mission step runs
constexpr uint32_t result_message = 0x8006A1F6; // u16 GameSessionState message id
constexpr uint32_t load_section = 0x80110770;   // section name of the base load
constexpr uint32_t player_gone_delay = 0x80110760; // f32
constexpr uint32_t player_gone_message = 392;
} // namespace mission
