// Ordnance-burst and expanding-ring effects: launches, the wind's strength
// over the effect's life, the finish order and the ring's duration.
#include "effect_fixture.h"

namespace {

using namespace effect_test;
using EI = EffectInstance;
using ET = EffectTemplate;

constexpr uint32_t inst = effect_pool::slots, templ = 0x80694000, node = 0x80694100, xf = 0x80694200;
constexpr uint32_t wind = 0x801CA6C0;

class EffectClasses : public Fixture {
protected:
    EffectClasses() {
        cur = this;
        write_u32(inst + EI::templ, templ);
        write_u32(inst + EI::node, node);
        write_f32(0x80118558, 6.0f);
        write_f32(0x8011855C, 80.0f);
        write_f32(0x801185B8, 1.5f);
        write_u32(templ + ET::lifetime, 7);
        write_f32(templ + ET::rate, 3.0f);
        write_f32(templ + ET::inner, 2.0f);
        write_f32(templ + ET::outer, 0.0f); // no area damage
        write_u32(templ + ET::burst_class, 0x80AB0042);
        for (uint32_t o = 0; o < 0x30; o += 4) write_f32(xf + o, static_cast<float>(o));
    }
    ~EffectClasses() override { cur = nullptr; }

    void start_burst(int32_t n) {
        write_u32(templ + ET::burst_count, static_cast<uint32_t>(n));
        vesk::gc::call(rdram, &ctx, ovl1_func_80166158, {inst, xf, 0x80698000u});
    }
    static uint32_t a(CpuContext* c, int i) { return vesk::gc::reg_u32(c, i); }
    static void rotation(uint8_t*, CpuContext* c) {
        cur->events.push_back("rotation " + std::to_string(vesk::bits_to_f32(a(c, vesk::reg::a1))));
    }
    static void compose(uint8_t*, CpuContext* c) {
        cur->events.push_back("compose " + hex(a(c, vesk::reg::a0)) + " " + hex(a(c, vesk::reg::a1)) + " " +
                              hex(a(c, vesk::reg::a2)));
    }
    static void launch(uint8_t* rdram, CpuContext* c) {
        cur->events.push_back("launch " + hex(a(c, vesk::reg::a0)) + " " + hex(a(c, vesk::reg::a2)));
        cur->launch_xf.push_back(a(c, vesk::reg::a1));
        cur->launch_pos.push_back(vesk::ld_f32(rdram, a(c, vesk::reg::a1) + 0x24));
    }
    static void wind_start(uint8_t*, CpuContext* c) {
        cur->events.push_back("wind start " + hex(a(c, vesk::reg::a0)) + " " + std::to_string(vesk::bits_to_f32(a(c, vesk::reg::a1))));
    }
    static void wind_set(uint8_t*, CpuContext* c) {
        cur->events.push_back("wind set " + std::to_string(vesk::bits_to_f32(a(c, vesk::reg::a1))));
    }
    static void wind_stop(uint8_t*, CpuContext* c) { cur->events.push_back("wind stop " + hex(a(c, vesk::reg::a0))); }
    static void ring_add(uint8_t* rdram, CpuContext* c) {
        cur->ring = {a(c, vesk::reg::a0), a(c, vesk::reg::a1), a(c, vesk::reg::a2), a(c, vesk::reg::a3),
                     vesk::gc::arg_u32(rdram, c, 4)};
    }

    std::vector<std::string> events;
    std::vector<uint32_t> launch_xf;
    std::vector<float> launch_pos;
    std::vector<uint32_t> ring;
    inline static EffectClasses* cur = nullptr;
    ScopedFunctionReplacement r_{func_800322C8, rotation}, c_{func_8003137C, compose}, l_{ovl1_func_801A088C, launch},
        ws_{ovl1_func_80168D3C, wind_start}, wset_{ovl1_func_80168CEC, wind_set}, wst_{ovl1_func_80168CB4, wind_stop},
        ra_{ovl1_func_80166B48, ring_add};
};

TEST_F(EffectClasses, CountZeroLaunchesNothingAndStillStartsTheWind) {
    start_burst(0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].rfind("rotation ", 0), 0u); // built from an infinite angle, never applied
    EXPECT_EQ(events[1], "wind start " + hex(wind) + " " + std::to_string(80.0f));
    EXPECT_F32_BITS(read_f32(inst + EI::wind), 80.0f);
    const float w0 = 80.0f, rate = 3.0f;
    EXPECT_F32_BITS(read_f32(inst + EI::wind_drop), w0 * rate / 7.0f);
}

TEST_F(EffectClasses, BurstLaunchesThenTurnsTheLocalTransform) {
    start_burst(3);
    ASSERT_EQ(launch_xf.size(), 3u);
    const uint32_t t = launch_xf[0];
    EXPECT_NE(t, xf); // a copy of the start transform
    EXPECT_EQ(events[0], "rotation " + std::to_string(6.0f / 3.0f));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[1 + 2 * i], "launch 80ab0042 80698000");
        EXPECT_EQ(events[2 + 2 * i].substr(0, 25), "compose " + hex(t) + " " + hex(t));
        EXPECT_EQ(launch_xf[i], t);
    }
    EXPECT_F32_BITS(launch_pos[0], 36.0f); // position row of the copy
    EXPECT_EQ(events.back().rfind("wind start", 0), 0u);
}

TEST_F(EffectClasses, UpdateSetsTheWindBeforeItsDecrease) {
    start_burst(0);
    events.clear();
    write_f32(inst + EI::lifetime, 100.0f);
    const float drop = read_f32(inst + EI::wind_drop);
    float w = 80.0f;
    for (float step : {0.5f, 0.25f}) {
        vesk::gc::call(rdram, &ctx, ovl1_func_801660C8, {inst, bits(step)});
        EXPECT_EQ(events.back(), "wind set " + std::to_string(w));
        w = w - step * drop;
        EXPECT_F32_BITS(read_f32(inst + EI::wind), w);
    }
    // the base update ran with the same step
    EXPECT_F32_BITS(read_f32(inst + EI::age), (0.0f + 3.0f * 0.5f) + 3.0f * 0.25f);
}

TEST_F(EffectClasses, FinishStopsTheWindFirst) {
    write_u32(templ + ET::free_nodes, 0);
    write_u32(inst + EI::index, 0);
    on_log = [&](const std::string& s) { events.push_back(s); };
    set_args({inst});
    call(ovl1_func_80166124);
    EXPECT_EQ(events, (std::vector<std::string>{"wind stop " + hex(wind), "detach " + hex(node)}));
    EXPECT_EQ(read_u32(templ + ET::free_nodes), node);
}

TEST_F(EffectClasses, RingDurationFromFactorLifetimeAndRate) {
    write_f32(templ + ET::outer, -1.0f); // keep area damage out
    vesk::gc::call(rdram, &ctx, ovl1_func_801665B0, {inst, xf, 0u});
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring[0], 0x801C5460u);
    EXPECT_EQ(ring[1], xf + 0x24);
    EXPECT_EQ(ring[2], bits(2.0f));
    EXPECT_EQ(ring[3], bits(-1.0f));
    const float factor = 1.5f, life = 7.0f, rate = 3.0f;
    EXPECT_F32_BITS(vesk::bits_to_f32(ring[4]), factor * life / rate);
}

TEST_F(EffectClasses, CreateMethodsAndDestructors) {
    set_args({templ, node});
    call(ovl1_func_801662F8);
    const uint32_t m = result_u32();
    EXPECT_EQ(m, effect_pool::slots);
    EXPECT_EQ(read_u32(m + EI::vtable), EI::burst_vtable);
    call(ovl1_func_801666C4);
    EXPECT_EQ(result_u32(), effect_pool::slots + 64);
    EXPECT_EQ(read_u32(effect_pool::slots + 64 + EI::vtable), EI::ring_vtable);
    set_args({m, 1});
    call(ovl1_func_80166270);
    EXPECT_EQ(read_u8(effect_pool::active), 0u);
    EXPECT_EQ(read_u32(m + EI::vtable), EI::base_vtable);
}

} // namespace
