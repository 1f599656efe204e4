#pragma once
// Runs synthetic audio command lists through the task runner and aspMain.

#include <cstdint>
#include <string>
#include <vector>

#include "vesk/rsp.h"
#include "vesk/testkit.h"

namespace vd::test {

enum Cmd : uint32_t {
    A_NOOP = 0,
    A_ADPCM = 1,
    A_CLEARBUFF = 2,
    A_ENVMIXER = 3,
    A_LOADBUFF = 4,
    A_RESAMPLE = 5,
    A_SAVEBUFF = 6,
    A_SEGMENT = 7,
    A_SETBUFF = 8,
    A_SETVOL = 9,
    A_DMEMMOVE = 10,
    A_LOADADPCM = 11,
    A_MIXER = 12,
    A_INTERLEAVE = 13,
    A_POLEF = 14,
    A_SETLOOP = 15,
};

// Relative buffer offset to absolute DMEM address.
constexpr uint32_t abs_buf(uint32_t rel) { return rel + 0x5C0; }

class AspTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t data_seg = 0x80200000u; // microcode data image (0xF80 bytes)
    static constexpr uint32_t list_base = 0x80210000u;
    static constexpr uint32_t task_addr = 0x80220000u;
    static constexpr uint32_t mem = 0x80300000u; // scratch console memory for samples and states
    static constexpr uint32_t mem_phys = 0x00300000u;

    AspTest();

    // The data image that the runner copies into DMEM 0x000-0xF7F.
    void image_u16(uint32_t dmem_addr, uint16_t v) { write_u16(data_seg + dmem_addr, v); }
    void image_s16s(uint32_t dmem_addr, const std::vector<int16_t>& v);
    void image_u32(uint32_t dmem_addr, uint32_t v) { write_u32(data_seg + dmem_addr, v); }
    void image_u8(uint32_t dmem_addr, uint8_t v) { write_u8(data_seg + dmem_addr, v); }
    void set_handler(uint32_t number, uint16_t entry) { image_u16(0x010 + 2 * number, entry); }

    // Command list.
    void cmd(uint32_t w0, uint32_t w1) { list_.push_back({w0, w1}); }
    void op(Cmd c, uint32_t flags, uint32_t low16, uint32_t w1) {
        cmd((c << 24) | ((flags & 0xFF) << 16) | (low16 & 0xFFFF), w1);
    }
    void setbuff(uint32_t in, uint32_t out, uint32_t count) { op(A_SETBUFF, 0, in, (out << 16) | count); }
    void setbuff_aux(uint32_t a1, uint32_t a2, uint32_t a3) { op(A_SETBUFF, 8, a1, (a2 << 16) | a3); }
    void loadbuff(uint32_t addr) { op(A_LOADBUFF, 0, 0, addr); }
    void savebuff(uint32_t addr) { op(A_SAVEBUFF, 0, 0, addr); }
    void loadcodebook(uint32_t n, uint32_t addr) { op(A_LOADADPCM, 0, n, addr); }
    void segment(uint32_t n, uint32_t base) { op(A_SEGMENT, 0, 0, (n << 24) | (base & 0xFFFFFF)); }

    // Writes the list and the task, runs it; true on a normal end.
    bool run(uint32_t data_size_override = 0xFFFFFFFFu);
    void clear_list() { list_.clear(); }

    // DMEM after a run.
    int16_t dm_s16(uint32_t a) const { return vesk::rsp::dmem_ld_s16(a); }
    std::vector<int16_t> dm_s16s(uint32_t a, uint32_t n) const;
    std::vector<int16_t> mem_s16s(uint32_t a, uint32_t n);
    void write_s16s(uint32_t a, const std::vector<int16_t>& v);

    std::vector<std::pair<uint32_t, uint32_t>> list_;
};

} // namespace vd::test
