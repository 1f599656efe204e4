#include "asp_fixture.h"

#include <cstring>

#include "rsp/aspMain.h"

namespace vd::test {
namespace {

vesk::rsp::MicrocodeFunction choose(const OSTask* task) {
    uint32_t type;
    std::memcpy(&type, task, 4);
    return type == 2 ? aspMain : nullptr;
}

const uint16_t standard_entries[16] = {
    0x1118, 0x1470, 0x11DC, 0x1B38, 0x1214, 0x187C, 0x1254, 0x12D0,
    0x12EC, 0x1328, 0x140C, 0x1294, 0x1E24, 0x138C, 0x170C, 0x144C,
};

} // namespace

AspTest::AspTest() {
    vesk::rsp::Callbacks cb;
    cb.get_rsp_microcode = choose;
    vesk::rsp::set_callbacks(&cb);

    // The data segment as the game ships it, as far as the handlers read it.
    image_s16s(0x000, {0, 0, 0, 0, 32, 2048, 0x7FFF, 0});
    for (uint32_t n = 0; n < 16; ++n) set_handler(n, standard_entries[n]);
    image_s16s(0x030, {static_cast<int16_t>(0xF000), 0x0F00, 0x00F0, 0x000F, 1, 16, 256, 4096});
    image_s16s(0x040, {2, 4, 6, 8, 10, 12, 14, 16});
    image_s16s(0x050, {1, 1, 1, 1, 1, 1, 1, 1});
    image_s16s(0x060, {0, 0, 2, 0, 8, 0, 0, 0});
    for (uint32_t l = 0; l < 4; ++l) {
        std::vector<int16_t> sel(8, 0);
        sel[l] = 1;
        sel[l + 4] = 1;
        image_s16s(0x070 + 16 * l, sel);
    }
}

void AspTest::image_s16s(uint32_t dmem_addr, const std::vector<int16_t>& v) {
    for (size_t i = 0; i < v.size(); ++i) image_u16(dmem_addr + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(v[i]));
}

bool AspTest::run(uint32_t data_size_override) {
    for (size_t i = 0; i < list_.size(); ++i) {
        write_u32(list_base + 8 * static_cast<uint32_t>(i), list_[i].first);
        write_u32(list_base + 8 * static_cast<uint32_t>(i) + 4, list_[i].second);
    }
    for (uint32_t k = 0; k < 16; ++k) write_u32(task_addr + 4 * k, 0);
    write_u32(task_addr + 0x00, 2);
    write_u32(task_addr + 0x18, data_seg);
    write_u32(task_addr + 0x1C, 0x800);
    write_u32(task_addr + 0x30, list_base);
    write_u32(task_addr + 0x34, data_size_override != 0xFFFFFFFFu ? data_size_override
                                                                   : 8 * static_cast<uint32_t>(list_.size()));
    return vesk::rsp::run_task(rdram, reinterpret_cast<const OSTask*>(vesk::mem::host(rdram, task_addr)));
}

std::vector<int16_t> AspTest::dm_s16s(uint32_t a, uint32_t n) const {
    std::vector<int16_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = vesk::rsp::dmem_ld_s16(a + 2 * i);
    return v;
}

std::vector<int16_t> AspTest::mem_s16s(uint32_t a, uint32_t n) {
    std::vector<int16_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(read_u16(a + 2 * i));
    return v;
}

void AspTest::write_s16s(uint32_t a, const std::vector<int16_t>& v) {
    for (size_t i = 0; i < v.size(); ++i) write_u16(a + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(v[i]));
}

} // namespace vd::test
