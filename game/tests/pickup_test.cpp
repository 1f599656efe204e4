#include "simple_object_harness.h"

namespace simpletest {
namespace {

using vesk::f32_to_bits;

class PickupTest : public SimpleObjectTest {
protected:
    void SetUp() override {
        SimpleObjectTest::SetUp();
        fakes.record(ovl1_func_8012917C, "mark", 2);
        fakes.record(func_8003707C, "sound", 7);
        fakes.record(ovl1_func_801AF48C, "objsound", 7);
        fakes.record(ovl1_func_801AB65C, "detach", 1);
        fakes.record(ovl1_func_801AC2E0, "create", 3, 0x80493000);
        fakes.record(ovl1_func_8014B0F8, "regroup", 1);
        p = make_simple(1);
        t = make_craft(2);
        write_u32(t + GameObj::controller, 0x80494000);
        cls = read_u32(p + GameObj::class_info);
        write_f32(0x8011CCE8, 1.0f), write_f32(0x8011CCEC, 2.0f);
        write_f32(0x8011CFC8, 3.0f), write_f32(0x8011CFCC, 4.0f);
        write_f32(0x8011D150, 5.0f), write_f32(0x8011D154, 6.0f);
        write_u32(ObjPool::player, 0);
    }
    std::string sound(uint32_t id, float k) {
        return call_text("sound", {t + GameObj::position, id, 0, 0x50, 0, f32_to_bits(k), 0xC8});
    }
    std::string refusal(float k) { return call_text("objsound", {p, 0x5E, 0, 0x50, 0, f32_to_bits(k), 0xC8}); }
    std::string taken() { return call_text("mark", {node_of(p), 0x200}); }
    uint32_t p = 0, t = 0, cls = 0;
};

TEST_F(PickupTest, AmmunitionNeedsMountsAndRoom) {
    write_u32(cls + Pickup::amount, 500);
    struct Case {
        uint32_t mounts;
        int32_t ammo, max;
        bool taken;
    } cases[] = {{0, 0, 100, false}, {0x80495000, 100, 100, false}, {0x80495000, 99, 100, true}, {0x80495000, -5, -4, true}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        write_u32(t + GameObj::weapons, c.mounts);
        write_u32(t + GameObj::ammo, static_cast<uint32_t>(c.ammo));
        write_u32(t + GameObj::ammo_max, static_cast<uint32_t>(c.max));
        run(ovl1_func_801940D0, {p, t});
        std::vector<std::string> calls = fakes.calls();
        if (c.taken) {
            ASSERT_EQ(calls.size(), 3u);
            EXPECT_EQ(calls[0].substr(0, call_text("s10", {t, 500}).size()), call_text("s10", {t, 500}));
            EXPECT_EQ(calls[1], sound(0x66, 1.0f));
            EXPECT_EQ(calls[2], taken());
        } else {
            EXPECT_EQ(calls, std::vector<std::string>{refusal(2.0f)});
        }
    }
    // a refused pickup whose node has no owner plays nothing
    fakes.clear_calls();
    write_u32(t + GameObj::weapons, 0);
    write_u32(node_of(p) + SceneNode::object, 0);
    run(ovl1_func_801940D0, {p, t});
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(PickupTest, RepairRefusedAtFullHitPoints) {
    write_u32(cls + Pickup::amount, 1000);
    write_u32(t + GameObj::hp, 50), write_u32(t + GameObj::hp_max, 50);
    write_u32(node_of(p) + SceneNode::object, 0); // the refusal needs no owner
    run(ovl1_func_80194700, {p, t});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{sound(0x5E, 4.0f)});
    fakes.clear_calls();
    write_u32(t + GameObj::hp, 49);
    run(ovl1_func_80194700, {p, t});
    const std::vector<std::string> calls = fakes.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].substr(0, call_text("s8", {t, 1000}).size()), call_text("s8", {t, 1000}));
    EXPECT_EQ(calls[1], sound(0x66, 3.0f));
    EXPECT_EQ(calls[2], taken());
}

// Weapon records and instances for the mount tests.
constexpr uint32_t wclass = 0x80496000; // 0x40 apart
constexpr uint32_t winst = 0x80497000;  // 0x40 apart
constexpr uint32_t mounts = 0x80495000;

class WeaponPickupTest : public PickupTest {
protected:
    void SetUp() override {
        PickupTest::SetUp();
        for (uint32_t off = 0; off < 0x40; off += 4) write_u32(mounts + off, 0);
        write_u32(t + GameObj::weapons, mounts);
        write_u32(t + GameObj::mount_mask, 0);
        write_u16(cls + Pickup::sound_param, 0x1F3 + 2);
        write_u16(Pickup::sound_table + 4, 0x71);
    }
    uint32_t weapon(uint32_t i, int32_t rank, uint32_t kind) {
        const uint32_t w = wclass + 0x40 * i;
        write_u32(w + 0x1C, static_cast<uint32_t>(rank));
        write_u32(w + 0x20, kind);
        return w;
    }
    // mount i carries an instance of weapon class w (0: none), used or not
    void mount(uint32_t i, uint32_t w, bool used = true, uint32_t point = 0x80498000) {
        write_u32(mounts + MountSet::points + 4 * i, point + 0x10 * i);
        const uint32_t inst = w != 0 ? winst + 0x40 * i : 0;
        if (inst != 0) write_u32(inst, w);
        write_u32(mounts + MountSet::weapons + 4 * i, inst);
        if (used) write_u32(mounts + MountSet::used, read_u32(mounts + MountSet::used) | (1u << i));
    }
    // the mount chosen, or -1 for a refusal
    int chosen() {
        fakes.clear_calls();
        run(ovl1_func_80195B10, {p, t});
        const std::vector<std::string> d = fakes.calls({"detach"});
        if (d.empty()) return -1;
        for (int i = 0; i < 5; ++i)
            if (d[0] == call_text("detach", {winst + 0x40u * i})) return i;
        return -2;
    }
};

TEST_F(WeaponPickupTest, ChoiceByRankKindAndMounts) {
    const uint32_t W = weapon(0, 5, 7);
    write_u32(cls + Pickup::weapon_class, W);
    const uint32_t a = weapon(1, 3, 7), b = weapon(2, 3, 7), c = weapon(3, 1, 9), d = weapon(4, 0, 7);
    struct Case {
        const char* name;
        uint32_t kind;
        std::vector<std::pair<uint32_t, bool>> m; // class, used
        int want;
    } cases[] = {
        {"lowest rank of the same kind", 7, {{a, true}, {b, true}, {c, true}}, 0},
        {"equal ranks: lower index", 7, {{b, true}, {a, true}}, 0},
        {"any kind 0x46", 0x46, {{a, true}, {c, true}}, 1},
        {"empty mount never filled", 7, {{d, false}, {a, true}}, 1},
        {"mount already carrying W", 7, {{W, true}}, -1},
        {"no fitting kind", 7, {{c, true}}, -1},
    };
    for (const Case& k : cases) {
        for (uint32_t off = 0; off < 0x40; off += 4) write_u32(mounts + off, 0);
        write_u32(W + 0x20, k.kind);
        for (uint32_t i = 0; i < k.m.size(); ++i) mount(i, k.m[i].first, k.m[i].second);
        EXPECT_EQ(chosen(), k.want) << k.name;
    }
    // the W-mounted case is a refusal on the owner
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{refusal(6.0f)});
}

TEST_F(WeaponPickupTest, RefusedWithoutMountsCategory0BOrWeaponClass) {
    const uint32_t W = weapon(0, 5, 0x46);
    const uint32_t a = weapon(1, 3, 7);
    mount(0, a);
    write_u32(cls + Pickup::weapon_class, 0);
    EXPECT_EQ(chosen(), -1);
    write_u32(cls + Pickup::weapon_class, W);
    write_u8(read_u32(t + GameObj::class_info) + ObjClassInfo::category, 0x0B);
    EXPECT_EQ(chosen(), -1);
    write_u8(read_u32(t + GameObj::class_info) + ObjClassInfo::category, 0x15);
    write_u32(t + GameObj::weapons, 0);
    EXPECT_EQ(chosen(), -1);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{refusal(6.0f)});
    write_u32(t + GameObj::weapons, mounts);
    EXPECT_EQ(chosen(), 0);
}

TEST_F(WeaponPickupTest, ReplacementForThePlayerAndAFailedCreation) {
    const uint32_t W = weapon(0, 5, 0x46);
    write_u32(cls + Pickup::weapon_class, W);
    const uint32_t a = weapon(1, 3, 7), b = weapon(2, 2, 7);
    mount(0, a);
    mount(1, b);
    mount(2, 0, false);
    write_u32(mounts + MountSet::usable, 0x4);
    write_u32(ObjPool::player, t);
    write_u32(t + GameObj::mount_mask, 0x10);
    ASSERT_EQ(chosen(), 1);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("detach", {winst + 0x40}),
                                                       call_text("create", {W, node_of(t), 0x80498010}),
                                                       call_text("regroup", {0x80494000}), sound(0x71, 5.0f), taken()}));
    EXPECT_EQ(read_u32(mounts + MountSet::weapons + 4), 0x80493000u);
    EXPECT_EQ(read_u32(mounts + MountSet::used), 0x3u);
    EXPECT_EQ(read_u32(mounts + MountSet::usable), 0x2u); // (0x4 | 0x2) & used
    EXPECT_EQ(read_u32(t + GameObj::mount_mask), 0x12u);
    // creation fails: consumed, the mount left empty
    fakes.set_result("create", 0);
    write_u32(ObjPool::player, 0);
    mount(1, b);
    ASSERT_EQ(chosen(), 1);
    EXPECT_EQ(fakes.calls({"regroup"}).size(), 0u);
    EXPECT_EQ(fakes.calls({"mark"}), std::vector<std::string>{taken()});
    EXPECT_EQ(read_u32(mounts + MountSet::weapons + 4), 0u);
    EXPECT_EQ(read_u32(mounts + MountSet::used), 0x1u);
}

TEST_F(PickupTest, WeaponClassRecordReadsTag25) {
    ParamTable().u16(40, 0x25, 12).write(rdram, 41);
    fakes.record(ovl1_func_8017E19C, "base", 3);
    fakes.record(ovl1_func_801AC098, "weapon_class", 1, 0x80496000);
    write_u16(0x80496000 + 0x10, 0x1234);
    const uint32_t proto = class_at(7), r = class_at(8);
    write_u32(proto + Pickup::weapon_class, 0x77);
    run(ovl1_func_80195FF8, {r, proto, 40});
    EXPECT_EQ(read_u32(r + Pickup::weapon_class), 0x80496000u);
    EXPECT_EQ(read_u16(r + 0x34), 0x1234u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), Pickup::class_vtable);
    // no tag: the prototype's weapon, +0x34 untouched
    write_u16(r + 0x34, 9);
    run(ovl1_func_80195FF8, {r, proto, 39});
    EXPECT_EQ(read_u32(r + Pickup::weapon_class), 0x77u);
    EXPECT_EQ(read_u16(r + 0x34), 9u);
}

TEST_F(PickupTest, ConstructorsSetTheirVtables) {
    fakes.record(ovl1_func_8016D7EC, "base", 3, static_cast<int32_t>(p));
    fakes.record(ovl1_func_8016FD64, "order", 2);
    struct Case {
        TranslatedFunction f;
        uint32_t vt;
    } cases[] = {{ovl1_func_801941C8, Pickup::ammo_vtable}, {ovl1_func_801947E0, Pickup::repair_vtable},
                 {ovl1_func_80195DCC, Pickup::weapon_vtable}};
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.f, {p, node_of(p), cls}), p);
        EXPECT_EQ(read_u32(p + GameObj::vtable), c.vt);
        EXPECT_EQ(read_u32(p + SimpleObj::body), body_at(1));
    }
}

} // namespace
} // namespace simpletest
