// Projectiles: the swept hit search, the flight step, launch aiming, the
// detonation, the pulse counter and the zone test.
#include <bit>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ordnance_harness.h"
#include "records/mission.h"

namespace {

using namespace ordtest;

// The sphere entry time as the search takes it, in single steps.
float entry_time(vesk::Vec3 d, vesk::Vec3 w, float big) {
    const float b = (d.x * w.x + d.y * w.y) + d.z * w.z;
    const float a = (w.x * w.x + w.y * w.y) + w.z * w.z;
    const float c = ((d.x * d.x + d.y * d.y) + d.z * d.z) - big * big;
    const float disc = b * b - a * c;
    return -(std::sqrt(disc) + b) / a;
}

uint32_t hex_word(const std::string& line, int k) {
    std::istringstream in(line);
    std::string name;
    uint32_t v = 0;
    in >> name;
    for (int i = 0; i <= k; ++i) in >> std::hex >> v;
    return v;
}

class ProjectileTest : public OrdnanceWorld {
protected:
    void SetUp() override {
        OrdnanceWorld::SetUp();
        params.u16(2, 0x10, 0x20).f32(2, 0x12, 0.25f).s32(2, 0xD2, 5).f32(2, 0xD0, 1.5f).u16(3, 0x10, 0x20);
        params.write(rdram, 8);
        r = record(0, ovl1_func_8019DF78, Projectile::prototype, 1);
        write_u32(r + OrdnanceClass::effect, templates_at + 0x10);
        write_u32(r + OrdnanceClass::effect_craft, templates_at + 0x20);
        write_u32(r + OrdnanceClass::effect_ground, templates_at + 0x30);
        p = object(0, ovl1_func_8019DDD0, r);
        set_position(node_of(p), 0.0f, 0.0f, 0.0f);
        set_vec(p + Ordnance::velocity, 20.0f, 0.0f, 0.0f);
        write_f32(p + Ordnance::life, 1.0f);
    }
    // The search from the node to end over t; the hit node, t and end after it.
    uint32_t search(float t, float ex, float ey, float ez, float& t_out, vesk::Vec3& end) {
        const uint32_t at = 0x80480E00;
        write_f32(at, t);
        set_vec(at + 4, ex, ey, ez);
        const uint32_t hit = run(ovl1_func_8019D134, {p, at, at + 4});
        t_out = f(at);
        end = {f(at + 4), f(at + 8), f(at + 12)};
        return hit;
    }
    uint32_t r = 0, p = 0;
};

TEST_F(ProjectileTest, SearchReturnsTheEarlierOfTwoHitsWhateverTheGridOrder) {
    const uint32_t far = world_object(1, 10.0f, 0.0f, 0.0f, 1.0f), near = world_object(2, 5.0f, 0.0f, 0.0f, 1.0f);
    grid({far, near});
    float t = 0;
    vesk::Vec3 end{};
    EXPECT_EQ(search(1.0f, 20.0f, 0.0f, 0.0f, t, end), read_u32(near + GameObj::node));
    const float expect = entry_time({-5.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_F32_BITS(t, expect);
    EXPECT_F32_BITS(end.x, 0.0f + 20.0f * expect);
    EXPECT_EQ(fakes.calls({"rect"}), (std::vector<std::string>{"rect 0.000000 0.000000 20.000000 0.000000"}));
}

TEST_F(ProjectileTest, SearchSkipsWhatItMovesAwayFromAndAStartInsideAGrownBox) {
    // a sphere it already sits in and leaves
    grid({world_object(1, -5.0f, 0.0f, 0.0f, 10.0f)});
    float t = 0;
    vesk::Vec3 end{};
    EXPECT_EQ(search(1.0f, 20.0f, 0.0f, 0.0f, t, end), 0u);
    EXPECT_F32_BITS(t, 1.0f);
    EXPECT_F32_BITS(end.x, 20.0f);
    // box entries against the shape box (-2..2) grown by the node radius 0
    const uint32_t shape = GraphicsBounds::of(0);
    set_vec(shape + GraphicsBounds::corner_1, -2.0f, -2.0f, -2.0f);
    set_vec(shape + GraphicsBounds::corner_2, 2.0f, 2.0f, 2.0f);
    grid({world_object(3, 1.0f, 0.0f, 0.0f, 5.0f, 2, 0x15, true)});
    EXPECT_EQ(search(1.0f, 20.0f, 0.0f, 0.0f, t, end), 0u);
    const uint32_t ahead = world_object(4, 10.0f, 0.0f, 0.0f, 5.0f, 2, 0x15, true);
    grid({ahead});
    EXPECT_EQ(search(1.0f, 20.0f, 0.0f, 0.0f, t, end), read_u32(ahead + GameObj::node));
    const float slab = ((-2.0f - 0.0f) - -10.0f) * (1.0f / 20.0f);
    EXPECT_F32_BITS(t, slab);
    EXPECT_F32_BITS(end.x, 20.0f * slab);
}

TEST_F(ProjectileTest, SearchExemptsTheOwnerUntilItsBoxIsMissed) {
    const uint32_t owner = world_object(1, 10.0f, 0.0f, 0.0f, 1.0f);
    grid({owner});
    write_u32(p + Ordnance::owner, read_u32(owner + GameObj::node));
    write_u32(p + Projectile::ignore_owner, 1);
    float t = 0;
    vesk::Vec3 end{};
    EXPECT_EQ(search(1.0f, 20.0f, 0.0f, 0.0f, t, end), 0u); // the boxes overlap: exempt
    EXPECT_EQ(read_u32(p + Projectile::ignore_owner), 1u);
    const uint32_t e = read_u32(owner + GameObj::entry);
    set_vec(e + WorldEntry::box_min, 500.0f, 500.0f, 500.0f);
    set_vec(e + WorldEntry::box_max, 600.0f, 600.0f, 600.0f);
    EXPECT_EQ(search(1.0f, 20.0f, 0.0f, 0.0f, t, end), 0u); // missed: the flag goes, still no hit this time
    EXPECT_EQ(read_u32(p + Projectile::ignore_owner), 0u);
    set_vec(e + WorldEntry::box_min, -1000.0f, -1000.0f, -1000.0f);
    set_vec(e + WorldEntry::box_max, 1000.0f, 1000.0f, 1000.0f);
    EXPECT_EQ(search(1.0f, 20.0f, 0.0f, 0.0f, t, end), read_u32(owner + GameObj::node));
}

TEST_F(ProjectileTest, SearchFindsNothingForAStepBelowTheShortestOrWithoutAGrid) {
    grid({world_object(1, 0.01f, 0.0f, 0.0f, 1.0f)});
    float t = 0;
    vesk::Vec3 end{};
    EXPECT_EQ(search(0.0005f, 0.01f, 0.0f, 0.0f, t, end), 0u);
    EXPECT_TRUE(fakes.calls({"rect"}).empty());
    no_grid();
    EXPECT_EQ(search(1.0f, 20.0f, 0.0f, 0.0f, t, end), 0u);
    EXPECT_TRUE(fakes.calls({"rect"}).empty());
}

TEST_F(ProjectileTest, TerrainBeforeAnObjectOnOnePath) {
    grid({world_object(1, 10.0f, 0.0f, 0.0f, 1.0f)});
    terrain().hit_time = 0.25f;
    terrain().height = 2.0f;
    step(p, 1.0f);
    EXPECT_F32_BITS(f(node_of(p) + SceneNode::position), 5.0f);
    EXPECT_TRUE(destroyed(p));
    EXPECT_TRUE(fakes.calls({"v22"}).empty());
    const auto effects = fakes.calls({"effect"});
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(hex_word(effects[0], 0), templates_at + 0x10);
    const uint32_t xf = hex_word(effects[0], 1);
    EXPECT_F32_BITS(f(xf + 0x24), 5.0f);
    EXPECT_F32_BITS(f(xf + 0x28), 2.0f + 0.5f);
    EXPECT_F32_BITS(f(xf + 0x2C), 0.0f);
    EXPECT_F32_BITS(f(xf + 12 + 4), 1.0f); // the up row is the ground normal
}

TEST_F(ProjectileTest, LifetimeCutsTheStepAndAnEndedFlightDetonatesNothing) {
    write_f32(p + Ordnance::life, 0.05f);
    step(p, 0.1f);
    EXPECT_EQ(fakes.calls({"sweep"}), (std::vector<std::string>{"sweep " + std::to_string(0.05f)}));
    EXPECT_F32_BITS(f(node_of(p) + SceneNode::position), 20.0f * 0.05f);
    EXPECT_F32_BITS(f(p + Ordnance::life), 0.0f);
    EXPECT_TRUE(destroyed(p));
    EXPECT_TRUE(fakes.calls({"effect"}).empty());
}

TEST_F(ProjectileTest, DetonationDamagesAndChoosesTheEffectByNodeKind) {
    struct Case {
        int32_t kind;
        uint32_t effect;
    };
    uint32_t i = 1;
    for (Case c : {Case{1, 0x20}, Case{14, 0x20}, Case{5, 0x20}, Case{2, 0x30}, Case{10, 0x30}, Case{9, 0x10}, Case{0x33, 0x10}}) {
        fakes.clear_calls();
        const uint32_t g = world_object(i, 10.0f, 0.0f, 0.0f, 1.0f, c.kind);
        write_u32(g + GameObj::hit_clear, 0);
        write_u32(node_of(p) + SceneNode::flags, 0);
        run(ovl1_func_8019CF74, {p, g});
        EXPECT_EQ(fakes.calls({"v22"}), (std::vector<std::string>{call_text("v22", {g, p + Ordnance::contact})})) << c.kind;
        EXPECT_EQ(read_u32(g + GameObj::hit_clear), r);
        EXPECT_EQ(fakes.calls({"effect"}),
                  (std::vector<std::string>{call_text("effect", {templates_at + c.effect, node_of(p) + SceneNode::local, 0})}))
            << c.kind;
        EXPECT_TRUE(destroyed(p));
        ++i;
    }
    // without a template nothing starts
    write_u32(r + OrdnanceClass::effect_craft, 0);
    fakes.clear_calls();
    run(ovl1_func_8019CF74, {p, world_object(20, 1.0f, 0.0f, 0.0f, 1.0f, 1)});
    EXPECT_TRUE(fakes.calls({"effect"}).empty());
}

// The next value of the game's random generator from the seed.
int32_t next_random(uint32_t& seed) {
    seed = seed * 20077u + 12345u;
    return static_cast<int32_t>((seed >> 16) & 0x7FFF);
}

TEST_F(ProjectileTest, ComputerAimUnitForCategory2EAndRawOffsetForTheOthers) {
    write_f32(r + OrdnanceClass::speed, 2.0f);
    write_f32(0x8011D870, 1.0f);
    write_f32(0x8011D874, 5.0f);
    write_f32(0x8011D878, 3.0f);
    write_f32(0x8011D87C, 2.0f);
    write_f32(0x8011D880, 1.0f);
    const uint32_t target = world_object(5, 30.0f, 4.0f, 40.0f, 1.0f);
    struct Case {
        uint8_t category;
        int32_t team;
        float h;     // 0: no aiming
        bool unit;
    };
    uint32_t k = 0;
    for (Case c : {Case{8, 0, 2.0f, false}, Case{0x2E, 0, 3.0f, true}, Case{0x2C, 0, 1.0f, false},
                   Case{0x2D, 1, 5.0f, false}, Case{0x15, 0, 0.0f, false}}) {
        const uint32_t owner = world_object(10 + k, 10.0f, 0.0f, 0.0f, 1.0f, 1, c.category);
        write_u32(owner + GameObj::team, static_cast<uint32_t>(c.team));
        write_u32(owner + GameObj::target, handle(target));
        uint32_t seed = 0x1234 + k;
        write_u32(0x8010FFD0, seed);
        const uint32_t xf = 0x80480F00;
        for (uint32_t w = 0; w < 12; ++w) write_f32(xf + 4 * w, (w == 0 || w == 4 || w == 8) ? 1.0f : 0.0f);
        const uint32_t o = object(1 + k, ovl1_func_8019DDD0, r);
        run(ovl1_func_8019C990, {o, xf, read_u32(owner + GameObj::node)});
        vesk::Vec3 d{0.0f, 0.0f, 1.0f};
        if (c.h != 0.0f) {
            const float q = static_cast<float>((next_random(seed) % 50) / 10);
            d = {20.0f, 4.0f + ((c.h + q) - 1.0f), 40.0f};
            if (c.unit) {
                // the game's own normalise, outside the code under test
                const uint32_t v = 0x80480F80;
                set_vec(v, d.x, d.y, d.z);
                run(func_80031750, {v, v});
                d = {f(v), f(v + 4), f(v + 8)};
            }
        }
        EXPECT_F32_BITS(f(o + Ordnance::velocity), d.x * 2.0f) << int(c.category);
        EXPECT_F32_BITS(f(o + Ordnance::velocity + 4), d.y * 2.0f) << int(c.category);
        EXPECT_F32_BITS(f(o + Ordnance::velocity + 8), d.z * 2.0f) << int(c.category);
        EXPECT_F32_BITS(f(o + Ordnance::speed), 2.0f);
        EXPECT_F32_BITS(f(o + Projectile::time_factor), 0.5f);
        EXPECT_EQ(read_u32(o + Projectile::ignore_owner), 1u);
        EXPECT_F32_BITS(f(node_of(o) + SceneNode::position), 0.0f); // the re-orientation keeps the position
        ++k;
    }
}

TEST_F(ProjectileTest, PulseCountsWholeIntervalsUpToItsCount) {
    const uint32_t pr = record(1, ovl1_func_8019E34C, PulseProjectileClass::prototype, 2);
    EXPECT_EQ(ld_s32(rdram, pr + PulseProjectileClass::last), 4);
    const uint32_t o = object(1, ovl1_func_8019E1C0, pr);
    EXPECT_F32_BITS(f(node_of(o) + SceneNode::radius), 1.5f);
    write_f32(o + Ordnance::life, 10.0f);
    step(o, 0.8f);
    float acc = 0.8f;
    for (int i = 0; i < 3; ++i) acc = acc - 0.25f;
    EXPECT_EQ(ld_s32(rdram, o + PulseProjectile::counter), 3);
    EXPECT_F32_BITS(f(o + PulseProjectile::elapsed), acc);
    step(o, 0.8f);
    acc = (acc + 0.8f) - 0.25f;
    EXPECT_EQ(ld_s32(rdram, o + PulseProjectile::counter), 4);
    EXPECT_F32_BITS(f(o + PulseProjectile::elapsed), acc);
    // count 0 (tag absent): the last value -1 is below the start
    const uint32_t none = record(2, ovl1_func_8019E34C, PulseProjectileClass::prototype, 3);
    EXPECT_EQ(ld_s32(rdram, none + PulseProjectileClass::last), -1);
    const uint32_t o2 = object(2, ovl1_func_8019E1C0, none);
    write_f32(o2 + Ordnance::life, 10.0f);
    step(o2, 0.8f);
    EXPECT_EQ(ld_s32(rdram, o2 + PulseProjectile::counter), 0);
    EXPECT_F32_BITS(f(o2 + PulseProjectile::elapsed), 0.8f);
}

std::vector<std::string> names(const std::vector<std::string>& lines) {
    std::vector<std::string> v;
    for (const std::string& l : lines) v.push_back(l.substr(0, l.find(' ')));
    return v;
}

void admits(uint8_t*, CpuContext* ctx) {
    log(call_text("v7", {objtest::arg(ctx, 0)}));
    ctx->r[vesk::reg::v0] = 1;
}

TEST_F(ProjectileTest, ZoneHitBeforeTheDamageOnlyForAPointAheadInside) {
    const uint32_t zr = record(3, ovl1_func_801A2A30, ZoneOrdnanceClass::prototype, 1);
    write_f32(zr + ZoneOrdnanceClass::depth, 4.0f);
    write_f32(zr + ZoneOrdnanceClass::half_width, 1.0f);
    write_f32(0x8011DD40, 1.0f);
    write_u32(zr + OrdnanceClass::effect, templates_at + 0x10);
    const uint32_t o = object(3, ovl1_func_801A28F0, zr);
    EXPECT_EQ(read_u32(o + Ordnance::vtable), ZoneOrdnanceClass::object_vtable);
    struct Case {
        float x, y, z;
        bool zone;
    };
    uint32_t i = 1;
    for (Case c : {Case{0.0f, 0.0f, 2.0f, true}, Case{1.0f, 0.0f, 0.0f, false}, Case{0.0f, 0.0f, -2.0f, false},
                   Case{0.5f, 0.5f, 3.9f, false}, Case{0.5f, 0.0f, 2.0f, true}}) {
        const uint32_t g = world_object(i, c.x, c.y, c.z, 1.0f, 1);
        set_slot(read_u32(g + GameObj::vtable), 7, host_at(20, admits));
        fakes.clear_calls();
        run(ovl1_func_801A26B0, {o, g});
        const float a = c.x / 1.0f, b = c.y / 1.0f, cz = c.z / 4.0f;
        ASSERT_EQ(c.zone, (a * a + b * b) + cz * cz < 1.0f && c.z > 0.0f);
        std::vector<std::string> want{"v7"};
        if (c.zone) want.push_back("v33");
        want.push_back("v22");
        EXPECT_EQ(names(fakes.calls({"v7", "v33", "v22"})), want) << c.x << " " << c.z;
        ++i;
    }
    // the terrain never reaches the zone test
    fakes.clear_calls();
    run(ovl1_func_801A26B0, {o, 0u});
    EXPECT_TRUE(fakes.calls({"v7", "v33", "v22"}).empty());
    EXPECT_EQ(fakes.calls({"effect"}).size(), 1u);
    // an object that admits the test but has no WorldEntry is only detonated on
    const uint32_t bare = world_object(9, 0.0f, 0.0f, 2.0f, 1.0f, 1);
    write_u32(bare + GameObj::entry, 0);
    set_slot(read_u32(bare + GameObj::vtable), 7, host_at(20, admits));
    fakes.clear_calls();
    run(ovl1_func_801A26B0, {o, bare});
    EXPECT_EQ(names(fakes.calls({"v7", "v33", "v22"})), (std::vector<std::string>{"v7", "v22"}));
}

} // namespace
