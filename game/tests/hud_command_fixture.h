#pragma once
// The command HUD's test fixture: the record built by its static constructor
// in zeroed module memory, units with recording vtables whose answers a test
// chooses, the handle resolver of the object pool, and recording fakes.

#include <set>
#include <string>
#include <vector>

#include "hud_harness.h"

namespace hud_test {

class CommandHudFixture : public Harness {
public:
    static constexpr uint32_t hud = CommandHud::at;
    static constexpr uint32_t pool = 0x801CABF8;
    static constexpr uint32_t obj_size = 0x298;
    static constexpr uint32_t unit_vtable = 0x807D1000;

    CommandHudFixture() {
        current_fixture = this;
        fakes.rdram = rdram;
        fakes.replace(ovl1_func_80170358, resolve);
        recording_vtable(unit_vtable);
        answer = [this](uint32_t entry, uint32_t self, uint32_t a1) -> uint32_t {
            if (entry == 0x88) return refuses_selection.count(self) ? 0 : 1;
            if (entry == 0x70) return refuses_command.count(self) ? 0 : 1 + 0 * a1;
            return 0;
        };
    }
    ~CommandHudFixture() override { current_fixture = nullptr; }

    // Unit i: pool slot i with serial 100 + i and the recording vtable.
    uint32_t unit(uint32_t i) {
        const uint32_t o = pool + obj_size * i;
        write_u32(o + 0x14, unit_vtable);
        write_u32(o + 0xD4, 100 + i);
        write_u32(o + 0xD8, i);
        return o;
    }
    static uint32_t handle(uint32_t i) { return ((100 + i) << 9) | i; }
    // An object's handle: (serial << 9) | slot.
    uint32_t handle_of(uint32_t o) { return (read_u32(o + 0xD4) << 9) | (read_u32(o + 0xD8) & 0x1FF); }
    std::vector<uint32_t> selection() {
        std::vector<uint32_t> v;
        const int32_t n = static_cast<int32_t>(read_u32(hud + CommandHud::count));
        for (int32_t i = 0; i < n && i < 90; ++i) v.push_back(read_u32(hud + CommandHud::selection + 4 * i));
        return v;
    }
    uint32_t selected_flag(uint32_t o) { return read_u32(o + 0x100); }

    std::set<uint32_t> refuses_selection, refuses_command;
    vesk::test::EngineFakes fakes;
    inline static CommandHudFixture* current_fixture = nullptr;

private:
    // The pool's resolver: slot (h & 0x1FF) when its serial is h >> 9.
    static void resolve(uint8_t* rdram, CpuContext* ctx) {
        const uint32_t h = vesk::gc::reg_u32(ctx, vesk::reg::a0);
        const uint32_t o = pool + obj_size * (h & 0x1FF);
        const bool ok = h != 0 && (h & 0x1FF) < 128 && vesk::ld_u32(rdram, o + 0xD4) == (h >> 9);
        vesk::gc::set_reg(ctx, vesk::reg::v0, ok ? o : 0);
    }
};

} // namespace hud_test
