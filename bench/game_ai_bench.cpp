#include <benchmark/benchmark.h>

#include "records/ai.h"
#include "records/mission_interface.h"
#include "records/objects.h"
#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/sections.h"

namespace {

// A 128-unit AI frame: every pool slot holds a unit whose state controller is
// in the idle, move or formation-attack state, each unit's target another unit.
// The controllers' state updates and the tasks' steps are the game's; the
// unit's own class slots (craft motion, sounds) and the tasks' route-point
// hook answer 0 from one host stand-in.
constexpr uint32_t units = GameObj::count;
constexpr uint32_t node_area = 0x80620000;     // scene nodes, 0x80 each
constexpr uint32_t class_area = 0x80630000;    // class records, 0x40 each
constexpr uint32_t controls_area = 0x80640000; // unit controls, 0x200 each
constexpr uint32_t vtable_area = 0x80660000;   // the units' vtable
constexpr uint32_t active_list = 0x80680000;   // the active-object list: +4 first, +8 past the last
constexpr uint32_t weapons_area = 0x80670000;  // weapon slot sets, 0x40 each, no weapon fitted
constexpr uint32_t formation_arrays = 0x80661000;
constexpr uint32_t stand_in = 0x807F0000;      // console address of the unit slots' stand-in

void unit_slot_stand_in(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 0; }

struct Frame {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    uint32_t controllers[units]{};
    TranslatedFunction update[units]{};

    void slot(uint32_t vtable, uint32_t k, uint32_t fn) {
        st_u32(rdram, vtable + 8 * k, 0);
        st_u32(rdram, vtable + 8 * k + 4, fn);
    }
    void map(uint32_t at, TranslatedFunction f) { vesk::add_function_address(at, f); }
    uint32_t alloc(uint32_t n) { return call_u32(rdram, &ctx, func_8003C2A0, {n}); }
    void ring(uint32_t at) {
        const uint32_t s = alloc(12);
        st_u32(rdram, s, s);
        st_u32(rdram, s + 4, s);
        st_u8(rdram, at, 0);
        st_u32(rdram, at + 4, s);
        st_u32(rdram, at + 8, 0);
    }

    // mix: units out of 3 in the idle, move, formation-attack states by index mod 3.
    explicit Frame(int mix) {
        init_context(&ctx);
        ctx.r[sp] = sext32(0x80700000);
        call(rdram, &ctx, func_8002C594, {0x80400000u, 0x200000u});
        st_f32(rdram, 0x802D50D4, 100.0f); // game time
        st_f32(rdram, 0x802D50CC, 1.0f / 30.0f);
        ring(mission::path_registry);
        ring(GroupList::at);
        ring(0x801BE650); // escort list
        ring(mission::group_records);
        st_u32(rdram, TaskList::header, 0);
        for (uint32_t n = 1; n <= 4; ++n) {
            st_u32(rdram, FormationAttackTask::places + 4 * n, formation_arrays + 0x40 * n);
            for (uint32_t r = 0; r < n; ++r) {
                st_f32(rdram, formation_arrays + 0x40 * n + 8 * r, 4.0f * static_cast<float>(r + 1));
                st_f32(rdram, formation_arrays + 0x40 * n + 8 * r + 4, -4.0f);
            }
        }

        map(stand_in, unit_slot_stand_in);
        for (uint32_t k = 0; k < 40; ++k) slot(vtable_area, k, stand_in);
        // The task classes' slots: done and update from the base, the class's enter, leave and step.
        for (auto [a, f] : {std::pair<uint32_t, TranslatedFunction>{0x801589F4u, ovl1_func_801589F4},
                            {0x801558B0u, ovl1_func_801558B0}, {0x80157E50u, ovl1_func_80157E50},
                            {0x801581DCu, ovl1_func_801581DC}, {0x80151D78u, ovl1_func_80151D78},
                            {0x80151D08u, ovl1_func_80151D08}, {0x80150E24u, ovl1_func_80150E24},
                            {0x80151CB4u, ovl1_func_80151CB4}, {0x8014E950u, ovl1_func_8014E950},
                            {0x8014E8D0u, ovl1_func_8014E8D0}, {0x8014E058u, ovl1_func_8014E058}})
            map(a, f);
        const uint32_t idle_vt = 0x80117AEC, move_vt = MoveTask::class_vtable, attack_vt = FormationAttackTask::class_vtable;
        for (uint32_t vt : {idle_vt, move_vt, attack_vt}) {
            slot(vt, UnitTask::slot_done, 0x801589F4);
            slot(vt, UnitTask::slot_update, 0x801558B0);
        }
        slot(idle_vt, 8, 0x80157E50);
        slot(idle_vt, 9, 0x80157E50);
        slot(idle_vt, 10, 0x801581DC);
        slot(move_vt, 8, 0x80151D78);
        slot(move_vt, 9, 0x80151D08);
        slot(move_vt, 10, 0x80150E24);
        slot(move_vt, 12, 0x80151CB4);
        slot(attack_vt, 8, 0x8014E950);
        slot(attack_vt, 9, 0x8014E8D0);
        slot(attack_vt, 10, 0x8014E058);
        // The route-point hook (slot 11) of the move and attack classes is class data
        // this frame does not carry: the stand-in takes its place.
        slot(move_vt, UnitTask::slot_route, stand_in);
        slot(attack_vt, UnitTask::slot_route, stand_in);

        for (uint32_t i = 0; i < units; ++i) {
            const uint32_t o = GameObj::of(i), n = node_area + 0x80 * i;
            for (uint32_t k = 0; k < GameObj::size; k += 4) st_u32(rdram, o + k, 0);
            for (uint32_t k = 0; k < 0x80; k += 4) st_u32(rdram, n + k, 0);
            for (uint32_t k = 0; k < 0x200; k += 4) st_u32(rdram, controls_area + 0x200 * i + k, 0);
            st_u32(rdram, o + GameObj::vtable, vtable_area);
            st_u32(rdram, o + GameObj::serial, 1);
            st_u32(rdram, o + GameObj::slot, i);
            st_u32(rdram, o + GameObj::team, 1 + (i & 1));
            st_u32(rdram, o + GameObj::class_info, class_area + 0x40 * i);
            st_u32(rdram, o + GameObj::controls, controls_area + 0x200 * i);
            st_u32(rdram, o + GameObj::node, n);
            for (uint32_t k = 0; k < 0x40; k += 4) st_u32(rdram, weapons_area + 0x40 * i + k, 0);
            st_u32(rdram, weapons_area + 0x40 * i + WeaponSlotSet::owner, o);
            st_u32(rdram, o + GameObj::weapons, weapons_area + 0x40 * i);
            st_u32(rdram, n + 0x54, 1);
            st_u32(rdram, n + 0x60, o);
            st_u32(rdram, ObjPool::in_use_of(i), 1);
            const vesk::Vec3 p{static_cast<float>(i % 16) * 12.0f, 0.0f, static_cast<float>(i / 16) * 12.0f};
            st_vec3(rdram, n + 0x18, {1.0f, 0.0f, 0.0f});
            st_vec3(rdram, n + 0x24, {0.0f, 1.0f, 0.0f});
            st_vec3(rdram, n + 0x30, {0.0f, 0.0f, 1.0f});
            st_vec3(rdram, o + GameObj::position, p);
            st_vec3(rdram, n + SceneNode::position, p);
        }
        for (uint32_t i = 0; i < units; ++i) st_u32(rdram, active_list + 0x10 + 4 * i, GameObj::of(i));
        st_u32(rdram, active_list + 4, active_list + 0x10);
        st_u32(rdram, active_list + 8, active_list + 0x10 + 4 * units);
        st_u32(rdram, ObjPool::active_list, active_list);
        // The object and craft grids, 32-unit cells over the field, every unit in both.
        st_f32(rdram, SpatialGrid::cell_constant, 1.0f);
        st_f32(rdram, SpatialGrid::margin, 0.0f);
        for (uint32_t at : {ObjPool::grid, level_settings::object_grid}) {
            const uint32_t g = alloc(SpatialGrid::size);
            call(rdram, &ctx, ovl1_func_801B1F68, {g, 32.0f, 32.0f, arg_bits(-64.0f), arg_bits(256.0f), arg_bits(-64.0f), arg_bits(256.0f), 2 * units});
            st_u32(rdram, at, g);
            for (uint32_t i = 0; i < units; ++i) {
                const uint32_t n = node_area + 0x80 * i;
                call(rdram, &ctx, ovl1_func_801B1C38, {g, (1u << 9) | i, ld_f32(rdram, n + SceneNode::position), ld_f32(rdram, n + SceneNode::position + 8)});
            }
        }
        for (uint32_t i = 0; i < units; ++i) {
            const uint32_t c = alloc(StateController::size);
            for (uint32_t k = 0; k < StateController::size; k += 4) st_u32(rdram, c + k, 0);
            const uint32_t o = GameObj::of(i), other = (i + units / 2 + 1) % units; // of the other team
            st_u32(rdram, c + StateController::unit, o);
            st_u32(rdram, c + StateController::target, (1u << 9) | other);
            st_u32(rdram, o + GameObj::controller, c);
            const int kind = mix == 0 ? static_cast<int>(i % 3) : mix - 1;
            TranslatedFunction enter = kind == 0 ? ovl1_func_8014A668 : kind == 1 ? ovl1_func_8014A4D4 : ovl1_func_8014A110;
            update[i] = kind == 0 ? ovl1_func_8014A5C8 : kind == 1 ? ovl1_func_8014A3F4 : ovl1_func_8014A03C;
            st_s32(rdram, c + StateController::state, kind == 0 ? 3 : kind == 1 ? 4 : 7);
            call(rdram, &ctx, enter, {c});
            controllers[i] = c;
        }
    }
    void step() {
        for (uint32_t i = 0; i < units; ++i) call(rdram, &ctx, update[i], {controllers[i]});
    }
};

// Arg 0: a third of the units in each state; 1, 2, 3: all idle, all moving, all attacking.
void BM_AiFrame128(benchmark::State& state) {
    Frame f(static_cast<int>(state.range(0)));
    for (auto _ : state) f.step();
    // Controllers still in their state with a task that has not finished.
    int running = 0;
    for (uint32_t c : f.controllers) {
        const uint32_t t = ld_u32(f.rdram, c + StateController::task);
        running += ld_s32(f.rdram, c + StateController::requested) == 0 && t != 0 &&
                   ld_s32(f.rdram, t + UnitTask::status) != UnitTask::finished;
    }
    state.counters["running"] = running;
}
BENCHMARK(BM_AiFrame128)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

} // namespace
