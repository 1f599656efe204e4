// The game's text routines with a text in the last bytes of console memory and
// no end byte behind it, where a mod's heap or a buffer the formatter filled
// ends: the text ends there, as the C library's strlen says, and nothing past
// memory is read or written.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "format_fixture.h"
#include "frontend/display_lists.h"
#include "records/session.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t end = vesk::rdram_base_vram + static_cast<uint32_t>(vesk::rdram_usable_size);
constexpr uint32_t tail = end - 16; // the text: the last 16 bytes of memory
constexpr uint8_t A = 'A';          // as a glyph index too (glyph 65)

// Fixed addresses of the text systems.
constexpr uint32_t char_map = 0x800C0400;
constexpr uint32_t font0 = 0x8006AA64, font1 = 0x8006A210;
constexpr uint32_t pen_scale_x = 0x8006B138, pen_scale_y = 0x8006B13C;
constexpr uint32_t glyph_strings = 0x800BF3B8;
constexpr uint32_t bank_strings = 0x800BEA78, string_count = 0x800BEA70;
constexpr uint32_t queue = 0x800BF460, queue_count = 0x8006B150;
constexpr uint32_t plain_buffer = 0x80223AC8, plain_table = 0x8023B1D0, front_queue = 0x8023B368;
// Places of the test's own.
constexpr uint32_t layout = 0x80310000, list = 0x80320000, format = 0x80330000, hello = 0x80340000,
                   path = 0x80350000, pak_name = 0x80360000;

// The front end's text banks: their ROM places and sizes, and where they go.
constexpr uint32_t bank_a = 0x80137634, bank_b = 0x8013763C, message_data = 0x80224A68;
constexpr uint32_t message_count = 0x8023A9FC, message_table = 0x8023AA00;
constexpr uint32_t rom_a = 0xB0100000, rom_b = 0xB0200000;
// The graphics directory and cache (main segment).
constexpr uint32_t gfx_directory_ptr = 0x800B8460, gfx_directory = 0x80250000, gfx_cache = 0x800B8498;

// The cartridge read of a text bank: its Yay0 block lands where the read
// asked. Bank B's header declares 0x60000000 bytes (more than memory holds)
// and puts its back references outside memory, as a patched ROM may; bank A
// holds one message, "AB".
void bank_read(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rom = static_cast<uint32_t>(ctx->r[vesk::reg::a3]);
    const uint32_t ram = vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10);
    ctx->r[vesk::reg::v0] = 0;
    if (rom != rom_a && rom != rom_b) return;
    const bool broken = rom == rom_b;
    const uint32_t header[] = {0x59617930, broken ? 0x60000000u : 3u, broken ? 0x7FFFFFF0u : 0x14u, 0x14,
                               broken ? 0u : 0xE0000000u}; // a reference first, or three literals
    for (uint32_t i = 0; i < 5; ++i) vesk::st_u32(rdram, ram + 4 * i, header[i]);
    const uint8_t literals[] = {'A', 'B', 0xFF};
    for (uint32_t i = 0; i < 3; ++i) vesk::st_u8(rdram, ram + 0x14 + i, literals[i]);
}
void read_done(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 0; }

// The pause screen's backdrop blocks (its table, and a modded block's ROM
// place): the block declares 256 bytes, a literal 'B' then copies of it.
constexpr uint32_t backdrop_table = 0x80110ED4, rom_backdrop = 0xB0300000;
void backdrop_read(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rom = static_cast<uint32_t>(ctx->r[vesk::reg::a3]);
    const uint32_t ram = vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10);
    ctx->r[vesk::reg::v0] = 0;
    if (rom != rom_backdrop) return;
    const uint32_t header[] = {0x59617930, 0x100, 0x14, 0x18, 0x80000000};
    for (uint32_t i = 0; i < 5; ++i) vesk::st_u32(rdram, ram + 4 * i, header[i]);
    vesk::st_u16(rdram, ram + 0x14, 0xF000); // 17 bytes from 1 back
    vesk::st_u16(rdram, ram + 0x16, 0xF000);
    vesk::st_u8(rdram, ram + 0x18, 'B');
}
// The pause screen's fonts, loaded up to g_fonts_end.
uint32_t g_fonts_end = 0;
void fonts_loaded(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = g_fonts_end; }

// The glyph widths the rows add up: 'A' is code 3 of the character map.
constexpr int32_t width_of_code_3 = 7, width_of_glyph_65 = 5;

class TextAtMemoryEndTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        write_bytes(char_map, {'x', 'y', 'z', A});
        glyph(font1, 3, width_of_code_3);
        glyph(font1, A, width_of_glyph_65);
        glyph(font0, A, 8);
        write_u32(pen_scale_x, 1024);
        write_u32(pen_scale_y, 1024);
        write_string(hello, "hello");
        call(&func_80033F7C);     // the main segment's queue, empty
        call(&ovl0_func_8012B520); // the front end's
        set_args({0x400, 0x400});
        call(&ovl0_func_8012B474);
        // The main segment's viewport, for its queue's drawing.
        write_u32(0x800A4748 + 0x40, 0x80057AC0);
        const uint16_t limits[] = {0, 0, 319, 239};
        for (uint32_t i = 0; i < 4; ++i) write_u16(0x80057AC0 + 0x10 + 2 * i, limits[i]);
        fill_tail(A);
        // The formatter's data, and its buffer sink, which it calls by address.
        format_fixture::plant(rdram);
        vesk::add_function_address(0x8004A188, func_8004A188);
    }
    void TearDown() override { vesk::remove_function_address(0x8004A188); }
    void fill_tail(uint8_t c) {
        for (uint32_t i = 0; i < 16; ++i) write_u8(tail + i, c);
    }
    std::string tail_text() {
        std::string t;
        for (uint32_t i = 0; i < 16; ++i) t += static_cast<char>(read_u8(tail + i));
        return t;
    }
    void glyph(uint32_t font, uint32_t g, int16_t width) {
        const uint32_t e = font + 10 * g;
        write_u16(e, static_cast<uint16_t>(width)); // advance
        write_u16(e + 6, 9);                        // height
    }
    // Bytes from addr up to the end byte.
    std::vector<uint8_t> bytes_until(uint32_t addr, uint8_t stop) {
        std::vector<uint8_t> v;
        for (uint8_t c; (c = read_u8(addr)) != stop; ++addr) v.push_back(c);
        return v;
    }
    // A kind-1 record of glyph string 0 in the main segment's queue.
    void queue_glyph_string_record(uint32_t at) {
        write_u32(glyph_strings, at);
        write_u8(queue + 2, 1);
        write_u32(queue + 8, 1024);
        write_u32(queue + 12, 1024);
        write_u32(queue + 24, 319);
        write_u32(queue + 28, 239);
        write_u8(queue_count, 1);
    }
    // The pause screen's set-up with its fonts loaded up to fonts_end and
    // backdrop b; its three results go to layout.
    void pause_setup(uint32_t fonts_end, uint8_t b) {
        g_fonts_end = fonts_end;
        for (uint32_t i = 0; i < 11; ++i) {
            write_u32(backdrop_table + 8 * i, i == 4 ? 0 : rom_backdrop);
            write_u32(backdrop_table + 8 * i + 4, i == 4 ? 0 : 0x20);
        }
        write_u8(Session::backdrop, b);
        vesk::test::ScopedFunctionReplacement fonts(&func_80032CB4, &fonts_loaded);
        vesk::test::ScopedFunctionReplacement dma(&func_8003F9C0, &backdrop_read);
        vesk::test::ScopedFunctionReplacement wait(&func_8004DE70, &read_done);
        set_args({layout, layout + 4, layout + 8});
        call(&ovl2_func_80112F78);
    }
    // The glyph rectangles (0xE4) in the list from `list` up to the result.
    size_t glyph_rectangles() {
        size_t n = 0;
        for (uint32_t p = list; p < result_u32(); p += 8) n += read_u32(p) >> 24 == 0xE4;
        return n;
    }
};

} // namespace

// Before the rule each row read on past the last byte and the process died: a
// row runs in a child process first, and in this one once the child returned.
TEST_F(TextAtMemoryEndTest, TextsThatRunToTheEndOfConsoleMemoryEndThere) {
    const std::vector<uint8_t> sixteen(16, A), sixteen_code_3(16, 3), five(5, A);
    struct Row {
        const char* what;
        std::function<void()> run;
        std::function<void()> check;
    } rows[] = {
        {"queue literal text (main)",
         [&] {
             set_args({tail, 1, 2, 0});
             call(&func_80032DE4);
         },
         [&] { EXPECT_EQ(bytes_until(read_u32(glyph_strings), 255), sixteen_code_3); }},
        {"queue a copy of a glyph string (main)",
         [&] {
             set_args({tail, 1, 2, 0});
             call(&func_80032F70);
         },
         [&] { EXPECT_EQ(bytes_until(read_u32(glyph_strings), 255), sixteen); }},
        {"width of literal text (main)",
         [&] {
             set_args({tail, 1});
             call(&func_800340BC);
         },
         [&] { EXPECT_EQ(result_s32(), 16 * width_of_code_3); }},
        {"glyphs in a bank string (main)",
         [&] {
             write_u32(bank_strings, tail);
             set_args({0});
             call(&func_80033FA0);
         },
         [&] { EXPECT_EQ(result_u32(), 16u); }},
        {"width of a bank string (main)",
         [&] {
             write_u32(bank_strings, tail);
             set_args({0, 1});
             call(&func_80033FFC);
         },
         [&] { EXPECT_EQ(result_s32(), 16 * width_of_glyph_65); }},
        {"word-wrap a bank string into the box (main)",
         [&] {
             write_u32(bank_strings, tail);
             write_u32(string_count, 0);
             write_u32(0x8006B158, 8);  // font 0's glyph width: five a line in the box
             write_u32(0x8006B164, 10); // its line height: the first line alone lies in the box
             const uint32_t box[] = {10, 0, 50, 200};
             for (uint32_t i = 0; i < 4; ++i) write_u32(0x800B9458 + 4 * i, box[i]);
             set_args({0, 0, 0});
             call(&func_800330B4);
         },
         [&] {
             EXPECT_EQ(result_u32(), 1u);
             EXPECT_EQ(bytes_until(read_u32(glyph_strings), 255), five);
         }},
        {"lay out a line (main)",
         [&] {
             write_u8(layout + 0x430, 0);
             set_args({layout, tail});
             call(&func_80034270);
         },
         [&] {
             EXPECT_EQ(read_u16(layout + 0x402), 16u);
             EXPECT_EQ(read_u32(layout + 4 * 15), font0 + 10 * A);
         }},
        {"draw the queue (main)",
         [&] {
             queue_glyph_string_record(tail);
             set_args({list});
             call(&func_80033604);
         },
         [&] { EXPECT_EQ(glyph_rectangles(), 16u); }},
        {"format into a buffer that ends memory, then queue it as literal text (main)",
         [&] {
             fill_tail('B');
             write_string(format, "AAAAAAAAAAAAAAAA%s");
             set_args({tail, format, hello});
             call(&func_8004A130);
             set_args({tail, 1, 2, 0});
             call(&func_80032DE4);
         },
         [&] {
             EXPECT_EQ(tail_text(), std::string(16, 'A'));
             EXPECT_EQ(bytes_until(read_u32(glyph_strings), 255), sixteen_code_3);
         }},
        {"queue ASCII text (front end)",
         [&] {
             set_args({tail, 5, 6, 1});
             call(&ovl0_func_8012A300);
         },
         [&] {
             EXPECT_EQ(read_u32(plain_table), plain_buffer);
             EXPECT_EQ(bytes_until(plain_buffer, 0xFF), sixteen_code_3);
         }},
        {"queue glyph codes (front end)",
         [&] {
             set_args({tail, 5, 6, 1});
             call(&ovl0_func_8012B330);
         },
         [&] { EXPECT_EQ(bytes_until(plain_buffer, 0xFF), sixteen); }},
        {"width of ASCII text (front end)",
         [&] {
             set_args({tail, 1});
             call(&ovl0_func_8012B7CC);
         },
         [&] { EXPECT_EQ(result_s32(), 16 * width_of_code_3); }},
        {"x that centres ASCII text (front end)",
         [&] {
             set_args({tail, 1});
             call(&ovl0_func_8012B61C);
         },
         [&] { EXPECT_EQ(result_s32(), 160 - 16 * width_of_code_3 / 2); }},
        {"width of glyph codes (front end)",
         [&] {
             set_args({tail, 1});
             call(&ovl0_func_8012B8A4);
         },
         [&] { EXPECT_EQ(result_s32(), 16 * width_of_glyph_65); }},
        {"draw the queue (front end)",
         [&] {
             write_u32(plain_table, tail);
             write_u8(front_queue + 2, 1);
             write_u32(front_queue + 8, 0x400);
             write_u32(front_queue + 12, 0x400);
             write_u8(0x80137670, 1);
             set_args({list});
             call(&ovl0_func_8012A48C);
         },
         [&] { EXPECT_EQ(glyph_rectangles(), 16u); }},
        {"a pak note's name from ASCII with no letter (front end)",
         [&] {
             fill_tail('-');
             set_args({tail, pak_name});
             call(&ovl0_func_801247AC);
         },
         [&] {
             for (uint32_t n = 0; n < 16; ++n) EXPECT_EQ(read_u8(pak_name + n), 0x1A + n);
         }},
        {"start the text system with a bank that declares more than memory holds (front end)",
         [&] {
             write_u32(bank_b, rom_b);
             write_u32(bank_b + 4, 0x40);
             write_u32(bank_a, rom_a);
             write_u32(bank_a + 4, 0x40);
             vesk::test::ScopedFunctionReplacement dma(&func_8003F9C0, &bank_read);
             vesk::test::ScopedFunctionReplacement wait(&func_8004DE70, &read_done);
             call(&ovl0_func_8012A1C0);
         },
         [&] {
             // Bank B stopped where it began, so bank A and the end mark follow at once.
             EXPECT_EQ(bytes_until(message_data, 0xFD), (std::vector<uint8_t>{'A', 'B', 0xFF}));
             EXPECT_EQ(read_u32(message_count), 1u);
             EXPECT_EQ(read_u32(message_table), message_data);
             EXPECT_EQ(read_u32(message_table + 4), message_data + 3);
         }},
        {"load a graphics id whose part ends memory (main)",
         [&] {
             // Part 2 is bank A's three bytes, placed in memory's last three;
             // part 1 is empty and part 0 not loaded.
             write_u8(0x800A474A, 1); // expansion memory: every part
             write_u32(gfx_directory_ptr, gfx_directory);
             const uint32_t entry = gfx_directory + 8 * (3 * 7);
             write_u32(entry + 8 * 2, rom_a);
             write_u32(entry + 8 * 2 + 4, 0x40);
             write_u32(entry + 8 * 1 + 4, 0);
             write_u32(entry + 4, 0);
             vesk::test::ScopedFunctionReplacement dma(&func_8003F9C0, &bank_read);
             vesk::test::ScopedFunctionReplacement wait(&func_8004DE70, &read_done);
             set_args({end - 3, 7});
             call(&func_8002DA60);
         },
         [&] {
             // No room behind the data for a segment command, and none written.
             EXPECT_EQ(result_u32(), end);
             EXPECT_EQ(read_u8(end - 3), 'A');
             EXPECT_EQ(read_u8(end - 1), 0xFF);
             EXPECT_EQ(read_u32(gfx_cache + 12 * 7 + 8), end - 3);
             EXPECT_EQ(read_u32(gfx_cache + 12 * 7 + 4), end);
             EXPECT_EQ(read_u32(gfx_cache + 12 * 7), end);
         }},
        {"a block's own segment command behind data that ends memory (front end)",
         [&] {
             frontend::ListWriter::own_segment(rdram, end);
             frontend::ListWriter::own_segment(rdram, end - 4);
             frontend::ListWriter::own_segment(rdram, end - 8);
         },
         [&] {
             EXPECT_EQ(read_u32(end - 8), 0xDB060020u);
             EXPECT_EQ(read_u32(end - 4), end - 8 - 0x80000000u);
         }},
        {"pause set-up with fonts that end memory (pause)",
         [&] { pause_setup(end, 0); },
         [&] {
             EXPECT_EQ(result_u32(), end);
             EXPECT_EQ(read_u32(layout), end);
             EXPECT_EQ(read_u32(layout + 4), 0u);
             EXPECT_EQ(read_u32(layout + 8), end);
         }},
        {"pause set-up: the second backdrop block behind a first that ends memory (pause)",
         [&] { pause_setup(end - 8, 3); },
         [&] {
             EXPECT_EQ(result_u32(), end);
             EXPECT_EQ(read_u32(layout), end - 8);
             EXPECT_EQ(read_u32(end - 8), 0xDB060020u);
             EXPECT_EQ(read_u32(end - 4), end - 8 - 0x80000000u);
             EXPECT_EQ(read_u32(layout + 4), end);
             EXPECT_EQ(read_u32(layout + 8), end);
         }},
        {"build a path from a part at the end (in-game)",
         [&] {
             set_args({path, tail, 0, 0});
             call(&ovl1_func_8012B7FC);
         },
         [&] { EXPECT_EQ(bytes_until(path, 0), sixteen); }},
        {"build a path into a buffer at the end (in-game)",
         [&] {
             set_args({end - 4, hello, 0, 0});
             call(&ovl1_func_8012B7FC);
         },
         [&] { EXPECT_EQ(tail_text(), std::string(12, 'A') + "hell"); }},
    };
    auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        const int failures = result->total_part_count();
        EXPECT_EXIT(
            {
                row.run();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        if (result->total_part_count() != failures) continue;
        row.run();
        row.check();
    }
}
