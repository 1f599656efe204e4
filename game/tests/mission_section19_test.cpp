// The section-19 mission's field initialiser and object-created work.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;

class Section19 : public MissionWorld {
protected:
    static constexpr uint32_t m = 0x80480000;
    void SetUp() override {
        load_section(19);
        for (uint32_t i = 0; i < 0x800; i += 4) write_u32(m + i, 0xEEEEEEEEu);
        write_f32(0x801FD158, 1.0f);
        write_f32(0x801FD15C, 2.0f);
        write_f32(0x801FD160, 3.0f);
    }
    void init() {
        set_args({m});
        call(ovl18_func_801FD310);
    }
    void created(uint32_t h) {
        set_args({m, h});
        call(ovl18_func_801FD678);
    }
    uint32_t obj(uint32_t k, uint16_t cls, uint16_t label = 0) {
        ObjectSpec s;
        s.serial = 0x40 + k;
        s.class_id = cls;
        s.label = label;
        return handle(object(k, s));
    }
};

// A naive reference of the initialiser's words.
uint32_t expected_word(uint32_t off) {
    auto in = [&](uint32_t a, uint32_t b) { return off >= a && off <= b; };
    if (in(0x24C, 0x24C) || in(0x268, 0x280) || in(0x2B8, 0x2B8)) return 0x3F800000u;
    if (in(0x284, 0x28C)) return 0x40000000u;
    if (in(0x250, 0x250) || in(0x258, 0x264)) return 0x40400000u;
    if (off == 0x5C) return 1;
    const uint32_t zeros[][2] = {{0x34, 0x34},   {0x50, 0x58},   {0x60, 0x7C},   {0x88, 0xA0},  {0xB0, 0xB0},
                                 {0xB8, 0xC4},   {0xCC, 0x144},  {0x364, 0x474}, {0x4B0, 0x4FC}, {0x510, 0x514},
                                 {0x528, 0x554}, {0x790, 0x790}, {0x798, 0x7A4}};
    for (auto& z : zeros)
        if (in(z[0], z[1])) return 0;
    return 0xEEEEEEEEu;
}

TEST_F(Section19, InitialiserWordsAndLabelsInOrder) {
    const uint32_t h12 = obj(1, 1, 12), h4 = obj(2, 1, 4), h15 = obj(3, 1, 15);
    init();
    const std::map<uint32_t, uint32_t> labels = {{0x500, h12}, {0x504, 0}, {0x50C, 0}, {0x518, h15},
                                                 {0x51C, 0},   {0x520, 0}, {0x524, h4}};
    for (uint32_t off = 0; off < 0x800; off += 4) {
        auto it = labels.find(off);
        EXPECT_EQ(read_u32(m + off), it != labels.end() ? it->second : expected_word(off)) << std::hex << off;
    }
}

// Labels 12, 11, 10, 15, 16, then +0x510/+0x514 cleared, then 3, 4.
std::vector<std::string>* g_order;
void label_probe(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = 0x80480000;
    g_order->push_back(std::to_string(vesk::gc::reg_u32(ctx, vesk::reg::a0)) + ":" +
                       std::to_string(vesk::ld_u32(rdram, m + 0x510)));
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0);
}
TEST_F(Section19, LabelOrderWithTheTwoWordsZeroedBetween16And3) {
    std::vector<std::string> order;
    g_order = &order;
    vesk::test::ScopedFunctionReplacement probe(ovl1_func_801B4148, label_probe);
    init();
    // +0x510 was zeroed by the first pass already: the probe sees 0 throughout.
    EXPECT_EQ(order, (std::vector<std::string>{"12:0", "11:0", "10:0", "15:0", "16:0", "3:0", "4:0"}));
}

TEST_F(Section19, ClassSixtyFourSlotsTestForZeroNotAlive) {
    init();
    std::vector<uint32_t> hs;
    for (uint32_t k = 0; k < 6; ++k) hs.push_back(obj(10 + k, 64));
    for (int i = 0; i < 5; ++i) created(hs[i]);
    destroy(mission_obj::slot_address(10)); // dead, but the slot is not cleared
    created(hs[5]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(read_u32(m + 0x4B8 + 4 * i), hs[i]);
}

TEST_F(Section19, VariantByteZeroFilesOnlyClass64) {
    init();
    const uint32_t a = obj(10, 114), b = obj(11, 64);
    created(a);
    created(b);
    EXPECT_EQ(read_u32(m + 0x510), 0u);
    EXPECT_EQ(read_u32(m + 0x4B8), b);
}

struct VariantCase {
    uint16_t cls;
    uint32_t slots[4];
    bool clears_138_when_full;
};

TEST_F(Section19, VariantTableByClass) {
    const VariantCase cases[] = {{114, {0x510, 0x514}, false}, {14, {0x530, 0x53C}, true},
                                 {17, {0x534, 0x538, 0x540, 0x544}, true}, {6, {0x528}, true},
                                 {16, {0x52C}, true}};
    uint32_t k = 10;
    for (const VariantCase& c : cases) {
        init();
        write_u8(mission_area::variant, 1);
        size_t n = 0;
        while (n < 4 && c.slots[n] != 0) ++n;
        std::vector<uint32_t> hs;
        for (size_t i = 0; i < n; ++i) {
            hs.push_back(obj(k++, c.cls));
            write_u32(m + 0x138, 1);
            created(hs.back());
            EXPECT_EQ(read_u32(m + c.slots[i]), hs.back()) << c.cls;
            EXPECT_EQ(read_u32(m + 0x138), c.cls == 114 ? 1u : 0u) << c.cls;
        }
        // All slots alive: one more is not stored, +0x138 still cleared by 14, 17, 6, 16.
        const uint32_t extra = obj(k++, c.cls);
        write_u32(m + 0x138, 1);
        created(extra);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(read_u32(m + c.slots[i]), hs[i]) << c.cls;
        EXPECT_EQ(read_u32(m + 0x138), c.clears_138_when_full ? 0u : 1u) << c.cls;
    }
}

TEST_F(Section19, Class70ClearsTheFlagsOnlyWhenStored) {
    init();
    write_u8(mission_area::variant, 1);
    const uint32_t a = obj(10, 70), b = obj(11, 70);
    write_u32(m + 0x134, 1);
    write_u32(m + 0x138, 1);
    created(a);
    EXPECT_EQ(read_u32(m + 0x4FC), a);
    EXPECT_EQ(read_u32(m + 0x134), 0u);
    EXPECT_EQ(read_u32(m + 0x138), 0u);
    write_u32(m + 0x134, 1);
    write_u32(m + 0x138, 1);
    created(b);
    EXPECT_EQ(read_u32(m + 0x4FC), a);
    EXPECT_EQ(read_u32(m + 0x134), 1u);
    EXPECT_EQ(read_u32(m + 0x138), 1u);
}

TEST_F(Section19, Class121OrderedOnlyWhenStored) {
    init();
    write_u8(mission_area::variant, 1);
    write_u32(m + 0x508, 0x1234);
    const uint32_t a = obj(10, 121), b = obj(11, 121), c = obj(12, 121);
    created(a);
    created(b);
    created(c);
    EXPECT_EQ(read_u32(m + 0x518), a);
    EXPECT_EQ(read_u32(m + 0x51C), b);
    EXPECT_EQ(events({"order5"}), (std::vector<std::string>{vesk::test::call_text("order5", {a, 0x1234, 1}),
                                                             vesk::test::call_text("order5", {b, 0x1234, 1})}));
}

} // namespace
