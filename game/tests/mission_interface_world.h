#pragma once
// Recording fakes for the services around the level services and the mission
// interface: the object pool and handle resolver, routes, alliances, pending
// orders, object creation, terrain, the allocators and the camera stack. Direct
// calls are replaced by symbol; calls through vtables reach fakes registered by
// console address. Every fake call lands in one log.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "records/objects.h"
#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace mission_interface_world {

// Console areas the fixtures use (below the test stack).
constexpr uint32_t heap_base = 0x80500000;
constexpr uint32_t nodes_base = 0x80400000;   // one SceneNode per pool slot, 0x80 apart
constexpr uint32_t classes_base = 0x80420000; // one ObjClassInfo per fixture class, 0x40 apart
constexpr uint32_t paths_base = 0x80430000;   // PathRec and points, 0x100 apart
constexpr uint32_t list_record = 0x80440000;  // the active-object list record
constexpr uint32_t list_elements = 0x80440010;
constexpr uint32_t vtable_at = 0x80450000;    // one vtable for every fixture object
constexpr uint32_t controllers_base = 0x80460000;
// Fake virtual functions of the fixture objects, by console address.
constexpr uint32_t fake_remove_at = 0x807F1000, fake_damage_at = 0x807F1010;

// The terrain the fakes answer: a tilted plane, in single steps.
inline float terrain_height(float x, float z) { return (x * 0.5f + z * 0.25f) + 3.0f; }

struct ObjSpec {
    uint32_t slot = 0;
    uint32_t serial = 1;
    int32_t kind = 1;
    int32_t team = 1;
    float x = 0.0f, z = 0.0f;
    bool controller = true;
    uint16_t class_id = 0x20;
    uint16_t id_code = 1;
};

class World : public vesk::test::GameTest {
public:
    World();
    ~World() override;

    // A fixture object in the pool; it is appended to the active list.
    uint32_t make_obj(const ObjSpec& s);
    static uint32_t obj(uint32_t slot) { return GameObj::of(slot); }
    uint32_t handle(uint32_t o) { return (read_u32(o + GameObj::serial) << 9) | (read_u32(o + GameObj::slot) & 0x1FF); }
    uint32_t node(uint32_t o) { return read_u32(o + GameObj::node); }
    void set_active(const std::vector<uint32_t>& objs);
    // A registered route of points (x, z); v0 of the route lookup for its id.
    uint32_t make_path(uint16_t id, const std::vector<std::pair<float, float>>& pts);

    void log(std::string s) { calls.push_back(std::move(s)); }
    std::vector<std::string> take_calls();

    std::vector<std::string> calls;
    uint32_t next_block = heap_base;
    std::map<uint16_t, uint32_t> routes;
    std::vector<uint32_t> route_order; // registered routes in registration order
    uint32_t paths_used = 0;
    uint32_t created_slot = 100;       // pool slot of the next created object
    std::function<void(uint32_t)> on_created;

private:
    std::vector<std::unique_ptr<vesk::test::ScopedFunctionReplacement>> patches_;
    std::vector<uint32_t> active_;
};

// "name a b c" with the words in hex.
std::string text(const char* name, std::initializer_list<uint32_t> words);

World& current();

} // namespace mission_interface_world
