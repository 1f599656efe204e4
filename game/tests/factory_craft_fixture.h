#pragma once
// A production craft of team 2 for the factory and constructor tests: the
// production-craft constructor faked as it sets the words the panels read,
// scrap cost and pilots read straight from the class record, and a vtable
// whose slot 28 answers what the test says.

#include "object_fixture.h"

namespace objtest {

inline uint32_t g_busy_answer = 0;

class ProductionCraftTest : public ObjectTest {
protected:
    static void production_ctor(uint8_t* rdram, CpuContext* ctx) {
        const uint32_t o = arg(ctx, 0), cls = arg(ctx, 2);
        vesk::st_u32(rdram, o + 0x230, cls + 0x168);
        vesk::st_u32(rdram, o + 0x234, 0);
        vesk::st_u32(rdram, o + 0x23C, 1);
        vesk::st_u32(rdram, o + 0x240, 1);
        vesk::st_u32(rdram, o + 0x1A0, 0);
        set_reg(ctx, v0, o);
    }
    static void cost(uint8_t* rdram, CpuContext* ctx) { set_reg(ctx, v0, vesk::ld_u8(rdram, arg(ctx, 1) + 0x28)); }
    static void pilots(uint8_t* rdram, CpuContext* ctx) { set_reg(ctx, v0, vesk::ld_u8(rdram, arg(ctx, 1) + 0x2A)); }
    static void busy_answer(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, g_busy_answer); }

    void SetUp() override {
        ObjectTest::SetUp();
        g_busy_answer = 0;
        fakes.replace(ovl1_func_8018D538, production_ctor);
        fakes.replace(ovl1_func_8017BF80, cost);
        fakes.replace(ovl1_func_8017BF18, pilots);
        answering = vtable_at(8);
        set_slot(answering, 28, host_at(2, busy_answer));
        set_slot(answering, 1, host_at(3, busy_answer));
        for (uint32_t i = 0; i < 90; ++i) write_u32(rec + 4 * i, 0);
        write_u32(rec + TeamRec::scrap, 10);
        write_u32(rec + TeamRec::pilots, 2);
    }
    // A class of the production list: scrap cost, pilots, category, team unit slot range.
    uint32_t buildable(uint32_t i, uint8_t scrap, uint8_t pilot_count = 0, uint8_t category = 0x15, int32_t first = -1,
                       int32_t last = -1) {
        const uint32_t c = make_class(i, category);
        write_u8(c + ObjClassInfo::scrap, scrap);
        write_u8(c + ObjClassInfo::pilots, pilot_count);
        write_u32(c + ObjClassInfo::slot_first, static_cast<uint32_t>(first));
        write_u32(c + ObjClassInfo::slot_last, static_cast<uint32_t>(last));
        return c;
    }
    // Builds the craft of class cls (production list at cls + 0x168) with ctor in slot 3.
    uint32_t build(TranslatedFunction ctor, uint32_t cls) {
        const uint32_t o = place(3, 33, make_node(3), cls);
        run(ctor, {o, node_at(3), cls});
        write_u32(o + GameObj::team, 2);
        write_u32(o + GameObj::team_rec, rec);
        return o;
    }
    std::vector<uint32_t> words(uint32_t o) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < 11; ++i) v.push_back(read_u32(o + GameObj::commands + 4 * i));
        return v;
    }
    const uint32_t rec = TeamRec::of(2);
    uint32_t answering = 0;
};

} // namespace objtest
