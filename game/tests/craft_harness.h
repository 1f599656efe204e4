#pragma once
// A craft on the world-object harness: a pool object on a body-kind scene
// node with its PhysicsBody and WorldEntry, a class record, a vtable whose
// slots 0..47 log "sK this a1 a2 a3" and answer planted results, planted
// module constants, and the shape and mass tables.

#include <cstdint>
#include <map>

#include "object_fixture.h"
#include "records/craft.h"

namespace crafttest {

using namespace objtest;

constexpr uint32_t body_base = 0x80474000;  // bodies, 0x200 apart
constexpr uint32_t craft_vtable = 0x80476000; // vtable of the logging slots
constexpr uint32_t shape_id = 5;
constexpr uint32_t mass_table = 0x801CA920;

// What slot k returns in v0 and f0.
struct SlotAnswers {
    std::map<uint32_t, uint32_t> v0;
    std::map<uint32_t, float> f0;
};
SlotAnswers& slot_answers();

class CraftTest : public ObjectTest {
protected:
    void SetUp() override;

    // A craft in pool slot i on node i (kind 1, team 0) with body i and entry i.
    uint32_t make_craft(uint32_t i, uint32_t vtable = craft_vtable);
    uint32_t body_at(uint32_t i) const { return body_base + 0x200 * i; }
    // A module constant at its address.
    void plant(uint32_t at, float v) { write_f32(at, v); }
    // Every word of [from, to] gets 2^(n) with n counting from first_exp.
    void plant_powers(uint32_t from, uint32_t to, int first_exp);
    float powf2(int e) const;
    int32_t read_s32(uint32_t at) { return static_cast<int32_t>(read_u32(at)); }
    // The logged slot calls of this test ("sK ...").
    std::vector<std::string> slot_calls() {
        std::vector<std::string> v;
        for (const std::string& l : fakes.calls())
            if (l.size() > 1 && l[0] == 's' && l[1] >= '0' && l[1] <= '9') v.push_back(l);
        return v;
    }
};

// Rotation fakes without the trig tables, for the turret tests: angle a gives
// rows (1,0,a), (0,1,0), (-a,0,1), position 0.
namespace rotation_fakes {
void write_rot(uint8_t* rdram, uint32_t t, float a);
void fake_rot(uint8_t* rdram, CpuContext* ctx);       // a0 matrix, a1 angle bits
void fake_inverse(uint8_t* rdram, CpuContext* ctx);   // transposed rotation, position 0
void fake_normalise(uint8_t* rdram, CpuContext* ctx); // copies the vector
void fake_sincos(uint8_t* rdram, CpuContext* ctx);    // {0.6, 0.8} whatever the angle, "sincos A" logged
} // namespace rotation_fakes

} // namespace crafttest
