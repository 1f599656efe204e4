// The collector's reader and the entry steps of its search and delivery:
// the nearest visible, unclaimed scrap it can reach by a complete route is
// claimed for its team; the delivery asks the team for a drop-off.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using S = ScrapCollector;

namespace {

constexpr uint32_t search_limit = 0x801174CC; // f32 squared distance
constexpr uint32_t unit_reference = 0x801174C0, task_reference = 0x801174C4;
constexpr uint32_t list_begin = DebrisPiece::list + 4, list_end = DebrisPiece::list + 8;
constexpr uint32_t unreachable = 0x1B4; // u32 of a scrap: marked by this search
constexpr uint32_t incomplete = 3;      // mode of a route that stops short

void request(uint8_t* rdram, uint32_t self, int32_t s) { st_s32(rdram, self + S::request, s); }

constexpr uint32_t teams = 4; // the per-team words hold four teams

// The team's word of a per-team array, or 0 for a team past the array.
uint32_t team_word(uint32_t array, uint32_t team) { return team < teams ? array + 4 * team : 0; }

void set_flag(uint8_t* rdram, uint32_t at) {
    if (at != 0) st_s32(rdram, at, 1);
}

void clear_flag(uint8_t* rdram, uint32_t at) {
    if (at != 0 && ld_s32(rdram, at) != 0) st_s32(rdram, at, 0);
}

uint32_t team_bit(uint32_t team) { return 1u << (team & 31); }

// The nearest entry the team sees and has not claimed; the first pass clears
// the marks, later passes skip the marked.
uint32_t nearest_scrap(uint8_t* rdram, uint32_t team, Vec3 p, bool first) {
    float best = f(rdram, search_limit);
    uint32_t c = 0;
    const uint32_t end = ld_u32(rdram, list_end);
    for (uint32_t it = ld_u32(rdram, list_begin); it != end; it += 4) {
        const uint32_t o = ld_u32(rdram, it);
        if (first) st_u32(rdram, o + unreachable, 0);
        else if (ld_u32(rdram, o + unreachable) != 0) continue;
        if ((ld_u32(rdram, o + GameObj::seen_ever) & team_bit(team)) == 0) continue;
        if ((ld_u32(rdram, o + GameObj::team_bits) & team_bit(team)) != 0) continue;
        const Vec3 q = position_of(rdram, o);
        const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        const float d = (dx * dx + dy * dy) + dz * dz;
        if (d < best) {
            best = d;
            c = o;
        }
    }
    return c;
}

} // namespace

// Reader: a1 = stream; 0 at the first failed field.
VESK_FUNC(ovl1_func_80153200) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    auto ref = [&](uint32_t at, uint32_t record) {
        return call_u32(rdram, ctx, ovl1_func_80198010, {stream, self + at, 4u, record, self}) != 0;
    };
    auto i32 = [&](uint32_t at) { return call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + at, 4u}) != 0; };
    auto f32 = [&](uint32_t at) { return call_u32(rdram, ctx, ovl1_func_80198120, {stream, self + at, 4u}) != 0; };
    auto v3 = [&](uint32_t at) { return call_u32(rdram, ctx, ovl1_func_801980D0, {stream, self + at, 12u}) != 0; };
    const bool ok = ref(S::unit, unit_reference) && ref(S::task, task_reference) && v3(S::scrap_pos) &&
                    i32(S::scrap) && i32(S::dropoff) && i32(S::state) && i32(S::request) && v3(S::repair_pos) &&
                    f32(S::wait_until) && v3(0x5C) && f32(S::deadline) && v3(S::snapshot) && i32(S::substate) &&
                    call_u32(rdram, ctx, ovl1_func_8014D364, {self, stream}) != 0;
    ret_s32(ctx, ok ? 1 : 0);
}

// Entry of the search: claim the nearest reachable scrap for the team, or
// deliver what is loaded, or idle.
VESK_FUNC(ovl1_func_801533F0) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = ld_u32(rdram, self + S::unit);
    if (ld_u16(rdram, unit + S::cargo) >= ld_u16(rdram, unit + S::capacity)) {
        request(rdram, self, S::deliver);
        return;
    }
    if (call_u32(rdram, ctx, ovl1_func_80154220, {self}) != 0) {
        request(rdram, self, S::unstick);
        return;
    }
    const uint32_t team = ld_u32(rdram, unit + GameObj::team);
    const uint32_t flag = team_word(S::scrap_found, team);
    bool first = true;
    for (;;) {
        const Vec3 p = position_of(rdram, unit);
        if (ld_u32(rdram, list_begin) == ld_u32(rdram, list_end)) break;
        const uint32_t c = nearest_scrap(rdram, team, p, first);
        if (c == 0) {
            clear_flag(rdram, flag);
            break;
        }
        first = false;
        const Vec3 q = position_of(rdram, c);
        const uint32_t route = call_u32(rdram, ctx, ovl1_func_80136CF4, {p.x, p.z, q.x, q.z});
        const bool complete = ld_u32(rdram, route + PathRec::mode) != incomplete;
        call(rdram, ctx, ovl1_func_80133218, {route, 3u});
        if (!complete) {
            st_u32(rdram, c + unreachable, 1);
            continue;
        }
        set_flag(rdram, flag);
        st_u32(rdram, c + GameObj::team_bits, ld_u32(rdram, c + GameObj::team_bits) | team_bit(team));
        st_vec3(rdram, self + S::scrap_pos, q);
        st_u32(rdram, self + S::scrap, handle_of(rdram, c));
        request(rdram, self, S::collect);
        return;
    }
    request(rdram, self, ld_u16(rdram, unit + S::cargo) != 0 ? S::deliver : S::idle);
}

// Entry of the delivery: follow the team's drop-off, or idle without one.
VESK_FUNC(ovl1_func_801536D4) {
    const uint32_t self = reg_u32(ctx, a0);
    const uint32_t unit = ld_u32(rdram, self + S::unit);
    const uint32_t flag = team_word(S::dropoff_found, ld_u32(rdram, unit + GameObj::team));
    const uint32_t c = call_u32(rdram, ctx, ovl1_func_80138D88, {unit});
    if (c == 0) {
        clear_flag(rdram, flag);
        request(rdram, self, S::idle);
        return;
    }
    set_flag(rdram, flag);
    st_u32(rdram, self + S::dropoff, handle_of(rdram, c));
    const uint32_t t = call_u32(rdram, ctx, func_8003C2A0, {FollowTask::size});
    st_u32(rdram, self + S::task, call_u32(rdram, ctx, ovl1_func_8015414C, {t, unit, c}));
}
