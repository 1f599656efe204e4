#pragma once
// The mission-world harness every mission test uses: a section image
// (vtable, descriptor room, data-head constants), "load section N" so that
// only its functions resolve, a world of GameObj records in the real pool
// slots, team records, routes, a patterned heap, recording fakes of the
// in-game functions the missions call (faithful where scripts depend on them),
// the real MissionScript base, won and lost, and a frame driver.
//
// Two layers of fakes. The lower one is always in: heap, handle resolver,
// routes, alliances, pending orders, object creation, terrain and the fixture
// objects' virtual slots. The mission interface itself is real
// (Interface::real, the interface's own tests and scripts run over it) or
// faked on top (Interface::fakes, the default). Every fake call lands in one log.

#include <cstdint>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mission_frame_rows.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/scene.h"
#include "section_table.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace mission_test {

const mission_frames::Row& row_of(uint32_t section);

// "name a b c" with the words in hex.
inline std::string text(const char* name, std::initializer_list<uint32_t> words) {
    return vesk::test::call_text(name, words);
}

// The terrain the fakes answer: a tilted plane, in single steps.
inline float terrain_height(float x, float z) { return (x * 0.5f + z * 0.25f) + 3.0f; }

enum class Interface { fakes, real };

// Tests may use 0x80480000..0x804CFFFF as scratch; the harness keeps out of it.
class MissionWorld : public vesk::test::GameTest {
public:
    // Fixture areas (outside the pool and the mission area).
    static constexpr uint32_t heap_base = 0x80600000;
    static constexpr uint32_t fixture = 0x80500000;       // nodes, class records
    static constexpr uint32_t controllers = 0x80440000;   // a controller word per pool slot
    static constexpr uint32_t paths_base = 0x80430000;    // PathRec and points, 0x100 apart
    static constexpr uint32_t active_record = 0x804F0000; // the active-object list's record
    static constexpr uint32_t active_array = 0x804F0100;
    static constexpr uint32_t object_vtable = 0x804E0000; // GameObj slots go to recorders
    static constexpr uint32_t object_slot_fn = 0x804E1000; // slot k's recorder at + 8k
    static constexpr uint32_t reader = 0x804D0000;        // a level-stream reader stand-in
    static constexpr uint32_t pattern = 0xA5A5A5A5u;
    static constexpr uint32_t damage_delta = 0x10;        // slot 22's this-adjustment

    explicit MissionWorld(Interface iface = Interface::fakes);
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
    // A labelled object in pool slot k with serial 0x100 + k.
    uint32_t place(uint32_t k, uint16_t label, int32_t team, float x, float z, uint16_t cls = 1, int32_t kind = 1);
    // The object a handle field of the mission names, or 0 once the handle no longer resolves.
    uint32_t resolve_field(uint32_t off);
    // A new object of the class, reported to the mission through slot 5; returns its handle.
    uint32_t created(uint16_t cls, uint32_t k);
    // A missing object (0) fails the test instead of faulting the whole binary.
    static bool present(uint32_t g) {
        if (g == 0) ADD_FAILURE() << "no such object";
        return g != 0;
    }
    // Without a controller the alive test fails.
    void kill(uint32_t g) {
        if (present(g)) write_u32(g + GameObj::controller, 0);
    }
    void move(uint32_t g, float x, float z) {
        if (!present(g)) return;
        write_f32(g + GameObj::position, x);
        write_f32(g + GameObj::position + 8, z);
    }
    void set_field(uint32_t off, uint32_t v) { write_u32(mission() + off, v); }
    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    // The same by slot, as the interface tests write it.
    struct ObjSpec {
        uint32_t slot = 0;
        uint32_t serial = 1;
        int32_t kind = 1;
        int32_t team = 1;
        float x = 0.0f, z = 0.0f;
        bool controller = true;
        uint16_t class_id = 0x20;
        uint16_t id_code = 1; // GameObj::crew
    };
    uint32_t make_obj(const ObjSpec& s);
    static uint32_t obj(uint32_t slot) { return GameObj::of(slot); }
    uint32_t node(uint32_t g) { return read_u32(g + GameObj::node); }
    // Replaces the active-object list.
    void set_active(const std::vector<uint32_t>& objs);
    // A registered route of points (x, z), found by the route lookup for its id.
    uint32_t make_path(uint16_t id, const std::vector<std::pair<float, float>>& pts);
    std::map<uint16_t, uint32_t> routes;
    std::vector<uint32_t> route_order; // registered routes in registration order
    uint32_t paths_used = 0;
    // Called with each object the creation fake makes, before slot 5 hears of it.
    std::function<void(uint32_t)> on_created;
    uint32_t handle(uint32_t g) { return g == 0 ? 0 : mission_obj::handle_of(rdram, g); } // no object: 0
    void set_player(uint32_t g) { write_u32(ObjPool::player, g); }
    void destroy(uint32_t g); // the node's destroyed flag
    void list_null_entry();
    // Empties the world (list, spawns, heap, log, outcome) for a second run in one test.
    void reset_world();
    void team(uint32_t t, int32_t scrap, int32_t scrap_limit, int32_t pilots, int32_t pilot_limit);
    int32_t scrap(uint32_t t) { return static_cast<int32_t>(read_u32(TeamRec::of(t) + TeamRec::scrap)); }

    // The mission object, created as the level stream would: factory, then start.
    uint32_t create_mission();
    // One frame as the game runs it: game time t and its step, then the mission
    // step (the script's update through slot 9, whose base update may end the
    // level, then the player-gone loss when ObjPool::player is 0), then the
    // message box's part of the frame.
    void frame(float t);
    uint32_t mission() { return read_u32(mission::current); }
    uint32_t field(uint32_t off) { return read_u32(mission() + off); }
    float field_f32(uint32_t off) { return read_f32(mission() + off); }

    // Recorded calls ("name a0 a1 ..." in hex), in order.
    std::vector<std::string> log;
    std::vector<std::string> events(std::initializer_list<const char*> prefixes) const;
    void clear_log() { log.clear(); }
    void record(std::string s) { log.push_back(std::move(s)); }
    // The log so far, emptied.
    std::vector<std::string> take_calls() {
        std::vector<std::string> c;
        c.swap(log);
        return c;
    }

    // The message box as the scripts see it (the idle test). Queueing a message
    // makes it busy at once, as the game's outstanding word, until the test says
    // the messages have been shown (messages_shown(), or box_idle = true), or,
    // with message_frames > 0, until that many frames have ended after the last
    // one was queued. A test may also hold the box busy itself (box_idle =
    // false, a message of another source playing): then only the test ends it.
    class Box {
    public:
        Box& operator=(bool idle) {
            held = !idle;
            if (idle) unshown = false;
            return *this;
        }
        operator bool() const { return !held && !unshown; }
        void queued(int frames) {
            unshown = true;
            frames_left = frames;
        }
        void frame_over() {
            if (unshown && frames_left > 0 && --frames_left == 0) unshown = false;
        }
    private:
        bool held = false, unshown = false;
        int frames_left = 0;
    };
    Box box_idle;
    int message_frames = 0;
    void messages_shown() { box_idle = true; }

    // Scripted answers.
    bool cinematic_over = false;               // over or skipped
    std::set<uint32_t> shots_done;             // paths whose travelling shot has reached its end
    std::set<uint32_t> linked;                 // GameObjs whose link word is set
    std::map<uint32_t, uint32_t> slot28;       // GameObj -> slot 28 answer (default 0)
    std::map<std::pair<uint32_t, uint32_t>, float> path_distance; // (path, point) -> distance of any object
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> nearest;    // (path, point) -> handle of the nearest unit
    std::map<uint32_t, uint32_t> hostile;                         // handle -> its nearest hostile craft
    uint32_t next_slot = 100;                  // pool slot of the next spawn
    uint32_t next_serial = 0x500;
    std::map<uint32_t, uint32_t> class_records; // class id -> ObjClassInfo

    inline static MissionWorld* current = nullptr;
    uint8_t* memory() const { return rdram; }

    // The game's own routine again where the harness fakes it; only for a
    // routine that no test has patched on top.
    void unfake(TranslatedFunction f);

    uint32_t class_record(uint16_t id);
    uint32_t spawn_object(uint32_t cls, uint32_t team, float x, float z);

    uint32_t next_block = heap_base;
    uint32_t next_fixture = fixture;

private:
    void install_lower_fakes();
    void install_interface_fakes();
    void add_object_slots();
    void patch(TranslatedFunction f, TranslatedFunction with);
    std::vector<std::unique_ptr<vesk::test::ScopedFunctionReplacement>> patches_;
    std::vector<TranslatedFunction> patched_; // the routine of each patch
};

// The harness with the real mission interface.
class InterfaceWorld : public MissionWorld {
public:
    InterfaceWorld() : MissionWorld(Interface::real) {}
};

inline MissionWorld& current() { return *MissionWorld::current; }

// A readable diff of two event lists.
::testing::AssertionResult same_events(const std::vector<std::string>& actual,
                                       const std::vector<std::string>& expected);

// The game's random step, for expected values.
inline uint32_t reference_random(uint32_t& seed) {
    seed = seed * 20077u + 12345u;
    return (seed >> 16) & 0x7FFF;
}

// The object a handle names in the current world: 0 when the slot's serial differs or its node is destroyed.
uint32_t resolved(uint32_t h);

// The distance of the object a handle names to a point of a registered route
// (the index clamped to the route, as the interface does); for other paths
// the scripted path_distance, else the interface's far constant.
float route_point_distance(uint8_t* rdram, uint32_t h, uint32_t path, int32_t point);

// Fakes of the lost and won calls: record "lost"/"won" with the text id (a1) and the delay (f12) as bits.
void fake_lost(uint8_t*, CpuContext* ctx);
void fake_won(uint8_t*, CpuContext* ctx);

} // namespace mission_test
