#include <cstring>
#include <vector>

#include "section_table.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

struct Entry {
    TranslatedFunction func;
    uint32_t vram;
};

// Every function of the formatter, the conversions and division helpers, the
// accessory pak, the OS internals and the debug link.
const std::vector<Entry> all_entries = {
    {func_8004A130, 0x8004A130U},
    {func_8004A188, 0x8004A188U},
    {func_8004A1C0, 0x8004A1C0U},
    {func_8004A1FC, 0x8004A1FCU},
    {func_8004A208, 0x8004A208U},
    {func_8004ABF0, 0x8004ABF0U},
    {func_8004AE40, 0x8004AE40U},
    {func_8004B3D0, 0x8004B3D0U},
    {func_8004B8D0, 0x8004B8D0U},
    {func_8004B954, 0x8004B954U},
    {func_8004BA90, 0x8004BA90U},
    {func_8004C07C, 0x8004C07CU},
    {func_8004C080, 0x8004C080U},
    {func_8004C4C0, 0x8004C4C0U},
    {func_8004C558, 0x8004C558U},
    {func_80051230, 0x80051230U},
    {func_80052EB0, 0x80052EB0U},
    {func_800530B0, 0x800530B0U},
    {func_800531D0, 0x800531D0U},
    {func_80053360, 0x80053360U},
    {func_80053470, 0x80053470U},
    {func_80053590, 0x80053590U},
    {func_80053760, 0x80053760U},
    {func_8003C61C, 0x8003C61CU},
    {func_80049084, 0x80049084U},
    {func_8004D684, 0x8004D684U},
    {func_8004DA60, 0x8004DA60U},
    {func_8004DD20, 0x8004DD20U},
    {func_8004DDA0, 0x8004DDA0U},
    {func_8004E31C, 0x8004E31CU},
    {func_80051750, 0x80051750U},
    {func_80051D50, 0x80051D50U},
    {func_80052270, 0x80052270U},
    {func_80052570, 0x80052570U},
    {func_80052820, 0x80052820U},
    {func_800528C0, 0x800528C0U},
    {func_80053FAC, 0x80053FACU},
    {func_8005427C, 0x8005427CU},
    {func_80055190, 0x80055190U},
    {func_80055870, 0x80055870U},
    {func_80055B0C, 0x80055B0CU},
    {func_80055BB0, 0x80055BB0U},
    {func_80055CE0, 0x80055CE0U},
    {func_80055D14, 0x80055D14U},
    {func_80055D58, 0x80055D58U},
    {func_80056F0C, 0x80056F0CU},
    {func_80057030, 0x80057030U},
    {func_8003C740, 0x8003C740U},
    {func_8003C774, 0x8003C774U},
    {func_8003C7A0, 0x8003C7A0U},
    {func_8003C7D4, 0x8003C7D4U},
    {func_8003C80C, 0x8003C80CU},
    {func_8003C840, 0x8003C840U},
    {func_8003C990, 0x8003C990U},
    {func_8003C9CC, 0x8003C9CCU},
    {func_8003CA08, 0x8003CA08U},
    {func_8003CAE0, 0x8003CAE0U},
    {func_8003CC58, 0x8003CC58U},
    {func_8003CC94, 0x8003CC94U},
    {func_8003CDA4, 0x8003CDA4U},
    {func_8003CE18, 0x8003CE18U},
    {func_8003CE8C, 0x8003CE8CU},
    {func_8003CF74, 0x8003CF74U},
    {func_8003D104, 0x8003D104U},
    {func_8003D1CC, 0x8003D1CCU},
    {func_8003D23C, 0x8003D23CU},
    {func_8003D458, 0x8003D458U},
    {func_8003D554, 0x8003D554U},
    {func_8003D6B4, 0x8003D6B4U},
    {func_8003D708, 0x8003D708U},
    {func_8003D760, 0x8003D760U},
    {func_8003D7C4, 0x8003D7C4U},
    {func_8003D7CC, 0x8003D7CCU},
    {func_8003D7F4, 0x8003D7F4U},
    {func_8003D800, 0x8003D800U},
    {func_8003D80C, 0x8003D80CU},
    {func_8003D814, 0x8003D814U},
    {func_8003D838, 0x8003D838U},
    {func_8003D848, 0x8003D848U},
    {func_8003D858, 0x8003D858U},
    {func_8003D860, 0x8003D860U},
    {func_8003D8E4, 0x8003D8E4U},
    {func_8003D904, 0x8003D904U},
    {func_8003D9EC, 0x8003D9ECU},
    {func_8003DAA0, 0x8003DAA0U},
    {func_8003DC54, 0x8003DC54U},
    {func_8003DCA8, 0x8003DCA8U},
    {func_8003DD28, 0x8003DD28U},
    {func_8003DE40, 0x8003DE40U},
    {func_8003DF58, 0x8003DF58U},
    {func_8003E038, 0x8003E038U},
    {func_8003E1B4, 0x8003E1B4U},
    {func_8003E32C, 0x8003E32CU},
};

// Bodies that do nothing, and the bus and register reads that give 0.
const std::vector<TranslatedFunction> inert = {
    func_8003C61C,
    func_80049084,
    func_8004D684,
    func_8004DA60,
    func_8004DD20,
    func_8004DDA0,
    func_8004E31C,
    func_80051750,
    func_80051D50,
    func_80052270,
    func_80052570,
    func_80052820,
    func_800528C0,
    func_80053FAC,
    func_8005427C,
    func_80055190,
    func_80055870,
    func_80055B0C,
    func_80055BB0,
    func_80055CE0,
    func_80055D14,
    func_80055D58,
    func_80056F0C,
    func_8003C740,
    func_8003C774,
    func_8003C7A0,
    func_8003C80C,
    func_8003C840,
    func_8003CA08,
    func_8003CAE0,
    func_8003CC58,
    func_8003CC94,
    func_8003CDA4,
    func_8003CE18,
    func_8003CE8C,
    func_8003CF74,
    func_8003D104,
    func_8003D1CC,
    func_8003D23C,
    func_8003D458,
    func_8003D554,
    func_8003D6B4,
    func_8003D708,
    func_8003D760,
    func_8003D7C4,
    func_8003D7CC,
    func_8003D7F4,
    func_8003D800,
    func_8003D80C,
    func_8003D814,
    func_8003D838,
    func_8003D848,
    func_8003D858,
    func_8003D860,
    func_8003D8E4,
    func_8003D904,
    func_8003D9EC,
    func_8003DAA0,
    func_8003DC54,
    func_8003DCA8,
    func_8003DD28,
    func_8003DE40,
    func_8003DF58,
    func_8003E038,
    func_8003E1B4,
    func_8003E32C,
};
const std::vector<TranslatedFunction> read_zero = {
    func_8003C7D4,
    func_8003C990,
    func_8003C9CC,
    func_80057030,
};

TEST(SdkRegistration, EveryAddressHasItsOwnEntryInTheMainSegment) {
    const SectionTableEntry& main = game_sections[0];
    for (const Entry& e : all_entries) {
        const uint32_t offset = e.vram - main.ram;
        bool found = false;
        for (size_t i = 0; i < main.num_funcs; ++i)
            if (main.funcs[i].offset == offset) {
                found = true;
                EXPECT_EQ(main.funcs[i].func, e.func) << std::hex << e.vram;
                EXPECT_GT(main.funcs[i].rom_size, 0u) << std::hex << e.vram;
            }
        EXPECT_TRUE(found) << std::hex << e.vram;
    }
}

class InertTest : public vesk::test::GameTest {
protected:
    // Console memory these routines would touch: event table, serial buffers,
    // PI records, debug-port queues, region table, link globals, stacks.
    static constexpr uint32_t watched[][2] = {
        {0x80000000, 0x400},  {0x8006C000, 0x800},  {0x80107400, 0x200}, {0x80108500, 0x900},
        {0x80109800, 0x100},  {0x80109600, 0x60},   {0x8010EA80, 0xC0},  {0x8010FE80, 0x40},
        {0x80100000, 0x1000}, {stack_top - 0x400, 0x400},
    };

    void fill() {
        uint32_t k = 1;
        for (auto& w : watched)
            for (uint32_t i = 0; i < w[1]; i += 4) write_u32(w[0] + i, k++ * 0x9E3779B1u);
        for (int r = 1; r < 32; ++r)
            if (r != vesk::reg::sp) ctx.r[r] = vesk::sext32(0x80100000u + 16 * static_cast<uint32_t>(r));
    }
    std::vector<uint32_t> snapshot() {
        std::vector<uint32_t> v;
        for (auto& w : watched)
            for (uint32_t i = 0; i < w[1]; i += 4) v.push_back(read_u32(w[0] + i));
        return v;
    }
};

TEST_F(InertTest, CallsChangeNoRegisterAndNoMemory) {
    for (TranslatedFunction f : inert) {
        fill();
        const std::vector<uint32_t> before = snapshot();
        CpuContext saved;
        std::memcpy(&saved, &ctx, sizeof ctx);
        call(f);
        EXPECT_EQ(std::memcmp(&saved, &ctx, sizeof ctx), 0) << reinterpret_cast<void*>(f);
        EXPECT_EQ(snapshot(), before) << reinterpret_cast<void*>(f);
    }
}

TEST_F(InertTest, BusReadsGiveZero) {
    for (TranslatedFunction f : read_zero) {
        fill();
        const std::vector<uint32_t> before = snapshot();
        CpuContext saved;
        std::memcpy(&saved, &ctx, sizeof ctx);
        set_args({0xB1FFFFF0, 0xB1FFFFF3});
        saved.r[vesk::reg::a0] = ctx.r[vesk::reg::a0];
        saved.r[vesk::reg::a1] = ctx.r[vesk::reg::a1];
        call(f);
        EXPECT_EQ(result_u32(), 0u);
        saved.r[vesk::reg::v0] = 0;
        EXPECT_EQ(std::memcmp(&saved, &ctx, sizeof ctx), 0) << reinterpret_cast<void*>(f);
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace
