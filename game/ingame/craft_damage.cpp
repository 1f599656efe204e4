// Craft damage: hits to hit points, knock-back and feedback; burn-out and
// destruction with effects, debris and salvage; the crew's exits.
#include "translated_functions.h"

#include "ingame/craft_support.h"
#include "records/audio.h"
#include "records/effects.h"
#include "records/family_a.h"
#include "records/frontend.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/mission_interface.h"

using namespace craft;

namespace {

namespace k {
constexpr uint32_t flash_gain = 0x8011B404, rumble_player = 0x8011B408, rumble_driver = 0x8011B40C;
constexpr uint32_t push_max = 0x8011B410, push_z = 0x8011B414;
constexpr uint32_t push_z_c1 = 0x8011B418, push_z_c2 = 0x8011B41C, push_z_c3 = 0x8011B420;
constexpr uint32_t push_r = 0x8011B424, push_r_c1 = 0x8011B428, push_r_c2 = 0x8011B42C, push_r_c3 = 0x8011B430;
constexpr uint32_t burn_cut = 0x8011B434, burn_ratio = 0x8011B438, burn_base = 0x8011B43C;
constexpr uint32_t big_radius = 0x8011B480, shake_a = 0x8011B484, shake_b = 0x8011B488;
constexpr uint32_t quiet_big_radius = 0x8011B490, quiet_shake_a = 0x8011B494, quiet_shake_b = 0x8011B498;
constexpr uint32_t lost_sound = 0x8011B4A0, crew_lift = 0x8011B4A4;
constexpr uint32_t eject_div = 0x8011B4A8, eject_off = 0x8011B4AC, eject_base = 0x8011B4B0, eject_up = 0x8011B4B4;
constexpr uint32_t eject_c1 = 0x8011B4B8, eject_c2 = 0x8011B4BC, eject_c3 = 0x8011B4C0, eject_sound = 0x8011B4C4;
constexpr uint32_t exit_fwd = 0x8011B4C8, exit_up = 0x8011B4CC, exit_c3 = 0x8011B4D0, exit_c1 = 0x8011B4D4,
                   exit_sound = 0x8011B4D8;
constexpr uint32_t level_hi = 0x8011B65C, level_full = 0x8011B660, level_mid = 0x8011B664, level_mid_base = 0x8011B668;
} // namespace k

constexpr uint32_t node_flag_keep = 0x20;
constexpr uint32_t node_flag_scripted = 0x80000000;
constexpr uint32_t body_flag_wrecked = 0x20;
constexpr uint32_t body_flag_crew = 0x8;
constexpr int32_t kind_push_forward = 51, kind_push_out = 52;
constexpr int32_t node_kind_fixed = 4;

bool four_player(uint8_t* rdram) { return ld_u8(rdram, Session::game_mode) == audio::four_players; }
uint32_t script(uint8_t* rdram, CpuContext* ctx) { return call_u32(rdram, ctx, ovl1_func_80132E30); }

// Every fitted mount detached, then the mount record freed.
void drop_mounts(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    const uint32_t m = ld_u32(rdram, c + GameObj::weapons);
    if (m == 0) return;
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const uint32_t slot = m + WeaponSlotSet::weapons + 4 * i;
        const uint32_t inst = ld_u32(rdram, slot);
        const uint32_t used = ld_u32(rdram, m + WeaponSlotSet::fitted);
        if (!(used & (1u << i)) || inst == 0) continue;
        st_u32(rdram, slot, 0);
        st_u32(rdram, m + WeaponSlotSet::fitted, used & ~(1u << i));
        call(rdram, ctx, ovl1_func_801AB65C, {inst});
    }
    call(rdram, ctx, func_8003C380, {m});
    st_u32(rdram, c + GameObj::weapons, 0);
}

// Steps 2 to 6 of the destruction, shared by both variants.
void wreck(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t radius_k, uint32_t shake_a, uint32_t shake_b) {
    const uint32_t node = node_of(rdram, c);
    call(rdram, ctx, ovl1_func_8012917C, {node, SceneNode::flag_destroyed});
    const uint32_t body = body_of(rdram, c);
    if (body != 0) st_u32(rdram, body + CraftBody::flags, ld_u32(rdram, body + CraftBody::flags) | body_flag_wrecked);
    call(rdram, ctx, ovl1_func_801699B0, {VoiceRing::at, c});
    const uint32_t entry = ld_u32(rdram, c + GameObj::entry);
    if (entry != 0 && ld_f32(rdram, entry + WorldEntry::radius) > f(rdram, radius_k)) {
        StackFrame frame(ctx, 0x20);
        const uint32_t at = frame.at(0x18);
        call(rdram, ctx, ovl1_func_80165090, {at, node});
        call(rdram, ctx, ovl1_func_80166B48, {FamilyAObj::timed_entries, at, -10.0f, -150.0f, ld_f32(rdram, shake_a)});
        call(rdram, ctx, ovl1_func_80166B48, {FamilyAObj::timed_entries, at, -1.0f, -75.0f, ld_f32(rdram, shake_b)});
    }
    const Vec3 p = v3(rdram, c + GameObj::position);
    call(rdram, ctx, ovl1_func_801654B0, {0x1A7u, 0u, p.x, p.y, p.z});
    drop_mounts(rdram, ctx, c);
}

void scatter_debris(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    const uint32_t entry = ld_u32(rdram, c + GameObj::entry);
    const float radius = entry != 0 ? ld_f32(rdram, entry + WorldEntry::radius) : 0.0f;
    call(rdram, ctx, ovl1_func_80167B8C, {DebrisBuffer::at, c + GameObj::position, c + GameObj::velocity, radius});
}

// The root node's world transform with the model's crew point as its position.
void crew_point(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t xf) {
    const uint32_t entry = ld_u32(rdram, c + GameObj::entry);
    const uint32_t root = entry != 0 ? ld_u32(rdram, entry + WorldEntry::node) : node_of(rdram, c);
    call(rdram, ctx, ovl1_func_8012948C, {xf, root, 0u});
    call(rdram, ctx, ovl1_func_80126350, {xf, root});
}

float entry_radius(uint8_t* rdram, uint32_t c) {
    const uint32_t entry = ld_u32(rdram, c + GameObj::entry);
    return entry != 0 ? ld_f32(rdram, entry + WorldEntry::radius) : 0.0f;
}

} // namespace

// Apply damage; 1 when the craft is dead after it.
VESK_FUNC(ovl1_func_8018521C) {
    const uint32_t c = reg_u32(ctx, a0), rec = reg_u32(ctx, a1);
    if (rec == 0) {
        ret_u32(ctx, 0);
        return;
    }
    call(rdram, ctx, ovl1_func_8016E350, {c, rec});
    call(rdram, ctx, ovl1_func_8016F8A0, {c, rec});
    const uint32_t mask = ld_u16(rdram, rec + ContactEvent::mask);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (mask & (1u << i)) sum = add32(sum, ld_u32(rdram, rec + ContactEvent::amounts + 4 * i));
    int32_t amount = static_cast<int32_t>(sum);
    if (amount <= 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t player = ld_u32(rdram, ObjPool::player);
    if (player != 0 && ld_s32(rdram, c + GameObj::team) == ld_s32(rdram, player + GameObj::team)) {
        amount = trunc_to_s32(static_cast<float>(amount) * ld_f32(rdram, Session::mission_factor));
        if (c == player) {
            if (!four_player(rdram))
                call(rdram, ctx, ovl1_func_8015B890,
                     {FlashRec::at, f(rdram, k::flash_gain) * static_cast<float>(amount), 5.0f, 255u, 0u, 0u});
            call(rdram, ctx, ovl1_func_8012401C, {0u, static_cast<float>(-amount) / f(rdram, k::rumble_player)});
        }
    }
    const uint32_t driver = ld_u8(rdram, c + GameObj::player_number);
    if (driver != 0)
        call(rdram, ctx, ovl1_func_8012401C, {driver - 1, static_cast<float>(-amount) / f(rdram, k::rumble_driver)});
    const uint32_t src = ld_u32(rdram, rec + ContactEvent::source);
    const int32_t src_kind = src != 0 ? ld_s32(rdram, src + SceneNode::kind) : 0;
    if (src_kind == kind_push_forward || src_kind == kind_push_out) {
        float fk = static_cast<float>(amount) * ld_f32(rdram, c + Craft::inverse_mass);
        if (fk < 0.0f) fk = 0.0f;
        else if (fk > f(rdram, k::push_max)) fk = f(rdram, k::push_max);
        const Vec3 d = sub(v3(rdram, c + GameObj::position), v3(rdram, src + SceneNode::position));
        if (src_kind == kind_push_forward) {
            const Vec3 impulse = scale(v3(rdram, src + SceneNode::local + 0x18), f(rdram, k::push_z) * fk);
            put(rdram, c + GameObj::velocity, add(v3(rdram, c + GameObj::velocity), impulse));
            speed_terms(rdram, ctx, c, k::push_z_c1, k::push_z_c2, k::push_z_c3);
            StackFrame frame(ctx, 0x20);
            const uint32_t t = frame.at(0x10);
            put(rdram, t, gmath::cross(d, impulse));
            call(rdram, ctx, func_800316D4, {t, t, node_of(rdram, c) + SceneNode::local});
            put(rdram, c + Craft::spin, add(v3(rdram, c + Craft::spin), scale(v3(rdram, t), fk)));
        } else {
            StackFrame frame(ctx, 0x20);
            const uint32_t t = frame.at(0x10);
            put(rdram, t, d);
            call(rdram, ctx, func_80031750, {t, t});
            const Vec3 impulse = scale(v3(rdram, t), fk * f(rdram, k::push_r));
            put(rdram, c + GameObj::velocity, add(v3(rdram, c + GameObj::velocity), impulse));
            speed_terms(rdram, ctx, c, k::push_r_c1, k::push_r_c2, k::push_r_c3);
        }
    }
    vcall(rdram, ctx, c, Craft::slot_change_hp, {static_cast<uint32_t>(-amount)});
    const uint32_t node = node_of(rdram, c);
    const float ratio = ld_f32(rdram, c + GameObj::hp_ratio);
    if ((ld_u32(rdram, node + SceneNode::flags) & node_flag_keep) || !(ratio < 0.0f)) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t body = body_of(rdram, c);
    if (!(ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_destroyed)) {
        call(rdram, ctx, ovl1_func_8012917C, {node, SceneNode::flag_destroyed});
        drop_mounts(rdram, ctx, c);
        if (body != 0) st_f32(rdram, body + CraftBody::burn_timer, f(rdram, k::burn_base) + f(rdram, k::burn_ratio) * ratio);
    } else if (body != 0) {
        const float cut = f(rdram, k::burn_cut) * static_cast<float>(amount) /
                          static_cast<float>(ld_s32(rdram, c + GameObj::hp_max));
        st_f32(rdram, body + CraftBody::burn_timer, ld_f32(rdram, body + CraftBody::burn_timer) - cut);
    }
    ret_u32(ctx, 1);
}

// Change hit points, then tell the class the ratio and its effect level.
VESK_FUNC(ovl1_func_8018710C) {
    const uint32_t c = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8016FA08, {c, reg_u32(ctx, a1)});
    const float ratio = ld_f32(rdram, c + GameObj::hp_ratio);
    vcall(rdram, ctx, c, Craft::slot_hp_ratio, {fbits(ratio)});
    const float hi = f(rdram, k::level_hi);
    float level;
    if (ratio >= hi) level = f(rdram, k::level_full);
    else if (ratio >= f(rdram, k::level_mid)) level = f(rdram, k::level_mid_base) + ratio * hi;
    else if (ratio >= 0.0f) level = ratio + hi;
    else level = 0.0f;
    vcall(rdram, ctx, c, Craft::slot_hp_level, {fbits(level)});
}

// Destroyed: the mission hears of it, the wreck burns, crew and salvage come out.
VESK_FUNC(ovl1_func_80185FB0) {
    const uint32_t c = reg_u32(ctx, a0);
    slot_call(rdram, ctx, script(rdram, ctx), MissionScript::vtable, 8, {c});
    wreck(rdram, ctx, c, k::big_radius, k::shake_a, k::shake_b);
    const uint32_t node = node_of(rdram, c);
    const uint32_t info = ld_u32(rdram, c + GameObj::class_info);
    const bool scripted = (ld_u32(rdram, node + SceneNode::flags) & node_flag_scripted) != 0;
    if (!scripted) {
        if (!four_player(rdram) && ld_u8(rdram, info + ObjClassInfo::category) != CraftClass::category_building)
            vcall(rdram, ctx, c, Craft::slot_eject_crew);
    } else {
        drop_controller(rdram, ctx, c);
    }
    scatter_debris(rdram, ctx, c);
    if (!scripted) {
        const Vec3 p = v3(rdram, c + GameObj::position);
        if (ld_u8(rdram, Session::campaign) != 3 && call_u32(rdram, ctx, ovl1_func_80134138, {c, 1600.0f}) == 0)
            call(rdram, ctx, ovl1_func_80177980,
                 {fbits(p.x), fbits(p.y), fbits(p.z), static_cast<uint32_t>(ld_u8(rdram, info + CraftClass::scrap_value))});
        slot_call(rdram, ctx, script(rdram, ctx), MissionScript::vtable, 7, {fbits(p.x), fbits(p.y), fbits(p.z)});
    }
    vcall(rdram, ctx, c, GameObj::slot_remove);
}

// Destroyed without crew, salvage or mission notice.
VESK_FUNC(ovl1_func_801862F0) {
    const uint32_t c = reg_u32(ctx, a0);
    wreck(rdram, ctx, c, k::quiet_big_radius, k::quiet_shake_a, k::quiet_shake_b);
    scatter_debris(rdram, ctx, c);
    vcall(rdram, ctx, c, GameObj::slot_remove);
}

// The crew of a destroyed craft: the player's always gets out, others by chance.
VESK_FUNC(ovl1_func_80186784) {
    const uint32_t c = reg_u32(ctx, a0);
    const uint32_t node = node_of(rdram, c);
    const uint32_t crew = ld_u16(rdram, c + GameObj::crew);
    if (crew == 0 || ld_s32(rdram, node + SceneNode::kind) == node_kind_fixed) {
        if (ld_u32(rdram, c + GameObj::controller) != 0) drop_controller(rdram, ctx, c);
        return;
    }
    st_u16(rdram, c + GameObj::crew, 0);
    const bool is_player = (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_player) != 0;
    drop_controller(rdram, ctx, c);
    if (!is_player) {
        const int32_t r = call_s32(rdram, ctx, func_800572CC);
        const float x = static_cast<float>(2 * r) / f(rdram, k::eject_div) - f(rdram, k::eject_off);
        if (x > f(rdram, k::eject_base) + 2.0f * ld_f32(rdram, c + Craft::tuning)) return;
    }
    if (four_player(rdram)) return;
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80186624, {c, crew});
    if (o == 0) return;
    const Vec3 up = v3(rdram, node + SceneNode::local + 0x0C);
    put(rdram, o + GameObj::velocity, add(v3(rdram, c + GameObj::velocity), scale(up, f(rdram, k::eject_up))));
    speed_terms(rdram, ctx, o, k::eject_c1, k::eject_c2, k::eject_c3);
    call(rdram, ctx, func_8003707C, {o + GameObj::position, 0x7Eu, 0u, 80u, 0u, ld_u32(rdram, k::eject_sound), 200u});
}

// The crew leaves an intact craft, which stays behind empty and neutral.
VESK_FUNC(ovl1_func_801869CC) {
    const uint32_t c = reg_u32(ctx, a0);
    const uint32_t node = node_of(rdram, c);
    if (ld_s32(rdram, node + SceneNode::kind) == node_kind_fixed) return;
    const uint32_t crew = ld_u16(rdram, c + GameObj::crew);
    st_u16(rdram, c + GameObj::crew, 0);
    drop_controller(rdram, ctx, c);
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80186624, {c, crew});
    if (o != 0) {
        const float s = 2.0f * (f(rdram, k::exit_fwd) + entry_radius(rdram, c));
        const Vec3 fwd = v3(rdram, node + SceneNode::local + 0x18), up = v3(rdram, node + SceneNode::local + 0x0C);
        put(rdram, o + GameObj::velocity,
            add(add(scale(fwd, s), v3(rdram, c + GameObj::velocity)), scale(up, f(rdram, k::exit_up))));
        speed_terms(rdram, ctx, o, k::exit_c1, k::exit_fwd, k::exit_c3);
        st_u32(rdram, o + Craft::linked, handle_of(rdram, c));
    }
    call(rdram, ctx, ovl1_func_8017026C, {c, 0u});
    if (o != 0)
        call(rdram, ctx, func_8003707C, {o + GameObj::position, 0x27u, 0u, 80u, 0u, ld_u32(rdram, k::exit_sound), 200u});
}

// The crew is lost: the craft becomes empty and neutral.
VESK_FUNC(ovl1_func_801864F8) {
    const uint32_t c = reg_u32(ctx, a0);
    if (ld_u16(rdram, c + GameObj::crew) == 0) return;
    call(rdram, ctx, ovl1_func_801699B0, {VoiceRing::at, c});
    st_u16(rdram, c + GameObj::crew, 0);
    drop_controller(rdram, ctx, c);
    if (c == ld_u32(rdram, ObjPool::player)) {
        st_u32(rdram, cinematic::player_control, 0);
        call(rdram, ctx, ovl1_func_801262A0, {ld_u32(rdram, c + GameObj::entry), 4u});
    }
    StackFrame frame(ctx, 0x48);
    const uint32_t xf = frame.at(0x10);
    crew_point(rdram, ctx, c, xf);
    const Vec3 p = v3(rdram, xf + 0x24);
    call(rdram, ctx, ovl1_func_801654B0, {2u, 0u, p.x, p.y, p.z});
    call(rdram, ctx, ovl1_func_8017026C, {c, 0u});
    call(rdram, ctx, func_80036DC0, {xf, 0x6Cu, 0u, 80u, 0u, ld_u32(rdram, k::lost_sound), 200u});
}

// A crew object of the class id above the craft; 0 when none could be made.
VESK_FUNC(ovl1_func_80186624) {
    const uint32_t c = reg_u32(ctx, a0);
    const uint32_t id = reg_u32(ctx, a1) & 0xFFFF;
    StackFrame frame(ctx, 0x48);
    const uint32_t xf = frame.at(0x18);
    crew_point(rdram, ctx, c, xf);
    const float d = f(rdram, k::crew_lift) + entry_radius(rdram, c);
    put(rdram, xf + 0x24, add(v3(rdram, xf + 0x24), scale(v3(rdram, xf + 0x0C), d)));
    const uint32_t cls = call_u32(rdram, ctx, ovl1_func_8017BA04, {id});
    const uint32_t o = cls != 0 ? call_u32(rdram, ctx, ovl1_func_8017BAD4,
                                           {cls, xf, ld_u32(rdram, c + GameObj::team), 0u, 0xFFFFFFFFu, 0u})
                                : 0;
    if (o == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t body = body_of(rdram, o);
    if (body != 0) st_u32(rdram, body + CraftBody::flags, ld_u32(rdram, body + CraftBody::flags) | body_flag_crew);
    const uint32_t entry = ld_u32(rdram, c + GameObj::entry);
    const uint32_t root = entry != 0 ? ld_u32(rdram, entry + WorldEntry::node) : node_of(rdram, c);
    if (ld_u32(rdram, root + SceneNode::flags) & SceneNode::flag_player) {
        vcall(rdram, ctx, o, Craft::slot_become_player);
        call(rdram, ctx, ovl1_func_801262A0, {call_u32(rdram, ctx, ovl1_func_80127B4C), 1u});
        call(rdram, ctx, ovl1_func_8015B878, {FlashRec::at});
    } else {
        call(rdram, ctx, ovl1_func_8013A290, {script(rdram, ctx), o});
    }
    ret_u32(ctx, o);
}
