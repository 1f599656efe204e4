#pragma once
// Console memory for the world-object tests: a bump heap in place of the
// game's, the pool reset, scene nodes, class records and pool-slot objects
// built by hand, a synthetic class parameter table, fake vtables whose slots
// log their calls, and recording fakes of the neighbouring subsystems.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "records/mission.h"
#include "records/objects.h"
#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace objtest {

using vesk::test::call_text;

constexpr uint32_t heap_base = 0x80500000;
constexpr uint32_t nodes = 0x80400000;    // fake scene nodes, 0x80 apart
constexpr uint32_t classes = 0x80440000;  // class records, 0x200 apart
constexpr uint32_t vtables = 0x80460000;  // fake vtables, 0x200 apart
constexpr uint32_t entries = 0x80480000;  // fake world entries, 0x60 apart
constexpr uint32_t fake_fns = 0x80520000; // host functions at made-up addresses

inline uint32_t node_at(uint32_t i) { return nodes + 0x80 * i; }
inline uint32_t class_at(uint32_t i) { return classes + 0x200 * i; }
inline uint32_t vtable_at(uint32_t i) { return vtables + 0x200 * i; }
inline uint32_t entry_at(uint32_t i) { return entries + 0x60 * i; }

// The heap fake: blocks of the bump heap and the blocks freed, in order.
struct HeapLog {
    std::vector<std::pair<uint32_t, uint32_t>> allocated; // address, size
    std::vector<uint32_t> freed;
};
HeapLog& heap();

// Adds a line to the log of the test's EngineFakes.
void log(const std::string& s);
// The lines cut to their name and first argument (a vtable slot's this).
std::vector<std::string> heads(const std::vector<std::string>& lines);
uint32_t arg(CpuContext* ctx, int i);

// A synthetic ClassParamTable: records by class id, entries laid out as the
// readers step over them (an odd size overlaps its last byte with the next entry).
class ParamTable {
public:
    struct Entry {
        uint16_t tag;
        uint16_t size;
        std::vector<uint8_t> data;
    };
    ParamTable& entry(uint16_t id, uint16_t tag, std::vector<uint8_t> data, int size = -1);
    ParamTable& u16(uint16_t id, uint16_t tag, uint16_t v);
    ParamTable& s32(uint16_t id, uint16_t tag, int32_t v);
    ParamTable& f32(uint16_t id, uint16_t tag, float v);
    ParamTable& text(uint16_t id, uint16_t tag, const std::string& s); // no terminator
    // The record of id starts at an odd offset.
    ParamTable& odd_start(uint16_t id);
    // Writes the table at ClassParamTable::at with N = the highest id - 1 (at least last_id - 1).
    void write(uint8_t* rdram, uint16_t last_id = 0) const;
    // Address of entry k of id's record once written.
    uint32_t entry_address(uint16_t id, size_t k) const;

private:
    std::map<uint16_t, std::vector<Entry>> records_;
    std::map<uint16_t, bool> odd_;
    mutable std::map<uint16_t, std::vector<uint32_t>> placed_;
};

class ObjectTest : public vesk::test::GameTest {
protected:
    void SetUp() override;

    uint32_t run(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
        return result_u32();
    }
    // A host function at a made-up console address (slot i of the fixture's range).
    static uint32_t host_at(uint32_t i, TranslatedFunction f);
    // Slot k of the vtable v calls the console address fn.
    void set_slot(uint32_t v, uint32_t k, uint32_t fn, int16_t delta = 0) {
        st_s16(rdram, v + 8 * k, delta);
        st_u32(rdram, v + 8 * k + 4, fn);
    }
    // A vtable whose slots 1..41 log "vK a0 a1" and return 0.
    uint32_t logging_vtable(uint32_t i);

    // A top-level scene node of team and flags.
    uint32_t make_node(uint32_t i, uint32_t team = 0, uint32_t flags = 0, int32_t kind = 2);
    // A class record with the ObjClassInfo prototype's defaults and the given category and group.
    uint32_t make_class(uint32_t i, uint8_t category = 0x15, int32_t group = 2);
    // A pool object as the constructor leaves it: slot, serial, node, class, in use.
    uint32_t place(uint32_t slot, uint32_t serial, uint32_t node, uint32_t cls, uint32_t vtable = 0);
    // The active-object list (created when missing) holds these objects.
    void set_active(std::initializer_list<uint32_t> objs);
    std::vector<uint32_t> active();
    uint32_t handle(uint32_t o) { return run(ovl1_func_80170E48, {o}); }

    // Object creation (ovl1_func_8017BAD4) through the game's own node, entry
    // and settle routines: a default heap for the list links, the level arena,
    // nodes of kind `kind` settled by the creation dispatcher, and the class
    // lookup answering cls; graphics ids and model binding are logged only.
    void use_real_creation(int32_t kind, uint32_t cls);
    uint32_t create_at_origin(uint32_t cls) { return run(ovl1_func_8017BAD4, {cls, creation_transform, 0, 0, 1, 0}); }
    static constexpr uint32_t creation_transform = 0x80438000; // 12 zero words

    // A pilot on foot as its constructor leaves it: a pool object on a kind-4
    // node whose PhysBody (object +0x1A8, node +0x5C) is cleared, with a
    // controller, and its three handling blocks at blocks_at holding 1.0, 2.0, ... 39.0.
    struct Walker {
        uint32_t object, node, body;
    };
    Walker walker(uint32_t slot, uint32_t cls, uint32_t vtable, uint32_t body, uint32_t blocks_at);

    vesk::test::EngineFakes fakes;
};

} // namespace objtest

namespace objtest {

// A level object stream in the stream's field format (u16 length, payload, a
// pad byte after an odd length), written at an address with the reader's
// cursor (0x801F9C8C) on its first field.
class LevelStream {
public:
    static constexpr uint32_t cursor = 0x801F9C8C;
    LevelStream& field(std::vector<uint8_t> bytes);
    LevelStream& s32(int32_t v);
    LevelStream& u16(uint16_t v);
    LevelStream& f32(float v);
    LevelStream& vec3(float x, float y, float z);
    LevelStream& floats(std::initializer_list<float> v); // one field
    void write(uint8_t* rdram, uint32_t at) const;
    size_t size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// The stream's field readers, the motion-record reader, the reference reader
// and the section check, all reading a LevelStream at the cursor.
void use_stream_fakes(vesk::test::EngineFakes& fakes);

} // namespace objtest
