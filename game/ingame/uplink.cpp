// The uplink: a family-A object whose sensor is active only while an allied
// link provider has it in range; linked uplinks of the player's team make the
// overhead view available through the satellite-view counter.
#include "translated_functions.h"
#include "records/depots.h"
#include "records/objects.h"

using namespace depot_obj;

namespace {

float sq_dist(uint8_t* rdram, uint32_t a, uint32_t b) {
    const float dx = ld_f32(rdram, a + GameObj::position) - ld_f32(rdram, b + GameObj::position);
    const float dy = ld_f32(rdram, a + GameObj::position + 4) - ld_f32(rdram, b + GameObj::position + 4);
    const float dz = ld_f32(rdram, a + GameObj::position + 8) - ld_f32(rdram, b + GameObj::position + 8);
    return (dx * dx + dy * dy) + dz * dz;
}

// True when p's link radius reaches u (exactly at the radius does not).
bool in_radius(uint8_t* rdram, uint32_t u, uint32_t p) {
    const float r = ld_f32(rdram, ld_u32(rdram, p + GameObj::class_info) + provider_radius);
    return sq_dist(rdram, u, p) < r * r;
}

uint32_t resolve(uint8_t* rdram, CpuContext* ctx, uint32_t h) { return call_u32(rdram, ctx, ovl1_func_80170358, {h}); }

bool players(uint8_t* rdram, uint32_t u) { return ld_s32(rdram, u + GameObj::team) == ld_s32(rdram, ObjPool::player_team); }

// Team leave and join count by the link itself: the provider may have gone (or
// come) since the last update, and the update counts only on a switch.
bool linked(uint8_t* rdram, uint32_t u) { return ld_u32(rdram, u + GameObj::sensor) != 0; }

void count(uint8_t* rdram, int32_t d) {
    st_s32(rdram, satellite_count, static_cast<int32_t>(add32(static_cast<uint32_t>(ld_s32(rdram, satellite_count)), static_cast<uint32_t>(d))));
}

void choose(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t u = reg_u32(ctx, a0);
    const uint32_t h = ld_u32(rdram, u + uplink_provider);
    const uint32_t cur = resolve(rdram, ctx, h);
    if (cur != 0 && in_radius(rdram, u, cur)) {
        ret_u32(ctx, h);
        return;
    }
    const uint32_t end = ld_u32(rdram, provider_list + PtrVector::end);
    for (uint32_t e = ld_u32(rdram, provider_list + PtrVector::begin); e < end; e += 4) {
        const uint32_t p = ld_u32(rdram, e);
        if (call_u32(rdram, ctx, ovl1_func_80170240, {u, p}) == 0) continue;
        if (!in_radius(rdram, u, p)) continue;
        const uint32_t serial = ld_u32(rdram, p + GameObj::serial);
        ret_u32(ctx, serial != 0 ? (sll32(serial, 9) | (ld_u32(rdram, p + GameObj::slot) & 0x1FF)) : 0);
        return;
    }
    ret_u32(ctx, 0);
}

} // namespace

// Second entry of the provider choice: the same steps.
VESK_FUNC(ovl1_func_8017636C) { choose(rdram, ctx); }
VESK_FUNC(ovl1_func_80176370) { choose(rdram, ctx); }

VESK_FUNC(ovl1_func_80176510) {
    const uint32_t u = reg_u32(ctx, a0), dt = reg_u32(ctx, a1);
    const uint32_t h = call_u32(rdram, ctx, ovl1_func_80176370, {u});
    st_u32(rdram, u + uplink_provider, h);
    const uint32_t node = ld_u32(rdram, u + GameObj::node);
    if (resolve(rdram, ctx, h) != 0) {
        if (ld_u32(rdram, u + GameObj::sensor) == 0) {
            st_u32(rdram, u + GameObj::sensor, ld_u32(rdram, u + uplink_idle_sensor));
            st_u32(rdram, u + uplink_idle_sensor, 0);
            st_u8(rdram, node + node_link_state, 2);
            if (players(rdram, u)) {
                if (ld_s32(rdram, satellite_count) == 0) call(rdram, ctx, ovl1_func_801697F0, {VoiceRing::at});
                count(rdram, 1);
            }
        }
    } else if (ld_u32(rdram, u + GameObj::sensor) != 0) {
        st_u32(rdram, u + uplink_idle_sensor, ld_u32(rdram, u + GameObj::sensor));
        st_u32(rdram, u + GameObj::sensor, 0);
        st_u8(rdram, node + node_link_state, 0);
        if (players(rdram, u)) {
            if (ld_s32(rdram, satellite_count) == 1) {
                st_s32(rdram, satellite_count, 0);
                call(rdram, ctx, ovl1_func_801697E8, {VoiceRing::at});
            } else {
                count(rdram, -1);
            }
        }
    }
    call(rdram, ctx, ovl1_func_80175CE0, {u, dt});
}

VESK_FUNC(ovl1_func_8017661C) {
    const uint32_t u = reg_u32(ctx, a0);
    if (players(rdram, u) && linked(rdram, u)) count(rdram, -1);
    call(rdram, ctx, ovl1_func_801761E4, {u});
}

VESK_FUNC(ovl1_func_8017667C) {
    const uint32_t u = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80176200, {u, reg_u32(ctx, a1)});
    if (players(rdram, u) && linked(rdram, u)) count(rdram, 1);
}

VESK_FUNC(ovl1_func_801766D8) {
    const uint32_t u = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, u + GameObj::vtable, uplink_vtable);
    const uint32_t s = ld_u32(rdram, u + uplink_idle_sensor);
    if (s != 0) call(rdram, ctx, ovl1_func_80174B9C, {s, 3u});
    call(rdram, ctx, ovl1_func_8017621C, {u, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {u});
}

VESK_FUNC(ovl1_func_80176740) {
    const uint32_t u = call_u32(rdram, ctx, ovl1_func_8017627C, {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, u + GameObj::vtable, uplink_vtable);
    st_u32(rdram, u + uplink_provider, 0);
    st_u32(rdram, u + GameObj::sensor, 0);
    const uint32_t mem = call_u32(rdram, ctx, func_8003C2A0, {SensorRec::size});
    const uint32_t s = call_u32(rdram, ctx, ovl1_func_80174560, {mem, u});
    st_u32(rdram, u + uplink_idle_sensor, s);
    const uint32_t cls = ld_u32(rdram, u + GameObj::class_info);
    st_u32(rdram, s + SensorRec::range, ld_u32(rdram, cls + uplink_range));
    st_u32(rdram, s + SensorRec::period, ld_u32(rdram, cls + uplink_period));
    st_u8(rdram, ld_u32(rdram, u + GameObj::node) + node_link_state, 0);
    ret_u32(ctx, u);
}
