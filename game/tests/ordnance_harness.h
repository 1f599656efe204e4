#pragma once
// The ordnance harness: every ordnance class's vtables at their console
// addresses, records and objects made by the classes' own constructors, world
// objects in a one-cell object grid, and recording fakes for the terrain, the
// effects, the particles and the sounds.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "object_fixture.h"
#include "records/ordnance.h"

namespace ordtest {

using namespace objtest;

constexpr uint32_t objects_at = 0x80490000; // ordnance objects, 0x100 apart
constexpr uint32_t records_at = 0x804A0000; // ordnance records, 0x100 apart
constexpr uint32_t grid_at = 0x804B0000;    // the object grid and its one cell
constexpr uint32_t templates_at = 0x804C0000;

// What the terrain fakes answer.
struct Terrain {
    float height = 0.0f;
    float normal[3] = {0.0f, 1.0f, 0.0f};
    float hit_time = -1.0f; // the sweep meets the ground after this time; < 0: never
};
Terrain& terrain();

class OrdnanceWorld : public ObjectTest {
protected:
    void SetUp() override;

    // A record of the class whose constructor from parameters is ctor, built from
    // the parameter table, the class id given.
    uint32_t record(uint32_t i, TranslatedFunction ctor, uint32_t prototype, uint16_t id);
    // An ordnance object made by the constructor, on a fresh node of kind 0x33.
    uint32_t object(uint32_t i, TranslatedFunction ctor, uint32_t rec);
    // A world object: node (kind, position), class category, a logging vtable,
    // a WorldEntry with the radius (box mode when box is set); its handle goes into the grid.
    uint32_t world_object(uint32_t i, float x, float y, float z, float radius, int32_t kind = 2,
                          uint8_t category = 0x15, bool box = false);
    // The grid's one cell lists the handles of these objects, in order.
    void grid(std::initializer_list<uint32_t> objs);
    void no_grid() { write_u32(ObjPool::grid, 0); }

    void set_position(uint32_t node, float x, float y, float z) {
        write_f32(node + SceneNode::position, x);
        write_f32(node + SceneNode::position + 4, y);
        write_f32(node + SceneNode::position + 8, z);
    }
    void set_vec(uint32_t at, float x, float y, float z) {
        write_f32(at, x);
        write_f32(at + 4, y);
        write_f32(at + 8, z);
    }
    float f(uint32_t at) { return read_f32(at); }
    uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
    uint32_t node_of(uint32_t o) { return read_u32(o + Ordnance::node); }
    bool destroyed(uint32_t o) { return (read_u32(node_of(o) + SceneNode::flags) & SceneNode::flag_destroyed) != 0; }
    // A step of the object's slot 5 with the time.
    void step(uint32_t o, float t);

    ParamTable params;
    uint32_t next_node_ = 40;
};

} // namespace ordtest
