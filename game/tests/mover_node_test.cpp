#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t node = 0x80600000, root = 0x80600100, other = 0x80600200;
constexpr uint32_t data = 0x80610000, root_data = 0x80610100, event = 0x80620000, heap_block = 0x80630000;

std::vector<std::string> g_log;
uint32_t g_root = 0, g_found = 0, g_heap = 0;
uint32_t reg(CpuContext* ctx, int r) { return static_cast<uint32_t>(ctx->r[r]); }
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}
void fake_root(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = static_cast<int32_t>(g_root); }
void fake_search(uint8_t*, CpuContext* ctx) {
    g_log.push_back("search " + hex(reg(ctx, vesk::reg::a0)) + " " + hex(reg(ctx, vesk::reg::a1)));
    ctx->r[vesk::reg::v0] = reg(ctx, vesk::reg::a0) == other ? static_cast<int32_t>(g_found) : 0;
}
void fake_end_role(uint8_t*, CpuContext* ctx) { g_log.push_back("end " + hex(reg(ctx, vesk::reg::a0))); }
void fake_apply(uint8_t*, CpuContext* ctx) { g_log.push_back("apply " + hex(reg(ctx, vesk::reg::a0))); }
void fake_flags(uint8_t*, CpuContext* ctx) {
    g_log.push_back("flags " + hex(reg(ctx, vesk::reg::a0)) + " " + hex(reg(ctx, vesk::reg::a1)));
}
void fake_unlink(uint8_t*, CpuContext* ctx) { g_log.push_back("unlink " + hex(reg(ctx, vesk::reg::a0))); }
// The spawn takes (id, source node, x, y, z as float bits: a2, a3 and the stack word sp+0x10).
void fake_effect(uint8_t* rdram, CpuContext* ctx) {
    g_log.push_back("effect " + std::to_string(reg(ctx, vesk::reg::a0)) + " " + hex(reg(ctx, vesk::reg::a1)) + " " +
                    hex(reg(ctx, vesk::reg::a2)) + " " + hex(reg(ctx, vesk::reg::a3)) + " " +
                    hex(vesk::gc::arg_u32(rdram, ctx, 4)));
}
void fake_alloc(uint8_t*, CpuContext* ctx) {
    g_log.push_back("alloc " + hex(reg(ctx, vesk::reg::a0)));
    ctx->r[vesk::reg::v0] = static_cast<int32_t>(g_heap);
}
void fake_reset(uint8_t*, CpuContext* ctx) { g_log.push_back("reset " + hex(reg(ctx, vesk::reg::a0))); }

class MoverTest : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement root_{&ovl1_func_80129360, &fake_root};
    ScopedFunctionReplacement search_{&ovl1_func_80129810, &fake_search};
    ScopedFunctionReplacement end_{&ovl1_func_80126ACC, &fake_end_role};
    ScopedFunctionReplacement apply_{&func_80031D5C, &fake_apply};
    ScopedFunctionReplacement flags_{&ovl1_func_8012917C, &fake_flags};
    ScopedFunctionReplacement unlink_{&ovl1_func_801297AC, &fake_unlink};
    ScopedFunctionReplacement effect_{&ovl1_func_801654B0, &fake_effect};
    ScopedFunctionReplacement alloc_{&func_8002C5CC, &fake_alloc};
    ScopedFunctionReplacement reset_{&ovl1_func_80121A74, &fake_reset};

    void SetUp() override {
        g_log.clear();
        g_root = g_found = g_heap = 0;
        write_u32(node + SceneNode::kind, 13);
        write_u32(node + SceneNode::kind_data, data);
        write_f32(0x80110340, 1.0f);
        write_f32(0x80110344, 1.0f);
        write_f32(0x80110348, 1.0f);
        write_f32(0x8011034C, 3.0f);
        write_f32(0x80110350, 2.0f);
        write_f32(0x80110354, -0.5f);
        write_f32(0x80110358, 0.5f);
    }
    void hits(uint32_t d, int32_t v) { write_u32(d + 0xA4, static_cast<uint32_t>(v)); }
    int32_t hits(uint32_t d) { return static_cast<int32_t>(read_u32(d + 0xA4)); }
    uint32_t hit(uint32_t n, uint16_t mask, std::initializer_list<int32_t> amounts) {
        write_u16(event + 8, mask);
        uint32_t i = 0;
        for (const int32_t a : amounts) write_u32(event + 0x0C + 4 * i++, static_cast<uint32_t>(a));
        set_args({n, event});
        call(&ovl1_func_8012855C);
        return result_u32();
    }
};

TEST_F(MoverTest, DamageInMaskOrder) {
    struct Case {
        int32_t hp;
        uint16_t mask;
        std::initializer_list<int32_t> amounts;
        uint32_t destroyed;
        int32_t left;
    } cases[] = {
        {100, 1, {100, 0, 0, 0}, 0, 0},   // an equal hit does not destroy
        {0, 8, {0, 0, 0, 1}, 1, 0},       // any positive hit on 0 destroys
        {100, 5, {30, 999, 50, 0}, 0, 20}, // bits 0 and 2 only
        {100, 15, {60, 30, 20, 5}, 1, 0},  // bit 2 destroys, bit 3 never applied
        {100, 0, {500, 500, 500, 500}, 0, 100},
        {100, 1, {-20, 0, 0, 0}, 0, 120},
    };
    write_f32(node + SceneNode::position, 1.5f);
    write_f32(node + SceneNode::position + 4, -2.0f);
    write_f32(node + SceneNode::position + 8, 3.25f);
    for (const Case& c : cases) {
        g_log.clear();
        hits(data, c.hp);
        EXPECT_EQ(hit(node, c.mask, c.amounts), c.destroyed) << c.hp << " " << c.mask;
        EXPECT_EQ(hits(data), c.left) << c.hp << " " << c.mask;
        // effect 418 at the mover's translation (1.5, -2, 3.25), the mover as its source
        if (c.destroyed)
            EXPECT_EQ(g_log, (std::vector<std::string>{"flags 80600000 200", "unlink 80600000",
                                                       "effect 418 80600000 3fc00000 c0000000 40500000"}));
        else
            EXPECT_TRUE(g_log.empty());
    }
}

TEST_F(MoverTest, PartWithoutDataDamagesAMoverRoot) {
    write_u32(node + SceneNode::kind_data, 0);
    write_u32(root + SceneNode::kind, 13);
    write_u32(root + SceneNode::kind_data, root_data);
    hits(root_data, 10);
    g_root = root;
    EXPECT_EQ(hit(node, 1, {4}), 0u);
    EXPECT_EQ(hits(root_data), 6);
    write_u32(root + SceneNode::kind, 12); // not a mover root
    EXPECT_EQ(hit(node, 1, {4}), 0u);
    EXPECT_EQ(hits(root_data), 6);
    g_root = 0;
    EXPECT_EQ(hit(node, 1, {4}), 0u);
}

TEST_F(MoverTest, RootTakesOverTheFirstMoverBelow) {
    // root (no link) with children node, other; the mover is found under other
    write_u32(root + SceneNode::kind_data, root_data);
    write_u32(root + SceneNode::first_child, node);
    write_u32(node + SceneNode::next_sibling, other);
    write_u32(other + SceneNode::kind_data, data);
    g_found = other;
    for (uint32_t i = 0; i < 0xAC; i += 4) write_u32(data + i, 0x1000 + i);
    write_f32(data + 0xA0, 4.0f);
    write_f32(root + SceneNode::position, 7.0f);
    set_args({root});
    call(&ovl1_func_8012838C);
    EXPECT_EQ(g_log, (std::vector<std::string>{"search 80600000 d", "search 80600200 d", "end 80600200",
                                               "apply 80610184"}));
    EXPECT_EQ(read_u32(root_data + 0x9C), 0x1000u + 0x9C);
    EXPECT_EQ(read_u32(root_data + 0xA4), 0x1000u + 0xA4);
    EXPECT_F32_BITS(read_f32(root_data + 0x90), 7.0f);
    EXPECT_F32_BITS(read_f32(root_data + 0x78), 7.0f);
    EXPECT_F32_BITS(read_f32(root_data + 0xA0), 0.5f); // 2 / 4
}

TEST_F(MoverTest, PartSettlesOnlyBelowANonMoverRoot) {
    write_u32(node + SceneNode::back, root);
    write_f32(data + 0xA0, 4.0f);
    g_root = root;
    write_u32(root + SceneNode::kind, 13);
    set_args({node});
    call(&ovl1_func_8012838C);
    EXPECT_TRUE(g_log.empty());
    EXPECT_F32_BITS(read_f32(data + 0xA0), 4.0f);
    write_u32(root + SceneNode::kind, 2);
    call(&ovl1_func_8012838C);
    EXPECT_EQ(g_log, (std::vector<std::string>{"apply 80610084"}));
    EXPECT_F32_BITS(read_f32(data + 0xA0), 0.5f);
}

TEST_F(MoverTest, GlidesArrivesAndSwaps) {
    write_f32(data + 0x78, 1.0f); // other end x
    write_f32(data + 0x84, 10.0f); // target x
    write_f32(data + 0xA0, 0.5f);
    write_f32(0x802D50CC, 0.5f);   // t = 0.25
    set_args({node});
    call(&ovl1_func_8012875C);
    EXPECT_EQ(result_u32(), data);
    set_args({node});
    call(&ovl1_func_80128100);
    EXPECT_F32_BITS(read_f32(data + 0x90), 0.0f + 0.25f * 10.0f);
    EXPECT_F32_BITS(read_f32(node + SceneNode::position), 2.5f);
    EXPECT_EQ(read_u32(data + 0x9C), 0u);
    // a rate above the limit lands on the target in one frame, which swaps the ends and stops
    write_f32(0x802D50CC, 8.0f);
    set_args({node});
    call(&ovl1_func_80128100);
    EXPECT_F32_BITS(read_f32(data + 0x90), 10.0f);
    EXPECT_F32_BITS(read_f32(data + 0x84), 1.0f);
    EXPECT_F32_BITS(read_f32(data + 0x78), 10.0f);
    EXPECT_EQ(read_u32(data + 0x9C), 1u);
    EXPECT_F32_BITS(read_f32(node + SceneNode::position), 10.0f);
    // stopped: nothing moves
    write_f32(data + 0x90, 3.0f);
    set_args({node});
    call(&ovl1_func_80128100);
    EXPECT_F32_BITS(read_f32(data + 0x90), 3.0f);
}

TEST_F(MoverTest, ArrivalBand) {
    struct Case {
        float x, y, z;
        uint32_t want;
    } cases[] = {{0, 0, 0, 1}, {0.49f, -0.49f, 0, 1}, {0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 7, 0}};
    for (const Case& c : cases) {
        uint32_t b[3];
        std::memcpy(&b[0], &c.x, 4);
        std::memcpy(&b[1], &c.y, 4);
        std::memcpy(&b[2], &c.z, 4);
        set_args({b[0], b[1], b[2]});
        call(&ovl1_func_80128770);
        EXPECT_EQ(result_u32(), c.want) << c.x << " " << c.y << " " << c.z;
    }
}

TEST_F(MoverTest, CreateAndSetUp) {
    set_args({});
    call(&ovl1_func_80128300);
    EXPECT_EQ(result_u32(), 0u);
    g_heap = heap_block;
    call(&ovl1_func_80128300);
    EXPECT_EQ(result_u32(), heap_block);
    EXPECT_EQ(g_log, (std::vector<std::string>{"alloc ac", "alloc ac", "reset 80630000"}));
    EXPECT_EQ(read_u32(heap_block + 0x9C), 1u);
    EXPECT_F32_BITS(read_f32(heap_block + 0xA0), 3.0f);
    EXPECT_EQ(read_u32(heap_block + 0xA4), 400u);
    EXPECT_EQ(read_u32(heap_block + 0xA8), 400u);

    float tx = 1.0f, ty = 2.0f, tz = 3.0f, tr = 9.0f;
    uint32_t b[4];
    std::memcpy(&b[0], &tx, 4);
    std::memcpy(&b[1], &ty, 4);
    std::memcpy(&b[2], &tz, 4);
    std::memcpy(&b[3], &tr, 4);
    write_u32(data + 0x9C, 0);
    set_args({node, b[0], b[1], b[2], b[3], 77});
    call(&ovl1_func_8012870C);
    EXPECT_EQ(result_u32(), 1u);
    EXPECT_EQ(reg(&ctx, vesk::reg::a0), 77u);
    EXPECT_F32_BITS(read_f32(data + 0x88), 2.0f);
    EXPECT_F32_BITS(read_f32(data + 0xA0), 9.0f);
    EXPECT_EQ(read_u32(data + 0xA4), 77u);
    EXPECT_EQ(read_u32(data + 0xA8), 77u);
    EXPECT_EQ(read_u32(data + 0x9C), 1u);
    // no data: still 1
    write_u32(node + SceneNode::kind_data, 0);
    set_args({node, b[0], b[1], b[2], b[3], 5});
    call(&ovl1_func_8012870C);
    EXPECT_EQ(result_u32(), 1u);
    set_args({node});
    call(&ovl1_func_8012875C);
    EXPECT_EQ(result_u32(), 0u);
}

void fake_props(uint8_t* rdram, CpuContext* ctx) {
    g_log.push_back("props " + hex(reg(ctx, vesk::reg::a1)));
    const uint32_t p = reg(ctx, vesk::reg::a0);
    for (uint32_t i = 0; i < 3; ++i) vesk::st_f32(rdram, p + 0x18 + 4 * i, 1.5f + static_cast<float>(i));
}
std::vector<float> g_velocity;
void fake_deliver(uint8_t* rdram, CpuContext* ctx) {
    g_log.push_back("deliver " + hex(reg(ctx, vesk::reg::a0)) + " " + hex(reg(ctx, vesk::reg::a1)) + " " +
                    hex(reg(ctx, vesk::reg::a3)) + " " +
                    hex(vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10)));
    g_velocity.clear();
    for (uint32_t i = 0; i < 3; ++i) g_velocity.push_back(vesk::ld_f32(rdram, reg(ctx, vesk::reg::a2) + 4 * i));
}

TEST_F(MoverTest, PairContactDeliversWithTheOtherVelocity) {
    ScopedFunctionReplacement p(&ovl1_func_80126C94, &fake_props);
    ScopedFunctionReplacement d(&ovl1_func_80131BC4, &fake_deliver);
    set_args({node, other, 0x80640000});
    call(&ovl1_func_80128698);
    EXPECT_EQ(g_log, (std::vector<std::string>{"props 80600200", "deliver 80600000 80600200 8064006c 80640054"}));
    EXPECT_EQ(g_velocity, (std::vector<float>{1.5f, 2.5f, 3.5f}));
}

TEST_F(MoverTest, MotionIsZeroAndTheEarlyEntryMoves) {
    write_u32(0x80640000, 0xFFFFFFFF);
    write_u32(0x80640010, 0xFFFFFFFF);
    set_args({node, 0x80640000, 0x80640010});
    call(&ovl1_func_80128668);
    EXPECT_EQ(read_u32(0x80640000), 0u);
    EXPECT_EQ(read_u32(0x80640008), 0u);
    EXPECT_EQ(read_u32(0x80640010), 0u);

    write_f32(data + 0x84, 4.0f);
    write_f32(data + 0xA0, 0.5f);
    write_f32(0x802D50CC, 1.0f);
    set_args({node});
    ctx.r[vesk::reg::t9] = 1;
    ctx.r[vesk::reg::t3] = 0x100;
    call(&ovl1_func_801280F8);
    EXPECT_EQ(reg(&ctx, vesk::reg::t8), 0x42Fu);
    EXPECT_EQ(reg(&ctx, vesk::reg::t7), 0x7400u);
    EXPECT_F32_BITS(read_f32(data + 0x90), 2.0f);
}

} // namespace
