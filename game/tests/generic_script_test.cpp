#include <string>
#include <vector>

#include "nav_fixture.h"

using nav_test::g_heap;
using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;

namespace {

std::vector<std::string> g_log;
void log2(const char* name, CpuContext* ctx) {
    g_log.push_back(std::string(name) + " " + std::to_string(reg_u32(ctx, vesk::reg::a0)) + " " +
                    std::to_string(reg_u32(ctx, vesk::reg::a1)));
}

class GenericScriptTest : public nav_test::HeapTest {
protected:
    GenericScriptTest() {
        g_log.clear();
        write_string(0x8011F11C, "gen");
        write_string(0x8011F100, "g1");
        write_string(0x8011F104, "second");
        write_string(0x8011F10C, "third");
        write_string(0x8011F114, "fourth");
    }
};

TEST_F(GenericScriptTest, StaticConstructionEntersTheNamedEntry) {
    ScopedFunctionReplacement base(ovl1_func_80132E6C, [](uint8_t*, CpuContext* ctx) { log2("named", ctx); });
    call(ovl1_func_801B0040);
    EXPECT_EQ(g_log, (std::vector<std::string>{"named " + std::to_string(0x802D5FB0u) + " " + std::to_string(0x8011F11Cu)}));
    EXPECT_EQ(read_u32(0x802D5FB4), 0x8011F198u);
}

TEST_F(GenericScriptTest, EachOfTheFiveNamesSelectsTheClass) {
    write_u32(0x802D5FB0, 0x8011F11C);
    struct Case {
        const char* name;
        int32_t want;
    };
    for (const Case& c : {Case{"gen", 1}, {"g1", 1}, {"second", 1}, {"third", 1}, {"fourth", 1}, {"other", 0},
                          {"ge", 0}, {"g1x", 0}, {"", 0}}) {
        write_string(0x80480000, c.name);
        set_args({0x802D5FB0, 0x80480000});
        call(ovl1_func_801B0118);
        EXPECT_EQ(result_s32(), c.want) << c.name;
    }
}

TEST_F(GenericScriptTest, FactoryConstructorDestructorAndUpdate) {
    ScopedFunctionReplacement ctor(ovl1_func_80132DC0, [](uint8_t* rdram, CpuContext* ctx) {
        log2("base", ctx);
        vesk::st_u32(rdram, reg_u32(ctx, vesk::reg::a0) + 4, 0x80110784);
        vesk::gc::set_reg(ctx, vesk::reg::v0, reg_u32(ctx, vesk::reg::a0));
    });
    call(ovl1_func_801B00F4);
    const uint32_t o = result_u32();
    EXPECT_EQ(g_heap.sizes, (std::vector<uint32_t>{0x34}));
    EXPECT_EQ(o, g_heap.blocks[0]);
    EXPECT_EQ(read_u32(o + 4), 0x8011F120u);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].rfind("base " + std::to_string(o) + " ", 0), 0u);

    g_log.clear();
    ScopedFunctionReplacement dtor(ovl1_func_80132384, [](uint8_t* rdram, CpuContext* ctx) {
        log2("base dtor", ctx);
        EXPECT_EQ(vesk::ld_u32(rdram, reg_u32(ctx, vesk::reg::a0) + 4), 0x8011F120u);
    });
    write_u32(o + 4, 0);
    set_args({o, 3});
    call(ovl1_func_801B009C);
    EXPECT_EQ(g_log, (std::vector<std::string>{"base dtor " + std::to_string(o) + " 3"}));

    g_log.clear();
    ScopedFunctionReplacement update(ovl1_func_8013262C, [](uint8_t*, CpuContext* ctx) { log2("base update", ctx); });
    set_args({o, 77});
    call(ovl1_func_801B0080);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].rfind("base update " + std::to_string(o) + " ", 0), 0u);
    EXPECT_TRUE(g_heap.freed.empty());
}

} // namespace
