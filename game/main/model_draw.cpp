// Drawing one model instance: its joint matrices into the frame's matrix
// buffer, segment 9 pointed at them, a branch to the model's loaded part, and
// for world objects the spinning-piece and textured effects on the downward
// list at the end of the main display list.
#include "draw_hooks.h"
#include "records/display.h"
#include "records/graphics.h"
#include "records/scene.h"
#include "records/weapons.h"
#include "math_common.h"

namespace {

constexpr uint32_t effect_lists = 0x80068444;     // u32 display list per index
constexpr uint32_t bank_pair_other = 0x800B8478;  // segment commands 2 and 3
constexpr uint32_t bank_pair_zero = 0x800B8488;   // segment commands 4 and 5

constexpr uint32_t g_movemem_seg9 = 0xDB060024;
constexpr uint32_t g_movemem_seg15 = 0xDB06003C;
constexpr uint32_t g_dl = 0xDE000000;
constexpr uint32_t g_mtx_load = 0xDA380003;

uint32_t physical(uint32_t a) { return sub32(a, 0x80000000u); }

void put(uint8_t* rdram, uint32_t& d, uint32_t w0, uint32_t w1) {
    st_u32(rdram, d, w0);
    st_u32(rdram, d + 4, w1);
    d += 8;
}

void push(uint8_t* rdram, uint32_t& t, uint32_t w0, uint32_t w1) {
    t -= 8;
    st_u32(rdram, t, w0);
    st_u32(rdram, t + 4, w1);
}

// A port hook on a display-list pointer held as a register.
template <typename Hook>
void through_register(uint32_t& d, Hook hook) {
    uint64_t r = sext32(d);
    hook(&r);
    d = static_cast<uint32_t>(r);
}

uint32_t current_frame(uint8_t* rdram) { return ld_u32(rdram, DisplayState::at + DisplayState::frame); }

struct Frame {
    static constexpr uint32_t m = 0x10;   // FloatMatrix
    static constexpr uint32_t vec = 0x50; // float[3]
    static constexpr uint32_t node = 0x60; // substitute SceneNode
    static constexpr uint32_t size = 0x60 + 0x78;
};

} // namespace

// Draw a world object's model at detail level a1 and, for levels 0 and 1 with
// a2 set, its effects.
VESK_FUNC(func_8002DC40) {
    uint32_t entry = reg_u32(ctx, a0), part = reg_u32(ctx, a1), effects = reg_u32(ctx, a2);
    uint32_t word = ld_u32(rdram, entry + WorldEntry::node);
    bool has_node = static_cast<int32_t>(word) < 0;
    uint32_t node = word, r, g, kind;
    int32_t category;
    if (has_node) {
        category = call_s32(rdram, ctx, ovl1_func_80128800, {static_cast<uint32_t>(ld_u16(rdram, node + ModelDrawState::class_id))});
        if (category >= 2) category = ld_u8(rdram, ModelDraw::category);
        r = node + ModelDrawState::orientation;
        g = ld_u8(rdram, node + ModelDrawState::graphics_id);
        kind = ld_u8(rdram, node + ModelDrawState::kind);
    } else {
        // A packed graphics id: no node, no effects.
        category = 0;
        r = ModelDraw::identity_xf;
        g = word >> 16;
        kind = 1;
        effects = 0;
    }
    if (g > GfxBanks::last_id) return;
    uint32_t data = ld_u32(rdram, GfxCacheEntry::part(g, part));
    if (data == 0) return;

    uint32_t fr = current_frame(rdram);
    uint32_t mc = ld_u32(rdram, fr + FrameRecord::matrix_ptr);
    uint32_t d = ld_u32(rdram, fr + FrameRecord::list_a_ptr);
    if (has_node)
        st_u16(rdram, node + ModelDrawState::matrix_offset,
               static_cast<uint16_t>(sub32(mc, ld_u32(rdram, fr + FrameRecord::matrix_buffer))));

    StackFrame frame(ctx, Frame::size);
    uint32_t m = frame.at(Frame::m);
    float rot[9];
    for (uint32_t i = 0; i < 9; ++i) rot[i] = ld_f32(rdram, r + 4 * i);
    const float rows[3][3] = {
        {gmath::neg(rot[0]), gmath::neg(rot[1]), gmath::neg(rot[2])},
        {gmath::neg(rot[6]), gmath::neg(rot[7]), gmath::neg(rot[8])},
        {rot[3], rot[4], rot[5]},
    };
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j) st_f32(rdram, m + 16 * i + 4 * j, rows[i][j]);
    uint32_t view = ld_u32(rdram, DisplayState::at + DisplayState::view);
    float k = ld_f32(rdram, 0x80028650);
    for (uint32_t j = 0; j < 3; ++j)
        st_f32(rdram, m + 48 + 4 * j,
               (ld_f32(rdram, entry + WorldEntry::position + 4 * j) - ld_f32(rdram, view + ViewRecord::eye + 4 * j)) * k);

    uint32_t info = ModelInfo::of(g);
    bool static_form = has_node && ld_u8(rdram, node + ModelDrawState::anim_flags) == 12;
    uint32_t next = mc;
    switch (kind) {
    case 1:
        call(rdram, ctx, func_8002D5A4, {m, mc});
        next = mc + 64;
        break;
    case 2:
    case 3:
        if (static_form)
            next = call_u32(rdram, ctx, func_8002ED3C,
                            {mc, m, ld_u32(rdram, info + ModelInfo::joint_list), static_cast<uint32_t>(ld_u8(rdram, info + ModelInfo::joints))});
        else
            next = call_u32(rdram, ctx, func_8002E38C, {mc, m, info, node});
        break;
    case 4:
        next = call_u32(rdram, ctx, func_8002E964, {mc, m, info, node});
        break;
    case 5:
        next = call_u32(rdram, ctx, static_form ? func_8002EF44 : func_8002E758, {mc, m, info, node});
        break;
    case 6:
        next = call_u32(rdram, ctx, func_8002EF44, {mc, m, info, node});
        break;
    default:
        break;
    }
    if (kind >= 1 && kind <= 6) st_u32(rdram, fr + FrameRecord::matrix_ptr, next);

    through_register(d, [&](uint64_t* reg) { vd::tag_object_transform(rdram, entry, reg); });
    put(rdram, d, g_movemem_seg9, physical(mc));
    if (static_cast<int32_t>(ld_u8(rdram, ModelDraw::category)) != category) {
        // The two common banks of the model's category.
        st_u8(rdram, ModelDraw::category, static_cast<uint8_t>(category));
        uint32_t banks = category == 0 ? bank_pair_zero : bank_pair_other;
        for (uint32_t i = 0; i < 16; i += 8) put(rdram, d, ld_u32(rdram, banks + i), ld_u32(rdram, banks + i + 4));
    }
    put(rdram, d, g_dl, data);
    through_register(d, [&](uint64_t* reg) { vd::untag_object_transform(rdram, reg); });
    st_u32(rdram, fr + FrameRecord::list_a_ptr, d);

    if (part >= 2 || effects == 0) return;
    uint32_t t = ld_u32(rdram, fr + FrameRecord::list_a_branch);
    through_register(t, [&](uint64_t* reg) { vd::untag_object_transform_back(rdram, reg); });
    bool drawn = false;

    uint32_t strength = ld_u8(rdram, node + ModelDrawState::effect_strength);
    if (strength != 0) {
        uint32_t effect = call_u32(rdram, ctx, func_8002F930, {g});
        if (effect != 0) {
            if (strength >= 65) strength = 32;
            float length = static_cast<float>(static_cast<int32_t>(strength)) * ld_f32(rdram, 0x8002866C) *
                           ld_f32(rdram, 0x80028670);
            uint32_t mc2 = ld_u32(rdram, fr + FrameRecord::matrix_ptr);
            push(rdram, t, g_dl, ld_u32(rdram, effect + EffectInfo::display_list));
            push(rdram, t, g_movemem_seg15, physical(mc2));
            st_u32(rdram, fr + FrameRecord::matrix_ptr, call_u32(rdram, ctx, func_8002F964, {mc2, effect, length}));
            drawn = true;
        }
    }

    uint32_t fade = ld_u8(rdram, node + ModelDrawState::effect_fade);
    if (fade != 0) {
        uint32_t index = ld_u8(rdram, node + ModelDrawState::attachment);
        uint32_t att = MountPoint::table + 16 * index;
        float s = ld_f32(rdram, 0x80028674);
        uint32_t vec = frame.at(Frame::vec);
        st_f32(rdram, vec, ld_f32(rdram, att + 4) * s);
        st_f32(rdram, vec + 4, gmath::neg(ld_f32(rdram, att + 0xC)) * s);
        st_f32(rdram, vec + 8, ld_f32(rdram, att + 8) * s);
        uint32_t mc2 = ld_u32(rdram, fr + FrameRecord::matrix_ptr);
        push(rdram, t, g_dl, ld_u32(rdram, effect_lists + 4 * ld_u8(rdram, att + 2)));
        push(rdram, t, 0xD7000002u | ((4 * index + 0x200) & 0x700), 0x80008000u);
        push(rdram, t, g_mtx_load, mc2);
        st_u32(rdram, fr + FrameRecord::matrix_ptr, mc2 + 64);
        call(rdram, ctx, func_8002D8C4, {m, vec, vec});
        float scale = static_cast<float>(static_cast<int32_t>(256 - fade)) * ld_f32(rdram, 0x80028678);
        call(rdram, ctx, func_8002D6CC, {m, scale, m});
        for (uint32_t j = 0; j < 3; ++j) st_f32(rdram, m + 48 + 4 * j, ld_f32(rdram, vec + 4 * j));
        call(rdram, ctx, func_8002D5A4, {m, mc2});
        drawn = true;
    }

    if (drawn) {
        push(rdram, t, g_movemem_seg9, physical(mc));
        through_register(t, [&](uint64_t* reg) { vd::tag_object_transform_back(rdram, reg); });
        st_u32(rdram, fr + FrameRecord::list_a_branch, t);
    }
}

// Draw part 0 of graphics id a0 at the caller's placement, whose first row is
// negated in place.
VESK_FUNC(func_8002E17C) {
    uint32_t g = reg_u32(ctx, a0), placement = reg_u32(ctx, a1);
    if (g > GfxBanks::last_id) return;
    uint32_t data = ld_u32(rdram, GfxCacheEntry::part(g, 0));
    if (data == 0) return;
    uint32_t fr = current_frame(rdram);
    uint32_t mc = ld_u32(rdram, fr + FrameRecord::matrix_ptr);
    uint32_t d = ld_u32(rdram, fr + FrameRecord::list_a_ptr);
    for (uint32_t j = 0; j < 3; ++j) st_f32(rdram, placement + 4 * j, gmath::neg(ld_f32(rdram, placement + 4 * j)));

    StackFrame frame(ctx, Frame::size);
    uint32_t node = frame.at(Frame::node);
    st_u8(rdram, node + ModelDrawState::graphics_id, static_cast<uint8_t>(g));
    st_u8(rdram, node + ModelDrawState::anim_flags, 0);
    uint32_t kind = call_u32(rdram, ctx, func_8002F658, {g});
    st_u8(rdram, node + ModelDrawState::kind, static_cast<uint8_t>(kind));
    uint32_t info = ModelInfo::of(g);
    auto pose = [&](uint8_t index, int16_t time) {
        st_u8(rdram, node + ModelDrawState::anim_index, index);
        st_s16(rdram, node + ModelDrawState::anim_time, time);
    };
    uint32_t next = mc;
    bool placed = true;
    switch (kind) {
    case 1:
        call(rdram, ctx, func_8002D5A4, {placement, mc});
        next = mc + 64;
        break;
    case 2:
        pose(0, 1024);
        next = call_u32(rdram, ctx, func_8002E38C, {mc, placement, info, node});
        break;
    case 3:
        pose(0, 512);
        next = call_u32(rdram, ctx, func_8002E38C, {mc, placement, info, node});
        break;
    case 4:
        pose(4, static_cast<int16_t>(8 * (ld_u32(rdram, DisplayState::at + DisplayState::frame_count) & 0x7F)));
        next = call_u32(rdram, ctx, func_8002E964, {mc, placement, info, node});
        break;
    case 5:
    case 6:
        next = call_u32(rdram, ctx, func_8002EF44, {mc, placement, info, node});
        break;
    default:
        placed = false;
        break;
    }
    if (placed) st_u32(rdram, fr + FrameRecord::matrix_ptr, next);
    put(rdram, d, g_movemem_seg9, physical(mc));
    put(rdram, d, g_dl, data);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, d);
}

// The first effect entry of graphics id a0, or 0.
VESK_FUNC(func_8002F930) {
    uint32_t g = reg_u32(ctx, a0);
    for (uint32_t e = EffectInfo::table; ld_u8(rdram, e + EffectInfo::graphics_id) != 0; e += EffectInfo::size) {
        if (ld_u8(rdram, e + EffectInfo::graphics_id) == g) {
            ret_u32(ctx, e);
            return;
        }
    }
    ret_u32(ctx, 0);
}
