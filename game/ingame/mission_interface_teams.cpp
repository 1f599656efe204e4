// The eight team records: unit slots, scrap and pilots with their limits, and
// the alliance masks.
#include "translated_functions.h"

#include "records/hud.h"
#include "records/objects.h"

namespace {

constexpr uint32_t event_pilots_gone = 10;

bool is_player(uint8_t* rdram, uint32_t rec) { return ld_u32(rdram, ObjPool::player_team_rec) == rec; }

int32_t team_number(uint32_t rec) { return static_cast<int32_t>((rec - TeamRec::table) / TeamRec::size); }

void report_scrap(uint8_t* rdram, CpuContext* ctx, uint32_t rec, int32_t change) {
    call(rdram, ctx, ovl1_func_801B7A18, {team_number(rec), change});
}

uint32_t team_bit(CpuContext* ctx) { return 1u << (reg_u32(ctx, a1) & 31); }

int32_t field(uint8_t* rdram, CpuContext* ctx, uint32_t off) { return ld_s32(rdram, reg_u32(ctx, a0) + off); }

} // namespace

// Level set-up: every team allied with itself and team 0, nothing else.
VESK_FUNC(ovl1_func_801B46A0) {
    for (uint32_t t = 0; t < TeamRec::records; ++t) {
        const uint32_t r = TeamRec::of(t);
        for (uint32_t i = 0; i < TeamRec::slot_count; ++i) st_u32(rdram, r + 4 * i, 0);
        st_s32(rdram, r + TeamRec::scrap, 0);
        st_s32(rdram, r + TeamRec::scrap_limit, 0);
        st_s32(rdram, r + TeamRec::pilots, 0);
        st_s32(rdram, r + TeamRec::pilot_limit, 0);
        st_u32(rdram, r + TeamRec::alliance, (1u << t) | 1u);
    }
}

// Level-loader steps that always succeed.
VESK_FUNC(ovl1_func_801B4714) { ret_u32(ctx, 1); }
VESK_FUNC(ovl1_func_801B4A38) { ret_u32(ctx, 1); }

VESK_FUNC(ovl1_func_801B4724) {
    ret_u32(ctx, (ld_u32(rdram, reg_u32(ctx, a0) + TeamRec::alliance) & team_bit(ctx)) == 0 ? 1 : 0);
}

VESK_FUNC(ovl1_func_801B473C) {
    ret_u32(ctx, (ld_u32(rdram, reg_u32(ctx, a0) + TeamRec::alliance) & team_bit(ctx)) != 0 ? 1 : 0);
}

VESK_FUNC(ovl1_func_801B4754) {
    const uint32_t a = reg_u32(ctx, a0) + TeamRec::alliance;
    st_u32(rdram, a, ld_u32(rdram, a) & ~team_bit(ctx));
}

VESK_FUNC(ovl1_func_801B4770) {
    const uint32_t a = reg_u32(ctx, a0) + TeamRec::alliance;
    st_u32(rdram, a, ld_u32(rdram, a) | team_bit(ctx));
}

VESK_FUNC(ovl1_func_801B4788) { ret_s32(ctx, field(rdram, ctx, TeamRec::pilot_limit)); }
VESK_FUNC(ovl1_func_801B47E8) { ret_s32(ctx, field(rdram, ctx, TeamRec::pilots)); }
VESK_FUNC(ovl1_func_801B4850) { ret_s32(ctx, field(rdram, ctx, TeamRec::scrap_limit)); }
VESK_FUNC(ovl1_func_801B48F8) { ret_s32(ctx, field(rdram, ctx, TeamRec::scrap)); }

// Pilot limit change; the pilots follow a lowered limit.
VESK_FUNC(ovl1_func_801B4794) {
    const uint32_t r = reg_u32(ctx, a0);
    const int32_t change = reg_s32(ctx, a1);
    const int32_t limit = static_cast<int32_t>(add32(static_cast<uint32_t>(ld_s32(rdram, r + TeamRec::pilot_limit)),
                                                     static_cast<uint32_t>(change)));
    st_s32(rdram, r + TeamRec::pilot_limit, limit);
    if (limit < ld_s32(rdram, r + TeamRec::pilots)) {
        st_s32(rdram, r + TeamRec::pilots, limit);
        if (change < 0 && limit == 0 && is_player(rdram, r))
            call(rdram, ctx, ovl1_func_801697CC, {VoiceRing::at, event_pilots_gone});
    }
}

// Pilots change, clamped from above only.
VESK_FUNC(ovl1_func_801B47F4) {
    const uint32_t r = reg_u32(ctx, a0);
    const int32_t change = reg_s32(ctx, a1);
    int32_t pilots = static_cast<int32_t>(add32(static_cast<uint32_t>(ld_s32(rdram, r + TeamRec::pilots)),
                                                static_cast<uint32_t>(change)));
    const int32_t limit = ld_s32(rdram, r + TeamRec::pilot_limit);
    if (pilots > limit) pilots = limit;
    st_s32(rdram, r + TeamRec::pilots, pilots);
    if (change < 0 && pilots == 0 && is_player(rdram, r))
        call(rdram, ctx, ovl1_func_801697CC, {VoiceRing::at, event_pilots_gone});
}

// Scrap limit change; the scrap follows a lowered limit and the change is reported.
VESK_FUNC(ovl1_func_801B485C) {
    const uint32_t r = reg_u32(ctx, a0);
    const int32_t change = reg_s32(ctx, a1);
    const int32_t limit = static_cast<int32_t>(add32(static_cast<uint32_t>(ld_s32(rdram, r + TeamRec::scrap_limit)),
                                                     static_cast<uint32_t>(change)));
    st_s32(rdram, r + TeamRec::scrap_limit, limit);
    const int32_t old = ld_s32(rdram, r + TeamRec::scrap);
    if (limit < old) {
        st_s32(rdram, r + TeamRec::scrap, limit);
        if (change < 0 && limit == 0 && is_player(rdram, r)) call(rdram, ctx, ovl1_func_801697C4);
        report_scrap(rdram, ctx, r, static_cast<int32_t>(sub32(static_cast<uint32_t>(limit), static_cast<uint32_t>(old))));
    }
}

// Scrap change, clamped from above only; the change is always reported.
VESK_FUNC(ovl1_func_801B4904) {
    const uint32_t r = reg_u32(ctx, a0);
    const int32_t change = reg_s32(ctx, a1);
    const int32_t old = ld_s32(rdram, r + TeamRec::scrap);
    int32_t scrap = static_cast<int32_t>(add32(static_cast<uint32_t>(old), static_cast<uint32_t>(change)));
    const int32_t limit = ld_s32(rdram, r + TeamRec::scrap_limit);
    if (scrap > limit) scrap = limit;
    st_s32(rdram, r + TeamRec::scrap, scrap);
    if (change < 0 && scrap == 0 && is_player(rdram, r)) call(rdram, ctx, ovl1_func_801697C4);
    report_scrap(rdram, ctx, r, static_cast<int32_t>(sub32(static_cast<uint32_t>(scrap), static_cast<uint32_t>(old))));
}

// Lowest taken slot in [first, last], or -1.
VESK_FUNC(ovl1_func_801B49A4) {
    const uint32_t r = reg_u32(ctx, a0);
    int32_t found = -1;
    for (int32_t i = reg_s32(ctx, a1); i <= reg_s32(ctx, a2); ++i)
        if (ld_u32(rdram, r + 4 * static_cast<uint32_t>(i)) != 0) {
            found = i;
            break;
        }
    ret_s32(ctx, found);
}

// Lowest free slot in [first, last], or -1.
VESK_FUNC(ovl1_func_801B49DC) {
    const uint32_t r = reg_u32(ctx, a0);
    int32_t found = -1;
    for (int32_t i = reg_s32(ctx, a1); i <= reg_s32(ctx, a2); ++i)
        if (ld_u32(rdram, r + 4 * static_cast<uint32_t>(i)) == 0) {
            found = i;
            break;
        }
    ret_s32(ctx, found);
}

VESK_FUNC(ovl1_func_801B4A14) { ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + 4 * reg_u32(ctx, a1))); }

VESK_FUNC(ovl1_func_801B4A28) { st_u32(rdram, reg_u32(ctx, a0) + 4 * reg_u32(ctx, a1), reg_u32(ctx, a2)); }

VESK_FUNC(ovl1_func_801B4A40) { ret_u32(ctx, TeamRec::of(reg_u32(ctx, a0))); }
