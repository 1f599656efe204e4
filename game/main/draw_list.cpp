// The depth-sorted draw list of one view: buckets by distance in front of the
// camera, culling on insertion, the point and sphere frustum tests, and the
// world passes over the buckets (markers, target squares, models at three
// levels of detail, ground-aligned objects).
#include <cmath>

#include "draw_hooks.h"
#include "math_common.h"
#include "records/camera.h"
#include "records/display.h"
#include "records/engine.h"
#include "records/graphics.h"
#include "records/scene.h"

namespace {

constexpr uint32_t relation_commands = 0x80058398; // 8-byte command per relation code
constexpr uint32_t light_1 = 0x801BDB08;
constexpr uint32_t light_2 = 0x801BDB00;
constexpr uint32_t set_render_mode = 0xE200001C;   // G_SETOTHERMODE_L, render mode
constexpr uint32_t hires_render_mode = 0x00404A50;
constexpr uint32_t g_dl = 0xDE000000;
constexpr uint32_t g_mtx_load = 0xDA380003;
constexpr int32_t special_camera_mode = 3;

uint32_t current_frame(uint8_t* rdram) { return ld_u32(rdram, DisplayState::at + DisplayState::frame); }
bool high_resolution(uint8_t* rdram) { return ld_u8(rdram, DisplayState::at + DisplayState::hires) != 0; }
bool doubled_sizes(uint8_t* rdram) { return ld_u8(rdram, DisplayState::at + DisplayState::shift_x) != 0; }
float aspect_quotient(uint8_t* rdram) { return ld_f32(rdram, DisplayState::at + DisplayState::aspect_quotient); }

void put(uint8_t* rdram, uint32_t& d, uint32_t w0, uint32_t w1) {
    st_u32(rdram, d, w0);
    st_u32(rdram, d + 4, w1);
    d += 8;
}
void copy_command(uint8_t* rdram, uint32_t& d, uint32_t from) {
    put(rdram, d, ld_u32(rdram, from), ld_u32(rdram, from + 4));
}
void push(uint8_t* rdram, uint32_t& t, uint32_t w0, uint32_t w1) {
    t -= 8;
    st_u32(rdram, t, w0);
    st_u32(rdram, t + 4, w1);
}

uint32_t list_view(uint8_t* rdram) { return ld_u32(rdram, DrawList::at + DrawList::view); }
int32_t list_top(uint8_t* rdram) { return ld_s32(rdram, DrawList::at + DrawList::top); }
uint32_t bucket_head(uint8_t* rdram, int32_t i) {
    return ld_u32(rdram, ld_u32(rdram, DrawList::at + DrawList::buckets) + 4 * static_cast<uint32_t>(i));
}

// Each node of bucket i, first the last inserted.
template <typename Fn>
void each_node(uint8_t* rdram, int32_t i, Fn fn) {
    for (uint32_t n = bucket_head(rdram, i); n != 0; n = ld_u32(rdram, n + DrawNode::next)) fn(n);
}

// Local centre plus world centre of a WorldEntry.
Vec3 entry_centre(uint8_t* rdram, uint32_t e) {
    Vec3 l = ld_vec3(rdram, e + WorldEntry::centre), w = ld_vec3(rdram, e + WorldEntry::position);
    return {l.x + w.x, l.y + w.y, l.z + w.z};
}

bool has_root_node(uint8_t* rdram, uint32_t e) { return static_cast<int32_t>(ld_u32(rdram, e + WorldEntry::node)) < 0; }

// Bucket trunc(depth), clamped to the list, gets the item at its head.
void insert(uint8_t* rdram, uint32_t item, float depth) {
    int32_t k = trunc_to_s32(depth);
    int32_t top = list_top(rdram);
    if (k < 0)
        k = 0;
    else if (k > top)
        k = top;
    uint32_t bucket = ld_u32(rdram, DrawList::at + DrawList::buckets) + 4 * static_cast<uint32_t>(k);
    uint32_t node = ld_u32(rdram, DrawList::at + DrawList::next_free);
    st_u32(rdram, node + DrawNode::item, item);
    st_u32(rdram, node + DrawNode::next, ld_u32(rdram, bucket));
    st_u32(rdram, bucket, node);
    st_u32(rdram, DrawList::at + DrawList::next_free, node - DrawNode::size);
}

// A point in view space, with the perspective factor k of the unit constant.
struct ViewPoint {
    Vec3 p;
    float k;
};
ViewPoint to_view(uint8_t* rdram, CpuContext* ctx, uint32_t view, uint32_t point, uint32_t unit, uint32_t scratch) {
    call(rdram, ctx, func_8002D8C4, {view + ViewRecord::view_matrix, point, scratch});
    Vec3 p = ld_vec3(rdram, scratch);
    float k = ld_f32(rdram, unit);
    if (p.z > k) k = k / p.z;
    return {p, k};
}

// r / (unit x i), the size of an item at bucket i in detail units.
float detail_ratio(uint8_t* rdram, uint32_t e, float unit, int32_t i) {
    return ld_f32(rdram, e + WorldEntry::radius) / (unit * static_cast<float>(i));
}

void draw_model(uint8_t* rdram, CpuContext* ctx, uint32_t e, uint32_t part, uint32_t effects) {
    call(rdram, ctx, func_8002DC40, {e, part, effects});
}

} // namespace

// Start the list for the current view: one bucket per unit of the far distance.
VESK_FUNC(func_80030624) {
    uint32_t view = ld_u32(rdram, DisplayState::at + DisplayState::view);
    int32_t n = trunc_to_s32(ld_f32(rdram, view + ViewRecord::far_dist));
    uint32_t fr = current_frame(rdram);
    uint32_t b = sub32(sub32(ld_u32(rdram, fr + FrameRecord::scratch_top), mul32(static_cast<uint32_t>(n), 4)), 8);
    st_u32(rdram, DrawList::at + DrawList::view, view);
    st_u32(rdram, DrawList::at + DrawList::buckets, b);
    st_u32(rdram, DrawList::at + DrawList::next_free, b - 8);
    st_s32(rdram, DrawList::at + DrawList::top, n - 1);
    call(rdram, ctx, func_8002A0FC, {b, 0u, mul32(static_cast<uint32_t>(n), 4)});
}

// Insert a0 at depth a1 without culling.
VESK_FUNC(func_800307CC) { insert(rdram, reg_u32(ctx, a0), reg_f32_bits(ctx, a1)); }

// Cull a WorldEntry against the list's view and insert it by its near edge.
VESK_FUNC(func_80030824) {
    uint32_t e = reg_u32(ctx, a0);
    uint32_t v = list_view(rdram);
    Vec3 c = entry_centre(rdram, e);
    float r = ld_f32(rdram, e + WorldEntry::radius);
    Vec3 eye = ld_vec3(rdram, v + ViewRecord::eye);
    Vec3 d{c.x - eye.x, c.y - eye.y, c.z - eye.z};
    float hx = ld_f32(rdram, v + ViewRecord::heading_x), hz = ld_f32(rdram, v + ViewRecord::heading_z);
    float depth = d.z * hz + d.x * hx;
    if (d.y < 0.0f) depth = depth - d.y * ld_f32(rdram, v + ViewRecord::below_weight);
    if (depth - r > ld_f32(rdram, v + ViewRecord::far_dist)) return;
    if (depth + r < 0.0f) return;
    float h = ld_f32(rdram, v + ViewRecord::cull_extent);
    vd::scale_by_aspect(&h);
    float lateral = std::fabs(d.x * hz - d.z * hx) - r;
    if (lateral > h * depth) return;
    insert(rdram, e, depth - r);
}

// Outside flags of a point: 1 near, 2 far, 4/8 left/right, 0x10/0x20 below/above.
VESK_FUNC(func_80030410) {
    uint32_t v = reg_u32(ctx, a0), point = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x20);
    ViewPoint vp = to_view(rdram, ctx, v, point, 0x80028724, frame.at(0x10));
    uint32_t flags = 0;
    if (ld_f32(rdram, v + ViewRecord::near_dist) > vp.p.z) flags |= 1;
    if (vp.p.z >= ld_f32(rdram, v + ViewRecord::far_dist)) flags |= 2;
    float x = vp.p.x * vp.k;
    float hx = ld_f32(rdram, v + ViewRecord::frustum_x);
    vd::scale_by_aspect(&hx);
    if (std::fabs(x) >= hx) flags |= x < 0.0f ? 4 : 8;
    float y = vp.p.y * vp.k;
    if (std::fabs(y) >= ld_f32(rdram, v + ViewRecord::frustum_y)) flags |= y < 0.0f ? 0x10 : 0x20;
    ret_u32(ctx, flags);
}

// Outside flags of a sphere; 0 when it is at least partly inside.
VESK_FUNC(func_800304F4) {
    uint32_t v = reg_u32(ctx, a0), centre = reg_u32(ctx, a1);
    float rho = reg_f32_bits(ctx, a2);
    StackFrame frame(ctx, 0x20);
    ViewPoint vp = to_view(rdram, ctx, v, centre, 0x80028728, frame.at(0x10));
    uint32_t flags = 0;
    if (ld_f32(rdram, v + ViewRecord::near_dist) > vp.p.z + rho) flags |= 1;
    if (vp.p.z - rho >= ld_f32(rdram, v + ViewRecord::far_dist)) flags |= 2;
    float x = vp.p.x * vp.k;
    float hx = ld_f32(rdram, v + ViewRecord::frustum_x);
    vd::scale_by_aspect(&hx);
    float s = ld_f32(rdram, v + ViewRecord::size_factor) * rho * vp.k;
    if (doubled_sizes(rdram)) s = s + s;
    if (std::fabs(x) - s >= hx) flags |= x < 0.0f ? 4 : 8;
    float y = vp.p.y * vp.k;
    if (std::fabs(y) - s * aspect_quotient(rdram) >= ld_f32(rdram, v + ViewRecord::frustum_y))
        flags |= y < 0.0f ? 0x10 : 0x20;
    ret_u32(ctx, flags);
}

// Camera-facing markers into the second display list, coloured by relation.
VESK_FUNC(func_8002FB60) {
    uint32_t fr = current_frame(rdram);
    uint32_t v = list_view(rdram);
    uint32_t d = ld_u32(rdram, fr + FrameRecord::list_b_ptr);
    uint32_t mc = ld_u32(rdram, fr + FrameRecord::matrix_ptr);
    put(rdram, d, g_dl, 0x80058670);
    StackFrame frame(ctx, 0x50);
    uint32_t m = frame.at(0x10);
    int32_t top = list_top(rdram);
    for (int32_t i = 0; i < top; ++i) {
        each_node(rdram, i, [&](uint32_t node) {
            uint32_t e = ld_u32(rdram, node + DrawNode::item);
            float unit = ld_f32(rdram, 0x80028710);
            float scale = ld_f32(rdram, e + WorldEntry::radius) / unit;
            call(rdram, ctx, func_8002D6CC, {v + ViewRecord::camera_rotation, scale, m});
            Vec3 c = entry_centre(rdram, e);
            Vec3 eye = ld_vec3(rdram, v + ViewRecord::eye);
            unit = ld_f32(rdram, 0x80028710);
            st_vec3(rdram, m + 0x30, {(c.x - eye.x) * unit, (c.y - eye.y) * unit, (c.z - eye.z) * unit});
            call(rdram, ctx, func_8002D5A4, {m, mc});
            put(rdram, d, g_mtx_load, mc);
            uint32_t code = call_u32(rdram, ctx, ovl1_func_8017043C, {ld_u32(rdram, e + WorldEntry::node)});
            copy_command(rdram, d, relation_commands + 8 * code);
            put(rdram, d, g_dl, 0x80058248);
            mc += 64;
        });
    }
    st_u32(rdram, fr + FrameRecord::list_b_ptr, d);
    st_u32(rdram, fr + FrameRecord::matrix_ptr, mc);
}

// Small squares on the objects' attachment points into the third display
// list, their colour a triangle wave from red to green over 128 ticks.
VESK_FUNC(func_8002FD44) {
    uint32_t fr = current_frame(rdram);
    uint32_t v = list_view(rdram);
    uint32_t d = ld_u32(rdram, fr + FrameRecord::list_c_ptr);
    put(rdram, d, g_dl, 0x800586A0);
    uint32_t tick = ld_u32(rdram, FrameState::at + FrameState::ticks);
    uint32_t a = 4 * (tick & 0x7F);
    if (tick & 0x40) a ^= 0x1FC;
    put(rdram, d, 0xFA000000u, ((252 - a) << 24) | (a << 16) | 0xFF);
    StackFrame frame(ctx, 0x30);
    uint32_t out = frame.at(0x10), p_at = frame.at(0x20);
    int32_t top = list_top(rdram);
    for (int32_t i = 0; i < top; ++i) {
        each_node(rdram, i, [&](uint32_t node) {
            uint32_t e = ld_u32(rdram, node + DrawNode::item);
            if (!has_root_node(rdram, e)) return;
            if (call_u32(rdram, ctx, ovl1_func_801621F8, {out, ld_u32(rdram, e + WorldEntry::node)}) == 0) return;
            call(rdram, ctx, func_8002D8C4, {v + ViewRecord::view_matrix, out, p_at});
            Vec3 p = ld_vec3(rdram, p_at);
            float near = ld_f32(rdram, v + ViewRecord::near_dist);
            if (p.z < near) return;
            float z = p.z - ld_f32(rdram, e + WorldEntry::radius);
            if (z < near) z = near;
            int32_t depth = static_cast<int32_t>(add32(static_cast<uint32_t>(ld_s32(rdram, v + ViewRecord::fog_offset)),
                                                        static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, v + ViewRecord::fog_depth) / z))));
            float k = ld_f32(rdram, 0x80028714) / p.z;
            int32_t cx = static_cast<int32_t>(add32(static_cast<uint32_t>(trunc_to_s32(p.x * k)),
                                                     static_cast<uint32_t>(ld_s16(rdram, v + ViewRecord::screen_cx)))) >> 2;
            int32_t cy = static_cast<int32_t>(add32(static_cast<uint32_t>(trunc_to_s32(p.y * k)),
                                                     static_cast<uint32_t>(ld_s16(rdram, v + ViewRecord::screen_cy)))) >> 2;
            float s = ld_f32(rdram, 0x80028718) * ld_f32(rdram, v + ViewRecord::size_factor) * k;
            if (doubled_sizes(rdram)) s = s + s;
            int32_t hw = trunc_to_s32(s), hh = trunc_to_s32(s * aspect_quotient(rdram));
            if (hw < 4) hw = 4;
            if (hh < 4) hh = 4;
            auto coord = [](int32_t c) { return static_cast<uint32_t>(c < 0 ? 0 : c) & 0x3FF; };
            put(rdram, d, 0xEE000000u, static_cast<uint32_t>(depth) << 16);
            put(rdram, d, 0xF6000000u | coord(cx + hw) << 14 | coord(cy + hh) << 2,
                coord(cx - hw) << 14 | coord(cy - hh) << 2);
        });
    }
    st_u32(rdram, fr + FrameRecord::list_c_ptr, d);
}

// The model pass: near buckets at full detail within the near budget, middle
// buckets at part 1 or 2 within the middle budget, the rest at part 2 with
// the scene's lights; items the middle and far phases dealt with are taken out.
VESK_FUNC(func_8002FFFC) {
    int32_t near_budget = reg_s32(ctx, a1), middle_budget = reg_s32(ctx, a2);
    uint32_t effects = reg_u32(ctx, a3);
    uint32_t fr = current_frame(rdram);
    uint32_t d = ld_u32(rdram, fr + FrameRecord::list_a_ptr);
    put(rdram, d, g_dl, 0x800586C8);
    if (ld_s32(rdram, CameraRec::at + CameraRec::mode) == special_camera_mode) {
        put(rdram, d, set_render_mode, 0x0C193078);
        put(rdram, d, 0xD9FEFFFF, 0); // no fog
    } else {
        copy_command(rdram, d, DisplayState::at + DisplayState::render_mode);
        copy_command(rdram, d, DisplayState::at + DisplayState::alpha_dither);
    }
    for (uint32_t k : {0u, 1u, 4u, 5u}) copy_command(rdram, d, GfxBanks::command(k));
    st_u8(rdram, ModelDraw::category, 0);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, d);

    uint32_t v = list_view(rdram);
    int32_t top = list_top(rdram);
    float unit = ld_f32(rdram, v + ViewRecord::detail_unit);
    int32_t l = trunc_to_s32(ld_f32(rdram, 0x8002871C) / unit);
    int32_t nn = l < top ? l : top;
    int32_t l2 = static_cast<int32_t>(static_cast<uint32_t>(l) << 1);
    int32_t nm = l2 < top ? l2 : top;
    int32_t bn = near_budget, bm = middle_budget;
    bool near_phase = true;
    if (near_budget == 0) {
        bn = 1;
        nn = 1;
    } else if (nn < 1) {
        near_phase = false;
    }
    int32_t i = 0;
    if (near_phase) {
        for (; i < nn && bn > 0; ++i) {
            each_node(rdram, i, [&](uint32_t node) {
                uint32_t e = ld_u32(rdram, node + DrawNode::item);
                uint32_t part = 0;
                if (i > 0 && detail_ratio(rdram, e, unit, i) < ld_f32(rdram, 0x80028720)) {
                    part = 1;
                    if (bm > 1)
                        bm = bm - 1;
                    else
                        bn = bn - 1;
                } else {
                    bn = bn - 1;
                }
                draw_model(rdram, ctx, e, part, effects);
            });
        }
    }
    if (bm != 0) bm = bm + bn;
    for (; i < nm && bm >= 1; ++i) {
        each_node(rdram, i, [&](uint32_t node) {
            uint32_t e = ld_u32(rdram, node + DrawNode::item);
            int32_t q = trunc_to_s32(detail_ratio(rdram, e, unit, i));
            if (q > 5) {
                draw_model(rdram, ctx, e, 1, effects);
                bm = bm - 1;
            } else {
                st_u32(rdram, node + DrawNode::item, 0);
                if (q > 2) draw_model(rdram, ctx, e, 2, 0);
            }
        });
    }
    d = ld_u32(rdram, fr + FrameRecord::list_a_ptr);
    put(rdram, d, 0xDB020000, 24); // one light
    put(rdram, d, 0xDC08060A, light_1);
    put(rdram, d, 0xDC08090A, light_2);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, d);
    for (; i <= top; ++i) {
        each_node(rdram, i, [&](uint32_t node) {
            uint32_t e = ld_u32(rdram, node + DrawNode::item);
            st_u32(rdram, node + DrawNode::item, 0);
            if (trunc_to_s32(detail_ratio(rdram, e, unit, i)) > 2) draw_model(rdram, ctx, e, 2, 0);
        });
    }
    call(rdram, ctx, func_8002FAAC);
}

// Ground-aligned objects through the in-game module, for the items the model
// pass left in.
VESK_FUNC(func_800306A0) {
    st_u32(rdram, DisplayState::at + DisplayState::view, ld_u32(rdram, reg_u32(ctx, a0) + ViewRec::view_record));
    int32_t top = list_top(rdram);
    for (int32_t i = 0; i < top; ++i) {
        each_node(rdram, i, [&](uint32_t node) {
            uint32_t e = ld_u32(rdram, node + DrawNode::item);
            if (e == 0 || !has_root_node(rdram, e)) return;
            call(rdram, ctx, ovl1_func_80129CE0, {e, 0x10000u});
        });
    }
    call(rdram, ctx, ovl1_func_8012A1A8);
}

// Branch to the pass set-up on the downward list, after the high-resolution
// render mode when it applies.
VESK_FUNC(func_8002FAAC) {
    uint32_t fr = current_frame(rdram);
    uint32_t t = ld_u32(rdram, fr + FrameRecord::list_a_branch);
    if (high_resolution(rdram)) push(rdram, t, set_render_mode, hires_render_mode);
    push(rdram, t, g_dl, 0x80058470);
    st_u32(rdram, fr + FrameRecord::list_a_branch, t);
}

// Branch to the static list on the main list, then the high-resolution render mode.
VESK_FUNC(func_8002FB00) {
    uint32_t fr = current_frame(rdram);
    uint32_t d = ld_u32(rdram, fr + FrameRecord::list_a_ptr);
    put(rdram, d, g_dl, 0x80058560);
    if (high_resolution(rdram)) put(rdram, d, set_render_mode, hires_render_mode);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, d);
}

VESK_FUNC(func_80030954) { st_u32(rdram, 0x800B8C80, reg_u32(ctx, a0)); }

VESK_FUNC(func_80030960) {
    uint32_t from = reg_u32(ctx, a0);
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, 0x800B8C90 + i, ld_u32(rdram, from + i));
}
