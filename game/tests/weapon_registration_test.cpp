#include "weapon_fixture.h"

using namespace weapon_test;
using vesk::test::EngineFakes;

namespace {

struct Base {
    const char* name;
    TranslatedFunction proto_ctor, rec_ctor, rec_dtor, inst_ctor, inst_dtor;
};
const Base gun{"gun", ovl1_func_801A5010, ovl1_func_801A4F80, ovl1_func_801A4F5C, ovl1_func_801A4DAC, ovl1_func_801A4D88};
const Base weapon{"weapon", ovl1_func_801ABAD0, ovl1_func_801ABD28, ovl1_func_801AC408, ovl1_func_801AB008, ovl1_func_801AB104};
const Base charge{"charge", ovl1_func_801A9AD8, ovl1_func_801A9800, ovl1_func_801A9AB4, ovl1_func_801A9790, ovl1_func_801A9744};
const Base lock_on{"lock", ovl1_func_8017CF24, ovl1_func_8017CBD0, ovl1_func_8017CED8, ovl1_func_801A6A50, ovl1_func_801A6A2C};
const Base plain{"plain", ovl1_func_801AC8A4, ovl1_func_801AC86C, ovl1_func_801AC848, ovl1_func_801AC6E4, ovl1_func_801AC6C0};
// The charge weapon's own record constructor runs in its build; its other bases are the weapon's.
const Base charge_own{"weapon", ovl1_func_801ABAD0, ovl1_func_801A9800, ovl1_func_801AC408, ovl1_func_801AB008, ovl1_func_801AB104};

struct Field {
    uint32_t offset, static_value, at_value; // words the prototype routines leave
};
struct Row {
    const char* name;
    uint32_t prototype, vtable;
    uint8_t category;
    uint16_t key;
    uint32_t record_size, inst_vtable, inst_size;
    const Base* base;
    TranslatedFunction static_init, static_dtor, proto_at, build, in_place, rec_dtor, create, inst_ctor, inst_dtor;
    std::vector<Field> fields;
    int cursors; // parameter cursors the build opens
};

// Game-data floats the prototypes copy: each source word holds its own address.
uint32_t src(uint32_t address) { return address; }

const std::vector<Row>& rows() {
    static const std::vector<Row> r = {
        {"rapid gun", 0x801FB0A0, 0x8011E460, 0x49, 0x28, 0x2C, 0x8011E3A4, 0x94, &gun, ovl1_func_801A6F00,
         ovl1_func_801A6F54, ovl1_func_801A7084, ovl1_func_801A6FC8, ovl1_func_801A704C, ovl1_func_801A7028,
         ovl1_func_801A6F84, ovl1_func_801A6EBC, ovl1_func_801A6E70, {{0x28, src(0x8011E478), src(0x8011E47C)}}, 0},
        {"lobbing launcher", 0x801FB0E0, 0x8011E510, 0x4B, 0x2E, 0x30, 0x8011E4A4, 0x98, &weapon, ovl1_func_801A77E0,
         ovl1_func_801A7840, ovl1_func_801A7A0C, ovl1_func_801A78B4, ovl1_func_801A797C, ovl1_func_801A7958,
         ovl1_func_801A7870, ovl1_func_801A778C, ovl1_func_801A7768,
         {{0x28, src(0x8011E528), src(0x8011E530)}, {0x2C, src(0x8011E52C), src(0x8011E534)}}, 1},
        {"rocket launcher", 0x801FB120, 0x8011E5B0, 0x4C, 0x30, 0x30, 0x8011E544, 0x90, &weapon, ovl1_func_801A7DC0,
         ovl1_func_801A7E18, ovl1_func_801A7FE4, ovl1_func_801A7E8C, ovl1_func_801A7F54, ovl1_func_801A7F30,
         ovl1_func_801A7E48, ovl1_func_801A7D7C, ovl1_func_801A7D58,
         {{0x28, src(0x8011E5C8), src(0x8011E5CC)}, {0x2C, src(0x8011E5C8), src(0x8011E5CC)}}, 1},
        {"stealth device", 0x801FB150, 0x8011E650, 0x4D, 0x31, 0x38, 0x8011E5D0, 0x9C, &charge, ovl1_func_801A8040,
         ovl1_func_801A8088, ovl1_func_801A8280, ovl1_func_801A81C4, ovl1_func_801A8248, ovl1_func_801A8224,
         ovl1_func_801A8180, ovl1_func_801A814C, ovl1_func_801A80F4, {}, 0},
        {"guided launcher", 0x801FB190, 0x8011E6F8, 0x4E, 0x27, 0x4C, 0x8011E688, 0xB0, &lock_on, ovl1_func_801A8828,
         ovl1_func_801A8870, ovl1_func_801A8A54, ovl1_func_801A8900, ovl1_func_801A89CC, ovl1_func_801A89A8,
         ovl1_func_801A88A0, ovl1_func_801A8ADC, ovl1_func_801A8AB8, {}, 1},
        {"remote-charge layer", 0x801FB1E0, 0x8011E774, 0x4F, 0x2D, 0x30, 0x8011E714, 0xA4, &plain, ovl1_func_801A8E48,
         ovl1_func_801A8E98, ovl1_func_801A90F0, ovl1_func_801A8FB0, ovl1_func_801A906C, ovl1_func_801A9048,
         ovl1_func_801A8F6C, ovl1_func_801A8F18, ovl1_func_801A8EF4, {}, 1},
        {"aimed gun", 0x801FB220, 0x8011E7F0, 0x3F, 0x35, 0x2C, 0x8011E790, 0x90, &gun, ovl1_func_801A9140,
         ovl1_func_801A9188, ovl1_func_801A93D4, ovl1_func_801A9318, ovl1_func_801A939C, ovl1_func_801A9378,
         ovl1_func_801A92D4, ovl1_func_801A92A0, ovl1_func_801A927C, {}, 0},
        {"charge weapon", 0x801FB250, 0x8011E8A0, 0x51, 0x56, 0x38, 0x8011E81C, 0x9C, &charge_own, ovl1_func_801A999C,
         ovl1_func_801A99FC, ovl1_func_801A9AD8, ovl1_func_801A9A70, nullptr, ovl1_func_801A9AB4, ovl1_func_801A9A2C,
         ovl1_func_801A9790, ovl1_func_801A9744,
         {{0x28, 100, 100}, {0x34, 0, 0}, {0x2C, src(0x8011E8B8), src(0x8011E8BC)}}, 0},
        {"plain gun", 0x801FB3F0, 0x8011EBD0, 0x4A, 0x2A, 0x2C, 0x8011EB64, 0x90, &gun, ovl1_func_801AC720,
         ovl1_func_801AC774, ovl1_func_801AC8A4, ovl1_func_801AC7E8, ovl1_func_801AC86C, ovl1_func_801AC848,
         ovl1_func_801AC7A4, ovl1_func_801AC6E4, ovl1_func_801AC6C0, {{0x28, src(0x8011EBE8), src(0x8011EBEC)}}, 0},
        {"view-mode device", 0x801FB420, 0x8011EC70, 0x53, 0x34, 0x38, 0x8011EBF0, 0xA0, &charge, ovl1_func_801AC900,
         ovl1_func_801AC948, ovl1_func_801ACC90, ovl1_func_801ACBD4, ovl1_func_801ACC58, ovl1_func_801ACC34,
         ovl1_func_801ACB90, ovl1_func_801ACB58, ovl1_func_801ACB00, {}, 0},
        {"cone lock", 0x801FB350, 0x8011EA28, 0x54, 0x2B, 0x4C, 0x8011E9B8, 0xB0, &lock_on, ovl1_func_801AAC18,
         ovl1_func_801AAC60, ovl1_func_801AADAC, ovl1_func_801AACF0, ovl1_func_801AAD74, ovl1_func_801AAD50,
         ovl1_func_801AAC90, ovl1_func_801AAE34, ovl1_func_801AAE10, {}, 0},
        {"sight lock", 0x801FB4A0, 0x8011ED34, 0x47, 0x33, 0x4C, 0x8011ED4C, 0xB0, &lock_on, ovl1_func_801AD2B4,
         ovl1_func_801AD2FC, ovl1_func_801AD448, ovl1_func_801AD38C, ovl1_func_801AD410, ovl1_func_801AD3EC,
         ovl1_func_801AD32C, ovl1_func_801AD4D0, ovl1_func_801AD4AC, {}, 0},
        {"cloak device", 0x801FB460, 0x8011ED10, 0x48, 0x2F, 0x38, 0x8011EC90, 0x9C, &charge, ovl1_func_801ACCE0,
         ovl1_func_801ACD28, ovl1_func_801ACF88, ovl1_func_801ACECC, ovl1_func_801ACF50, ovl1_func_801ACF2C,
         ovl1_func_801ACE88, ovl1_func_801ACE54, ovl1_func_801ACDFC, {}, 0},
    };
    return r;
}

constexpr uint32_t class_id = 0x90, node = 0x80440000, at_a0 = 0x80430000;

class WeaponRegistrationTest : public WeaponTest {
protected:
    void SetUp() override {
        for (const Row& r : rows())
            for (const Field& f : r.fields)
                if (f.static_value > 0x80000000u) {
                    write_u32(f.static_value, f.static_value);
                    write_u32(f.at_value, f.at_value);
                }
        write_u32(node + SceneNode::flags, 0);
    }
    // A fake set whose base routines log; everything else stays real.
    void prepare(EngineFakes& fakes, std::initializer_list<const Base*> bases) {
        fakes.rdram = rdram;
        fakes.record(ovl1_func_8017BA04, "class", 1, 0x80420077);
        fakes.record(func_800371D0, "detach", 1);
        for (const Base* b : bases) {
            fakes.record(b->proto_ctor, "proto", 1);
            fakes.record(b->rec_ctor, "record", 3);
            fakes.record(b->rec_dtor, "unrecord", 2);
            fakes.record(b->inst_ctor, "instance", 3);
            fakes.record(b->inst_dtor, "uninstance", 2);
        }
    }
};

std::string text(std::initializer_list<uint32_t> args, const char* name) { return vesk::test::call_text(name, args); }

TEST_F(WeaponRegistrationTest, EveryClassRow) {
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.name);
        EngineFakes fakes;
        prepare(fakes, {r.base});
        // static prototype
        call(r.static_init);
        EXPECT_EQ(fakes.calls(), std::vector<std::string>{text({r.prototype}, "proto")});
        EXPECT_EQ(read_u32(r.prototype + 0x24), r.vtable);
        EXPECT_EQ(read_u8(r.prototype + 4), r.category);
        EXPECT_EQ(read_u16(r.prototype + 6), r.key);
        for (const Field& fl : r.fields) EXPECT_EQ(read_u32(r.prototype + fl.offset), fl.static_value) << fl.offset;
        // prototype at a0
        fakes.clear_calls();
        set_args({at_a0});
        call(r.proto_at);
        EXPECT_EQ(result_u32(), at_a0);
        EXPECT_EQ(fakes.calls(), std::vector<std::string>{text({at_a0}, "proto")});
        EXPECT_EQ(read_u32(at_a0 + 0x24), r.vtable);
        EXPECT_EQ(read_u8(at_a0 + 4), r.category);
        EXPECT_EQ(read_u16(at_a0 + 6), r.key);
        for (const Field& fl : r.fields) EXPECT_EQ(read_u32(at_a0 + fl.offset), fl.at_value) << fl.offset;
        // build
        fakes.clear_calls();
        g.allocs.clear();
        g.log.clear();
        const uint32_t rec = vcall_result(r.build, {r.prototype, class_id});
        EXPECT_EQ(g.allocs, std::vector<uint32_t>{r.record_size});
        EXPECT_EQ(fakes.calls({"record"}), std::vector<std::string>{text({rec, r.prototype, class_id}, "record")});
        if (r.base != &charge_own) { EXPECT_EQ(read_u32(rec + 0x24), r.vtable); }
        EXPECT_EQ(static_cast<int>(g.log.size()), 2 * r.cursors);
        EXPECT_EQ(g.open_cursors, 0);
        if (r.in_place) {
            fakes.clear_calls();
            const uint32_t other = 0x80410000;
            EXPECT_EQ(vcall_result(r.in_place, {other, r.prototype, class_id}), other);
            EXPECT_EQ(fakes.calls({"record"}), std::vector<std::string>{text({other, r.prototype, class_id}, "record")});
            EXPECT_EQ(read_u32(other + 0x24), r.vtable);
        }
        // record destructor
        fakes.clear_calls();
        write_u32(rec + 0x24, 0);
        set_args({rec, 1});
        call(r.rec_dtor);
        EXPECT_EQ(fakes.calls(), std::vector<std::string>{text({rec, 1}, "unrecord")});
        EXPECT_EQ(read_u32(rec + 0x24), r.vtable);
        // create instance
        fakes.clear_calls();
        g.allocs.clear();
        const uint32_t inst = vcall_result(r.create, {rec, node});
        EXPECT_EQ(g.allocs, std::vector<uint32_t>{r.inst_size});
        EXPECT_EQ(fakes.calls(), std::vector<std::string>{text({inst, node, rec}, "instance")});
        EXPECT_EQ(read_u32(inst + 0x80), r.inst_vtable);
        // instance constructor and destructor
        fakes.clear_calls();
        const uint32_t other = 0x80410100;
        EXPECT_EQ(vcall_result(r.inst_ctor, {other, node, rec}), other);
        EXPECT_EQ(read_u32(other + 0x80), r.inst_vtable);
        write_u32(inst + 0x80, 0);
        write_u32(inst + WeaponInstance::root, node);
        set_args({inst, 3});
        call(r.inst_dtor);
        EXPECT_EQ(fakes.calls(), (std::vector<std::string>{text({other, node, rec}, "instance"), text({inst, 3}, "uninstance")}));
        EXPECT_EQ(read_u32(inst + 0x80), r.inst_vtable);
        // static destructor
        fakes.clear_calls();
        write_u32(r.prototype + 0x24, 0);
        call(r.static_dtor);
        EXPECT_EQ(fakes.calls(), std::vector<std::string>{text({r.prototype, 2}, "unrecord")});
        EXPECT_EQ(read_u32(r.prototype + 0x24), r.vtable);
    }
}

TEST_F(WeaponRegistrationTest, InstanceWordsOfTheConstructors) {
    EngineFakes fakes;
    prepare(fakes, {&gun, &weapon, &plain});
    const uint32_t rec = 0x80410000, inst = 0x80410100;
    auto build = [&](TranslatedFunction ctor) {
        for (uint32_t i = 0; i < 0xB0; i += 4) write_u32(inst + i, 0xDDDDDDDDu);
        write_u32(inst + 0x78, 0x11);
        set_args({inst, node, rec});
        call(ctor);
    };
    build(ovl1_func_801A6EBC);
    EXPECT_EQ(read_u32(inst + 0x90), 0xFFFFFFFFu);
    build(ovl1_func_801A778C);
    for (uint32_t o = 0x84; o <= 0x94; o += 4) EXPECT_EQ(read_u32(inst + o), 0u) << o;
    build(ovl1_func_801A7D7C);
    for (uint32_t o = 0x84; o <= 0x8C; o += 4) EXPECT_EQ(read_u32(inst + o), 0u) << o;
    EXPECT_EQ(read_u32(inst + 0x90), 0xDDDDDDDDu);
    build(ovl1_func_801A8F18);
    for (uint32_t o = 0x90; o <= 0xA0; o += 4) EXPECT_EQ(read_u32(inst + o), 0u) << o;
    build(ovl1_func_801A9790);
    for (uint32_t o : {0x84u, 0x88u, 0x8Cu, 0x94u}) EXPECT_EQ(read_u32(inst + o), 0u) << o;
    EXPECT_EQ(read_u32(inst + 0x90), 0x11u);
    EXPECT_EQ(read_u32(inst + 0x98), 0xFFFFFFFFu); // no sound slot yet
}

TEST_F(WeaponRegistrationTest, ViewModeDeviceStartsStopped) {
    EngineFakes fakes;
    prepare(fakes, {&charge});
    const uint32_t inst = 0x80410100;
    write_u32(inst + 0x9C, 0xDDDDDDDDu);
    set_args({inst, node, 0x80410000});
    call(ovl1_func_801ACB58);
    EXPECT_EQ(read_u32(inst + 0x9C), 0u);
}

TEST_F(WeaponRegistrationTest, TagsOfTheLaunchersDefaultToThePrototype) {
    EngineFakes fakes;
    prepare(fakes, {&weapon, &lock_on, &plain});
    const uint32_t proto = 0x80430000;
    write_u32(proto + 0x28, 0x3F000000);
    write_u32(proto + 0x2C, 0x00012345);
    g.params[0x91] = {{0x20, 0x40400000}};  // 3.0
    g.params[0x92] = {{0xF3, 0x3E800000}};  // 0.25
    g.params[0x93] = {{0xF2, 0x77}};
    const uint32_t lob = vcall_result(ovl1_func_801A78B4, {proto, 0x91});
    EXPECT_EQ(read_u32(lob + 0x28), 0x40400000u);
    EXPECT_EQ(read_u32(lob + 0x2C), 0x00012345u);
    const uint32_t rocket = vcall_result(ovl1_func_801A7E8C, {proto, 0x92});
    EXPECT_EQ(read_u32(rocket + 0x28), 0x3F000000u);
    EXPECT_EQ(read_u32(rocket + 0x2C), 0x3E800000u);
    // a guided launcher without tag 0xF2 keeps its base's +0xC
    const uint32_t guided = vcall_result(ovl1_func_801A8900, {proto, 0x94});
    EXPECT_EQ(read_u32(guided + 0xC), 0xDDDDDDDDu);
    EXPECT_TRUE(fakes.calls({"class"}).empty());
    const uint32_t guided2 = vcall_result(ovl1_func_801A8900, {proto, 0x93});
    EXPECT_EQ(read_u32(guided2 + 0xC), 0x80420077u);
    EXPECT_EQ(fakes.calls({"class"}), std::vector<std::string>{"class 77"});
    // the remote-charge layer's default is the low half of the prototype's word
    const uint32_t remote = vcall_result(ovl1_func_801A8FB0, {proto, 0x95});
    EXPECT_EQ(read_u32(remote + 0x2C), 0x2345u);
    g.params[0x96] = {{0xF4, 0xBEEF}};
    EXPECT_EQ(read_u32(vcall_result(ovl1_func_801A8FB0, {proto, 0x96}) + 0x2C), 0xBEEFu);
    // the layer's prototype takes its own +0x14
    write_u32(0x801FB1E0 + 0x14, 0x00054321);
    call(ovl1_func_801A8E48);
    EXPECT_EQ(read_u32(0x801FB1E0 + 0x2C), 0x00054321u);
}

TEST_F(WeaponRegistrationTest, DestructorsDetachOnlyARealSoundSlot) {
    EngineFakes fakes;
    prepare(fakes, {&gun, &weapon});
    write_u32(0x8006B1B4, 24); // sound slots in use
    const uint32_t inst = 0x80410100;
    struct Case {
        TranslatedFunction dtor;
        uint32_t word;
        int32_t slot;
        bool detach;
    } cases[] = {{ovl1_func_801A6E70, 0x90, -1, false}, {ovl1_func_801A9744, 0x98, -1, false},
                 {ovl1_func_801A6E70, 0x90, 5, true},   {ovl1_func_801A9744, 0x98, 23, true},
                 {ovl1_func_801A6E70, 0x90, 24, false}, {ovl1_func_801A9744, 0x98, 0x7FFFFFFF, false}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        write_u32(inst + c.word, static_cast<uint32_t>(c.slot));
        set_args({inst, 0});
        call(c.dtor);
        const auto detached = fakes.calls({"detach"});
        if (c.detach)
            EXPECT_EQ(detached, std::vector<std::string>{"detach " + hex(static_cast<uint32_t>(c.slot))});
        else
            EXPECT_TRUE(detached.empty()) << c.slot;
    }
}

} // namespace
