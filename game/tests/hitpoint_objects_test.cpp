#include "object_fixture.h"
#include "records/family_a.h"

namespace objtest {
namespace {

using vesk::f32_to_bits;

void same_slot(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 0)); }
void slot26(uint8_t*, CpuContext* ctx) { log(call_text("destroyed", {arg(ctx, 0)})); }
// Allied: a craft of team 1.
void fake_allied(uint8_t* rdram, CpuContext* ctx) {
    set_reg(ctx, v0, ld_u32(rdram, arg(ctx, 1) + GameObj::team) == 1 ? 1u : 0u);
}
uint32_t g_next_ord = 0;
void fake_launch(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg(ctx, 1);
    log(call_text("launch", {arg(ctx, 0), arg(ctx, 2), ld_u32(rdram, t + 0x24), ld_u32(rdram, t + 0x28), ld_u32(rdram, t + 0x2C)}));
    set_reg(ctx, v0, g_next_ord);
    if (g_next_ord != 0) g_next_ord += 0x40;
}
void fake_builder(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("builder", {arg(ctx, 0), ld_u32(rdram, arg(ctx, 1) + 4), ld_u32(rdram, arg(ctx, 2) + 8)}));
    for (uint32_t i = 0; i < 3; ++i) st_f32(rdram, arg(ctx, 0) + 0x24 + 4 * i, 0.0f);
}
void fake_terrain(uint8_t* rdram, CpuContext* ctx) {
    if (arg(ctx, 3) != 0) {
        st_f32(rdram, arg(ctx, 3), 0.0f);
        st_f32(rdram, arg(ctx, 3) + 4, 0.75f);
        st_f32(rdram, arg(ctx, 3) + 8, 0.5f);
    }
}
void fake_height(uint8_t*, CpuContext* ctx) { set_f32(ctx, 0, 9.0f); }
void fake_crater(uint8_t*, CpuContext* ctx) {
    log(call_text("crater", {f32_to_bits(get_f32(ctx, 12)), f32_to_bits(get_f32(ctx, 14)), arg(ctx, 2)}));
}
void aim_slot(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("aim", {arg(ctx, 0), arg(ctx, 2)}));
    st_f32(rdram, arg(ctx, 1), 10.0f);
    st_f32(rdram, arg(ctx, 1) + 4, 20.0f);
    st_f32(rdram, arg(ctx, 1) + 8, 30.0f);
}
void fire_slot(uint8_t*, CpuContext* ctx) { log(call_text("fire", {arg(ctx, 0)})); }
void fake_look(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("look", {arg(ctx, 1), ld_u32(rdram, arg(ctx, 2)), ld_u32(rdram, arg(ctx, 2) + 4), ld_u32(rdram, arg(ctx, 2) + 8)}));
}

class HitPointTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_next_ord = 0x80438000;
        fakes.replace(ovl1_func_8017627C, same_slot);
        fakes.replace(ovl1_func_80170240, fake_allied);
        fakes.replace(ovl1_func_801A088C, fake_launch);
        fakes.replace(func_800319A0, fake_builder);
        fakes.replace(ovl1_func_8012E2DC, fake_terrain);
        fakes.replace(ovl1_func_8012E09C, fake_height);
        fakes.record(ovl1_func_801219B4, "take_out", 1);
        fakes.record(ovl1_func_801AF48C, "sound", 7, 3);
        fakes.replace(ovl1_func_80130DE4, fake_crater);
        fakes.record(ovl1_func_80165EC8, "explode", 3);
        vt = logging_vtable(1);
        set_slot(vt, 26, host_at(1, slot26));
        cls = make_class(1);
        for (uint32_t i = 0; i < 4; ++i) write_u32(Craft::list + 4 * i, 0);
    }
    // A hit-point object as its constructor leaves it, with a logging vtable.
    uint32_t object(TranslatedFunction ctor, uint32_t slot, float hp) {
        write_f32(cls + HitPointObj::class_hit_points, hp);
        const uint32_t o = place(slot, 10 + slot, make_node(slot), cls);
        write_u32(o + FamilyAObj::sound, 0xFFFFFFFF);
        run(ctor, {o, node_at(slot), cls});
        write_u32(o + GameObj::vtable, vt);
        return o;
    }
    uint32_t craft(uint32_t slot, uint32_t team, float x, float y, float z, float vx = 0, float vy = 0, float vz = 0) {
        const uint32_t c = place(slot, 50 + slot, make_node(slot), class_at(3));
        write_u32(c + GameObj::team, team);
        write_f32(c + GameObj::x, x), write_f32(c + GameObj::y, y), write_f32(c + GameObj::z, z);
        write_f32(c + GameObj::vx, vx), write_f32(c + GameObj::vy, vy), write_f32(c + GameObj::vz, vz);
        return c;
    }
    void crafts(std::initializer_list<uint32_t> cs) {
        const uint32_t store = run(func_8003C2A0, {static_cast<uint32_t>(4 * cs.size() + 4)});
        uint32_t p = store;
        for (uint32_t c : cs) write_u32(p, c), p += 4;
        write_u32(Craft::list + PtrVector::begin, store);
        write_u32(Craft::list + PtrVector::end, p);
    }
    uint32_t vt = 0, cls = 0;
};

TEST_F(HitPointTest, ConstructorTakesTheClassHitPointsAndLiesOnTheSlope) {
    const uint32_t n = make_node(2);
    write_f32(n + SceneNode::position, 4.0f);
    write_f32(n + SceneNode::position + 4, 5.0f);
    write_f32(n + SceneNode::position + 8, 6.0f);
    write_f32(n + 0x38, 0.25f); // third row z
    write_f32(cls + HitPointObj::class_hit_points, 12.5f);
    const uint32_t o = place(2, 12, n, cls);
    write_u32(o + GameObj::entry, entry_at(2));
    EXPECT_EQ(run(ovl1_func_80178AC4, {o, n, cls}), o);
    EXPECT_EQ(read_u32(o + GameObj::vtable), HitPointObj::vtable_value);
    EXPECT_F32_BITS(read_f32(o + HitPointObj::hit_points), 12.5f);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("take_out", {entry_at(2)}),
                                                       call_text("builder", {n + 0x18, f32_to_bits(0.75f), f32_to_bits(0.25f)})}));
    EXPECT_F32_BITS(read_f32(n + SceneNode::position), 4.0f);
    EXPECT_F32_BITS(read_f32(n + SceneNode::position + 4), 5.0f);
    EXPECT_F32_BITS(read_f32(n + SceneNode::position + 8), 6.0f);
}

TEST_F(HitPointTest, HitPointLoss) {
    struct Case {
        float hp, a, left;
        uint32_t flags_before;
        bool destroyed;
        int handler_calls;
    } cases[] = {{5.0f, 8.0f, 0.0f, 0, true, 1},     {5.0f, 5.0f, 0.0f, 0, true, 1},
                 {5.0f, 2.0f, 3.0f, 0, false, 0},    {5.0f, -2.0f, 7.0f, 0, false, 0},
                 {5.0f, 1.0f, 4.0f, 0x200, true, 1}, {0.0f, 0.0f, 0.0f, 0, true, 1}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        const uint32_t o = object(ovl1_func_80178AC4, 3, c.hp);
        write_u32(node_at(3) + SceneNode::flags, c.flags_before);
        run(ovl1_func_801789F0, {o, f32_to_bits(c.a)});
        EXPECT_F32_BITS(read_f32(o + HitPointObj::hit_points), c.left);
        const uint32_t flags = read_u32(node_at(3) + SceneNode::flags);
        EXPECT_EQ((flags & 0x200) != 0, c.destroyed) << c.hp << " " << c.a;
        if (c.left <= 0.0f) { EXPECT_EQ(flags & 0x280, 0x280u); }
        EXPECT_EQ(fakes.calls({"destroyed"}).size(), static_cast<size_t>(c.handler_calls)) << c.hp << " " << c.a;
    }
}

TEST_F(HitPointTest, TimeTakesTheHitPointsUpdateByUpdate) {
    const uint32_t o = object(ovl1_func_80178E88, 3, 10.0f);
    int first = 0;
    for (int i = 1; i <= 21 && first == 0; ++i) {
        run(ovl1_func_80178B90, {o, f32_to_bits(0.5f)});
        if (!fakes.calls({"destroyed"}).empty()) first = i;
    }
    EXPECT_EQ(first, 20);
    EXPECT_EQ(read_u32(node_at(3) + SceneNode::flags) & 0x280, 0x280u);
}

TEST_F(HitPointTest, LauncherTimesItsLaunches) {
    write_f32(cls + TimedLauncherObj::delay, 2.0f);
    write_f32(cls + TimedLauncherObj::interval, 0.5f);
    write_u32(cls + TimedLauncherObj::ordnance, 0x80437000);
    write_f32(TimedLauncherObj::rand_divisor, 32768.0f);
    const uint32_t o = object(ovl1_func_801786C8, 4, 100.0f);
    EXPECT_F32_BITS(read_f32(o + TimedLauncherObj::timer), -2.0f);
    struct Step {
        size_t launches;
        float timer;
        std::vector<float> times;
    } steps[] = {{0, -1.0f, {}}, {1, -0.5f, {-1.0f}}, {2, -0.5f, {-0.5f, -1.0f}}};
    for (const Step& s : steps) {
        fakes.clear_calls();
        const uint32_t first = g_next_ord;
        run(ovl1_func_80178310, {o, f32_to_bits(1.0f)});
        EXPECT_EQ(fakes.calls({"launch"}).size(), s.launches);
        EXPECT_F32_BITS(read_f32(o + TimedLauncherObj::timer), s.timer);
        for (size_t i = 0; i < s.times.size(); ++i)
            EXPECT_F32_BITS(read_f32(first + 0x40 * static_cast<uint32_t>(i) + 0xC), s.times[i]);
    }
    EXPECT_F32_BITS(read_f32(o + HitPointObj::hit_points), 97.0f);
    EXPECT_TRUE(fakes.calls({"sound"}).empty()); // the launch sound is switched off
}

TEST_F(HitPointTest, LaunchPointAlongTheUpAxisWithSpread) {
    write_f32(cls + TimedLauncherObj::interval, 1.0f);
    write_f32(cls + TimedLauncherObj::spread, 4.0f);
    write_u32(cls + TimedLauncherObj::ordnance, 0x80437000);
    write_u16(cls + TimedLauncherObj::sound_on, 1);
    write_f32(TimedLauncherObj::rand_divisor, 32768.0f);
    write_f32(TimedLauncherObj::launch_distance, 3.0f);
    write_f32(TimedLauncherObj::sound_float, 0.75f);
    write_u32(0x8010FFD0, 77);
    const uint32_t o = object(ovl1_func_801786C8, 4, 100.0f);
    const uint32_t n = node_at(4);
    const float rot[9] = {0.0f, 0.0f, -1.0f, 0.6f, 0.8f, 0.0f, 0.8f, -0.6f, 0.0f};
    for (uint32_t i = 0; i < 9; ++i) write_f32(n + 0x18 + 4 * i, rot[i]);
    write_f32(n + 0x3C, 10.0f), write_f32(n + 0x40, 20.0f), write_f32(n + 0x44, 30.0f);
    run(ovl1_func_80178310, {o, f32_to_bits(0.25f)});
    uint32_t seed = 77;
    auto next = [&] {
        seed = seed * 20077u + 12345u;
        return static_cast<float>((seed >> 16) & 0x7FFF);
    };
    const float a1 = next() * 4.0f / 32768.0f;
    const float a = a1 - next() * 4.0f / 32768.0f;
    const float b1 = next() * 4.0f / 32768.0f;
    const float b = b1 - next() * 4.0f / 32768.0f;
    const float p[3] = {10.0f, 20.0f, 30.0f};
    uint32_t want[3];
    for (int i = 0; i < 3; ++i) {
        const float row1 = -rot[6 + i], row0 = rot[i], row2 = rot[3 + i];
        want[i] = f32_to_bits(p[i] + ((b * row1 + a * row0) + 3.0f * row2));
    }
    EXPECT_EQ(fakes.calls({"sound", "launch"}),
              (std::vector<std::string>{call_text("sound", {o, 0x38, 0, 100, 0, f32_to_bits(0.75f), 80}),
                                        call_text("launch", {0x80437000, n, want[0], want[1], want[2]})}));
    EXPECT_EQ(read_u32(o + FamilyAObj::sound), 3u);
}

TEST_F(HitPointTest, LauncherWithoutIntervalOrdnanceOrSpawn) {
    write_u32(cls + TimedLauncherObj::ordnance, 0x80437000);
    const uint32_t o = object(ovl1_func_801786C8, 4, 100.0f);
    // interval 0: one launch per update, however long the step
    run(ovl1_func_80178310, {o, f32_to_bits(5.0f)});
    run(ovl1_func_80178310, {o, f32_to_bits(5.0f)});
    EXPECT_EQ(fakes.calls({"launch"}).size(), 2u);
    // no ordnance record: nothing launched, time still runs
    fakes.clear_calls();
    write_u32(cls + TimedLauncherObj::ordnance, 0);
    write_f32(cls + TimedLauncherObj::interval, 1.0f);
    write_f32(o + TimedLauncherObj::timer, 0.5f);
    run(ovl1_func_80178310, {o, f32_to_bits(1.0f)});
    EXPECT_TRUE(fakes.calls({"launch"}).empty());
    EXPECT_F32_BITS(read_f32(o + TimedLauncherObj::timer), -0.5f);
    // a spawn that gives nothing is not written through
    write_u32(cls + TimedLauncherObj::ordnance, 0x80437000);
    g_next_ord = 0;
    run(ovl1_func_80178310, {o, f32_to_bits(1.0f)});
    EXPECT_EQ(fakes.calls({"launch"}).size(), 1u);
}

TEST_F(HitPointTest, MineGoesOffOnlyForAHostileMovingAway) {
    write_f32(cls + ProximityMineObj::radius2, 25.0f);
    write_u32(cls + ProximityMineObj::explosion, 0x80439000);
    struct Case {
        const char* what;
        std::vector<std::array<float, 4>> craft; // team, dx, vx, dz
        bool fires;
    } cases[] = {
        {"hostile away", {{2, 3, 1, 0}}, true},
        {"hostile toward", {{2, 3, -1, 0}}, false},
        {"hostile resting", {{2, 3, 0, 0}}, false},
        {"exactly at the radius", {{2, 3, 1, 4}}, true},
        {"outside", {{2, 3, 1, 4.01f}}, false},
        {"hostile then ally", {{2, 3, 1, 0}, {1, 1, 0, 0}}, false},
        {"ally then hostile", {{1, 1, 0, 0}, {2, 3, 1, 0}}, false},
        {"ally outside", {{1, 9, 0, 0}, {2, 3, 1, 0}}, true},
        {"nobody", {}, false},
    };
    for (const Case& c : cases) {
        fakes.clear_calls();
        const uint32_t o = object(ovl1_func_80178E88, 3, 10.0f);
        write_f32(o + GameObj::x, 1.0f), write_f32(o + GameObj::y, 0.0f), write_f32(o + GameObj::z, 1.0f);
        write_f32(node_at(3) + 0x3C, 1.0f), write_f32(node_at(3) + 0x44, 1.0f);
        std::vector<uint32_t> cs;
        uint32_t slot = 20;
        for (const auto& k : c.craft)
            cs.push_back(craft(slot++, static_cast<uint32_t>(k[0]), 1.0f + k[1], 0.0f, 1.0f + k[3], k[2], 0.0f, 0.0f));
        const uint32_t store = run(func_8003C2A0, {static_cast<uint32_t>(4 * cs.size() + 4)});
        for (size_t i = 0; i < cs.size(); ++i) write_u32(store + 4 * static_cast<uint32_t>(i), cs[i]);
        write_u32(Craft::list + PtrVector::begin, store);
        write_u32(Craft::list + PtrVector::end, store + 4 * static_cast<uint32_t>(cs.size()));
        run(ovl1_func_80178B90, {o, f32_to_bits(0.1f)});
        if (c.fires) {
            EXPECT_EQ(fakes.calls({"crater", "explode", "destroyed"}),
                      (std::vector<std::string>{call_text("crater", {f32_to_bits(1.0f), f32_to_bits(1.0f), f32_to_bits(3.0f)}),
                                                call_text("explode", {0x80439000, node_at(3) + 0x18, node_at(3)}),
                                                call_text("destroyed", {o})}))
                << c.what;
            EXPECT_F32_BITS(read_f32(node_at(3) + 0x40), 9.0f);
        } else {
            EXPECT_TRUE(fakes.calls({"crater", "explode", "destroyed"}).empty()) << c.what;
        }
    }
}

TEST_F(HitPointTest, MineCreditsItsExplosionAndMayHaveNone) {
    write_f32(cls + ProximityMineObj::radius2, 25.0f);
    const uint32_t o = object(ovl1_func_80178E88, 3, 10.0f);
    const uint32_t shooter = place(9, 99, make_node(9), class_at(4));
    write_u32(o + GameObj::second_link, (99u << 9) | 9);
    crafts({craft(20, 2, 2.0f, 0.0f, 0.0f, 1.0f)});
    write_u32(cls + ProximityMineObj::explosion, 0x80439000);
    run(ovl1_func_80178B90, {o, 0});
    EXPECT_EQ(fakes.calls({"explode"}), std::vector<std::string>{call_text("explode", {0x80439000, node_at(3) + 0x18, node_at(9)})});
    (void)shooter;
    fakes.clear_calls();
    const uint32_t q = object(ovl1_func_80178E88, 4, 10.0f);
    write_u32(cls + ProximityMineObj::explosion, 0);
    run(ovl1_func_80178B90, {q, 0});
    EXPECT_TRUE(fakes.calls({"explode"}).empty());
    EXPECT_EQ(fakes.calls({"destroyed"}), std::vector<std::string>{call_text("destroyed", {q})});
}

class TurretTest : public HitPointTest {
protected:
    void SetUp() override {
        HitPointTest::SetUp();
        fakes.replace(func_80030EFC, fake_look);
        fakes.record(func_80031860, "invert", 2);
        fakes.record(func_8003137C, "compose", 3);
        fakes.record(ovl1_func_801AC2E0, "weapon", 3, 0x8043A000);
        wv = vtable_at(5);
        set_slot(wv, 11, host_at(2, aim_slot));
        set_slot(wv, 2, host_at(3, fire_slot));
        write_u32(0x8043A000 + 0x80, wv);
        write_u32(0x8043A000 + 0x8, node_at(30));
        write_u32(cls + AutoTurretObj::weapon_class, 0x8043B000);
        write_f32(cls + AutoTurretObj::range2, 100.0f);
    }
    uint32_t wv = 0;
};

TEST_F(TurretTest, PicksTheNearestNonAlliedCraftAndAims) {
    const uint32_t t = object(ovl1_func_80179424, 3, 10.0f);
    EXPECT_EQ(read_u32(t + AutoTurretObj::weapon), 0x8043A000u);
    EXPECT_EQ(fakes.calls({"weapon"}), std::vector<std::string>{call_text("weapon", {0x8043B000, node_at(3), node_at(3)})});
    write_f32(cls + AutoTurretObj::z_weight, 0.0f);
    write_f32(t + GameObj::x, 1.0f), write_f32(t + GameObj::y, 2.0f), write_f32(t + GameObj::z, 3.0f);
    // z weight 0: the far-in-z craft counts as nearest; the ally is skipped; a tie keeps the first
    const uint32_t ally = craft(20, 1, 1.0f, 2.0f, 3.0f);
    const uint32_t far_z = craft(21, 2, 2.0f, 2.0f, 50.0f);
    const uint32_t near_x = craft(22, 2, 4.0f, 2.0f, 3.0f);
    const uint32_t tie = craft(23, 3, 1.0f, 3.0f, 3.0f);
    crafts({ally, near_x, far_z, tie});
    fakes.clear_calls();
    run(ovl1_func_80179120, {t, f32_to_bits(0.5f)});
    EXPECT_EQ(read_u32(t + GameObj::target), (71u << 9) | 21);
    const std::vector<std::string> calls = fakes.calls({"aim", "look", "invert", "compose", "fire"});
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], call_text("aim", {0x8043A000, far_z}));
    EXPECT_EQ(calls[1], call_text("look", {t + 0x80, f32_to_bits(9.0f), f32_to_bits(18.0f), f32_to_bits(27.0f)}));
    EXPECT_EQ(heads({calls[2]})[0].substr(0, 6), "invert");
    EXPECT_EQ(calls[3].substr(0, 16), call_text("compose", {node_at(30) + 0x18}));
    EXPECT_EQ(calls[4], call_text("fire", {0x8043A000}));
    EXPECT_F32_BITS(read_f32(t + HitPointObj::hit_points), 9.5f);
    // with the z weight the nearer in x wins; a tie with it keeps it
    write_f32(cls + AutoTurretObj::z_weight, 1.0f);
    write_f32(tie + GameObj::y, 2.0f);
    write_f32(tie + GameObj::x, 1.0f);
    write_f32(tie + GameObj::z, 6.0f);
    run(ovl1_func_80179120, {t, 0});
    EXPECT_EQ(read_u32(t + GameObj::target), (72u << 9) | 22);
}

TEST_F(TurretTest, NoTargetAndNoWeapon) {
    const uint32_t t = object(ovl1_func_80179424, 3, 10.0f);
    crafts({craft(20, 1, 0.0f, 0.0f, 0.0f), craft(21, 2, 50.0f, 0.0f, 0.0f)});
    write_u32(t + GameObj::target, 0x1234);
    fakes.clear_calls();
    run(ovl1_func_80179120, {t, 0});
    EXPECT_EQ(read_u32(t + GameObj::target), 0u);
    EXPECT_TRUE(fakes.calls({"aim", "fire"}).empty());
    // a class without a weapon-class record: no weapon, targets still chosen
    write_u32(cls + AutoTurretObj::weapon_class, 0);
    fakes.clear_calls();
    const uint32_t u = object(ovl1_func_80179424, 4, 10.0f);
    EXPECT_EQ(read_u32(u + AutoTurretObj::weapon), 0u);
    EXPECT_TRUE(fakes.calls({"weapon"}).empty());
    crafts({craft(22, 2, 1.0f, 0.0f, 0.0f)});
    run(ovl1_func_80179120, {u, 0});
    EXPECT_EQ(read_u32(u + GameObj::target), (72u << 9) | 22);
    EXPECT_TRUE(fakes.calls({"aim", "fire"}).empty());
}

TEST_F(HitPointTest, ClassRecordsReadTheirFields) {
    run(ovl1_func_8017BDEC, {});
    fakes.record(ovl1_func_801A0644, "ordnance", 1, 0x8043C000);
    fakes.record(ovl1_func_80165C84, "template", 1, 0x8043D000);
    fakes.record(ovl1_func_801AC098, "weapon_class", 1, 0x8043E000);
    run(ovl1_func_801785CC, {});
    run(ovl1_func_80178D98, {});
    run(ovl1_func_80179328, {});
    EXPECT_EQ(read_u16(0x801F70A0 + 0xB8), 0xFFFFu);
    EXPECT_EQ(read_u8(0x801F70A0 + ObjClassInfo::category), 0x52u);
    EXPECT_EQ(read_u32(0x801F70A0 + ObjClassInfo::group), 5u);
    EXPECT_EQ(read_u16(0x801F7250 + ObjClassInfo::hit_points), 1000u);
    EXPECT_EQ(read_u16(0x801F7180 + ObjClassInfo::hit_points), 150u);
    write_u16(0x801F70A0 + 0xC4, 9); // the switch's default is 0, not the prototype's
    ParamTable()
        .u16(3, 0x1D, 5).f32(3, 0x1F, 2.0f).f32(3, 0x20, 0.5f).f32(3, 0x21, 1.5f).f32(3, 0x78, 30.0f)
        .f32(4, 0x22, 3.0f).u16(4, 0x23, 6)
        .f32(5, 0x22, 4.0f).f32(5, 0x24, 0.25f).u16(5, 0x25, 7)
        .write(rdram, 8);
    const uint32_t l = run(ovl1_func_8017875C, {0x801F70A0, 3});
    EXPECT_EQ(read_u32(l + ObjClassInfo::vtable), 0x8011A184u);
    EXPECT_EQ(read_u32(l + TimedLauncherObj::ordnance), 0x8043C000u);
    EXPECT_EQ(read_u16(l + TimedLauncherObj::sound_on), 0u);
    EXPECT_F32_BITS(read_f32(l + TimedLauncherObj::delay), 2.0f);
    EXPECT_F32_BITS(read_f32(l + HitPointObj::class_hit_points), 30.0f);
    const uint32_t m = run(ovl1_func_80178F00, {0x801F7180, 4});
    EXPECT_F32_BITS(read_f32(m + ProximityMineObj::radius2), 9.0f);
    EXPECT_EQ(read_u32(m + ProximityMineObj::explosion), 0x8043D000u);
    const uint32_t t = run(ovl1_func_801794C8, {0x801F7250, 5});
    EXPECT_F32_BITS(read_f32(t + AutoTurretObj::range2), 16.0f);
    EXPECT_F32_BITS(read_f32(t + AutoTurretObj::z_weight), 0.25f);
    EXPECT_EQ(read_u32(t + AutoTurretObj::weapon_class), 0x8043E000u);
    EXPECT_EQ(fakes.calls({"ordnance", "template", "weapon_class"}),
              (std::vector<std::string>{call_text("ordnance", {5}), call_text("template", {6}), call_text("weapon_class", {7})}));
    // no id: the prototype's pointer (0)
    fakes.clear_calls();
    const uint32_t bare = run(ovl1_func_801794C8, {0x801F7250, 6});
    EXPECT_EQ(read_u32(bare + AutoTurretObj::weapon_class), 0u);
    EXPECT_TRUE(fakes.calls({"weapon_class"}).empty());
}

} // namespace
} // namespace objtest
