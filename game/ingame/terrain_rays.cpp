// Straight segments walked across the terrain's fine cells from their start:
// the first triangle hit, or the first cell a caller's predicate rejects.
#include "records/terrain.h"
#include "translated_functions.h"

namespace {

using vesk::Vec3;

// TerrainRay on the walker's stack.
[[maybe_unused]] constexpr uint32_t ray_start = 0x00, ray_dir = 0x0C, ray_limit = 0x18, ray_normal = 0x1C, ray_size = 0x20;

constexpr uint32_t hit_scale = 0x80110590, hit_centre = 0x80110598; // f32, f64
constexpr uint32_t hit_x_major = 0x801105A0, hit_z_major = 0x801105A4;
constexpr uint32_t walk_scale = 0x801105A8, walk_centre = 0x801105B0;
constexpr uint32_t walk_x_major = 0x801105B8, walk_z_major = 0x801105CC;
constexpr uint32_t x_entry = 0x801105BC;     // f32 A, then B at +4
constexpr uint32_t z_entry = 0x801105D0;     // f32 A, then B at +4
constexpr uint32_t x_start_t = 0x801105C4, x_minor_t = 0x801105C8;
constexpr uint32_t z_start_t = 0x801105D8, z_minor_t = 0x801105DC;
constexpr uint32_t negative_t = 0x801105E0;
constexpr uint32_t height_scale = 0x801105E4, normal_y = 0x801105E8;
constexpr uint32_t tri1_bound = 0x801105EC, tri2_bound = 0x801105F0;

int32_t outcode(int32_t x, int32_t z, int32_t x0, int32_t z0) {
    const int32_t dx = static_cast<int32_t>(sub32(static_cast<uint32_t>(x), static_cast<uint32_t>(x0)));
    const int32_t dz = static_cast<int32_t>(sub32(static_cast<uint32_t>(z), static_cast<uint32_t>(z0)));
    int32_t c = 0;
    if (dx < 0) c |= 8;
    if (dx >= 512) c |= 4;
    if (dz < 0) c |= 2;
    if (dz >= 512) c |= 1;
    return c;
}

// How the walk reached a cell: its start, a step on the major axis or one on the minor axis.
enum class Reach { start, major, minor };

struct Walk {
    Vec3 p, d;             // scaled start and direction
    int32_t ix, iz;        // current cell
    bool x_major;
};

// Sets up, clips and walks; test(ix, iz, reach) returns true to stop. False when nothing stopped it.
template <class Test>
bool walk(uint8_t* rdram, Walk& w, uint32_t start, uint32_t dir, float limit, uint32_t scale_at, uint32_t centre_at,
          uint32_t x_major_at, uint32_t z_major_at, Test test) {
    const float s = ld_f32(rdram, scale_at);
    const Vec3 a = ld_vec3(rdram, start), b = ld_vec3(rdram, dir);
    w.p = {a.x * s, a.y * s, a.z * s};
    w.d = {b.x * s, b.y * s, b.z * s};
    const double centre = ld_f64(rdram, centre_at);
    int32_t ix0 = trunc_to_s32(w.p.x), iz0 = trunc_to_s32(w.p.z);
    float fx = static_cast<float>((static_cast<double>(w.p.x) - centre) - static_cast<double>(ix0));
    float fz = static_cast<float>((static_cast<double>(w.p.z) - centre) - static_cast<double>(iz0));
    int32_t ix1 = trunc_to_s32(w.p.x + limit * w.d.x), iz1 = trunc_to_s32(w.p.z + limit * w.d.z);
    const int32_t x0 = ld_s32(rdram, terrain::window), z0 = ld_s32(rdram, terrain::window + 8);
    int32_t c0 = outcode(ix0, iz0, x0, z0), c1 = outcode(ix1, iz1, x0, z0);
    while (c0 != 0 || c1 != 0) {
        if ((c0 & c1) != 0) return false;
        const int32_t code = c0 != 0 ? c0 : c1;
        int32_t nx, nz;
        if ((code & 0xC) == 0) {
            const int32_t edge = static_cast<int32_t>(add32(static_cast<uint32_t>(z0), (code & 1) ? 0x1FFu : 0u));
            nx = static_cast<int32_t>(add32(static_cast<uint32_t>(ix0),
                                            static_cast<uint32_t>(div32(static_cast<int32_t>(mul32(sub32(edge, iz0), sub32(ix1, ix0))),
                                                                        static_cast<int32_t>(sub32(iz1, iz0))).lo)));
            nz = edge;
        } else {
            const int32_t edge = static_cast<int32_t>(add32(static_cast<uint32_t>(x0), (code & 4) ? 0x1FFu : 0u));
            nz = static_cast<int32_t>(add32(static_cast<uint32_t>(iz0),
                                            static_cast<uint32_t>(div32(static_cast<int32_t>(mul32(sub32(edge, ix0), sub32(iz1, iz0))),
                                                                        static_cast<int32_t>(sub32(ix1, ix0))).lo)));
            nx = edge;
        }
        if (code == c0) {
            ix0 = nx;
            iz0 = nz;
            c0 = outcode(ix0, iz0, x0, z0);
        } else {
            ix1 = nx;
            iz1 = nz;
            c1 = outcode(ix1, iz1, x0, z0);
        }
    }
    int32_t nx = ix1 - ix0, nz = iz1 - iz0, sx = 1, sz = 1;
    float adx = w.d.x, adz = w.d.z;
    if (adx < 0.0f) {
        nx = -nx;
        sx = -1;
        fx = -fx;
        adx = -adx;
    }
    if (adz < 0.0f) {
        nz = -nz;
        sz = -1;
        fz = -fz;
        adz = -adz;
    }
    w.ix = ix0;
    w.iz = iz0;
    w.x_major = adx > adz;
    if (!w.x_major) {
        const float e = ld_f32(rdram, z_major_at);
        float err = adx * (e - fz) - adz * (e - fx);
        if (nz < 0) return false;
        if (test(w.ix, w.iz, Reach::start)) return true;
        for (int32_t steps = 0;;) {
            if (err > 0.0f) {
                w.ix += sx;
                err -= adz;
                if (test(w.ix, w.iz, Reach::minor)) return true;
            }
            w.iz += sz;
            err += adx;
            if (++steps == nz + 1) return false;
            if (test(w.ix, w.iz, Reach::major)) return true;
        }
    }
    const float e = ld_f32(rdram, x_major_at);
    float err = adz * (e - fx) - adx * (e - fz);
    if (nx < 0) return false;
    if (test(w.ix, w.iz, Reach::start)) return true;
    for (int32_t steps = 0;;) {
        if (err > 0.0f) {
            w.iz += sz;
            err -= adx;
            if (test(w.ix, w.iz, Reach::minor)) return true;
        }
        w.ix += sx;
        err += adz;
        if (++steps == nx + 1) return false;
        if (test(w.ix, w.iz, Reach::major)) return true;
    }
}

} // namespace

// First terrain triangle on the segment; *a2 = its t and a3 its normal.
VESK_FUNC(ovl1_func_8012D140) {
    const uint32_t start = reg_u32(ctx, a0), dir = reg_u32(ctx, a1), limit = reg_u32(ctx, a2), normal = reg_u32(ctx, a3);
    StackFrame frame(ctx, 0x48);
    const uint32_t ray = frame.at(0x18);
    Walk w{};
    bool stored = false;
    const bool hit = walk(rdram, w, start, dir, ld_f32(rdram, limit), hit_scale, hit_centre, hit_x_major, hit_z_major,
                          [&](int32_t x, int32_t z, Reach) {
                              if (!stored) {
                                  st_vec3(rdram, ray + ray_start, w.p);
                                  st_vec3(rdram, ray + ray_dir, w.d);
                                  st_u32(rdram, ray + ray_limit, limit);
                                  st_u32(rdram, ray + ray_normal, normal);
                                  stored = true;
                              }
                              return call_u32(rdram, ctx, ovl1_func_8012DCEC,
                                              {static_cast<uint32_t>(x), static_cast<uint32_t>(z), ray}) != 0;
                          });
    ret_u32(ctx, hit ? 1 : 0);
}

// The segment's cells to the caller's predicate; the first it rejects lowers *a3 to its entry t.
VESK_FUNC(ovl1_func_8012D610) {
    const uint32_t start = reg_u32(ctx, a0), dir = reg_u32(ctx, a1), pred = reg_u32(ctx, a2), limit = reg_u32(ctx, a3);
    Walk w{};
    Reach how = Reach::start;
    const bool stopped = walk(rdram, w, start, dir, ld_f32(rdram, limit), walk_scale, walk_centre, walk_x_major, walk_z_major,
                              [&](int32_t x, int32_t z, Reach r) {
                                  how = r;
                                  return call_u32(rdram, ctx, pred, {static_cast<uint32_t>(x), static_cast<uint32_t>(z)}) != 0;
                              });
    if (!stopped) {
        ret_u32(ctx, 0);
        return;
    }
    // the axis of the step that reached the cell: the major one for the start cell
    const bool on_x = w.x_major ? how != Reach::minor : how == Reach::minor;
    const uint32_t offsets = w.x_major ? x_entry : z_entry;
    uint32_t default_t;
    if (w.x_major)
        default_t = how == Reach::minor ? x_minor_t : x_start_t;
    else
        default_t = how == Reach::minor ? z_minor_t : z_start_t;
    const float c = static_cast<float>(on_x ? w.ix : w.iz);
    const float q = on_x ? w.p.x : w.p.z, e = on_x ? w.d.x : w.d.z;
    const float boundary = c + ld_f32(rdram, offsets + (c > q ? 0 : 4));
    float t = ld_f32(rdram, default_t);
    if (e != 0.0f) {
        t = (boundary - q) / e;
        if (t < 0.0f) t = ld_f32(rdram, negative_t);
    }
    if (ld_f32(rdram, limit) > t) st_f32(rdram, limit, t);
    ret_u32(ctx, 1);
}

// The ray against the two triangles of one fine cell.
VESK_FUNC(ovl1_func_8012DCEC) {
    const uint32_t cx = reg_u32(ctx, a0), cz = reg_u32(ctx, a1), ray = reg_u32(ctx, a2);
    const uint32_t dx = sub32(cx, ld_u32(rdram, TerrainGrid::at + TerrainGrid::fine_x)), dz = sub32(cz, ld_u32(rdram, TerrainGrid::at + TerrainGrid::fine_z));
    int32_t h00, h10, h01, h11;
    auto at = [&](uint32_t x, uint32_t z) {
        const uint32_t a = ld_u32(rdram, TerrainGrid::at + TerrainGrid::cells) + 2 * ((z << (ld_u32(rdram, TerrainGrid::at + TerrainGrid::row_shift) & 31)) + x);
        return static_cast<int32_t>(ld_u16(rdram, a) & TerrainGrid::height_mask);
    };
    if ((dx | dz) >= 512) {
        h00 = h10 = h01 = h11 = ld_u16(rdram, terrain::default_cell) & TerrainGrid::height_mask;
    } else if (ld_u32(rdram, TerrainGrid::at + TerrainGrid::shift) == 0) {
        h00 = at(dx, dz);
        h10 = at(dx + 1, dz);
        h01 = at(dx, dz + 1);
        h11 = at(dx + 1, dz + 1);
    } else {
        const uint32_t x = dx >> 1, z = dz >> 1;
        const int32_t c00 = at(x, z), c10 = at(x + 1, z), c01 = at(x, z + 1), c11 = at(x + 1, z + 1);
        const int32_t m = (c00 + c11) >> 1;
        const bool odd_x = (cx & 1) != 0, odd_z = (cz & 1) != 0;
        if (!odd_z && !odd_x) { h00 = c00; h10 = (c00 + c10) >> 1; h01 = (c00 + c01) >> 1; h11 = m; }
        else if (!odd_z) { h00 = (c00 + c10) >> 1; h10 = c10; h01 = m; h11 = (c10 + c11) >> 1; }
        else if (!odd_x) { h00 = (c00 + c01) >> 1; h10 = m; h01 = c01; h11 = (c01 + c11) >> 1; }
        else { h00 = m; h10 = (c10 + c11) >> 1; h01 = (c01 + c11) >> 1; h11 = c11; }
    }
    const Vec3 p = ld_vec3(rdram, ray + ray_start), d = ld_vec3(rdram, ray + ray_dir);
    const uint32_t limit = ld_u32(rdram, ray + ray_limit), normal = ld_u32(rdram, ray + ray_normal);
    const Vec3 l = {p.x - static_cast<float>(static_cast<int32_t>(cx)),
                    p.y - static_cast<float>(h00) * ld_f32(rdram, height_scale),
                    p.z - static_cast<float>(static_cast<int32_t>(cz))};
    const float ny = ld_f32(rdram, normal_y);
    auto dot = [](const Vec3& u, const Vec3& v) { return (u.x * v.x + u.y * v.y) + u.z * v.z; };
    // t of the plane of n when the ray comes down onto its upper side within the limit
    auto enter = [&](const Vec3& n, float& t) {
        const float den = dot(n, d);
        if (!(den < 0.0f)) return false;
        const float num = dot(n, l);
        if (!(num > 0.0f)) return false;
        t = num / -den;
        return t < ld_f32(rdram, limit);
    };
    const Vec3 n1 = {static_cast<float>(h00 - h10), ny, static_cast<float>(h10 - h11)};
    const Vec3 n2 = {static_cast<float>(h01 - h11), ny, static_cast<float>(h00 - h01)};
    float t = 0.0f;
    const Vec3* hit = nullptr;
    if (enter(n1, t)) {
        const float x = l.x + d.x * t, z = l.z + d.z * t;
        if (z >= 0.0f && x >= z && x <= ld_f32(rdram, tri1_bound)) hit = &n1;
    }
    if (hit == nullptr && enter(n2, t)) {
        const float x = l.x + d.x * t, z = l.z + d.z * t;
        if (x >= 0.0f && x <= z && z <= ld_f32(rdram, tri2_bound)) hit = &n2;
    }
    if (hit == nullptr) {
        ret_u32(ctx, 0);
        return;
    }
    st_f32(rdram, limit, t);
    if (normal != 0) {
        StackFrame frame(ctx, 0x28);
        const uint32_t n = frame.at(0x18);
        st_vec3(rdram, n, *hit);
        call(rdram, ctx, func_80031750, {normal, n});
    }
    ret_u32(ctx, 1);
}
