// Beams: the one-step hit search along the range, damage by time, impacts,
// aiming, and the two drawings with their exact display-list and vertex words.
#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "ordnance_harness.h"
#include "records/display.h"
#include "records/engine.h"
#include "records/mission.h"

namespace {

using namespace ordtest;

constexpr uint32_t continuous_prototype = 0x801F9FD0, shot_prototype = 0x801FA200;

class BeamTest : public OrdnanceWorld {
protected:
    void SetUp() override {
        OrdnanceWorld::SetUp();
        for (uint16_t id : {1, 2}) params.f32(id, 0x78, 1.0f).f32(id, 0xD8, 100.0f).f32(id, 0xCB, 0.5f).s32(id, 0x16, 100);
        params.write(rdram, 4);
        write_f32(0x8011D660, 1.0f); // radius factors
        write_f32(0x8011D73C, 1.0f);
        write_f32(0x8011D6A0, 0.25f); // ground lifts
        write_f32(0x8011D778, 0.75f);
        cr = record(0, ovl1_func_8019B5D0, continuous_prototype, 1);
        sr = record(1, ovl1_func_8019C118, shot_prototype, 2);
        for (uint32_t r : {cr, sr}) {
            write_u32(r + OrdnanceClass::effect, templates_at + 0x10);
            write_u32(r + OrdnanceClass::effect_craft, templates_at + 0x20);
            write_u32(r + OrdnanceClass::effect_ground, templates_at + 0x30);
        }
    }
    // A beam launched along +z from the origin with the owner node.
    uint32_t beam(uint32_t i, TranslatedFunction ctor, uint32_t r, uint32_t owner_node = 0) {
        const uint32_t o = object(i, ctor, r);
        const uint32_t xf = 0x80480F00;
        for (uint32_t w = 0; w < 12; ++w) write_f32(xf + 4 * w, (w == 0 || w == 4 || w == 8) ? 1.0f : 0.0f);
        const uint32_t v = read_u32(o + Ordnance::vtable);
        vesk::gc::call(rdram, &ctx, read_u32(v + 8 * 2 + 4), {o, xf, owner_node});
        return o;
    }
    vesk::Vec3 pos(uint32_t o) { return vesk::ld_vec3(rdram, node_of(o) + SceneNode::position); }
    uint32_t cr = 0, sr = 0;
};

TEST_F(BeamTest, ContinuousDamageScalesWithTheStepTimeTruncated) {
    EXPECT_F32_BITS(f(cr + BeamClass::width), 0.5f);
    const uint32_t target = world_object(1, 0.0f, 0.0f, 50.0f, 2.0f, 1);
    grid({target});
    struct Case {
        float t;
        int32_t damage;
    };
    uint32_t i = 0;
    for (Case c : {Case{0.25f, 25}, Case{0.004f, 0}}) {
        fakes.clear_calls();
        const uint32_t o = beam(i++, ovl1_func_8019B45C, cr);
        EXPECT_F32_BITS(f(node_of(o) + SceneNode::radius), 0.5f);
        step(o, c.t);
        EXPECT_EQ(ld_s32(rdram, o + Ordnance::contact + ContactEvent::amounts), c.damage) << c.t;
        EXPECT_EQ(ld_s32(rdram, o + Ordnance::contact + ContactEvent::amounts), static_cast<int32_t>(100.0f * c.t));
        EXPECT_EQ(read_u16(o + Ordnance::contact + ContactEvent::mask), 1); // the launch's mask stays
        // the entry distance: b - sqrt(b^2 - (d.d - R^2)), R = 1 x 2 + 0.5
        const float big = 1.0f * 2.0f + 0.5f;
        const float s = 50.0f - std::sqrt(50.0f * 50.0f - (2500.0f - big * big));
        EXPECT_F32_BITS(pos(o).z, 0.0f + 1.0f * s);
        EXPECT_TRUE(destroyed(o));
        EXPECT_EQ(fakes.calls({"v22"}), (std::vector<std::string>{call_text("v22", {target, o + Ordnance::contact})}));
        EXPECT_EQ(fakes.calls({"effect"}),
                  (std::vector<std::string>{call_text("effect", {templates_at + 0x20, node_of(o) + SceneNode::local, 0})}));
        EXPECT_EQ(fakes.calls({"around"}), (std::vector<std::string>{"around 0.000000 0.000000 100.000000"}));
    }
    // the shot beam delivers the record's damage whatever the time
    const uint32_t s = beam(5, ovl1_func_8019BFA4, sr);
    step(s, 0.004f);
    EXPECT_EQ(ld_s32(rdram, s + Ordnance::contact + ContactEvent::amounts), 100);
}

TEST_F(BeamTest, EmptyAirTerrainFirstAndTheOwnerNeverHit) {
    // nothing in range: to the end of the range, no impact
    const uint32_t o = beam(0, ovl1_func_8019BFA4, sr);
    step(o, 0.1f);
    EXPECT_F32_BITS(pos(o).z, 100.0f);
    EXPECT_TRUE(destroyed(o));
    EXPECT_TRUE(fakes.calls({"effect"}).empty());
    EXPECT_EQ(vesk::ld_vec3(rdram, o + Beam::muzzle).z, 0.0f);
    // an object behind the terrain contact is not hit
    grid({world_object(1, 0.0f, 0.0f, 50.0f, 2.0f, 1)});
    terrain().hit_time = 30.0f;
    terrain().height = 1.0f;
    fakes.clear_calls();
    const uint32_t g = beam(1, ovl1_func_8019BFA4, sr);
    step(g, 0.1f);
    EXPECT_F32_BITS(pos(g).z, 30.0f);
    EXPECT_TRUE(fakes.calls({"v22"}).empty());
    const auto effects = fakes.calls({"effect"});
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].substr(0, effects[0].find(' ', 7)), call_text("effect", {templates_at + 0x10}));
    // the owner's own object right in front is never hit
    terrain().hit_time = -1.0f;
    const uint32_t owner = world_object(2, 0.0f, 0.0f, 10.0f, 3.0f, 1, 0x15);
    grid({owner});
    fakes.clear_calls();
    const uint32_t own = beam(2, ovl1_func_8019B45C, cr, read_u32(owner + GameObj::node));
    step(own, 0.1f);
    EXPECT_F32_BITS(pos(own).z, 100.0f);
    EXPECT_TRUE(fakes.calls({"v22"}).empty());
}

TEST_F(BeamTest, ContinuousBeamOnThePlayerMakesNoEffect) {
    const uint32_t player = world_object(1, 0.0f, 0.0f, 50.0f, 2.0f, 1);
    write_u32(ObjPool::player, player);
    grid({player});
    const uint32_t o = beam(0, ovl1_func_8019B45C, cr);
    step(o, 0.5f);
    EXPECT_EQ(fakes.calls({"v22"}).size(), 1u);
    EXPECT_TRUE(fakes.calls({"effect"}).empty());
    fakes.clear_calls();
    const uint32_t s = beam(1, ovl1_func_8019BFA4, sr);
    step(s, 0.5f);
    EXPECT_EQ(fakes.calls({"effect"}).size(), 1u);
    write_u32(ObjPool::player, 0);
}

TEST_F(BeamTest, ComputerAimIsAUnitDirectionForBothBeams) {
    write_f32(0x8011D650, 1.0f);
    write_f32(0x8011D658, 2.0f);
    write_f32(0x8011D65C, 1.0f);
    write_f32(0x8011D730, 1.0f);
    const uint32_t target = world_object(1, 30.0f, 4.0f, 40.0f, 1.0f);
    const uint32_t owner = world_object(2, 10.0f, 0.0f, 0.0f, 1.0f, 1, 0x2C);
    write_u32(owner + GameObj::target, handle(target));
    struct Case {
        TranslatedFunction ctor;
        uint32_t r;
        bool random;
    };
    uint32_t i = 0;
    for (Case c : {Case{ovl1_func_8019B45C, cr, true}, Case{ovl1_func_8019BFA4, sr, false}}) {
        uint32_t seed = 77;
        write_u32(0x8010FFD0, seed);
        const uint32_t o = beam(i++, c.ctor, c.r, read_u32(owner + GameObj::node));
        step(o, 0.1f);
        vesk::Vec3 d{20.0f, 4.0f + 1.0f, 40.0f};
        if (c.random) {
            seed = seed * 20077u + 12345u;
            const int32_t r = static_cast<int32_t>((seed >> 16) & 0x7FFF);
            d.y = d.y + (static_cast<float>((r % 50) / 10) - 1.0f);
        }
        const uint32_t v = 0x80480F80;
        set_vec(v, d.x, d.y, d.z);
        run(func_80031750, {v, v}); // the game's normalise, outside the code under test
        EXPECT_F32_BITS(pos(o).x, 0.0f + f(v) * 100.0f);
        EXPECT_F32_BITS(pos(o).y, 0.0f + f(v + 4) * 100.0f);
        EXPECT_F32_BITS(pos(o).z, 0.0f + f(v + 8) * 100.0f);
    }
}

TEST_F(BeamTest, DrawChoosesTheRibbonByClassId) {
    fakes.record(ovl1_func_8019B078, "ribbon", 3);
    fakes.record(ovl1_func_8019ABE8, "jagged", 5);
    write_f32(cr + BeamClass::segment, 2.0f);
    write_f32(cr + BeamClass::jitter, 3.0f);
    const uint32_t o = beam(0, ovl1_func_8019B45C, cr);
    write_u16(node_of(o) + SceneNode::class_id, 0xC0);
    run(ovl1_func_8019B378, {o, 0u});
    write_u16(node_of(o) + SceneNode::class_id, 0x98);
    run(ovl1_func_8019B378, {o, 0u});
    EXPECT_EQ(fakes.calls({"ribbon", "jagged"}),
              (std::vector<std::string>{call_text("ribbon", {node_of(o), o + Beam::muzzle, bits(0.5f)}),
                                        call_text("jagged", {node_of(o), o + Beam::muzzle, bits(0.5f), bits(2.0f), bits(3.0f)})}));
}

// The drawing tests: a frame record, a camera at the origin looking along +z.
class BeamDrawTest : public OrdnanceWorld {
protected:
    static constexpr uint32_t frame = 0x80700000, camera = 0x80700400, lists = 0x80710000, verts = 0x80720000;
    void SetUp() override {
        OrdnanceWorld::SetUp();
        for (uint32_t off = 0; off < FrameRecord::size; off += 4) write_u32(frame + off, 0);
        write_u32(DisplayState::at + DisplayState::frame, frame);
        write_u32(DisplayState::at + DisplayState::view, camera);
        write_u8(DisplayState::at + DisplayState::shift_x, 0);
        write_u32(frame + FrameRecord::list_b_ptr, lists);
        write_u32(frame + FrameRecord::list_b_end, lists + 0x1000);
        write_u32(frame + FrameRecord::list_a_ptr, lists + 0x2000);
        write_u32(frame + FrameRecord::vertex_ptr, verts);
        write_u32(frame + FrameRecord::scratch_top, verts + 0x4000);
        for (uint32_t off = 0; off < 0x200; off += 4) write_u32(camera + off, 0);
        write_f32(camera + 0x40, 0.5f);
        write_f32(camera + 0x1C0, 1.0f); // depth along z
        write_f32(0x8011D6A4, 1.0f);     // world to vertex units
        write_f32(0x8011D6A8, 64.0f);
        write_f32(0x8011D6AC, 2.0f);
        write_f32(0x8011D6B0, 2.0f);
        fakes.record(func_80030410, "planes", 2, 0);
        n = make_node(30, 0, 0, 0x33);
        set_vec(start, 0.0f, 0.0f, 0.0f);
    }
    void jagged(float w, float seg, float jitter) {
        vesk::gc::call(rdram, &ctx, ovl1_func_8019ABE8, {n, start, w, seg, jitter});
    }
    std::vector<uint32_t> list_words(uint32_t from, uint32_t to) {
        std::vector<uint32_t> v;
        for (uint32_t a = from; a < to; a += 4) v.push_back(read_u32(a));
        return v;
    }
    uint32_t n = 0;
    static constexpr uint32_t start = 0x80700800;
};

TEST_F(BeamDrawTest, ASegmentLengthOfZeroDrawsNothing) {
    set_position(n, 0.0f, 0.0f, 10.0f);
    jagged(1.0f, 0.0f, 0.0f); // an unbounded count: nothing rather than a runaway loop
    EXPECT_EQ(read_u32(frame + FrameRecord::list_b_ptr), lists);
    EXPECT_EQ(read_u32(frame + FrameRecord::vertex_ptr), verts);
}

TEST_F(BeamDrawTest, ShorterThanOneSegmentDrawsNothing) {
    set_position(n, 0.0f, 0.0f, 0.5f);
    jagged(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(read_u32(frame + FrameRecord::list_b_ptr), lists);
    EXPECT_EQ(read_u32(frame + FrameRecord::vertex_ptr), verts);
    // both ends beyond one plane: not even the call word
    write_u32(lists, 0);
    fakes.set_result("planes", 4);
    set_position(n, 0.0f, 0.0f, 10.0f);
    jagged(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(read_u32(lists), 0u);
}

// A naive reference of the jagged beam without jitter: words and vertices.
struct Expected {
    std::vector<uint32_t> words;
    std::vector<std::array<int16_t, 3>> positions;
    std::vector<uint32_t> colours;
};

Expected straight_beam(vesk::Vec3 b, int segments, vesk::Vec3 step, float f, uint32_t colour, uint32_t dec,
                       uint32_t first_vertex) {
    Expected e;
    e.words = {0xDE000000u, 0x801FA028u};
    auto put = [&](vesk::Vec3 v) {
        e.positions.push_back({static_cast<int16_t>(static_cast<int32_t>(v.x)), static_cast<int16_t>(static_cast<int32_t>(v.y)),
                               static_cast<int16_t>(static_cast<int32_t>(v.z))});
        e.colours.push_back(colour);
    };
    vesk::Vec3 p{0.0f, 0.0f, 0.0f}, prev = p;
    put(p);
    uint32_t slot = 32;
    for (int k = 1; k <= segments + 1; ++k) {
        float depth = prev.z;
        if (depth < 2.0f) depth = 2.0f;
        const float lw = f / depth;
        if (slot >= 31) {
            slot = 0;
            e.words.push_back(0x01020040u);
            e.words.push_back(first_vertex + 16 * static_cast<uint32_t>(k - 1));
        }
        colour -= dec;
        vesk::Vec3 v = k <= segments ? vesk::Vec3{p.x + step.x, p.y + step.y, p.z + step.z} : b;
        if (k <= segments) p = v;
        put(v);
        const int32_t w = static_cast<int32_t>(lw) - 3;
        e.words.push_back(0x08000000u | ((2 * slot) << 16) | ((2 * (slot + 1)) << 8) | (w <= 0 ? 0u : static_cast<uint32_t>(w) & 0xFF));
        e.words.push_back(0);
        ++slot;
        prev = v;
    }
    return e;
}

TEST_F(BeamDrawTest, ThirtyOneSegmentsMakeThirtyTwoLinesAndTwoLoads) {
    struct Case {
        uint16_t id;
        uint32_t colour, dec;
    };
    // q = trunc(64 / 31) = 2: 0xC0 fades in alpha only, 0x40 in red and green twice as fast
    for (Case c : {Case{0xC0, 0xFFC040C0u, 2u}, Case{0x40, 0xC0C0FFC0u, 2u | (2u << 8) | (2u << 17) | (2u << 25)}}) {
        write_u32(frame + FrameRecord::list_b_ptr, lists);
        write_u32(frame + FrameRecord::vertex_ptr, verts);
        write_u16(n + SceneNode::class_id, c.id);
        set_position(n, 0.0f, 0.0f, 31.0f);
        write_u32(RandomProfile::index, 9);
        jagged(4.0f, 1.0f, 0.0f);
        const uint32_t v = 0x80700900;
        set_vec(v, 0.0f, 0.0f, 31.0f);
        run(func_80031750, {v, v});
        const vesk::Vec3 step{f(v) * 1.0f, f(v + 4) * 1.0f, f(v + 8) * 1.0f};
        const float width = (4.0f * 0.5f) * static_cast<float>(40 << 0);
        const Expected e = straight_beam({0.0f, 0.0f, 31.0f}, 31, step, width, c.colour, c.dec, verts);
        EXPECT_EQ(list_words(lists, read_u32(frame + FrameRecord::list_b_ptr)), e.words) << c.id;
        EXPECT_EQ(e.words.size(), 2u + 2u * 2u + 32u * 2u);
        EXPECT_EQ(e.words[2 + 2 + 31 * 2 + 1], verts + 16 * 31); // the second load starts at vertex 31
        ASSERT_EQ(read_u32(frame + FrameRecord::vertex_ptr), verts + 16 * 33);
        for (uint32_t k = 0; k < 33; ++k) {
            EXPECT_EQ(ld_s16(rdram, verts + 16 * k), e.positions[k][0]) << k;
            EXPECT_EQ(ld_s16(rdram, verts + 16 * k + 2), e.positions[k][1]) << k;
            EXPECT_EQ(ld_s16(rdram, verts + 16 * k + 4), e.positions[k][2]) << k;
            EXPECT_EQ(read_u32(verts + 16 * k + 12), e.colours[k]) << k;
        }
        EXPECT_EQ(read_u32(RandomProfile::index), 9u); // no jitter, no reads
    }
}

TEST_F(BeamDrawTest, ANearVertexTakesTheWidthOfTheLeastDepth) {
    set_position(n, 0.0f, 0.0f, 3.0f);
    jagged(1.0f, 1.0f, 0.0f);
    // the first line starts at depth 0: width 20 / 2 - 3 = 7; the second at depth 1: also 7; then 20 / 2 = 10 - 3
    const uint32_t first_line = lists + 8 + 8;
    EXPECT_EQ(read_u32(first_line) & 0xFF, static_cast<uint32_t>(static_cast<int32_t>((1.0f * 0.5f * 40.0f) / 2.0f) - 3));
    EXPECT_EQ(read_u32(first_line + 8) & 0xFF, 7u);
}

TEST_F(BeamDrawTest, JitterShakesEachVertexByTheRandomTable) {
    for (uint32_t i = 0; i < 256; ++i) write_f32(RandomProfile::table + 4 * i, static_cast<float>(i));
    write_u32(RandomProfile::index, 254);
    set_position(n, 0.0f, 0.0f, 2.0f);
    jagged(1.0f, 1.0f, 0.5f);
    // two segments: vertices 1 and 2 shaken, the far end not; index 254 -> 0 -> 2
    EXPECT_EQ(read_u32(RandomProfile::index), 2u);
    EXPECT_EQ(ld_s16(rdram, verts + 16 + 0), static_cast<int16_t>(static_cast<int32_t>(0.0f + (0.5f * 255.0f) * 1.0f)));
    EXPECT_EQ(ld_s16(rdram, verts + 16 + 2), static_cast<int16_t>(static_cast<int32_t>(0.0f + (0.5f * 0.0f) * 1.0f)));
    EXPECT_EQ(ld_s16(rdram, verts + 32 + 0), static_cast<int16_t>(static_cast<int32_t>(0.0f + (0.5f * 1.0f) * 1.0f)));
    EXPECT_EQ(ld_s16(rdram, verts + 32 + 2), static_cast<int16_t>(static_cast<int32_t>(0.0f + (0.5f * 2.0f) * 1.0f)));
    EXPECT_EQ(ld_s16(rdram, verts + 48 + 0), 0);
    EXPECT_EQ(ld_s16(rdram, verts + 48 + 4), 2);
}

TEST_F(BeamDrawTest, ABeamLongerThanTheListRoomIsCutAndChannelsStopAtZero) {
    // room for the call and eight more words pairs: n = 5 segments need 1 + 6 + 1 = 8 pairs
    write_u32(frame + FrameRecord::list_b_end, lists + 8 * 8);
    write_u16(n + SceneNode::class_id, 0x40);
    write_f32(0x8011D6A8, 2000.0f); // q = 2000 / 1000: steps larger than some channels
    set_position(n, 0.0f, 0.0f, 1000.0f);
    jagged(1.0f, 1.0f, 0.0f);
    const uint32_t end = read_u32(frame + FrameRecord::list_b_ptr);
    EXPECT_LE(end, lists + 8 * 8);
    EXPECT_EQ((end - lists) / 8, 1u + 1u + 6u); // cut to five segments
    EXPECT_EQ(read_u32(frame + FrameRecord::vertex_ptr), verts + 16 * 7);
    // a very long beam with a large fade: every channel ends at 0, none borrows
    write_u32(frame + FrameRecord::list_b_ptr, lists);
    write_u32(frame + FrameRecord::list_b_end, lists + 0x1000);
    write_u32(frame + FrameRecord::vertex_ptr, verts);
    write_f32(0x8011D6A8, 6000.0f); // q = 6000 / 100 = 60: red and green lose 120, blue and alpha 60 a step
    set_position(n, 0.0f, 0.0f, 100.0f);
    jagged(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(read_u32(verts + 16 * 1 + 12), 0x4848C384u);
    EXPECT_EQ(read_u32(verts + 16 * 2 + 12), 0x00008748u);
    EXPECT_EQ(read_u32(verts + 16 * 3 + 12), 0x00004B0Cu);
    EXPECT_EQ(read_u32(verts + 16 * 4 + 12), 0x00000F00u);
    EXPECT_EQ(read_u32(verts + 16 * 5 + 12), 0x00000000u);
}

// The colour step is a word whose bytes are the channels' steps: q for 0x98
// and 0xC0, q | q << 8 | q << 17 | q << 25 for the others; each channel stops at 0.
uint32_t step_word(uint16_t id, uint32_t q) {
    return id == 0x98 || id == 0xC0 ? q : q | (q << 8) | (q << 17) | (q << 25);
}
uint32_t faded(uint32_t colour, uint32_t step) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const int32_t ch = static_cast<int32_t>((colour >> shift) & 0xFF) - static_cast<int32_t>((step >> shift) & 0xFF);
        out |= static_cast<uint32_t>(ch < 0 ? 0 : ch) << shift;
    }
    return out;
}

TEST_F(BeamDrawTest, ColourStepsAreTheBytesOfTheStepWord) {
    struct Case {
        uint16_t id;
        float numerator, z; // q = trunc(numerator / z), z / 1 segments
        uint32_t first;
    };
    const Case cases[] = {
        {0x40, 192.0f, 1.25f, 0xC0C0FFC0u}, // q = 153
        {0x40, 200.0f, 1.0f, 0xC0C0FFC0u},  // q = 200
        {0x40, 300.0f, 1.0f, 0xC0C0FFC0u},  // q = 300
        {0x40, 1100.0f, 2.0f, 0xC0C0FFC0u}, // q = 550
        {0x98, 300.0f, 1.0f, 0xFF8080C0u},
        {0xC0, 1100.0f, 2.0f, 0xFFC040C0u},
        {0xC0, 100.0f, 1.0f, 0xFFC040C0u},
    };
    for (const Case& c : cases) {
        write_u32(frame + FrameRecord::list_b_ptr, lists);
        write_u32(frame + FrameRecord::vertex_ptr, verts);
        write_u16(n + SceneNode::class_id, c.id);
        write_f32(0x8011D6A8, c.numerator);
        set_position(n, 0.0f, 0.0f, c.z);
        jagged(1.0f, 1.0f, 0.0f);
        const uint32_t segments = static_cast<uint32_t>(c.z);
        ASSERT_EQ(read_u32(frame + FrameRecord::vertex_ptr), verts + 16 * (segments + 2)) << c.id;
        const uint32_t step = step_word(c.id, static_cast<uint32_t>(static_cast<int32_t>(c.numerator / c.z)));
        uint32_t want = c.first;
        for (uint32_t k = 0; k < segments + 2; ++k) {
            EXPECT_EQ(read_u32(verts + 16 * k + 12), want) << std::hex << c.id << " q " << std::dec << static_cast<int32_t>(c.numerator / c.z) << " vertex " << k;
            want = faded(want, step);
        }
    }
    // The worked numbers: q = 153, a step word of 0x33329999.
    EXPECT_EQ(step_word(0x40, 153), 0x33329999u);
    write_u32(frame + FrameRecord::list_b_ptr, lists);
    write_u32(frame + FrameRecord::vertex_ptr, verts);
    write_u16(n + SceneNode::class_id, 0x40);
    write_f32(0x8011D6A8, 192.0f);
    set_position(n, 0.0f, 0.0f, 1.25f);
    jagged(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(read_u32(verts + 16 + 12), 0x8D8E6627u);
    EXPECT_EQ(read_u32(verts + 32 + 12), 0x5A5C0000u);
}

TEST_F(BeamDrawTest, RibbonWordsAndVerticesInBothRenderModes) {
    set_vec(start, 1.0f, 2.0f, 3.0f);
    set_position(n, 4.0f, 5.0f, 6.0f);
    write_u32(FrameState::at + FrameState::ticks, 0x305);
    for (uint8_t hires : {0, 1}) {
        write_u8(DisplayState::at + DisplayState::hires, hires);
        write_u32(frame + FrameRecord::list_a_ptr, lists + 0x2000);
        write_u32(frame + FrameRecord::vertex_ptr, verts);
        vesk::gc::call(rdram, &ctx, ovl1_func_8019B078, {n, start, 1.5f});
        EXPECT_EQ(list_words(lists + 0x2000, lists + 0x2020),
                  (std::vector<uint32_t>{0xDB060020u, verts & 0x7FFFFFFFu, 0xE7000000u, 0u, 0xE200001Cu,
                                         hires == 0 ? 0x004049D8u : 0x00404A50u, 0xDE000000u, 0x801FA160u}));
        EXPECT_EQ(read_u32(frame + FrameRecord::list_a_ptr), lists + 0x2020);
        EXPECT_EQ(read_u32(frame + FrameRecord::vertex_ptr), verts + 0x40);
        const int16_t h = static_cast<int16_t>(static_cast<int32_t>(2.0f * 1.5f));
        const int16_t u = static_cast<int16_t>(-8 * 5);
        const int16_t want[4][5] = {{2, static_cast<int16_t>(4 + h), 6, u, 0},
                                    {2, static_cast<int16_t>(4 - h), 6, u, 0x7C0},
                                    {8, static_cast<int16_t>(10 + h), 12, static_cast<int16_t>(u + 0xFC0), 0},
                                    {8, static_cast<int16_t>(10 - h), 12, static_cast<int16_t>(u + 0xFC0), 0x7C0}};
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t at = verts + 16 * k;
            const uint32_t offs[5] = {0, 2, 4, 8, 10};
            for (uint32_t j = 0; j < 5; ++j) EXPECT_EQ(ld_s16(rdram, at + offs[j]), want[k][j]) << k << " " << j;
        }
    }
}

} // namespace
