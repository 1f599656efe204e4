#include <memory>
#include <string>
#include <vector>

#include "mission_interface_world.h"
#include "records/mission.h"
#include "records/mission_interface.h"
#include "section_table.h"
#include "vesk/sections.h"

using mission_interface_world::text;
using vesk::test::ScopedFunctionReplacement;

namespace {

uint32_t a(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
void log_reset(uint8_t*, CpuContext* ctx) { mission_interface_world::current().log(text("reset", {a(ctx, 0)})); }
void log_script(uint8_t*, CpuContext* ctx) { mission_interface_world::current().log(text("script", {a(ctx, 0)})); }
void log_handler(uint8_t*, CpuContext* ctx) { mission_interface_world::current().log(text("handler", {a(ctx, 0), a(ctx, 1)})); }
void log_base_load(uint8_t*, CpuContext* ctx) {
    mission_interface_world::current().log(text("base_load", {a(ctx, 0), a(ctx, 1)}));
    vesk::gc::set_reg(ctx, vesk::reg::v0, 1);
}
void log_base_update(uint8_t*, CpuContext* ctx) { mission_interface_world::current().log(text("base_update", {a(ctx, 0)})); }
void log_base_created(uint8_t*, CpuContext* ctx) { mission_interface_world::current().log(text("base_created", {a(ctx, 0), a(ctx, 1)})); }
void log_base_destructor(uint8_t* rdram, CpuContext* ctx) {
    mission_interface_world::current().log(text("base_destructor", {a(ctx, 0), a(ctx, 1), vesk::ld_u32(rdram, a(ctx, 0) + 4)}));
}

struct Row {
    const char* name;
    uint32_t class_id, descriptor, factory_at, size, vtable;
    TranslatedFunction registration, factory, constructor, destructor, load, update, pass, descriptor_fn, created;
    TranslatedFunction reset, script, handler;
};

const Row rows[] = {
    {"section 4", 0x66, 0x801FE1D8, 0x801FE1B4, 0x13C, 0x801FD1A0, ovl3_func_801FE078, ovl3_func_801FE1B4,
     ovl3_func_801FE174, ovl3_func_801FE150, ovl3_func_801FD220, ovl3_func_801FE108, ovl3_func_801FE134,
     ovl3_func_801FE1A8, nullptr, ovl3_func_801FE0A4, ovl3_func_801FD25C, nullptr},
    {"section 5", 0x67, 0x801FFF28, 0x801FFF04, 0x59C, 0x801FD270, ovl4_func_801FFDC8, ovl4_func_801FFF04,
     ovl4_func_801FFEC4, ovl4_func_801FFEA0, ovl4_func_801FFCF4, ovl4_func_801FFDF4, ovl4_func_801FFE20,
     ovl4_func_801FFEF8, ovl4_func_801FFE3C, ovl4_func_801FD2E8, ovl4_func_801FD97C, ovl4_func_801FD684},
    {"section 6", 0x68, 0x8020114C, 0x80201124, 0x60C, 0x801FD23C, ovl5_func_8020101C, ovl5_func_80201124,
     ovl5_func_80200F14, ovl5_func_802010F4, ovl5_func_80200F48, ovl5_func_80201048, ovl5_func_80201074,
     ovl5_func_80201118, ovl5_func_80201090, ovl5_func_801FD2B8, ovl5_func_801FD948, ovl5_func_801FD634},
};

class MissionFrameTest : public mission_interface_world::World {
public:
    uint32_t run(TranslatedFunction f, std::initializer_list<uint32_t> args = {}) {
        set_args(args);
        call(f);
        return result_u32();
    }
    // The fakes for one row's script routines and the base routines they call.
    struct Fakes {
        explicit Fakes(const Row& r) : reset(r.reset, log_reset), script(r.script, log_script) {
            if (r.handler) handler = std::make_unique<ScopedFunctionReplacement>(r.handler, log_handler);
        }
        ScopedFunctionReplacement reset, script;
        std::unique_ptr<ScopedFunctionReplacement> handler;
        ScopedFunctionReplacement load{ovl1_func_80132C20, log_base_load}, update{ovl1_func_8013262C, log_base_update},
            created{ovl1_func_80132CC0, log_base_created}, destructor{ovl1_func_80132384, log_base_destructor};
    };
};

TEST_F(MissionFrameTest, RegistrationPutsTheDescriptorInTheRegistry) {
    for (const Row& r : rows) {
        EXPECT_EQ(run(r.registration), r.descriptor) << r.name;
        EXPECT_EQ(read_u16(r.descriptor), r.class_id) << r.name;
        EXPECT_EQ(read_u32(r.descriptor + 4), 0u) << r.name;
        EXPECT_EQ(read_u32(r.descriptor + 8), r.factory_at) << r.name;
        EXPECT_EQ(run(ovl1_func_801B4414, {r.class_id}), r.descriptor) << r.name;
        EXPECT_EQ(run(r.descriptor_fn), r.descriptor) << r.name;
    }
    // The same blob loaded again registers the same descriptor once more.
    run(rows[0].registration);
    const uint32_t reg = read_u32(ClassRegistry::at);
    EXPECT_EQ(read_u32(reg + ClassRegistry::count), 4u);
    const uint32_t s = read_u32(reg + ClassRegistry::sentinel);
    std::vector<uint32_t> order;
    for (uint32_t n = read_u32(s); n != s; n = read_u32(n)) order.push_back(read_u32(n + 8));
    EXPECT_EQ(order, (std::vector<uint32_t>{0x801FE1D8, 0x801FFF28, 0x8020114C, 0x801FE1D8}));
}

TEST_F(MissionFrameTest, TheFactoryLeavesTheBlobFieldsAsAllocated) {
    for (const Row& r : rows) {
        const uint32_t o = next_block;
        EXPECT_EQ(run(r.factory), o) << r.name;
        EXPECT_EQ(read_u32(o), 0u) << r.name;
        EXPECT_EQ(read_u32(o + 4), r.vtable) << r.name;
        EXPECT_EQ(read_u32(o + MissionScript::ending), 0u) << r.name;
        EXPECT_EQ(read_u32(o + 0xC), o + ((r.size + 15) & ~15u)) << r.name; // the event list's sentinel
        for (uint32_t off = 0x34; off < r.size; off += 4) ASSERT_EQ(read_u32(o + off), 0xDDDDDDDDu) << r.name << " " << off;
        EXPECT_EQ(read_u32(o + r.size), 0u) << r.name; // nothing beyond the object
    }
}

TEST_F(MissionFrameTest, LoadUpdateAndDestructor) {
    constexpr uint32_t o = 0x80487000;
    for (const Row& r : rows) {
        Fakes f(r);
        take_calls();
        EXPECT_EQ(run(r.load, {o, 0x5000}), 1u) << r.name;
        EXPECT_EQ(take_calls(), (std::vector<std::string>{text("reset", {o}), text("base_load", {o, 0x5000})})) << r.name;
        write_u32(o + MissionScript::ending, 1); // the script still runs after an ending
        run(r.update, {o});
        EXPECT_EQ(take_calls(), (std::vector<std::string>{text("base_update", {o}), text("script", {o})})) << r.name;
        write_u32(o + 4, 0x80110784);
        run(r.destructor, {o, 3});
        EXPECT_EQ(take_calls(), (std::vector<std::string>{text("base_destructor", {o, 3, r.vtable})})) << r.name;
        EXPECT_EQ(run(r.pass, {o}), 1u) << r.name;
    }
}

TEST_F(MissionFrameTest, ObjectCreatedHandsOverTheHandleThenTheObject) {
    constexpr uint32_t o = 0x80487000;
    for (const Row& r : rows) {
        if (!r.created) continue;
        Fakes f(r);
        const uint32_t g = make_obj({.slot = 12, .serial = 0x31});
        take_calls();
        run(r.created, {o, g});
        EXPECT_EQ(take_calls(), (std::vector<std::string>{text("handler", {o, (0x31u << 9) | 12}), text("base_created", {o, g})}))
            << r.name;
        write_u32(g + GameObj::serial, 0);
        run(r.created, {o, g});
        EXPECT_EQ(take_calls(), (std::vector<std::string>{text("handler", {o, 0}), text("base_created", {o, g})})) << r.name;
        run(r.created, {o, 0}); // no object: nothing
        EXPECT_TRUE(take_calls().empty()) << r.name;
    }
}

TEST_F(MissionFrameTest, TheLoadedBlobAnswersItsAddresses) {
    vesk::set_section_tables(game_sections, game_section_count, game_section_slot_count);
    vesk::reset_overlays();
    vesk::load_overlay_range(0x1D14D8, 0x801FD150, 0x2DE8); // section 5
    EXPECT_EQ(vesk::try_get_function(0x801FFDF4), ovl4_func_801FFDF4);
    EXPECT_NE(vesk::try_get_function(0x801FE108), ovl3_func_801FE108);
    vesk::unload_overlay_range(0x801FD150, 0x2DE8);
    vesk::load_overlay_range(0x1D0440, 0x801FD150, 0x1098); // section 4
    EXPECT_EQ(vesk::try_get_function(0x801FE108), ovl3_func_801FE108);
    EXPECT_NE(vesk::try_get_function(0x801FFDF4), ovl4_func_801FFDF4);
    vesk::set_section_tables(nullptr, 0, 0);
    vesk::reset_overlays();
}

} // namespace
