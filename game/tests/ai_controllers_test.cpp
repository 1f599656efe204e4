#include <map>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/ingame.h"
#include "records/objects.h"

using ai_test::hex;
using ai_test::ScriptedStream;
using Lines = std::vector<std::string>;

namespace {

constexpr uint32_t owner = 0x80468000;
constexpr uint32_t order_release_vtable = 0x80113BA0, bare_script_vtable = 0x80110840;

class AiControllerTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_801B4638, "root.ctor", 1, [](uint8_t* r, CpuContext* c) {
            const uint32_t o = vesk::gc::reg_u32(c, vesk::reg::a0);
            vesk::st_u32(r, o, 0);
            vesk::st_u32(r, o + 4, RegisteredObject::base_vtable);
            vesk::gc::set_reg(c, vesk::reg::v0, o);
        });
        fake(ovl1_func_801B4608, "root.dtor", 2, [](uint8_t* r, CpuContext* c) {
            const uint32_t o = vesk::gc::reg_u32(c, vesk::reg::a0);
            vesk::st_u32(r, o + 4, RegisteredObject::base_vtable);
            if (vesk::gc::reg_u32(c, vesk::reg::a1) & 1) vesk::gc::call(r, c, func_8003C380, {o});
        });
        fake(ovl1_func_8016FFA4, "set_controller", 2, [](uint8_t* r, CpuContext* c) {
            vesk::st_u32(r, vesk::gc::reg_u32(c, vesk::reg::a0) + GameObj::controller, vesk::gc::reg_u32(c, vesk::reg::a1));
        });
        fake(ovl1_func_8016FDE0, "clear_order", 1);
        fake(ovl1_func_8016FE28, "promote", 1);
        fake(ovl1_func_801B4414, "find_class", 1, [this](uint8_t*, CpuContext* c) {
            auto it = classes.find(vesk::gc::reg_u32(c, vesk::reg::a0));
            vesk::gc::set_reg(c, vesk::reg::v0, it == classes.end() ? 0 : it->second);
        });
        fake(ovl1_func_801B4210, "register", 3, [this](uint8_t* r, CpuContext* c) {
            const uint32_t d = vesk::gc::reg_u32(c, vesk::reg::a0);
            vesk::st_u16(r, d, static_cast<uint16_t>(vesk::gc::reg_u32(c, vesk::reg::a1)));
            vesk::st_u32(r, d + 4, 0);
            vesk::st_u32(r, d + 8, vesk::gc::reg_u32(c, vesk::reg::a2));
            classes[vesk::gc::reg_u32(c, vesk::reg::a1) & 0xFFFF] = d;
        });
        vesk::gc::call(rdram, &ctx, ovl1_func_80132DC0, {owner});
        take_trace();
    }

    uint32_t u32(vesk::gc::Callee f, std::initializer_list<vesk::gc::Arg> args) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }
    // The owner's controller list in order.
    std::vector<uint32_t> listed() {
        std::vector<uint32_t> v;
        const uint32_t s = read_u32(owner + 0xC);
        for (uint32_t n = read_u32(s); n != s; n = read_u32(n)) v.push_back(read_u32(n + 8));
        return v;
    }
    // A base controller whose slots are fakes "NAME.K"; slot 1 runs the base destructor after logging.
    uint32_t controller(const std::string& name, uint32_t unit) {
        const uint32_t vt = fake_vtable(name, 8);
        behave(name + ".1", [](uint8_t* r, CpuContext* c) { ovl1_func_8013A17C(r, c); });
        const uint32_t o = u32(func_8003C2A0, {UnitController::size});
        u32(ovl1_func_8013A1E8, {o, owner, unit});
        write_u32(o + 4, vt);
        return o;
    }
    void mission_update() { u32(ovl1_func_8013262C, {owner}); }

    std::map<uint32_t, uint32_t> classes;
};

TEST_F(AiControllerTest, CreationFollowsTheClassRecordAndTheTeam) {
    constexpr uint32_t desc3 = 0x80469000, desc5 = 0x80469010;
    classes = {{3, desc3}, {5, desc5}};
    struct Case {
        uint32_t team;
        uint16_t ai36, ai38;
        uint32_t looked_up; // 0: no lookup
        uint32_t made;      // 0: no controller
    };
    const Case cases[] = {
        {1, 3, 5, 3, desc3}, {2, 3, 5, 5, desc5}, {2, 0, 5, 0, 0}, {1, 0, 5, 0, 0},
        {0, 5, 3, 5, desc5}, {1, 9, 3, 9, 0},     {2, 3, 9, 9, 0},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string f3 = "factory3." + std::to_string(k), f5 = "factory5." + std::to_string(k);
        const uint32_t made3 = 0x80469100 + 0x40 * k, made5 = 0x80469800 + 0x40 * k;
        const uint32_t vt = fake_vtable("made" + std::to_string(k), 7);
        write_u32(made3 + 4, vt);
        write_u32(made5 + 4, vt);
        write_u32(desc3 + 8, fake_at(f3, 0, {}, made3));
        write_u32(desc5 + 8, fake_at(f5, 0, {}, made5));
        const uint32_t u = unit(k, 10 + k, c.team);
        write_u16(class_record(k) + ObjClassInfo::behaviour, c.ai36);
        write_u16(class_record(k) + ObjClassInfo::behaviour_2, c.ai38);
        take_trace();
        u32(ovl1_func_8013A290, {owner, u});
        Lines expected;
        if (c.looked_up) expected.push_back("find_class " + hex(c.looked_up));
        if (c.made) {
            const uint32_t o = c.made == desc3 ? made3 : made5;
            expected.push_back(c.made == desc3 ? f3 : f5);
            expected.push_back("made" + std::to_string(k) + ".5 " + hex(o) + " " + hex(owner) + " " + hex(u));
        }
        EXPECT_EQ(trace(), expected) << "case " << k;
        ++k;
    }
}

TEST_F(AiControllerTest, AttachAndConstructorLinkOwnerAndUnit) {
    const uint32_t u = unit(1, 5);
    const uint32_t a = u32(func_8003C2A0, {UnitController::size});
    take_trace();
    EXPECT_EQ(u32(ovl1_func_8013A1E8, {a, owner, u}), a);
    EXPECT_EQ(trace(), (Lines{"root.ctor " + hex(a), "set_controller " + hex(u) + " " + hex(a)}));
    EXPECT_EQ(read_u32(a + 4), UnitController::base_vtable);
    EXPECT_EQ(read_u32(a + UnitController::owner), owner);
    EXPECT_EQ(read_u32(a + UnitController::unit), u);
    EXPECT_EQ(read_u32(a + UnitController::finished), 0u);
    EXPECT_EQ(read_u32(u + GameObj::controller), a);
    // Attach with unit 0 touches no GameObj.
    const uint32_t b = u32(func_8003C2A0, {UnitController::size});
    take_trace();
    u32(ovl1_func_8013A08C, {b, owner, 0u});
    EXPECT_TRUE(trace().empty());
    EXPECT_EQ(read_u32(b + UnitController::unit), 0u);
    EXPECT_EQ(read_u32(b + UnitController::finished), 0u);
    EXPECT_EQ(listed(), (std::vector<uint32_t>{a, b}));
    // The default constructor leaves owner, unit and finished word alone.
    const uint32_t d = u32(func_8003C2A0, {UnitController::size});
    EXPECT_EQ(u32(ovl1_func_8013A25C, {d}), d);
    EXPECT_EQ(read_u32(d + 4), UnitController::base_vtable);
    for (uint32_t off : {0x8u, 0xCu, 0x10u}) EXPECT_EQ(read_u32(d + off), poison);
}

TEST_F(AiControllerTest, DestructorWithAndWithoutUnit) {
    const uint32_t u = unit(1, 5);
    const uint32_t a = u32(func_8003C2A0, {UnitController::size});
    u32(ovl1_func_8013A1E8, {a, owner, u});
    const uint32_t b = u32(func_8003C2A0, {UnitController::size});
    u32(ovl1_func_8013A1E8, {b, owner, 0u});
    take_trace();
    u32(ovl1_func_8013A17C, {a, 3u});
    EXPECT_EQ(trace(), (Lines{"set_controller " + hex(u) + " 0", "clear_order " + hex(u), "root.dtor " + hex(a) + " 3"}));
    EXPECT_EQ(read_u32(u + GameObj::controller), 0u);
    EXPECT_TRUE(freed(a));
    EXPECT_EQ(listed(), std::vector<uint32_t>{b});
    take_trace();
    u32(ovl1_func_8013A17C, {b, 2u});
    EXPECT_EQ(trace(), (Lines{"root.dtor " + hex(b) + " 2"}));
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(freed(b));
}

TEST_F(AiControllerTest, ReaderStopsAtTheFailingField) {
    use_stream();
    for (size_t fail : {size_t(0), size_t(1), size_t(2), SIZE_MAX}) {
        const uint32_t o = u32(func_8003C2A0, {UnitController::size});
        stream = {};
        stream.ref(0x1111).ref(0x2222).u32(ScriptedStream::int32, 1);
        stream.fail_at = fail;
        EXPECT_EQ(u32(ovl1_func_8013A0E0, {o, ScriptedStream::address}), fail == SIZE_MAX ? 1u : 0u) << fail;
        EXPECT_EQ(read_u32(o + 0x8), fail > 0 ? 0x1111u : poison) << fail;
        EXPECT_EQ(read_u32(o + 0xC), fail > 1 ? 0x2222u : poison) << fail;
        EXPECT_EQ(read_u32(o + 0x10), fail > 2 ? 1u : poison) << fail;
        EXPECT_EQ(stream.next, fail == SIZE_MAX ? 3u : fail + 1) << fail;
        for (const auto& f : stream.fixups) {
            EXPECT_EQ(f.record, UnitController::reference_record);
            EXPECT_EQ(f.owner, o);
        }
    }
    EXPECT_TRUE(listed().empty()); // reading joins no list
}

TEST_F(AiControllerTest, AControllerFinishingInItsUpdateIsDestroyedOnceAfterThePass) {
    const uint32_t a = controller("A", 0), b = controller("B", 0), c = controller("C", 0);
    behave("B.6", [](uint8_t* r, CpuContext* x) { vesk::st_u32(r, vesk::gc::reg_u32(x, vesk::reg::a0) + 0x10, 1); });
    take_trace();
    mission_update();
    EXPECT_EQ(trace_of({"A.", "B.", "C."}),
              (Lines{"A.6 " + hex(a), "B.6 " + hex(b), "C.6 " + hex(c), "B.1 " + hex(b) + " 3"}));
    EXPECT_EQ(listed(), (std::vector<uint32_t>{a, c}));
    take_trace();
    mission_update();
    EXPECT_EQ(trace_of({"A.", "B.", "C."}), (Lines{"A.6 " + hex(a), "C.6 " + hex(c)}));
}

TEST_F(AiControllerTest, FinishEntrySetsTheFinishedWord) {
    const uint32_t o = controller("A", 0);
    EXPECT_EQ(u32(ovl1_func_8013A080, {o}), 1u);
    EXPECT_EQ(read_u32(o + UnitController::finished), 1u);
}

// --- order release (AI type 3) ------------------------------------------------

class AiOrderReleaseTest : public AiControllerTest {
protected:
    void SetUp() override {
        AiControllerTest::SetUp();
        // The class's vtable as the game data holds it.
        set_slot(order_release_vtable, 1, 0x801409E4);
        set_slot(order_release_vtable, 2, 0x8013A0E0);
        set_slot(order_release_vtable, 5, 0x801409B8);
        set_slot(order_release_vtable, 6, 0x801409AC);
        map(0x801409E4, ovl1_func_801409E4);
        map(0x8013A0E0, ovl1_func_8013A0E0);
        map(0x801409B8, ovl1_func_801409B8);
        map(0x801409AC, ovl1_func_801409AC);
        map(0x80140A48, ovl1_func_80140A48);
        u32(ovl1_func_80140980, {});
    }
};

TEST_F(AiOrderReleaseTest, RegistrationFactoryAndAccessor) {
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be3a0 3 80140a48"}));
    EXPECT_EQ(u32(ovl1_func_80140A3C, {}), 0x801BE3A0u);
    const uint32_t o = u32(ovl1_func_80140A48, {});
    EXPECT_EQ(allocations.back().size, 0x14u);
    EXPECT_EQ(read_u32(o + 4), order_release_vtable);
    EXPECT_EQ(read_u32(o), 0u);
}

TEST_F(AiOrderReleaseTest, PromotesOnAttachFinishesAfterOneUpdateAndClearsTheOrder) {
    const uint32_t u = unit(2, 7);
    write_u16(class_record(2) + ObjClassInfo::behaviour, 3);
    take_trace();
    u32(ovl1_func_8013A290, {owner, u});
    const uint32_t o = read_u32(u + GameObj::controller);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(trace(), (Lines{"find_class 3", "root.ctor " + hex(o), "set_controller " + hex(u) + " " + hex(o),
                              "promote " + hex(u)}));
    EXPECT_EQ(listed(), std::vector<uint32_t>{o});
    take_trace();
    mission_update();
    EXPECT_EQ(trace(), (Lines{"set_controller " + hex(u) + " 0", "clear_order " + hex(u), "root.dtor " + hex(o) + " 3"}));
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(read_u32(u + GameObj::controller), 0u);
    EXPECT_TRUE(freed(o));
}

TEST_F(AiOrderReleaseTest, OneReadBackFinishedIsDestroyedWithoutAnUpdate) {
    use_stream();
    const uint32_t u = unit(3, 8);
    const uint32_t o = u32(ovl1_func_80140A48, {});
    stream.ref(0x81).ref(0x82).u32(ScriptedStream::int32, 1);
    EXPECT_EQ(u32(ovl1_func_8013A0E0, {o, ScriptedStream::address}), 1u);
    // The loader's fix-ups put the loaded objects in place of the stored ids.
    write_u32(o + 8, owner);
    write_u32(o + 0xC, u);
    u32(ovl1_func_801324B8, {owner, o});
    take_trace();
    mission_update();
    EXPECT_EQ(read_u32(o + UnitController::finished), 1u); // not touched by an update
    EXPECT_EQ(trace(), (Lines{"set_controller " + hex(u) + " 0", "clear_order " + hex(u), "root.dtor " + hex(o) + " 3"}));
    EXPECT_TRUE(listed().empty());
}

// --- the bare mission script (class id 101) ----------------------------------

TEST_F(AiControllerTest, BareScriptFromTheRegistryUpdatesItsControllersAndEndsOnlyByTheCountdown) {
    fake(ovl1_func_80169570, "keep_running", 0, {}, 0);
    fake(ovl1_func_80124064, "level_end", 1);
    set_slot(bare_script_vtable, 1, 0x80133958);
    set_slot(bare_script_vtable, 9, 0x8013393C);
    map(0x80133958, ovl1_func_80133958);
    map(0x8013393C, ovl1_func_8013393C);
    map(0x801339BC, ovl1_func_801339BC);
    u32(ovl1_func_80133910, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be190 65 801339bc"}));
    EXPECT_EQ(u32(ovl1_func_801339B0, {}), 0x801BE190u);
    const uint32_t d = u32(ovl1_func_801B4414, {101u});
    const uint32_t s = vesk::gc::call_u32(rdram, &ctx, read_u32(d + ClassDescriptor::factory));
    EXPECT_EQ(allocations[allocations.size() - 2].size, 0x34u); // the script, then its list sentinel
    EXPECT_EQ(read_u32(s + 4), bare_script_vtable);
    // A controller listed with the script.
    const uint32_t vt = fake_vtable("K", 8);
    const uint32_t k = u32(func_8003C2A0, {UnitController::size});
    write_u32(k + 4, vt);
    write_u32(k + UnitController::finished, 0);
    u32(ovl1_func_801324B8, {s, k});
    const uint32_t update = slot_function(read_u32(s + 4), 9);
    write_u32(ingame::running, 1);
    set_time(100.0f);
    for (int frame = 0; frame < 3; ++frame) u32(update, {s});
    EXPECT_EQ(calls_of("K.6"), 3);
    EXPECT_EQ(calls_of("level_end"), 0);
    EXPECT_EQ(read_u32(ingame::running), 1u);
    // Won with an end time: the countdown ends the level once it has passed.
    write_u32(s + MissionScript::ending, 1);
    write_f32(s + MissionScript::end_time, 101.0f);
    u32(update, {s});
    EXPECT_EQ(calls_of("level_end"), 0);
    set_time(101.5f);
    u32(update, {s});
    EXPECT_EQ(trace_of({"level_end"}), (Lines{"level_end 1"}));
    EXPECT_EQ(read_u32(ingame::running), 0u);
    EXPECT_EQ(calls_of("K.6"), 4);
    // The destructor restores its vtable and runs the base's.
    vesk::st_u32(rdram, s + 4, 0);
    u32(slot_function(bare_script_vtable, 1), {s, 3u});
    EXPECT_EQ(read_u32(s + 4), RegisteredObject::base_vtable);
    EXPECT_TRUE(freed(s));
}

} // namespace

namespace {

// The generated class functions, one row per registry class.
TEST_F(AiControllerTest, GeneratedFactoriesConstructorsAndAccessors) {
    struct Row {
        TranslatedFunction factory, accessor;
        uint32_t size, vtable, descriptor;
    };
    const Row rows[] = {
        {ovl1_func_801339BC, ovl1_func_801339B0, 0x34, 0x80110840, 0x801BE190},
        {ovl1_func_80140A48, ovl1_func_80140A3C, 0x14, 0x80113BA0, 0x801BE3A0},
        {ovl1_func_8013BA20, ovl1_func_8013BA14, 0x4C, 0x80111340, 0x801BE250},
        {ovl1_func_8013B8D8, ovl1_func_8013B8CC, 0x4C, 0x801112F0, 0x801BE25C},
    };
    for (const Row& r : rows) {
        allocations.clear();
        const uint32_t o = u32(r.factory, {});
        ASSERT_FALSE(allocations.empty());
        EXPECT_EQ(allocations[0].at, o);
        EXPECT_EQ(allocations[0].size, r.size);
        EXPECT_EQ(read_u32(o + 4), r.vtable);
        EXPECT_EQ(read_u32(o), 0u);
        EXPECT_EQ(u32(r.accessor, {}), r.descriptor);
    }
    // The builders' own fields.
    const uint32_t b = u32(ovl1_func_8013B8D8, {});
    const std::map<uint32_t, uint32_t> set = {{0x14, 0}, {0x18, 3}, {0x1C, 0}, {0x20, 0}, {0x24, 0}, {0x28, 0},
                                              {0x2C, 0}, {0x30, 0}, {0x34, 0}, {0x48, 1}};
    for (uint32_t off = 0x14; off < 0x4C; off += 4) {
        auto it = set.find(off);
        EXPECT_EQ(read_u32(b + off), it == set.end() ? poison : it->second) << hex(off);
    }
    // Destructors store their class's vtable, then run the base's with the same flags.
    fake(ovl1_func_80132384, "script.dtor", 2);
    const uint32_t s = u32(ovl1_func_801339BC, {});
    write_u32(s + 4, 0);
    take_trace();
    u32(ovl1_func_80133958, {s, 3u});
    EXPECT_EQ(trace(), (Lines{"script.dtor " + hex(s) + " 3"}));
    EXPECT_EQ(read_u32(s + 4), bare_script_vtable);
    const uint32_t r = u32(ovl1_func_80140A48, {});
    fake(ovl1_func_8013A17C, "controller.dtor", 2);
    write_u32(r + 4, 0);
    u32(ovl1_func_801409E4, {r, 2u});
    EXPECT_EQ(trace_of({"controller.dtor"}), (Lines{"controller.dtor " + hex(r) + " 2"}));
    EXPECT_EQ(read_u32(r + 4), order_release_vtable);
}

} // namespace
