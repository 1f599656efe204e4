// Base effect start: node placement, age, start sound, the contact event and
// the area damage over the object grid (full, scaled, none).
#include <array>
#include <cstring>

#include "effect_fixture.h"

namespace {

using namespace effect_test;
using EI = EffectInstance;
using ET = EffectTemplate;

constexpr uint32_t pool_base = 0x801CABF8, slot_size = 0x298, in_use = 0x801DF7F8;
constexpr uint32_t inst = effect_pool::slots, templ = 0x80694000, node = 0x80694100, xf = 0x80694200;
constexpr uint32_t classes = 0x80696000, entries = 0x80695000, cells = 0x80695800;
constexpr uint32_t obj_vt = 0x807D1000, damage_fn = 0x807D2000, grid = 0x80697000;

struct Hit {
    uint32_t obj;
    uint32_t event;
    uint32_t words[7];
    float dir[3];
};

class EffectStart : public Fixture {
protected:
    EffectStart() {
        cur = this;
        vesk::add_function_address(damage_fn, apply);
        write_u32(obj_vt + 0xB0, 0);
        write_u32(obj_vt + 0xB4, damage_fn);
        write_u32(0x801CABE4, grid);
        write_u32(inst + EI::templ, templ);
        write_u32(inst + EI::node, node);
        write_u32(templ + ET::lifetime, 12);
        for (uint32_t i = 0; i < 9; ++i) write_f32(xf + 4 * i, (i % 4 == 0) ? 1.0f : 0.0f);
        write_f32(xf + 0x24, 100.0f);
        write_f32(xf + 0x28, 5.0f);
        write_f32(xf + 0x2C, -50.0f);
        write_f32(node + SceneNode::centre, 0.0f);
        write_f32(node + SceneNode::centre + 4, 1.0f);
        write_f32(node + SceneNode::centre + 8, 0.0f);
        for (uint32_t c = 0; c < 4; ++c) write_u8(classes + 0x40 * c + 0x18, static_cast<uint8_t>(0x20 + c));
        write_u8(classes + 0x40 * 1 + 0x18, 0x26);
        write_u8(classes + 0x40 * 2 + 0x18, 0x27);
    }
    ~EffectStart() override { cur = nullptr; }

    // Object in pool slot s at x offset dx from the centre (100, 6, -50), class c.
    void object(uint32_t s, float dx, uint32_t c = 0, bool used = true) {
        const uint32_t o = pool_base + slot_size * s;
        write_u32(o + 0x14, obj_vt);
        write_u32(o + 0x70, classes + 0x40 * c);
        write_f32(o + 0x80, 100.0f + dx);
        write_f32(o + 0x84, 6.0f);
        write_f32(o + 0x88, -50.0f);
        write_u32(in_use + 4 * s, used ? 1 : 0);
        objs.push_back(s);
    }
    void start(float r, float big_r, uint32_t damage) {
        write_f32(templ + ET::inner, r);
        write_f32(templ + ET::outer, big_r);
        write_u32(templ + ET::damage, damage);
        // one cell holding every object's handle (slot + 1), chained in order
        for (size_t i = 0; i < objs.size(); ++i) {
            write_u32(entries + 8 * i, objs[i] + 1);
            write_u32(entries + 8 * i + 4, i + 1 < objs.size() ? static_cast<uint32_t>(i + 1) : 0xFFFFFFFFu);
        }
        ScopedFunctionReplacement q(ovl1_func_801B1ECC, query), h(ovl1_func_80170358, resolve),
            x(func_80031D5C, transform), s(func_80036DC0, sound);
        vesk::gc::call(rdram, &ctx, ovl1_func_801646E0, {inst, xf, source_node});
    }

    static void query(uint8_t* rdram, CpuContext* c) {
        cur->queries.push_back({vesk::gc::reg_u32(c, vesk::reg::a0), vesk::gc::reg_u32(c, vesk::reg::a1),
                                vesk::gc::reg_u32(c, vesk::reg::a2), vesk::gc::reg_u32(c, vesk::reg::a3)});
        const uint32_t k = vesk::gc::arg_u32(rdram, c, 4);
        const int32_t words[11] = {0, 0, 1, 0, 0, 0, 0, 2, static_cast<int32_t>(entries), static_cast<int32_t>(cells),
                                   cur->objs.empty() ? -1 : 0};
        for (uint32_t i = 0; i < 11; ++i) vesk::st_s32(rdram, k + 4 * i, words[i]);
        vesk::st_s32(rdram, cells + 0, -1);
        vesk::st_s32(rdram, cells + 4, -1);
        if (cur->two_by_two) {
            // columns 0..1, rows 0..1; cells {-1, 0, -1, 2}: entries 0 -> 1 in cell 1, entry 2 in cell 3
            const int32_t grid2[11] = {0, 0, 1, 0, 0, 1, 0, 2, static_cast<int32_t>(entries), static_cast<int32_t>(cells), -1};
            for (uint32_t i = 0; i < 11; ++i) vesk::st_s32(rdram, k + 4 * i, grid2[i]);
            const int32_t cell[4] = {-1, 0, -1, 2};
            for (uint32_t i = 0; i < 4; ++i) vesk::st_s32(rdram, cells + 4 * i, cell[i]);
            vesk::st_s32(rdram, entries + 4, 1);
            vesk::st_s32(rdram, entries + 12, -1);
            vesk::st_s32(rdram, entries + 20, -1);
        }
    }
    static void resolve(uint8_t*, CpuContext* c) {
        const uint32_t h = vesk::gc::reg_u32(c, vesk::reg::a0);
        vesk::gc::set_reg(c, vesk::reg::v0, h == 100 ? 0 : h == 101 ? 0x80100000u : pool_base + slot_size * (h - 1));
    }
    // Translation only: the start transform's rotation is the identity here.
    static void transform(uint8_t* rdram, CpuContext* c) {
        const uint32_t d = vesk::gc::reg_u32(c, vesk::reg::a0), s = vesk::gc::reg_u32(c, vesk::reg::a1),
                       t = vesk::gc::reg_u32(c, vesk::reg::a3);
        for (uint32_t i = 0; i < 3; ++i)
            vesk::st_f32(rdram, d + 4 * i, vesk::ld_f32(rdram, s + 4 * i) + vesk::ld_f32(rdram, t + 0x24 + 4 * i));
    }
    static void sound(uint8_t* rdram, CpuContext* c) {
        std::vector<uint32_t> v;
        for (int i = 0; i < 7; ++i) v.push_back(vesk::gc::arg_u32(rdram, c, i));
        cur->sounds.push_back(v);
    }
    static void apply(uint8_t* rdram, CpuContext* c) {
        Hit h{};
        h.obj = vesk::gc::reg_u32(c, vesk::reg::a0);
        h.event = vesk::gc::reg_u32(c, vesk::reg::a1);
        for (uint32_t i = 0; i < 7; ++i) h.words[i] = vesk::ld_u32(rdram, h.event + 4 * i);
        const uint32_t d = vesk::gc::reg_u32(c, vesk::reg::a2);
        for (uint32_t i = 0; i < 3; ++i) h.dir[i] = vesk::ld_f32(rdram, d + 4 * i);
        cur->hits.push_back(h);
    }

    uint32_t obj(uint32_t s) { return pool_base + slot_size * s; }
    static constexpr uint32_t source_node = 0x80698000;
    std::vector<uint32_t> objs;
    bool two_by_two = false;
    std::vector<std::array<uint32_t, 4>> queries;
    std::vector<std::vector<uint32_t>> sounds;
    std::vector<Hit> hits;
    inline static EffectStart* cur = nullptr;
};

// The falloff factor and a scaled amount, the routine's single steps.
uint32_t scaled(uint32_t v, float r, float big_r, float dx) {
    const float d2 = (dx * dx + 0.0f * 0.0f) + 0.0f * 0.0f;
    const float f = (big_r * big_r - d2) / (big_r * big_r - r * r);
    const float p = static_cast<float>(static_cast<double>(v)) * f;
    // trunc.w.s of a value past the word's range gives its most negative value
    if (!(p > -2147483649.0 && p < 2147483648.0)) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(p));
}

TEST_F(EffectStart, PlacesTheNodeAndFillsTheEvent) {
    write_u32(node + SceneNode::flags, 0x200);
    start(1.0f, 0.0f, 300);
    EXPECT_EQ(read_u32(node + SceneNode::flags), 0u);
    for (uint32_t o = 0; o < 0x30; o += 4) EXPECT_EQ(read_u32(node + SceneNode::local + o), read_u32(xf + o));
    EXPECT_F32_BITS(read_f32(inst + EI::age), 0.0f);
    EXPECT_F32_BITS(read_f32(inst + EI::lifetime), 12.0f);
    EXPECT_EQ(read_u32(inst + EI::source), source_node);
    const uint32_t e = inst + EI::event;
    EXPECT_EQ(read_u32(e + 0x00), source_node);
    EXPECT_EQ(read_u32(e + 0x04), node);
    EXPECT_EQ(read_u16(e + 0x08), 2u);
    EXPECT_EQ(read_u16(e + 0x0A), 0u);
    EXPECT_EQ(read_u32(e + 0x0C), 0u);
    EXPECT_EQ(read_u32(e + 0x10), 300u);
    EXPECT_EQ(read_u32(e + 0x14), 0u);
    EXPECT_EQ(read_u32(e + 0x18), 0u);
    EXPECT_EQ(log, std::vector<std::string>{"reference " + hex(source_node)});
    EXPECT_TRUE(queries.empty()); // R = 0: no area damage
    EXPECT_TRUE(sounds.empty());
}

TEST_F(EffectStart, StartSoundFromTheTable) {
    write_f32(0x80118370, 0.75f);
    write_u16(templ + ET::sound, 0x236);
    write_u8(effect_pool::sound_table + 3, 0x5A);
    start(1.0f, -1.0f, 0);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0], (std::vector<uint32_t>{xf, 0x5A, 0, 80, 0, bits(0.75f), 200}));
    EXPECT_TRUE(queries.empty());
}

TEST_F(EffectStart, AreaDamageOverDistances) {
    const float r = 4.0f, big_r = 10.0f;
    struct Case { float dx; int kind; }; // 0 own event, 1 scaled, 2 none
    const Case cases[] = {{0.0f, 0}, {3.9f, 0}, {-3.9f, 0}, {4.0f, 1}, {7.0f, 1}, {-9.0f, 1}, {9.99f, 1},
                          {10.0f, 2}, {12.0f, 2}};
    for (uint32_t i = 0; i < std::size(cases); ++i) object(i, cases[i].dx);
    object(20, 1.0f, 1);       // category 0x26
    object(21, 1.0f, 2);       // category 0x27
    object(22, 7.0f, 0, false); // slot not in use: skipped in the falloff
    object(23, 2.0f, 0, false); // ... but not inside r
    const uint32_t amount = 0xC0000000u; // 2^31 or more scales as unsigned
    start(r, big_r, amount);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], (std::array<uint32_t, 4>{grid, bits(100.0f), bits(-50.0f), bits(10.0f)}));
    std::vector<uint32_t> hit_objs;
    for (const Hit& h : hits) hit_objs.push_back(h.obj);
    std::vector<uint32_t> expect_objs;
    for (uint32_t i = 0; i < std::size(cases); ++i)
        if (cases[i].kind != 2) expect_objs.push_back(obj(i));
    expect_objs.push_back(obj(23));
    EXPECT_EQ(hit_objs, expect_objs);
    size_t k = 0;
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].kind == 2) continue;
        const Hit& h = hits[k++];
        EXPECT_F32_BITS(h.dir[0], (100.0f + cases[i].dx) - 100.0f);
        EXPECT_F32_BITS(h.dir[1], 0.0f);
        EXPECT_F32_BITS(h.dir[2], 0.0f);
        if (cases[i].kind == 0) {
            EXPECT_EQ(h.event, inst + EI::event) << cases[i].dx;
            EXPECT_EQ(h.words[4], amount);
        } else {
            EXPECT_NE(h.event, inst + EI::event);
            const float dx = (100.0f + cases[i].dx) - 100.0f;
            EXPECT_EQ(h.words[4], scaled(amount, r, big_r, dx)) << cases[i].dx;
            EXPECT_EQ(h.words[3], 0u);
            EXPECT_EQ(h.words[0], source_node);
            EXPECT_EQ(h.words[2] >> 16, 2u); // u16 flags, then u16 0
        }
    }
    // exactly at r the factor is 1; past the s32 range the conversion gives the most negative value
    EXPECT_EQ(hits[3].words[4], 0x80000000u);
}

TEST_F(EffectStart, ExactlyAtTheInnerRadiusTheFactorIsOne) {
    object(0, 4.0f);
    object(1, 12.0f);
    start(4.0f, 10.0f, 1000);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NE(hits[0].event, inst + EI::event); // the scaled copy
    EXPECT_EQ(hits[0].words[4], 1000u);
}

TEST_F(EffectStart, ZeroDamageStillDelivers) {
    object(0, 1.0f);
    object(1, 6.0f);
    start(4.0f, 8.0f, 0);
    ASSERT_EQ(hits.size(), 2u);
    for (const Hit& h : hits) {
        EXPECT_EQ(h.words[2], 0u);
        EXPECT_EQ(h.words[4], 0u);
    }
}

TEST_F(EffectStart, EqualRadiiHitOnlyStrictlyInside) {
    object(0, 2.0f);
    object(1, 5.0f);
    object(2, 6.0f);
    start(5.0f, 5.0f, 1000);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].obj, obj(0));
    EXPECT_EQ(hits[0].event, inst + EI::event);
}

TEST_F(EffectStart, UnresolvedHandlesAreSkipped) {
    objs.push_back(99);  // handle 100 resolves to 0
    objs.push_back(100); // handle 101 resolves below the pool
    object(0, 1.0f);
    start(4.0f, 8.0f, 5);
    ASSERT_EQ(hits.size(), 1u);
    hits.clear();
    EXPECT_TRUE(hits.empty());
}

TEST_F(EffectStart, TheWalkCrossesColumnsAndRows) {
    object(0, 1.0f);
    object(1, 2.0f);
    object(2, 3.0f);
    two_by_two = true;
    start(5.0f, 8.0f, 9);
    ASSERT_EQ(hits.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(hits[i].obj, obj(i));
}

} // namespace
