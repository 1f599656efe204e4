#pragma once
// The unit AI's test harness: console memory with a poisoning arena behind the
// game's allocator, recording fakes (at console addresses, in vtable slots and
// in place of game functions) that write one call trace, builders for the
// records the AI reads (GameObj pool slots with handles, class records, scene
// nodes, team records, courses), a scripted level object stream, and the
// AI's shared globals reset to what a module start leaves.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace ai_test {

using Behaviour = std::function<void(uint8_t* rdram, CpuContext* ctx)>;

// Behaviour for ovl1_func_8016FE28 on a GameObj: the pending order (+0x44..)
// moves over the current one (+0x2C..) and the pending words clear, as the
// object's own routine does; a pending word of 1 at +0x48 only clears.
void promote_pending_order(uint8_t* rdram, CpuContext* ctx);

// The level object stream, scripted field by field. Each reader call takes the
// next field, which must be of the reader's type; the field at fail_at (0-based)
// and every later one fail. Object references record their fix-ups.
class ScriptedStream {
public:
    enum Type { raw, flag, half, int32, field32, f32, vec3, bytes, reference };
    struct Field {
        Type type;
        std::vector<uint8_t> data; // console order
    };
    struct Fixup {
        uint32_t field, record, owner, stored;
    };
    static constexpr uint32_t address = 0x80470000; // what the game passes as the stream

    ScriptedStream& u32(Type t, uint32_t v);
    ScriptedStream& u16(uint16_t v);
    ScriptedStream& f(float v);
    ScriptedStream& raw_bytes(std::vector<uint8_t> b);
    ScriptedStream& ref(uint32_t stored_id) { return u32(reference, stored_id); }
    ScriptedStream& v3(float x, float y, float z);

    std::vector<Field> fields;
    size_t next = 0;
    size_t fail_at = SIZE_MAX;
    std::vector<Fixup> fixups;
    uint32_t section_checks = 0;
};

class AiHarness : public vesk::test::GameTest {
protected:
    AiHarness();
    ~AiHarness() override;

    // --- trace -----------------------------------------------------------
    void log(const std::string& line) { trace_.push_back(line); }
    std::vector<std::string> trace() const { return trace_; }
    std::vector<std::string> take_trace();
    // Only the lines starting with one of the prefixes.
    std::vector<std::string> trace_of(std::initializer_list<const char*> prefixes) const;

    // --- arena -----------------------------------------------------------
    static constexpr uint32_t arena_base = 0x80400000, arena_end = 0x80460000;
    static constexpr uint32_t poison = 0xDBDBDBDBu;
    struct Block {
        uint32_t at, size;
    };
    std::vector<Block> allocations;
    std::vector<uint32_t> frees; // every free, 0 included
    bool trace_memory = false;   // "new N -> A" and "free A" in the trace
    bool freed(uint32_t a) const;
    uint32_t live_blocks() const; // allocations not freed

    // --- fakes -----------------------------------------------------------
    // A recording fake at a console address of its own: each call is logged as
    // "name a0 a1 ..." (nargs words, hex), then runs its behaviour, else v0 = result.
    uint32_t fake_at(const std::string& name, int nargs = 1, Behaviour b = {}, uint32_t result = 0);
    // The same in place of game function f for the test.
    void fake(TranslatedFunction f, const std::string& name, int nargs, Behaviour b = {}, uint32_t result = 0);
    // A game function reachable by its console address (vtables, factories).
    void map(uint32_t address, TranslatedFunction f) { vesk::add_function_address(address, f); }
    void set_result(const std::string& name, uint32_t v);
    void behave(const std::string& name, Behaviour b);
    int calls_of(const std::string& name) const;

    // --- vtables ---------------------------------------------------------
    // A vtable at a fresh address whose slots 0..slots-1 are recording fakes
    // "name.K" logging nargs words; by default the words registry-created
    // objects' slots take (1: a0, flags; 2: a0, stream; 5: a0, owner, unit;
    // 8: a0, command; others a0). set_slot puts a real function in.
    uint32_t fake_vtable(const std::string& name, uint32_t slots, int nargs = -1);
    void set_slot(uint32_t vtable, uint32_t k, uint32_t function, int16_t delta = 0);
    uint32_t slot_function(uint32_t vtable, uint32_t k) { return read_u32(vtable + 8 * k + 4); }

    // --- records ---------------------------------------------------------
    // GameObj pool slot i with its serial (handle = serial << 9 | i), a vtable
    // of recording fakes "unitI.K" (slots 13, 26-29, 37, 38 among them) and a
    // class record of its own.
    uint32_t unit(uint32_t i, uint32_t serial = 0, uint32_t team = 1);
    uint32_t handle(uint32_t i) const;
    uint32_t class_record(uint32_t i) const { return class_area + 0x200 * i; }
    uint32_t scene_node(uint32_t i, uint32_t object = 0, int32_t kind = 1);
    static uint32_t team_record(uint32_t team) { return 0x801FB9E0 + 0x17C * team; }
    // The active-object list: a record at 0x804E0000 (+0x4 first element, +0x8 past
    // the last) of GameObj pointers, named by the word at 0x801CABE8.
    void active_objects(std::initializer_list<uint32_t> objects);
    // A spatial grid of `columns` x `rows` cells whose cell (c, r) holds the
    // handles listed for it, in chain order. The grid record is the harness's
    // own (+0 columns, +4 rows, +8 node array, +0xC head array); grid_query()
    // puts a fake in place of the grid query routines that fills the cursor
    // for the whole grid and logs "grid.query GRID".
    struct GridCell {
        int32_t col, row;
        std::vector<uint32_t> handles;
    };
    uint32_t grid(uint32_t at, int32_t columns, int32_t rows, const std::vector<GridCell>& cells);
    void grid_query(TranslatedFunction query, int cursor_arg);
    // A registered course of the given (x, z) points, made by the game's constructor.
    uint32_t course(uint16_t id, std::initializer_list<std::pair<float, float>> points);
    std::vector<uint32_t> courses() const; // the PathList in order

    // --- stream ------------------------------------------------------------
    ScriptedStream stream;
    void use_stream(); // the readers of the level object stream read `stream`

    // --- globals -----------------------------------------------------------
    void seed_random(uint32_t seed) { write_u32(0x8010FFD0, seed); }
    void random_index(uint32_t i) { write_u32(0x800589A0, i); }
    void set_time(float t, float step = 1.0f / 30.0f) {
        write_f32(0x802D50D4, t);
        write_f32(0x802D50CC, step);
    }
    // Empty path, group, escort and area-mark lists, no task list, a clear contact table,
    // reference state and group-switch tick.
    void reset_ai_globals();

    static constexpr uint32_t class_area = 0x80480000; // class records, 0x200 each
    static constexpr uint32_t node_area = 0x804A0000;  // scene nodes
    static constexpr uint32_t vtable_area = 0x804C0000;

private:
    struct Fake;
    uint32_t add_fake(const std::string& name, int nargs, Behaviour b, uint32_t result);
    std::vector<std::string> trace_;
    std::vector<std::unique_ptr<Fake>> fakes_;
    std::map<std::string, size_t> by_name_;
    std::vector<std::unique_ptr<vesk::test::ScopedFunctionReplacement>> patches_;
    uint32_t next_block_ = arena_base;
    uint32_t next_vtable_ = vtable_area;

    friend void dispatch_fake(size_t, uint8_t*, CpuContext*);
    friend void arena_new(uint8_t*, CpuContext*);
    friend void arena_free(uint8_t*, CpuContext*);
};

// A unit task's world. Unit 1 (serial 5) and target 2 (serial 6) stand in
// their pool slots with scene nodes (identity rows, position copied into the
// matrix), unit 1 with its controls record and a weapon slot set whose five
// weapon objects have recording vtables ("wI.2" +0x10, "wI.7" +0x38, "wI.8"
// +0x40, "wI.11" +0x58). Tasks made by task_record() get the fake vtable
// "task.K" (slots 0..11). The navigation services, the terrain query, the
// nearest-object scan, the weapon pick and the classifier are scripted fakes
// that log their words: "blocked P", "clear SX SZ NX NZ" (floats), "plan U X Z",
// "avoid U I R X Y Z V 0", "probe U X Y Z R V", "ray M D", "pick U R F W",
// "terrain X Y Z H N", "nearest U T", "classify R A B", "segment O V S N".
class TaskHarness : public AiHarness {
protected:
    TaskHarness();

    static constexpr uint32_t controls_at = 0x804F0000;  // UnitControls of unit 1
    static constexpr uint32_t weapons_at = 0x804F0200;   // its WeaponSlotSet
    static constexpr uint32_t weapon_area = 0x804F0400;  // weapon objects, 0x100 each
    static constexpr uint32_t weapon_class_area = 0x804F0A00; // their class records, 0x10 each
    static constexpr uint32_t task_at = 0x804F1000;      // task_record()'s block

    uint32_t u = 0, node = 0, target = 0, target_node = 0, task_vtable = 0;
    uint32_t weapon[5]{};

    // Scripted answers.
    vesk::Vec3 normal{0.0f, 1.0f, 0.0f};      // the terrain normal
    float ray_free[4] = {100.0f, 100.0f, 100.0f, 100.0f}; // free distance per direction
    std::vector<std::pair<float, float>> planned{{10.0f, 10.0f}}; // points of the next planned route
    float pick_range = 50.0f, pick_factor = 2.0f;
    uint32_t pick_weapon = 0;
    uint32_t clear_result = 0; // "clear": the way to the next point
    int32_t band = 0, sector_a = 0, sector_b = 0;

    // A pool object with serial and node; its position goes into both.
    uint32_t object(uint32_t i, uint32_t serial, vesk::Vec3 p);
    void place(uint32_t o, vesk::Vec3 p);
    void rows(uint32_t o, vesk::Vec3 x, vesk::Vec3 y, vesk::Vec3 z);
    // A cleared 0xF4 task block with the fake vtable, unit 1, target 2 resolved.
    uint32_t task_record();
    // The float words f[i] at base + 4i.
    void floats(uint32_t base, std::initializer_list<float> f);
    // Recording fakes of the task base's motion steps: "stuck", "follow",
    // "evade", "replan", "unroute", "snapshot", "clear_evasion" (one argument each).
    void fake_motion_steps();
    float turn() { return read_f32(controls_at + 0xC4); }
    float pitch() { return read_f32(controls_at + 0xC8); }
    float lateral() { return read_f32(controls_at + 0xCC); }
    float forward() { return read_f32(controls_at + 0xD0); }
    int32_t flag() { return static_cast<int32_t>(read_u32(controls_at + 0xD4)); }
};

// Word helpers for tables of expected traces.
std::string hex(uint32_t v);

// Calls of one fake in a trace: lines that are its name alone or start with it and a space.
int count_calls(const std::vector<std::string>& lines, const std::string& name);

} // namespace ai_test
