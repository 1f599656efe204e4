// Repair and resupply stations: at a fixed interval each gives the nearest
// craft in range that is not hostile and lacks hit points (or ammunition) a
// fixed amount of them.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/family_a.h"
#include "records/mission_interface.h"
#include "records/objects.h"

namespace {

struct Kind {
    uint32_t timer;
    uint32_t have, most; // s32 fields of the craft compared
    uint32_t slot;
    bool amount_u16;
    uint32_t sound;
    uint32_t sound_float;
};
constexpr Kind repair{StationObj::repair_timer, GameObj::hp, GameObj::hp_max, FamilyAObj::slot_hit_points, false, 1,
                      StationObj::repair_sound_float};
constexpr Kind resupply{StationObj::resupply_timer, GameObj::ammo, GameObj::ammo_max, FamilyAObj::slot_ammo, true, 2,
                        StationObj::resupply_sound_float};

void serve(uint8_t* rdram, CpuContext* ctx, const Kind& k) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t dt_bits = reg_u32(ctx, a1);
    const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
    const float t = ld_f32(rdram, o + k.timer) + bits_to_f32(dt_bits);
    st_f32(rdram, o + k.timer, t);
    const float interval = ld_f32(rdram, cls + StationObj::interval);
    // before the craft grid exists there is nobody to serve
    const uint32_t grid = ld_u32(rdram, level_settings::object_grid);
    if (interval < t) {
        st_f32(rdram, o + k.timer, t - interval);
        const float r = ld_f32(rdram, cls + StationObj::range);
        float m = r * r;
        uint32_t best = 0;
        if (grid != 0) {
            StackFrame frame(ctx, 0x48);
            const uint32_t q = frame.at(0x18);
            const float x = ld_f32(rdram, o + GameObj::x), y = ld_f32(rdram, o + GameObj::y), z = ld_f32(rdram, o + GameObj::z);
            call(rdram, ctx, ovl1_func_801B1ECC, {grid, x, z, r, q});
            uint32_t h = 0;
            while (grid_cursor_next(rdram, q, h)) {
                const uint32_t c = call_u32(rdram, ctx, ovl1_func_80170358, {h});
                if (c == 0) continue;
                if (call_u32(rdram, ctx, ovl1_func_801701E0, {o, c}) != 0) continue;
                if (!(ld_s32(rdram, c + k.have) < ld_s32(rdram, c + k.most))) continue;
                const float dx = ld_f32(rdram, c + GameObj::x) - x;
                const float dy = ld_f32(rdram, c + GameObj::y) - y;
                const float dz = ld_f32(rdram, c + GameObj::z) - z;
                const float d2 = (dx * dx + dy * dy) + dz * dz;
                if (m > d2) {
                    best = c;
                    m = d2;
                }
            }
        }
        if (best != 0) {
            const uint32_t amount = k.amount_u16 ? ld_u16(rdram, cls + StationObj::amount) : ld_u32(rdram, cls + StationObj::amount);
            objects::virtual_call(rdram, ctx, best, GameObj::vtable, k.slot, {amount});
            call(rdram, ctx, ovl1_func_801AF48C, {best, k.sound, 0u, 80u, 0.0f, ld_f32(rdram, k.sound_float), 200u});
        }
    }
    call(rdram, ctx, ovl1_func_80175CE0, {o, dt_bits});
}

void station_dtor(uint8_t* rdram, CpuContext* ctx, uint32_t vtable) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, vtable);
    call(rdram, ctx, ovl1_func_8017621C, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

uint32_t family_a_ctor(uint8_t* rdram, CpuContext* ctx) {
    return call_u32(rdram, ctx, ovl1_func_8017627C, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
}

} // namespace

VESK_FUNC(ovl1_func_80177120) { serve(rdram, ctx, repair); }

VESK_FUNC(ovl1_func_80177394) { station_dtor(rdram, ctx, StationObj::repair_vtable); }

VESK_FUNC(ovl1_func_801773E8) {
    const uint32_t o = family_a_ctor(rdram, ctx);
    st_u32(rdram, o + GameObj::vtable, StationObj::repair_vtable);
    st_f32(rdram, o + StationObj::repair_timer, 0.0f);
    const float r = ld_f32(rdram, ld_u32(rdram, o + GameObj::class_info) + StationObj::range);
    st_f32(rdram, o + StationObj::repair_range2, r * r);
    ret_u32(ctx, o);
}

VESK_FUNC(ovl1_func_80178010) { serve(rdram, ctx, resupply); }

VESK_FUNC(ovl1_func_80178284) { station_dtor(rdram, ctx, StationObj::resupply_vtable); }

VESK_FUNC(ovl1_func_801782D8) {
    const uint32_t o = family_a_ctor(rdram, ctx);
    st_u32(rdram, o + GameObj::vtable, StationObj::resupply_vtable);
    st_f32(rdram, o + StationObj::resupply_timer, 0.0f);
    ret_u32(ctx, o);
}
