#pragma once
// The mission-world harness every mission-blob test uses: a section image
// (vtable, descriptor room, data-head constants), "load section N" so that
// only its functions resolve, a world of GameObj records in the real pool
// slots, team records, a patterned heap, recording fakes of the in-game
// functions the missions call (faithful where scripts depend on them), the
// real MissionScript base, won and lost, and a frame driver.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mission_frame_rows.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"
#include "section_table.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace mission_test {

const mission_frames::Row& row_of(uint32_t section);

class MissionWorld : public vesk::test::GameTest {
public:
    // Fixture areas (outside the pool and the mission area).
    static constexpr uint32_t heap_base = 0x80600000;
    static constexpr uint32_t fixture = 0x80500000;       // nodes, class records, vtables
    static constexpr uint32_t active_record = 0x804F0000; // the active-object list's record
    static constexpr uint32_t active_array = 0x804F0100;
    static constexpr uint32_t object_vtable = 0x804E0000; // GameObj slots go to recorders
    static constexpr uint32_t object_slot_fn = 0x804E1000; // slot k's recorder at + 8k
    static constexpr uint32_t reader = 0x804D0000;        // a level-stream reader stand-in
    static constexpr uint32_t pattern = 0xA5A5A5A5u;

    MissionWorld();
    ~MissionWorld() override;

    // Loads section n (with the main segment and the in-game module): only its
    // functions resolve at the shared mission addresses. Writes its image.
    void load_section(uint32_t n);
    // The section image: word 0 = registration, the vtable {0, 0, fn} for slots
    // 0 (getter), 1 (destructor), 2 (start), 3 (default), 5 (notification or the
    // base's), 9 (update), the descriptor's room, data words given distinct values.
    void write_image(const mission_frames::Row& r);
    // Data words: the k-th of the given addresses gets value k + 1 (delays 1, 2, 3).
    void data_words(std::initializer_list<uint32_t> addrs, float first = 1.0f, float step = 1.0f);

    // Heap: each block is filled with the pattern (when dirty) before the
    // allocator's own clear of (rounded size >> 4) 16-byte steps.
    bool dirty_heap = false;
    std::vector<uint32_t> frees;

    // World objects. Returns the GameObj address of pool slot k.
    struct ObjectSpec {
        uint32_t serial = 1;
        uint16_t label = 0;
        uint16_t class_id = 0;
        int32_t team = 1;
        float x = 0, y = 0, z = 0;
        int32_t node_kind = 1;
        bool controller = true;
        bool destroyed = false;
        bool in_list = true;
    };
    uint32_t object(uint32_t k, const ObjectSpec& s);
    uint32_t handle(uint32_t g) { return mission_obj::handle_of(rdram, g); }
    void set_player(uint32_t g) { write_u32(mission_obj::player, g); }
    void destroy(uint32_t g); // the node's destroyed flag
    void list_null_entry();
    // Empties the world (list, spawns, heap, log, outcome) for a second run in one test.
    void reset_world();
    void team(uint32_t t, int32_t scrap, int32_t scrap_limit, int32_t pilots, int32_t pilot_limit);
    int32_t scrap(uint32_t t) { return static_cast<int32_t>(read_u32(TeamRec::of(t) + TeamRec::scrap)); }

    // The mission object, created as the level stream would: factory, then start.
    uint32_t create_mission();
    // One frame: game time t, then the update through slot 9 of the object's vtable.
    void frame(float t);
    uint32_t mission() { return read_u32(mission::current); }
    uint32_t field(uint32_t off) { return read_u32(mission() + off); }
    float field_f32(uint32_t off) { return read_f32(mission() + off); }

    // Recorded calls ("name a0 a1 ..." in hex), in order.
    std::vector<std::string> log;
    std::vector<std::string> events(std::initializer_list<const char*> prefixes) const;
    void clear_log() { log.clear(); }

    // Scripted answers.
    bool box_idle = true;                      // the message box
    std::map<uint32_t, uint32_t> slot28;       // GameObj -> slot 28 answer (default 0)
    std::map<std::pair<uint32_t, uint32_t>, float> path_distance; // (path, point) -> distance of any object
    uint32_t next_slot = 100;                  // pool slot of the next spawn
    uint32_t next_serial = 0x500;
    std::map<uint32_t, uint32_t> class_records; // class id -> ObjClassInfo

    inline static MissionWorld* current = nullptr;
    uint8_t* memory() const { return rdram; }

    uint32_t class_record(uint16_t id);
    uint32_t spawn_object(uint32_t cls, uint32_t team, float x, float z);

    uint32_t next_block = heap_base;
    uint32_t next_fixture = fixture;

private:
    void install_fakes();
    std::vector<std::unique_ptr<vesk::test::ScopedFunctionReplacement>> patches_;
};

// A readable diff of two event lists.
::testing::AssertionResult same_events(const std::vector<std::string>& actual,
                                       const std::vector<std::string>& expected);

} // namespace mission_test
