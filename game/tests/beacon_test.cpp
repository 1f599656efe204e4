#include "simple_object_harness.h"

namespace simpletest {
namespace {

using vesk::f32_to_bits;

class BeaconTest : public SimpleObjectTest {
protected:
    void SetUp() override {
        SimpleObjectTest::SetUp();
        fakes.record(ovl1_func_8016D7EC, "base", 3, static_cast<int32_t>(GameObj::of(1)));
        fakes.record(ovl1_func_8016FD64, "order", 2);
        fakes.record(ovl1_func_80174560, "sensor", 2, 0x80499000);
        fakes.record(ovl1_func_80194860, "step", 2);
        o = make_simple(1);
        cls = read_u32(o + GameObj::class_info);
        write_u8(cls + ObjClassInfo::category, 0x0F);
        write_f32(cls + SensorBeacon::turn_rate, 3.0f);
        write_f32(0x8011CDE4, 0.5f);
        write_f32(0x8011CDD8, 4.0f);
        write_f32(0x8011CDDC, -1.0f), write_f32(0x8011CDE0, 1.0f);
        write_u32(0x801CABF4, 0);
    }
    uint32_t o = 0, cls = 0;
};

TEST_F(BeaconTest, SensorOnlyForAPositiveRange) {
    for (float range : {0.0f, -1.0f, 250.0f}) {
        fakes.clear_calls();
        write_u32(o + GameObj::sensor, 0);
        write_f32(cls + SensorBeacon::range, range);
        write_f32(cls + SensorBeacon::second, 7.0f);
        EXPECT_EQ(run(ovl1_func_801943F4, {o, node_of(o), cls}), o);
        EXPECT_EQ(read_u32(o + GameObj::vtable), SensorBeacon::vtable_value);
        const std::vector<std::string> s = fakes.calls({"sensor"});
        if (range > 0.0f) {
            ASSERT_EQ(s.size(), 1u);
            EXPECT_EQ(s[0].substr(0, 6), "sensor");
            EXPECT_EQ(read_u32(o + GameObj::sensor), 0x80499000u);
            EXPECT_F32_BITS(read_f32(0x80499000), range);
            EXPECT_F32_BITS(read_f32(0x80499004), 7.0f);
        } else {
            EXPECT_TRUE(s.empty());
            EXPECT_EQ(read_u32(o + GameObj::sensor), 0u);
        }
    }
}

TEST_F(BeaconTest, DamageIgnored) {
    const uint32_t hit = 0x80490000;
    write_u16(hit + SimpleHit::mask, 0xF);
    for (uint32_t k = 0; k < 4; ++k) write_u32(hit + SimpleHit::amounts + 4 * k, 100000);
    EXPECT_EQ(run(ovl1_func_8019587C, {o, hit}), 0u);
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(BeaconTest, TurnsToTheAlliedPlayerTargetingIt) {
    // player in slot 3, team 0, targeting o; beacon row X (1,0,0); player row Z (0.125, 0, 1)
    const uint32_t pn = make_node(3, 0, 0, 1);
    const uint32_t player = place(3, 13, pn, make_class(3), craft_vtable);
    write_f32(pn + 0x30, 0.125f);
    const uint32_t body = body_of(o);
    struct Case {
        const char* name;
        bool exists, allied, targets;
        float want;
    } cases[] = {
        {"no player", false, true, true, 3.0f * 0.5f},
        {"hostile", true, false, true, 3.0f * 0.5f},
        {"targets something else", true, true, false, 3.0f * 0.5f},
        {"allied and targeting", true, true, true, 0.125f * 4.0f},
    };
    for (const Case& c : cases) {
        write_u32(0x801CABF4, c.exists ? player : 0);
        fakes.record(ovl1_func_80170240, "allied", 2, c.allied ? 1 : 0);
        write_u32(player + GameObj::target, c.targets ? run(ovl1_func_80170E48, {o}) : 0);
        write_f32(body + SimpleBody::turn, 99.0f);
        fakes.clear_calls();
        run(ovl1_func_80194250, {o, f32_to_bits(0.25f)});
        EXPECT_F32_BITS(read_f32(body + SimpleBody::turn), c.want) << c.name;
        EXPECT_EQ(fakes.calls({"step"}), std::vector<std::string>{call_text("step", {o, f32_to_bits(0.25f)})});
    }
    // the clamp
    write_f32(pn + 0x30, 2.0f);
    run(ovl1_func_80194250, {o, f32_to_bits(0.25f)});
    EXPECT_F32_BITS(read_f32(body + SimpleBody::turn), 1.0f);
    // airborne: not rewritten
    write_u32(body + SimpleBody::flags, SimpleBody::flag_airborne);
    write_f32(body + SimpleBody::turn, 99.0f);
    run(ovl1_func_80194250, {o, f32_to_bits(0.25f)});
    EXPECT_F32_BITS(read_f32(body + SimpleBody::turn), 99.0f);
}

class DropChargeTest : public SimpleObjectTest {
protected:
    void SetUp() override {
        SimpleObjectTest::SetUp();
        fakes.record(ovl1_func_8012917C, "mark", 2);
        fakes.replace(ovl1_func_80130DE4, +[](uint8_t*, CpuContext* ctx) {
            log(call_text("scorch", {f32_to_bits(vesk::get_f32(ctx, 12)), f32_to_bits(vesk::get_f32(ctx, 14)), arg(ctx, 2)}));
        });
        fakes.record(ovl1_func_80165EC8, "blast", 3);
        o = make_simple(1);
        cls = read_u32(o + GameObj::class_info);
        write_u32(cls + DropCharge::effect, 0x8049A000);
        write_f32(cls + DropCharge::mark, 2.5f);
        set3(o + GameObj::position, 1.0f, 2.0f, 3.0f);
    }
    std::vector<std::string> detonation() {
        return {call_text("mark", {node_of(o), 0x200}),
                call_text("scorch", {f32_to_bits(1.0f), f32_to_bits(3.0f), f32_to_bits(2.5f)}), call_text("s4", {o})};
    }
    uint32_t o = 0, cls = 0;
};

// Lands on one step, goes off on the next, with the blast at its position.
TEST_F(DropChargeTest, DetonatesOneUpdateAfterItsHit) {
    const uint32_t node = node_of(o), body = body_of(o);
    set3(node + SceneNode::position, 1.0f, 10.0f, 3.0f);
    set3(o + GameObj::velocity, 0.0f, -8.0f, 0.0f);
    terrain().height = 8.5f;
    write_u32(body + SimpleBody::flags, SimpleBody::flag_airborne);
    run(ovl1_func_80194574, {o, f32_to_bits(0.5f)});
    EXPECT_TRUE(fakes.calls({"mark", "blast"}).empty());
    EXPECT_EQ(read_u32(body + SimpleBody::flags), 0u);
    set3(o + GameObj::position, 1.0f, 2.0f, 3.0f);
    write_f32(node + 0x18, 0.5f);
    fakes.clear_calls();
    run(ovl1_func_80194574, {o, f32_to_bits(0.5f)});
    std::vector<std::string> calls = fakes.calls({"mark", "scorch", "s4", "blast"});
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(heads({calls[0], calls[1], calls[2]}), heads(detonation()));
    EXPECT_EQ(calls[1], detonation()[1]);
    EXPECT_EQ(calls[3].substr(0, 15), "blast 8049a000 ");
    EXPECT_EQ(read_u32(body + SimpleBody::flags), SimpleBody::flag_destroyed);
}

TEST_F(DropChargeTest, DestroyedAndClearedAirborne) {
    // destroyed: the blast without debris; a class without a template makes none
    write_u32(cls + DropCharge::effect, 0);
    run(ovl1_func_80194480, {o});
    EXPECT_EQ(heads(fakes.calls()), heads(detonation()));
    // clear-airborne: the next update detonates
    const uint32_t body = body_of(o);
    write_u32(body + SimpleBody::flags, 0x4 | 0x8);
    run(ovl1_func_8019455C, {o});
    EXPECT_EQ(read_u32(body + SimpleBody::flags), 0x8u);
}

TEST_F(DropChargeTest, BlastTransformIsTheNodeRotationAtThePosition) {
    const uint32_t node = node_of(o);
    for (uint32_t i = 0; i < 12; ++i) write_f32(node + SceneNode::local + 4 * i, static_cast<float>(i + 1));
    fakes.replace(ovl1_func_80165EC8, +[](uint8_t* rdram, CpuContext* ctx) {
        const uint32_t xf = arg(ctx, 1);
        std::string s = "xf";
        for (uint32_t i = 0; i < 12; ++i) s += " " + std::to_string(static_cast<int>(vesk::ld_f32(rdram, xf + 4 * i)));
        log(s + " " + std::to_string(arg(ctx, 2)));
    });
    run(ovl1_func_80194480, {o});
    EXPECT_EQ(fakes.calls({"xf"}), std::vector<std::string>{"xf 1 2 3 4 5 6 7 8 9 1 2 3 0"});
}

} // namespace
} // namespace simpletest
