// The firing steps the registered weapon classes share: rumble countdown and
// rumble for a shot, the firing sound, ammunition and the sub-frame start of
// a shot's ordnance.
#include "ingame/weapon_common.h"

#include "records/audio.h"
#include "records/scene.h"

namespace weapons {

namespace {

bool player_root(uint8_t* rdram, uint32_t root) {
    return (ld_u32(rdram, root + SceneNode::flags) & SceneNode::flag_player) != 0;
}

// Player number of the root's owning object, 0 for none.
uint32_t root_player(uint8_t* rdram, uint32_t root) {
    const uint32_t owner = ld_u32(rdram, root + SceneNode::object);
    return owner != 0 ? ld_u8(rdram, owner + weapon_owner::player) : 0;
}

void count_down(uint8_t* rdram, CpuContext* ctx, const FiringRow& row, uint32_t controller) {
    const int32_t c = ld_s32(rdram, row.countdown) - 1;
    st_s32(rdram, row.countdown, c);
    if (c == 0) {
        st_s32(rdram, row.countdown, 0);
        call(rdram, ctx, ovl1_func_8012401C, {controller, 0u});
    }
}

} // namespace

void rumble_countdown(uint8_t* rdram, CpuContext* ctx, uint32_t root, const FiringRow& row) {
    if (root == 0) return;
    if (player_root(rdram, root)) count_down(rdram, ctx, row, 0);
    const uint32_t n = root_player(rdram, root);
    if (n != 0) count_down(rdram, ctx, row, n - 1);
}

void rumble_shot(uint8_t* rdram, CpuContext* ctx, uint32_t root, const FiringRow& row) {
    if (root == 0) return;
    if (player_root(rdram, root)) {
        call(rdram, ctx, ovl1_func_8012401C, {0u, row.strength_bits});
        st_s32(rdram, row.countdown, row.reload);
    }
    const uint32_t n = root_player(rdram, root);
    if (n != 0) {
        call(rdram, ctx, ovl1_func_8012401C, {n - 1, row.strength_bits});
        st_s32(rdram, row.countdown, row.reload);
    }
}

int32_t firing_sound(uint8_t* rdram, CpuContext* ctx, uint32_t root, const FiringRow& row, uint32_t slot_word) {
    const uint32_t volume = row.player_volume && player_root(rdram, root) ? 0x41u : 0x50u;
    const int32_t slot = call_s32(rdram, ctx, func_80036DC0,
                                  {root + SceneNode::local, row.sound, 0u, volume, slot_word,
                                   ld_u32(rdram, row.sound_float), 150u});
    if (slot_word != 0) st_s32(rdram, slot_word, slot);
    return slot;
}

bool has_ammunition(uint8_t* rdram, uint32_t owner, int32_t cost) {
    return owner != 0 && ld_s32(rdram, owner + weapon_owner::ammunition) >= cost;
}

void take_ammunition(uint8_t* rdram, CpuContext* ctx, uint32_t owner, int32_t cost) {
    owner_call(rdram, ctx, owner, weapon_owner::slot_add_ammunition, {static_cast<uint32_t>(-cost)});
}

void sub_frame_start(uint8_t* rdram, uint32_t ordnance_instance, float accumulator, float frame_time) {
    if (ordnance_instance == 0) return; // the spawn made nothing
    st_f32(rdram, ordnance_instance + OrdnanceInstanceRec::start_offset, accumulator - frame_time);
}

bool shot_cost(uint8_t* rdram, uint32_t inst, int32_t& cost) {
    const uint32_t ord = ld_u32(rdram, inst + WeaponInstance::ordnance);
    if (ord == 0) return false;
    cost = ld_s32(rdram, ord + OrdnanceClassRec::shot_cost);
    return true;
}

void release_sound_slot(uint8_t* rdram, CpuContext* ctx, int32_t slot) {
    const int32_t slots = ld_s32(rdram, audio::slot_count);
    if (slot < 0 || slot >= slots || slot >= static_cast<int32_t>(SoundSlot::count)) return;
    call(rdram, ctx, func_800371D0, {slot});
}

} // namespace weapons
