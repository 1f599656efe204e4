// The animated craft's damage and contact: hits weighed with feedback for the
// player, destruction or a hurt sound; contact boards an empty craft that
// needs a pilot, or answers with a contact event, a velocity response and rumble.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t hurt_time = 0x1BC; // f32
constexpr uint32_t flash_per_point = 0x80118F6C, rumble_player = 0x80118F70, rumble_own = 0x80118F74;
constexpr uint32_t boom_float = 0x80118F78, hurt_float = 0x80118F7C, hurt_pause = 0x80118F80, response = 0x80118F84;

uint32_t node_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + GameObj::node); }

void sound_at(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t id, uint32_t float_at) {
    call(rdram, ctx, ovl1_func_801AF48C, {o, id, 0u, 0x50u, 0u, ld_u32(rdram, float_at), 200u});
}

void rumble(uint8_t* rdram, CpuContext* ctx, uint32_t o, float amount_player, float amount_own) {
    if (o == ld_u32(rdram, ObjPool::player)) call(rdram, ctx, ovl1_func_8012401C, {0u, amount_player});
    const uint32_t number = ld_u8(rdram, o + GameObj::player_number);
    if (number != 0) call(rdram, ctx, ovl1_func_8012401C, {number - 1, amount_own});
}

} // namespace

// Damage: the type-3 amount counts ten times (and stays so in the record).
VESK_FUNC(ovl1_func_80172618) {
    const uint32_t o = reg_u32(ctx, a0), hit = reg_u32(ctx, a1);
    const uint32_t node = node_of(rdram, o);
    if ((ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed) != 0) {
        ret_u32(ctx, 0);
        return;
    }
    call(rdram, ctx, ovl1_func_8016E350, {o, hit});
    st_u32(rdram, hit + DamageRec::amounts + 12, mul32(ld_u32(rdram, hit + DamageRec::amounts + 12), 10));
    const uint32_t mask = ld_u16(rdram, hit + DamageRec::mask);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if ((mask & (1u << i)) != 0) sum = add32(sum, ld_u32(rdram, hit + DamageRec::amounts + 4 * i));
    const int32_t d = static_cast<int32_t>(sum);
    const float fd = static_cast<float>(d), neg_d = static_cast<float>(static_cast<int32_t>(neg32(sum)));
    if (o == ld_u32(rdram, ObjPool::player)) {
        call(rdram, ctx, ovl1_func_8015B890, {FlashRec::at, ld_f32(rdram, flash_per_point) * fd, 2.0f, 255u, 0u, 0u});
        call(rdram, ctx, ovl1_func_8012401C, {0u, neg_d / ld_f32(rdram, rumble_player)});
    }
    const uint32_t number = ld_u8(rdram, o + GameObj::player_number);
    if (number != 0) call(rdram, ctx, ovl1_func_8012401C, {number - 1, neg_d / ld_f32(rdram, rumble_own)});
    call(rdram, ctx, ovl1_func_8016FA08, {o, neg32(sum)});
    const int32_t hp = ld_s32(rdram, o + GameObj::hp);
    const uint32_t controller = ld_u32(rdram, o + GameObj::controller);
    if (hp < 0) {
        call(rdram, ctx, ovl1_func_8012917C, {node, SceneNode::flag_destroyed});
        const uint32_t tmpl = call_u32(rdram, ctx, ovl1_func_80165C84, {2u});
        StackFrame frame(ctx, 0x48);
        const uint32_t t = frame.at(0x18);
        for (uint32_t i = 0; i < 9; ++i) st_u32(rdram, t + 4 * i, ld_u32(rdram, node + SceneNode::local + 4 * i));
        for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, t + 0x24 + 4 * i, ld_u32(rdram, o + GameObj::position + 4 * i));
        const uint32_t inst = call_u32(rdram, ctx, ovl1_func_80165EC8, {tmpl, t, 0u});
        uint32_t id = 0;
        if (ld_u32(rdram, hit + DamageRec::amounts + 12) != 0)
            id = 0x6C;
        else if (controller != 0)
            id = 0x2B;
        // an effect without a node or an owner has nobody to sound at
        const uint32_t inode = inst != 0 ? ld_u32(rdram, inst + 8) : 0;
        const uint32_t at = inode != 0 ? ld_u32(rdram, inode + SceneNode::object) : 0;
        if (id != 0 && at != 0) sound_at(rdram, ctx, at, id, boom_float);
        ret_u32(ctx, 1);
        return;
    }
    if (hp == 0 || controller == 0 || !(ld_f32(rdram, LevelTimer::game_time) > ld_f32(rdram, o + hurt_time))) {
        ret_u32(ctx, 0);
        return;
    }
    // the draw the console makes here advances the shared sequence
    if (d > 0) call(rdram, ctx, func_800572CC, {});
    uint32_t id = 0x52;
    if (ld_u32(rdram, hit + DamageRec::amounts + 8) != 0)
        id = 0x7D;
    else if (d > 0)
        id = 0x63;
    if (const uint32_t at = ld_u32(rdram, node + SceneNode::object); at != 0) sound_at(rdram, ctx, at, id, hurt_float);
    st_f32(rdram, o + hurt_time, ld_f32(rdram, LevelTimer::game_time) + ld_f32(rdram, hurt_pause));
    ret_u32(ctx, 0);
}

// Contact: boarding an empty craft that needs a pilot, else the response.
VESK_FUNC(ovl1_func_80172954) {
    const uint32_t o = reg_u32(ctx, a0), a = reg_u32(ctx, a2), b = reg_u32(ctx, a3);
    uint32_t other = reg_u32(ctx, a1);
    const uint32_t node = node_of(rdram, o);
    if ((ld_u32(rdram, node + SceneNode::flags) & 0x220) != 0) return;
    if (ld_u32(rdram, other + SceneNode::back) != 0) other = call_u32(rdram, ctx, ovl1_func_80129360, {other});
    const int32_t kind = ld_s32(rdram, other + SceneNode::kind);
    const uint32_t c = (kind == 1 || kind == 6) ? ld_u32(rdram, other + SceneNode::object) : 0;
    if (c != 0 && ld_u32(rdram, c + GameObj::controller) == 0 &&
        ld_u8(rdram, ld_u32(rdram, c + GameObj::class_info) + ObjClassInfo::pilots) != 0) {
        const uint32_t team = ld_u32(rdram, c + GameObj::team);
        const uint16_t id = ld_u16(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::class_id);
        if (o == ld_u32(rdram, ObjPool::player)) {
            objects::virtual_call(rdram, ctx, c, GameObj::vtable, 5);
            st_u16(rdram, c + GameObj::crew, id);
            const uint32_t focus = call_u32(rdram, ctx, ovl1_func_80127B4C, {});
            call(rdram, ctx, ovl1_func_801262A0, {focus, 0u});
        } else {
            call(rdram, ctx, ovl1_func_80170274, {c, ld_u32(rdram, o + GameObj::team)});
            st_u16(rdram, c + GameObj::crew, id);
            const uint32_t script = call_u32(rdram, ctx, ovl1_func_80132E30, {});
            objects::virtual_call(rdram, ctx, script, 4, 5, {c});
        }
        call(rdram, ctx, ovl1_func_8017026C, {c, team});
        if (const uint32_t ctrl = ld_u32(rdram, o + GameObj::controller); ctrl != 0) {
            objects::virtual_call(rdram, ctx, ctrl, 4, 1, {3u});
            st_u32(rdram, o + GameObj::controller, 0);
        }
        call(rdram, ctx, ovl1_func_8012917C, {node, SceneNode::flag_destroyed});
        return;
    }
    StackFrame frame(ctx, 0x70);
    const uint32_t props = frame.at(0x18), rel = frame.at(0x58);
    call(rdram, ctx, ovl1_func_80126C94, {props, other});
    for (uint32_t i = 0; i < 3; ++i)
        st_f32(rdram, rel + 4 * i, ld_f32(rdram, props + 0x18 + 4 * i) - ld_f32(rdram, o + GameObj::velocity + 4 * i));
    call(rdram, ctx, ovl1_func_80131BC4, {node, other, rel, a + 0x6C, a + 0x54});
    const uint32_t n = b + 0x6C, v = o + GameObj::velocity;
    const float dot = (ld_f32(rdram, v) * ld_f32(rdram, n) + ld_f32(rdram, v + 4) * ld_f32(rdram, n + 4)) +
                      ld_f32(rdram, v + 8) * ld_f32(rdram, n + 8);
    const float k = ld_f32(rdram, response) * dot;
    for (uint32_t i = 0; i < 3; ++i) st_f32(rdram, v + 4 * i, ld_f32(rdram, v + 4 * i) + ld_f32(rdram, n + 4 * i) * k);
    rumble(rdram, ctx, o, -0.1f, -0.1f);
}
