#include "dl_hooks.h"

#include <cmath>
#include <unordered_map>

#include "port_display_flags.h"
#include "vesk/memory.h"

namespace vd {

namespace {

constexpr uint32_t display_state_frame = 0x800A4748 + 0x20; // DisplayState: the current FrameRecord
constexpr uint32_t frame_word_offset = 0x58;
constexpr uint32_t frame_list_a_ptr = 0x78;

constexpr uint32_t enable_w0 = 0xE0494C64, enable_w1 = 0x10000064;
constexpr uint32_t group_w0 = 0x6400000C;
constexpr uint32_t mtx_load_w0 = 0xDA380003;
constexpr uint32_t dl_branch_w0 = 0xDE010000;
constexpr uint32_t modelview_reload = 0x0A000000;

struct Track {
    float position[3] = {};
    float velocity[3] = {};
    uint32_t last_frame = 0;
    bool velocity_valid = false;
    uint32_t generation = 0;
};

struct FilterPatch {
    uint32_t game_w0, game_w1;
    uint32_t patched_w0, patched_w1;
};

struct State {
    std::unordered_map<uint32_t, Track> tracks;
    uint32_t frame = 0;
    uint32_t last_frame_word = 0;
    bool enable_written = false;
    uint32_t last_id = 0;
    uint32_t tag_key = 0;
    double origin[3] = {};
    uint32_t origin_counter = 0;
    bool origin_set = false;
    std::unordered_map<uint32_t, FilterPatch> patches;
    uint32_t segments[16] = {};
    uint32_t filter_command = 0;
    uint32_t commands = 0;
    bool texture_sharp = false;
    bool hud_sharp = false;
};

State& state() {
    static State s;
    return s;
}

uint32_t reg32(const uint64_t* r) { return static_cast<uint32_t>(*r); }
void set_reg32(uint64_t* r, uint32_t v) { *r = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

void put(uint8_t* rdram, uint32_t& p, uint32_t w0, uint32_t w1) {
    vesk::st_u32(rdram, p, w0);
    vesk::st_u32(rdram, p + 4, w1);
    p += 8;
}

void put_enable(uint8_t* rdram, uint32_t& p) { put(rdram, p, enable_w0, enable_w1); }

void put_group(uint8_t* rdram, uint32_t& p, uint32_t id, uint32_t control) {
    put(rdram, p, group_w0, id);
    put(rdram, p, control, 0);
}

// Round to nearest, ties away from zero.
int64_t round_away(double v) { return static_cast<int64_t>(std::round(v)); }

// A forward tag: the enable command when the frame has none yet (or always),
// then the group.
void forward_tag(uint8_t* rdram, uint64_t* dl, uint32_t id, uint32_t control, bool always_enable,
                 uint64_t* follower = nullptr) {
    State& s = state();
    uint32_t p = reg32(dl);
    const uint32_t start = p;
    if (always_enable) {
        put_enable(rdram, p);
    } else if (!s.enable_written) {
        put_enable(rdram, p);
        s.enable_written = true;
    }
    put_group(rdram, p, id, control);
    set_reg32(dl, p);
    if (follower != nullptr) {
        set_reg32(follower, reg32(follower) + (p - start));
    }
}

// Back 24 bytes: the enable command and the group where the caller's last
// commands were.
void backward_tag(uint8_t* rdram, uint64_t* dl, uint32_t id) {
    uint32_t p = reg32(dl) - 24;
    set_reg32(dl, p);
    put_enable(rdram, p);
    put_group(rdram, p, id, control_object);
}

} // namespace

void object_id_frame_tick(uint8_t* rdram) {
    State& s = state();
    const uint32_t record = vesk::ld_u32(rdram, display_state_frame);
    const uint32_t word = vesk::ld_u32(rdram, record + frame_word_offset);
    if (word == s.last_frame_word) {
        return;
    }
    s.last_frame_word = word;
    s.frame++;
    s.enable_written = false;
    if (s.frame % 256 == 0) {
        for (auto it = s.tracks.begin(); it != s.tracks.end();) {
            if (s.frame - it->second.last_frame > 120) {
                it = s.tracks.erase(it);
            } else {
                ++it;
            }
        }
    }
}

uint32_t stable_object_id(uint8_t* rdram, uint32_t key, uint32_t position) {
    State& s = state();
    const float now[3] = {vesk::ld_f32(rdram, position), vesk::ld_f32(rdram, position + 4),
                          vesk::ld_f32(rdram, position + 8)};
    auto [it, created] = s.tracks.try_emplace(key);
    Track& t = it->second;
    if (created) {
        for (int i = 0; i < 3; i++) {
            t.position[i] = now[i];
        }
        t.last_frame = s.frame;
    } else if (t.last_frame != s.frame) {
        if (t.last_frame == s.frame - 1) {
            float e2 = 0.0f, s2 = 0.0f;
            for (int i = 0; i < 3; i++) {
                const float predicted = t.velocity_valid ? t.position[i] + t.velocity[i] : t.position[i];
                e2 += (now[i] - predicted) * (now[i] - predicted);
                s2 += t.velocity[i] * t.velocity[i];
            }
            const float e = std::sqrt(e2);
            const float speed = std::sqrt(s2);
            const bool jump = t.velocity_valid ? e > std::max(speed / 2.0f, 2.0f) : e > 50.0f;
            if (jump) {
                t.generation++;
                t.velocity_valid = false;
            } else {
                for (int i = 0; i < 3; i++) {
                    t.velocity[i] = now[i] - t.position[i];
                }
                t.velocity_valid = true;
            }
        } else {
            t.velocity_valid = false;
        }
        for (int i = 0; i < 3; i++) {
            t.position[i] = now[i];
        }
        t.last_frame = s.frame;
    }
    return ((t.generation & 0x7F) << 24) | (key & 0xFFFFFC);
}

void tag_object_transform(uint8_t* rdram, uint32_t key, uint64_t* dl) {
    object_id_frame_tick(rdram);
    const uint32_t id = stable_object_id(rdram, key, key + 24);
    state().last_id = id;
    forward_tag(rdram, dl, id, control_object, false);
}

void tag_object_transform_back(uint8_t* rdram, uint64_t* dl) { backward_tag(rdram, dl, state().last_id | 1); }

void tag_unit_transform(uint8_t* rdram, uint32_t key, uint64_t* dl, uint64_t* follower) {
    object_id_frame_tick(rdram);
    forward_tag(rdram, dl, stable_object_id(rdram, key, key), control_object, false, follower);
}

void set_tag_key(uint32_t key) { state().tag_key = key; }

void tag_ground_object_transform(uint8_t* rdram, uint64_t* dl) {
    object_id_frame_tick(rdram);
    const uint32_t key = state().tag_key;
    backward_tag(rdram, dl, stable_object_id(rdram, key, key + 24) | 1);
}

void tag_effect_transform(uint8_t* rdram, uint32_t key, uint64_t* dl) {
    object_id_frame_tick(rdram);
    const uint32_t position = vesk::ld_u32(rdram, key + 8) + 60;
    forward_tag(rdram, dl, stable_object_id(rdram, key, position), control_object, false);
}

void tag_ordnance_transform(uint8_t* rdram, uint32_t key, uint64_t* dl) {
    object_id_frame_tick(rdram);
    const uint32_t id = stable_object_id(rdram, key, key + 144);
    uint32_t p = reg32(dl);
    put_enable(rdram, p);
    put_group(rdram, p, id, control_ordnance);
    put(rdram, p, mtx_load_w0, modelview_reload);
    set_reg32(dl, p);
}

void untag_object_transform(uint8_t* rdram, uint64_t* dl) {
    uint32_t p = reg32(dl);
    put_group(rdram, p, 0xFFFFFFFFu, control_none);
    set_reg32(dl, p);
}

void untag_object_transform_back(uint8_t* rdram, uint64_t* dl) {
    uint32_t p = reg32(dl) - 16;
    set_reg32(dl, p);
    put_group(rdram, p, 0xFFFFFFFFu, control_none);
}

void untag_object_transform_reload(uint8_t* rdram, uint64_t* dl) {
    uint32_t p = reg32(dl);
    put_group(rdram, p, 0xFFFFFFFFu, control_none);
    put(rdram, p, mtx_load_w0, modelview_reload);
    set_reg32(dl, p);
}

void untag_terrain(uint8_t* rdram, uint32_t frame_record) {
    uint64_t cell = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(
        vesk::ld_u32(rdram, frame_record + frame_list_a_ptr))));
    untag_object_transform_reload(rdram, &cell);
    vesk::st_u32(rdram, frame_record + frame_list_a_ptr, static_cast<uint32_t>(cell));
}

void write_translation_matrix(uint8_t* rdram, uint32_t address, float tx, float ty, float tz) {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1};
    for (int i = 0; i < 16; i += 2) {
        const auto a = static_cast<uint32_t>(static_cast<int32_t>(round_away(static_cast<double>(m[i]) * 65536.0)));
        const auto b =
            static_cast<uint32_t>(static_cast<int32_t>(round_away(static_cast<double>(m[i + 1]) * 65536.0)));
        vesk::st_u32(rdram, address + i * 2, (a & 0xFFFF0000u) | (b >> 16));
        vesk::st_u32(rdram, address + 32 + i * 2, (a << 16) | (b & 0xFFFF));
    }
}

void inject_camera_matrix_fraction(uint8_t* rdram, uint32_t frame_record, float x, float y, float z) {
    const uint32_t dl = vesk::ld_u32(rdram, frame_record + frame_list_a_ptr);
    uint32_t p = dl;
    put_enable(rdram, p);
    put_group(rdram, p, 0, 0);
    put(rdram, p, mtx_load_w0, dl + 0x28);
    put(rdram, p, dl_branch_w0, dl + 0x68);
    write_translation_matrix(rdram, dl + 0x28, x - std::trunc(x), std::trunc(y) - y, z - std::trunc(z));
    vesk::st_u32(rdram, frame_record + frame_list_a_ptr, dl + 0x68);
}

void inject_camera_matrix_rebased(uint8_t* rdram, uint64_t* dl, float a, float b, float c, int32_t d, int32_t e,
                                  uint32_t caller_sp, uint64_t* out1, uint64_t* out2) {
    State& s = state();
    const double X = 100.0 * d - a;
    const double Y = b;
    const double Z = 100.0 * e - c;
    if (!s.origin_set || std::fabs(X - s.origin[0]) > 8192 || std::fabs(Y - s.origin[1]) > 8192 ||
        std::fabs(Z - s.origin[2]) > 8192) {
        const double values[3] = {X, Y, Z};
        for (int i = 0; i < 3; i++) {
            s.origin[i] = static_cast<double>(round_away(values[i] / 1024.0)) * 1024.0;
        }
        s.origin_set = true;
        s.origin_counter++;
    }
    const auto ox = static_cast<int32_t>(std::trunc(s.origin[0]));
    const auto oy = static_cast<int32_t>(std::trunc(s.origin[1]));
    const auto oz = static_cast<int32_t>(std::trunc(s.origin[2]));
    const int32_t new_d = 100 * d - ox;
    const int32_t new_e = 100 * e - oz;
    vesk::st_u32(rdram, caller_sp + 0x3F34, static_cast<uint32_t>(new_d));
    set_reg32(out1, static_cast<uint32_t>(oy));
    set_reg32(out2, static_cast<uint32_t>(new_e));

    const uint32_t start = reg32(dl);
    uint32_t p = start;
    put_enable(rdram, p);
    put_group(rdram, p, 0x7E000000u | (s.origin_counter & 0xFFFF), control_object);
    put(rdram, p, mtx_load_w0, start + 40);
    put(rdram, p, dl_branch_w0, start + 104);
    write_translation_matrix(rdram, start + 40, a - static_cast<float>(new_d), static_cast<float>(oy) - b,
                             c - static_cast<float>(new_e));
    set_reg32(dl, start + 104);
}

// ---- Filter patch ------------------------------------------------------------

namespace {

constexpr uint32_t max_commands = 0x100000;
constexpr uint32_t max_depth = 12;

uint32_t extended_length(uint32_t id) {
    switch (id) {
    case 3: case 4: case 5: case 6: case 7: case 12: case 19: case 20: case 48: case 49: return 16;
    case 2: case 8: return 24;
    default: return 8;
    }
}

uint32_t changed_bits(uint32_t w0) {
    const uint32_t n = w0 & 0xFF;
    const uint32_t mask = n >= 31 ? 0x3FFFu : ((1u << (n + 1)) - 1);
    const uint32_t shift = (32 - ((w0 >> 8) & 0xFF) - n - 1) & 31;
    return mask << shift;
}

void patch_filter_command(uint8_t* rdram, bool sharp) {
    State& s = state();
    const uint32_t address = s.filter_command;
    s.filter_command = 0;
    const uint32_t w0 = vesk::ld_u32(rdram, address);
    const uint32_t w1 = vesk::ld_u32(rdram, address + 4);
    const auto it = s.patches.find(address);
    if (it != s.patches.end()) {
        if (it->second.patched_w0 == w0 && it->second.patched_w1 == w1) {
            if (!sharp) {
                vesk::st_u32(rdram, address, it->second.game_w0);
                vesk::st_u32(rdram, address + 4, it->second.game_w1);
                s.patches.erase(it);
            }
            return;
        }
        s.patches.erase(it); // the game rewrote the command: new again
    }
    if (!sharp) {
        return;
    }
    uint32_t nw0 = w0, nw1 = w1;
    if ((w0 >> 24) == 0xEF) {
        nw0 = w0 & 0xEFFFCFFFu;
    } else {
        nw1 = w1 & ~0x3000u;
    }
    if (nw0 != w0 || nw1 != w1) {
        s.patches[address] = FilterPatch{w0, w1, nw0, nw1};
        vesk::st_u32(rdram, address, nw0);
        vesk::st_u32(rdram, address + 4, nw1);
    }
}

bool walkable(uint32_t address) { return address >= 0x80000000u && address <= 0x9FFFFFF8u; }

void walk(uint8_t* rdram, uint32_t address, uint32_t depth) {
    State& s = state();
    while (walkable(address)) {
        if (s.commands >= max_commands) {
            return;
        }
        s.commands++;
        const uint32_t w0 = vesk::ld_u32(rdram, address);
        const uint32_t w1 = vesk::ld_u32(rdram, address + 4);
        const uint32_t opcode = w0 >> 24;
        uint32_t length = 8;
        bool rectangle = false, triangle = false;
        switch (opcode) {
        case 0x64: {
            const uint32_t id = w0 & 0xFFFFFF;
            length = extended_length(id);
            rectangle = id == 2 || id == 3;
            break;
        }
        case 0xEF:
            s.filter_command = address;
            break;
        case 0xE3:
            if ((changed_bits(w0) & 0x3000) != 0) {
                s.filter_command = address;
            }
            break;
        case 0xE4:
        case 0xE5:
            rectangle = true;
            break;
        case 0x05:
        case 0x06:
        case 0x07:
            triangle = true;
            break;
        case 0xDB:
            if (((w0 >> 16) & 0xFF) == 6) {
                s.segments[(w0 & 0x3C) / 4] = w1 & 0x1FFFFFFF;
            }
            break;
        case 0xDE: {
            if (depth < max_depth) {
                const uint32_t target =
                    (w1 >> 29) == 4 ? w1
                                    : (((w1 & 0xFFFFFF) + s.segments[(w1 >> 24) & 0xF]) & 0x1FFFFFFF) | 0x80000000u;
                walk(rdram, target, depth + 1);
            }
            if ((w0 & 0xFF0000) != 0) {
                return; // a branch ends this list
            }
            break;
        }
        case 0xDF:
            return;
        default:
            break;
        }
        if ((rectangle || triangle) && s.filter_command != 0) {
            patch_filter_command(rdram, rectangle ? s.hud_sharp : s.texture_sharp);
        }
        address += length;
    }
}

} // namespace

void patch_display_list_filters(uint8_t* rdram, uint32_t task) {
    State& s = state();
    const bool texture = world_filter_sharp();
    const bool hud = hud_filter_flag_sharp();
    if ((!texture && !hud && s.patches.empty()) || vesk::ld_u32(rdram, task) != 1) {
        return;
    }
    s.texture_sharp = texture;
    s.hud_sharp = hud;
    for (uint32_t& segment : s.segments) {
        segment = 0;
    }
    s.filter_command = 0;
    s.commands = 0;
    walk(rdram, (vesk::ld_u32(rdram, task + 0x30) & 0x1FFFFFFF) | 0x80000000u, 0);
}

void reset_display_list_hooks() { state() = State{}; }
uint32_t tracked_object_count() { return static_cast<uint32_t>(state().tracks.size()); }

} // namespace vd
