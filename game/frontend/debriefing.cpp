// The debriefing pages of game modes 2 and 3: the mission's outcome and its
// debriefing text, the progress a won mission unlocks, a save prompt, and the
// way on (to the next page, or to the closing screens after a campaign's end).
#include "frontend/text_box.h"
#include "records/frontend.h"
#include "records/mission.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t save_record = 0x800B90E8;
constexpr uint32_t without_pak = 0x8006A1E4;
constexpr uint32_t campaign_colours = 0x8012D500; // 3 bytes each
constexpr uint32_t panel_left = 0x8012D798;
constexpr uint32_t scroll_offset = 0x80137678;
constexpr uint32_t button_a = 0x8000, button_b = 0x4000;

struct Mode {
    uint32_t mode, mission, progress, record, updated, prompt_done, dialog_open, end_first, end_second;
    uint32_t last[4];
};
// Campaign 2 has no mode-2 missions; its last mission is the mode-3 one.
constexpr Mode mode_2{2,          0x8006A1D7, 0x8006A1F0, 0x9C,       0x8012D89C, 0x8012D8A0,
                      0x8012D8A4, 0x8012D8A8, 0x8012D8AC, {16, 7, 4, 9}};
constexpr Mode mode_3{3,          0x8006A1D8, 0x8006A1EC, 0xA0,       0x8012D8B8, 0x8012D8BC,
                      0x8012D8C0, 0x8012D8C8, 0x8012D8CC, {16, 7, 4, 9}};
constexpr uint32_t campaign_2_done = 0x8012D8C4;

uint32_t current_page(uint8_t* rdram) {
    return MenuPage::of(static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, MenuState::page))));
}

void update_progress(uint8_t* rdram, const Mode& m, uint32_t campaign) {
    const uint32_t last = m.last[campaign & 3];
    const uint32_t c = ld_u8(rdram, m.mission);
    if (m.mode == 3 && c == last && campaign == 2) st_u32(rdram, campaign_2_done, 1);
    if ((c == 9 && campaign == 3) || (c == 7 && campaign == 1)) st_u32(rdram, m.end_first, 1);
    if (c == 16 && campaign == 0) st_u32(rdram, m.end_second, 1);
    const uint32_t progress = m.progress + campaign;
    const uint32_t p = ld_u8(rdram, progress);
    if (c > last) {
        st_u8(rdram, progress, static_cast<uint8_t>(p + 1));
    } else {
        if (c == p) st_u8(rdram, progress, static_cast<uint8_t>(p + 1));
        if (c < last) st_u8(rdram, m.mission, static_cast<uint8_t>(c + 1));
    }
    st_u32(rdram, m.updated, 1);
}

// One frame of the save prompt; true once it is done.
bool save_prompt(uint8_t* rdram, CpuContext* ctx, const Mode& m, uint32_t& dl) {
    call(rdram, ctx, ovl0_func_8012B4A4, {220u, 220u, 220u, 255u});
    call(rdram, ctx, ovl0_func_801175D0, {button_b, 32u, 210u});
    call(rdram, ctx, ovl0_func_8012B960, {59u, 52u, 215u, 1u});
    call(rdram, ctx, ovl0_func_801175D0, {button_a, 278u, 210u});
    frontend::queue_prompt_right(rdram, ctx, 58);
    const uint32_t page = current_page(rdram);
    st_u8(rdram, page + MenuPage::a_enabled, 0);
    st_u8(rdram, page + MenuPage::b_enabled, 0);
    const uint32_t p = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
    if ((p & button_a) || ld_u32(rdram, m.dialog_open) != 0) {
        StackFrame sf(ctx, 0x20);
        const uint32_t result = sf.at(0x18);
        st_u8(rdram, result, 0);
        dl = call_u32(rdram, ctx, ovl0_func_80123518, {dl, result});
        st_u32(rdram, m.dialog_open, 1);
        const uint32_t r = ld_u8(rdram, result);
        if (r == 1) {
            // Campaigns 2 and 3 are kept swapped in the record.
            constexpr uint32_t order[4] = {0, 1, 3, 2};
            for (uint32_t i = 0; i < 4; ++i)
                st_u8(rdram, save_record + m.record + order[i], ld_u8(rdram, m.progress + i));
            if (call_u32(rdram, ctx, ovl0_func_80120CC4, {}) == 0) {
                st_u32(rdram, m.prompt_done, 1);
                st_u32(rdram, scroll_offset, 0);
                st_u32(rdram, m.dialog_open, 0);
            }
        } else if (r == 3) {
            if (m.mode == 2) st_u32(rdram, scroll_offset, 0);
            st_u32(rdram, m.dialog_open, 0);
            st_u32(rdram, m.prompt_done, 1);
        }
    } else if (p & button_b) {
        st_u32(rdram, m.prompt_done, 1);
    }
    return ld_u32(rdram, m.prompt_done) != 0;
}

uint32_t debriefing(uint8_t* rdram, CpuContext* ctx, const Mode& m, uint32_t dl) {
    const bool won = ld_u8(rdram, Session::mission_result) == 1;
    const uint32_t campaign = ld_u8(rdram, Session::campaign);
    const uint32_t title = won ? 127 : 126;
    call(rdram, ctx, ovl0_func_8012B960, {title, call_u32(rdram, ctx, ovl0_func_8012B544, {title, 2u}), 18u, 2u});
    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    call(rdram, ctx, ovl0_func_8012B4A4, {205u, 205u, 205u, 205u});
    StackFrame sf(ctx, 0x28);
    const uint32_t style = sf.at(0x18);
    st_s16(rdram, style, 28);
    st_u8(rdram, style + 2, 1);
    st_u8(rdram, style + 3, 22);
    st_u8(rdram, style + 4, 0);
    const uint32_t scroll = frontend::box_scroll_request(rdram);
    const uint32_t rgb = campaign_colours + 3 * campaign;
    call(rdram, ctx, ovl0_func_8012B4A4, {ld_u8(rdram, rgb), ld_u8(rdram, rgb + 1), ld_u8(rdram, rgb + 2), 255u});
    dl = call_u32(rdram, ctx, ovl0_func_80126530, {dl, ld_u32(rdram, panel_left), 52u, 319u, 214u, 0u});
    call(rdram, ctx, ovl0_func_8012B4FC, {100u, 54u, 320u, 205u});
    const int32_t text = ld_s16(rdram, mission::result_message);
    call(rdram, ctx, ovl0_func_8012AF40, {text, 70u, 50u, 0u, style, scroll});
    call(rdram, ctx, ovl0_func_8012B4FC, {0u, 0u, 319u, 255u});
    dl = frontend::box_arrows(rdram, ctx, dl, style);
    uint32_t p = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
    if (won && ld_u32(rdram, m.updated) == 0) update_progress(rdram, m, campaign);
    const bool asks = m.mode == 2 || ld_u8(rdram, without_pak) == 0;
    if (asks && ld_u32(rdram, m.prompt_done) == 0) {
        if (!save_prompt(rdram, ctx, m, dl)) return dl;
        p = 0;
    }
    call(rdram, ctx, ovl0_func_8012B4A4, {220u, 220u, 220u, 255u});
    call(rdram, ctx, ovl0_func_801175D0, {button_b, 32u, 210u});
    call(rdram, ctx, ovl0_func_8012B960, {114u, 52u, 215u, 1u});
    call(rdram, ctx, ovl0_func_801175D0, {button_a, m.mode == 2 ? 278u : 288u, 210u});
    const bool campaign_end = ld_u32(rdram, m.end_first) != 0 || ld_u32(rdram, m.end_second) != 0;
    frontend::queue_prompt_right(rdram, ctx, !won ? 19 : campaign_end ? 230 : 75);
    const uint32_t page = current_page(rdram);
    if (p & button_a) {
        if (m.mode == 3 && campaign == 2 && ld_u32(rdram, campaign_2_done) != 0) {
            st_s16(rdram, MenuState::next_page, 37);
            st_u8(rdram, m.mission, 0);
            return dl;
        }
        st_s16(rdram, MenuState::next_page, ld_s16(rdram, page + MenuPage::targets));
        if (won) {
            if (ld_u32(rdram, m.end_first) != 0) return call_u32(rdram, ctx, ovl0_func_8011F2F4, {dl});
            if (ld_u32(rdram, m.end_second) != 0) return call_u32(rdram, ctx, ovl0_func_8011F370, {dl});
        }
    } else if (p & button_b) {
        st_s16(rdram, MenuState::next_page, ld_s16(rdram, page + MenuPage::back));
    }
    return dl;
}

} // namespace

// Mode-2 debriefing page.
VESK_FUNC(ovl0_func_8011B690) { ret_u32(ctx, debriefing(rdram, ctx, mode_2, reg_u32(ctx, a0))); }

// Mode-3 debriefing page.
VESK_FUNC(ovl0_func_8011BD3C) { ret_u32(ctx, debriefing(rdram, ctx, mode_3, reg_u32(ctx, a0))); }
