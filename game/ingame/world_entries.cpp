// The WorldEntry pool: creation and destruction with their registered
// callbacks, the focus entry, the per-frame step of every used entry and the
// entry iterator.
#include "translated_functions.h"

#include "records/camera.h"
#include "records/ingame.h"
#include "records/scene.h"

namespace {

constexpr uint32_t centre_factor = 0x80110300;   // f32 half
constexpr uint32_t countdown_rate = 0x8011032C;  // f32
constexpr uint32_t default_rate = 0x80110330;    // f32
constexpr uint32_t phase_rate = 0x80110334;      // f32
constexpr uint32_t spin_rate_a = 0x80110338;     // f32
constexpr uint32_t spin_rate_b = 0x8011033C;     // f32

uint16_t used(uint8_t* rdram) { return ld_u16(rdram, EntryPool::used); }

void run_callbacks(uint8_t* rdram, CpuContext* ctx, uint32_t count_at, uint32_t fns, uint32_t entry) {
    for (uint32_t i = 0; i < ld_u8(rdram, count_at); ++i) call(rdram, ctx, ld_u32(rdram, fns + 4 * i), {entry});
}

// The animation step of one top node: phase and code at +0x06 and +0x04.
void animate(uint8_t* rdram, uint32_t n, float r, int32_t d0) {
    const uint32_t code = ld_u8(rdram, n + SceneNode::anim_code);
    const uint32_t low = code & 0xF;
    if (code == 0 || low >= 10) return;
    const uint32_t speed = code >> 4;
    int32_t step = speed != 0 ? trunc_to_s32(r / static_cast<float>(speed)) : d0;
    if (code & 1) step = -step;
    int32_t counter = ld_s16(rdram, n + SceneNode::anim_phase);
    uint32_t new_code = code;
    switch (low >> 1) {
    case 2: {
        const int32_t k = trunc_to_s32(r * ld_f32(rdram, spin_rate_a) * ld_f32(rdram, spin_rate_b) *
                                       static_cast<float>(speed));
        int32_t half = k / 2;
        if (code & 1) half = -half;
        counter = (counter + half) & 0x3FF;
        break;
    }
    case 1: counter = (counter + step) & 0x3FF; break;
    case 0: break;
    default: { // one-shot forward or backward: stops at an end
        const int32_t b = counter + step;
        if (step < 0) {
            if (b > 0) {
                counter = b;
            } else {
                counter = 0;
                new_code = low + 4;
            }
        } else if (b < 1024) {
            counter = b;
        } else {
            counter = 1024;
            new_code = low + 4;
        }
    }
    }
    st_u16(rdram, n + SceneNode::anim_phase, static_cast<uint16_t>(counter));
    st_u8(rdram, n + SceneNode::anim_code, static_cast<uint8_t>(new_code));
}

} // namespace

// New entry for root node a0, sequence a1, collision request a2; 0 when every
// slot is in use.
VESK_FUNC(ovl1_func_80127080) {
    const uint32_t node = reg_u32(ctx, a0), sequence = reg_u32(ctx, a1), collides = reg_u32(ctx, a2);
    uint32_t count = used(rdram), slot = 0;
    if (count == 0) {
        count = 1;
    } else {
        while (slot < count && ld_u32(rdram, WorldEntry::of(slot) + WorldEntry::node) != 0) ++slot;
        if (slot == count) ++count;
        if (count >= WorldEntry::count) --count;
    }
    const uint32_t e = WorldEntry::of(slot);
    // the last slot, past the counted range, may be in use already: its
    // entry stays whole and the new one is refused
    if (ld_u32(rdram, e + WorldEntry::node) != 0) {
        ret_u32(ctx, 0);
        return;
    }
    st_u16(rdram, EntryPool::used, static_cast<uint16_t>(count));
    st_u32(rdram, e + WorldEntry::node, node);
    st_u16(rdram, e + WorldEntry::sequence, static_cast<uint16_t>(sequence));
    st_u8(rdram, e + WorldEntry::collides, collides != 0 ? 1 : 0);

    const uint32_t gb = GraphicsBounds::of(ld_u8(rdram, node + SceneNode::graphics_id));
    const float half = ld_f32(rdram, centre_factor);
    for (uint32_t i = 0; i < 12; i += 4) {
        const uint32_t c1 = ld_u32(rdram, gb + GraphicsBounds::corner_1 + i);
        const uint32_t c2 = ld_u32(rdram, gb + GraphicsBounds::corner_2 + i);
        st_u32(rdram, e + WorldEntry::box_min + i, c1);
        st_u32(rdram, e + WorldEntry::box_max + i, c2);
        const float c = half * (bits_to_f32(c1) + bits_to_f32(c2));
        st_f32(rdram, e + WorldEntry::centre + i, c);
        st_f32(rdram, node + SceneNode::centre + i, c);
    }
    const uint32_t radius = ld_u32(rdram, gb + GraphicsBounds::radius);
    st_u32(rdram, e + WorldEntry::radius, radius);
    st_u32(rdram, node + SceneNode::radius, radius);
    if (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_player) st_u32(rdram, EntryPool::focus, e);

    run_callbacks(rdram, ctx, EntryPool::create_count, EntryPool::create_fns, e);

    const uint32_t n = ld_u32(rdram, e + WorldEntry::node);
    call(rdram, ctx, func_80031D5C, {e + WorldEntry::position, e + WorldEntry::centre, 1u, n + SceneNode::local});
    const int32_t kind = ld_s32(rdram, n + SceneNode::kind);
    if (kind == 2 || kind == 3) call(rdram, ctx, ovl1_func_801306EC, {e});
    ret_u32(ctx, e);
}

// Destroys entry a0: removal callbacks, focus, cleared slot, the counted range.
VESK_FUNC(ovl1_func_80127910) {
    const uint32_t e = reg_u32(ctx, a0);
    const uint32_t index = (e - WorldEntry::pool) / WorldEntry::size;
    run_callbacks(rdram, ctx, EntryPool::remove_count, EntryPool::remove_fns, e);
    const uint32_t n = ld_u32(rdram, e + WorldEntry::node);
    if (n != 0 && (ld_u32(rdram, n + SceneNode::flags) & SceneNode::flag_player) != 0)
        st_u32(rdram, EntryPool::focus, 0);
    call(rdram, ctx, func_8002A0FC, {e, 0u, WorldEntry::size});
    if (used(rdram) == index + 1) st_u16(rdram, EntryPool::used, static_cast<uint16_t>(index));
}

static void append_callback(uint8_t* rdram, uint32_t count_at, uint32_t fns, uint32_t fn) {
    const uint8_t k = ld_u8(rdram, count_at);
    st_u32(rdram, fns + 4u * k, fn);
    st_u8(rdram, count_at, static_cast<uint8_t>(k + 1));
}

VESK_FUNC(ovl1_func_801278B8) {
    append_callback(rdram, EntryPool::create_count, EntryPool::create_fns, reg_u32(ctx, a0));
}
VESK_FUNC(ovl1_func_801278E4) {
    append_callback(rdram, EntryPool::remove_count, EntryPool::remove_fns, reg_u32(ctx, a0));
}

// Per frame: each used entry follows its node; the node's countdown and animation advance.
VESK_FUNC(ovl1_func_801276E4) {
    const float dt = ld_f32(rdram, LevelTimer::step);
    const int32_t c = trunc_to_s32(dt * ld_f32(rdram, countdown_rate));
    const int32_t d0 = trunc_to_s32(dt * ld_f32(rdram, default_rate));
    const float r = dt * ld_f32(rdram, phase_rate);
    for (uint32_t i = 0; i < used(rdram); ++i) {
        const uint32_t e = WorldEntry::of(i);
        const uint32_t n = ld_u32(rdram, e + WorldEntry::node);
        if (static_cast<int32_t>(n) >= 0) continue;
        for (uint32_t k = 0; k < 12; k += 4)
            st_u32(rdram, e + WorldEntry::position + k, ld_u32(rdram, n + SceneNode::position + k));
        st_u16(rdram, n + SceneNode::frame_word, 0);
        if (const int32_t t = ld_u8(rdram, n + SceneNode::timer); t != 0)
            st_u8(rdram, n + SceneNode::timer, static_cast<uint8_t>(t - c > 0 ? t - c : 0));
        animate(rdram, n, r, d0);
    }
}

VESK_FUNC(ovl1_func_80127B4C) { ret_u32(ctx, ld_u32(rdram, EntryPool::focus)); }

// Focus change: the old tree loses flag 0x10, the new one gets it, the camera follows.
VESK_FUNC(ovl1_func_8012808C) {
    const uint32_t e = reg_u32(ctx, a0);
    const uint32_t old = ld_u32(rdram, EntryPool::focus);
    if (old != 0) call(rdram, ctx, ovl1_func_801291F0, {ld_u32(rdram, old + WorldEntry::node), SceneNode::flag_player});
    if (ld_u32(rdram, CameraRec::at + CameraRec::subject) == old) st_u32(rdram, CameraRec::at + CameraRec::subject, e);
    st_u32(rdram, EntryPool::focus, e);
    if (e != 0) call(rdram, ctx, ovl1_func_8012917C, {ld_u32(rdram, e + WorldEntry::node), SceneNode::flag_player});
}

// Next used entry from the cursor, 0 at the end.
VESK_FUNC(ovl1_func_80127AEC) {
    for (uint32_t cur = ld_u16(rdram, EntryPool::cursor); cur < used(rdram);) {
        const uint32_t e = WorldEntry::of(cur);
        st_u16(rdram, EntryPool::cursor, static_cast<uint16_t>(++cur));
        if (ld_u32(rdram, e + WorldEntry::node) != 0) {
            ret_u32(ctx, e);
            return;
        }
    }
    ret_u32(ctx, 0);
}

VESK_FUNC(ovl1_func_80127B88) { st_u16(rdram, EntryPool::cursor, 0); }

// Bit 0x20 of the focus object's kind record word +0x104; 0 without focus or kind data.
VESK_FUNC(ovl1_func_80127B5C) {
    const uint32_t e = ld_u32(rdram, EntryPool::focus);
    const uint32_t n = e != 0 ? ld_u32(rdram, e + WorldEntry::node) : 0;
    const uint32_t data = n != 0 ? ld_u32(rdram, n + SceneNode::kind_data) : 0;
    ret_u32(ctx, data != 0 ? ld_u32(rdram, data + 0x104) & 0x20 : 0);
}

// Level reset of the pool's part of the tree.
VESK_FUNC(ovl1_func_8012789C) {
    call(rdram, ctx, ovl1_func_80128844);
    ret_u32(ctx, 1);
}

VESK_FUNC(ovl1_func_80127C88) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_80127CB8) {}
