#pragma once
// A simple object on the craft harness: a kind-3 node with its body record and
// WorldEntry, a pool object whose vtable slots log (craft harness slots), a
// planted terrain plane under it that answers the height query and the six
// box-face probes, and a point-velocity fake that gives the object's velocity.

#include <cstdint>
#include <vector>

#include "craft_harness.h"
#include "records/simple_objects.h"

namespace simpletest {

using namespace crafttest;

// The terrain plane the fakes answer from.
struct Terrain {
    float height = -100.0f;
    float normal[3] = {0.0f, 1.0f, 0.0f};
    std::vector<std::vector<float>> probes; // world point of each segment test
};
Terrain& terrain();

class SimpleObjectTest : public CraftTest {
protected:
    void SetUp() override;

    // A simple object in pool slot i on node i (kind 3) with body i and entry i.
    uint32_t make_simple(uint32_t i, uint32_t vtable = craft_vtable, int32_t kind = 3);
    uint32_t body_of(uint32_t o) { return read_u32(o + SimpleObj::body); }
    uint32_t node_of(uint32_t o) { return read_u32(o + GameObj::node); }
    void set3(uint32_t at, float x, float y, float z) {
        write_f32(at, x), write_f32(at + 4, y), write_f32(at + 8, z);
    }
};

} // namespace simpletest
