#pragma once
// One audio frame as the game makes it: the audio library started with 24
// physical voices, one client that starts an ADPCM voice on each, the frame's
// command list built by the library and run by the audio microcode.
// The end-to-end test and the audio frame benchmark share it.

#include <cstdint>
#include <cstring>

#include "records/audio.h"
#include "rsp/aspMain.h"
#include "translated_functions.h"
#include "vesk/rsp.h"
#include "vesk/sections.h"

namespace audio_scene {

constexpr uint32_t voice_count = 24, frame_samples = 736; // one 60 Hz frame at 44.16 kHz
constexpr uint32_t wave_frames = 50; // more than the 46 a frame reads
constexpr uint32_t config = 0x80110000, heap = 0x80110100, heap_area = 0x80400000, heap_size = 0x40000;
constexpr uint32_t waves = 0x80500000, book = 0x80501000, sample_data = 0x80510000;
constexpr uint32_t players = 0x80520000, request = 0x80530000, client = 0x80531000;
constexpr uint32_t list = 0x80540000, list_count = 0x8053F000;
constexpr uint32_t output_phys = 0x00560000, output = 0x80000000 | output_phys;
constexpr uint32_t ucode_data = 0x80570000, task = 0x80571000;
constexpr uint32_t gain_table = 0x8006C2E0;
// Host stand-ins for the game's sample fetch and its sound player.
constexpr uint32_t fetch_setup = 0x80F00040, fetch = 0x80F00050, client_routine = 0x80F00060;

// What each voice plays: its residual scale, volume, pan and effect mix.
struct VoiceSpec {
    uint32_t scale;
    int16_t volume;
    uint8_t pan, mix;
};
inline VoiceSpec voice(uint32_t v) {
    return {v % 8, static_cast<int16_t>(0x7FFF - 1000 * static_cast<int32_t>(v)), static_cast<uint8_t>(v * 11 % 128),
            static_cast<uint8_t>(v * 5 % 128)};
}
// The signed residual of sample j of ADPCM frame f of voice v.
inline int32_t residual(uint32_t v, uint32_t f, uint32_t j) { return static_cast<int32_t>((3 * j + f + (v & 1)) & 15) - 8; }
// The pan and effect-mix gains the test puts in the game's table.
inline int16_t gain(uint32_t i) { return static_cast<int16_t>(0x7FFF - 256 * static_cast<int32_t>(i)); }

inline uint32_t wave(uint32_t v) { return waves + 0x20 * v; }
inline uint32_t player(uint32_t v) { return players + SynthVoice::size * v; }

// The fetch setup hands out the fetch routine; the samples are resident, so a
// fetch gives their physical address.
inline void host_fetch_setup(uint8_t*, CpuContext* ctx) { ret_u32(ctx, fetch); }
inline void host_fetch(uint8_t*, CpuContext* ctx) { ret_u32(ctx, static_cast<uint32_t>(ctx->r[vesk::reg::a0]) & 0x1FFFFFFF); }

// The client: at its first call every voice is allocated and started, flat
// (no ramp), unity pitch; then it sleeps past the frame.
inline void host_client(uint8_t* rdram, CpuContext* ctx) {
    if (ld_u32(rdram, client + SynthClient::data) == 0) {
        st_u32(rdram, client + SynthClient::data, 1);
        for (uint32_t v = 0; v < voice_count; ++v) {
            const VoiceSpec s = voice(v);
            vesk::gc::call(rdram, ctx, func_80048550, {Synth::at, player(v), request});
            vesk::gc::call(rdram, ctx, func_80048850,
                           {Synth::at, player(v), wave(v), 0x3F800000u, static_cast<uint32_t>(s.volume),
                            static_cast<uint32_t>(s.pan), static_cast<uint32_t>(s.mix), 0u});
        }
    }
    ret_u32(ctx, 1000000);
}

inline void map_routines() {
    struct Entry {
        uint32_t at;
        TranslatedFunction f;
    };
    // The library's components, reached through the routine words of their headers.
    const Entry entries[] = {
        {0x80045AD0, func_80045AD0}, {0x80045F14, func_80045F14}, {0x800462B0, func_800462B0},
        {0x80047530, func_80047530}, {0x8004771C, func_8004771C}, {0x800466F0, func_800466F0},
        {0x80046BF0, func_80046BF0}, {0x800465E0, func_800465E0}, {0x800466BC, func_800466BC},
        {0x800473C0, func_800473C0}, {0x80047500, func_80047500}, {0x80048380, func_80048380},
        {0x80048428, func_80048428}, {fetch_setup, host_fetch_setup}, {fetch, host_fetch},
        {client_routine, host_client},
    };
    for (const Entry& e : entries) vesk::add_function_address(e.at, e.f);
}

// The microcode's data image as far as the handlers read it.
inline void write_ucode_data(uint8_t* rdram) {
    const auto image = [&](uint32_t at, std::initializer_list<int32_t> v) {
        for (int32_t x : v) st_u16(rdram, ucode_data + at, static_cast<uint16_t>(x)), at += 2;
    };
    image(0x000, {0, 0, 0, 0, 32, 2048, 0x7FFF, 0});
    image(0x010, {0x1118, 0x1470, 0x11DC, 0x1B38, 0x1214, 0x187C, 0x1254, 0x12D0, 0x12EC, 0x1328, 0x140C, 0x1294,
                  0x1E24, 0x138C, 0x170C, 0x144C});
    image(0x030, {0xF000, 0x0F00, 0x00F0, 0x000F, 1, 16, 256, 4096});
    image(0x040, {2, 4, 6, 8, 10, 12, 14, 16});
    image(0x050, {1, 1, 1, 1, 1, 1, 1, 1});
    image(0x060, {0, 0, 2, 0, 8, 0, 0, 0});
    for (uint32_t l = 0; l < 4; ++l)
        for (uint32_t k = 0; k < 8; ++k) st_u16(rdram, ucode_data + 0x070 + 16 * l + 2 * k, (k & 3) == l ? 1 : 0);
}

// Game data, waves, the library started and the client added. ctx needs a stack.
inline void build(uint8_t* rdram, CpuContext* ctx) {
    map_routines();
    write_ucode_data(rdram);
    // microseconds to samples and ramps: t * rate / 1e6
    st_f64(rdram, 0x80029030, 1000000.0);
    st_f64(rdram, 0x80029038, 0.0);
    st_f64(rdram, 0x80029040, 1000000.0);
    st_f64(rdram, 0x80029048, 0.0);
    // ramp-rate constants and the log table (the ramps here are flat, but they must be sane)
    const double k[10] = {1.0, 8.0, 1.0, 0.5, 0.5, 16.0, 0.125, 1.0, 1.0, 65536.0};
    for (uint32_t i = 0; i < 10; ++i) st_f64(rdram, 0x80029130 + 8 * i, k[i]);
    for (uint32_t i = 0; i < 8; ++i) st_f64(rdram, 0x800290F0 + 8 * i, -1.0 + 0.125 * i);
    for (uint32_t i = 0; i < 128; ++i) st_s16(rdram, gain_table + 2 * i, gain(i));

    // one codebook of order 2 with one predictor, all zero: a sample is its residual
    st_u32(rdram, book + 0, 2);
    st_u32(rdram, book + 4, 1);
    for (uint32_t i = 0; i < 16; ++i) st_s16(rdram, book + 8 + 2 * i, 0);
    for (uint32_t v = 0; v < voice_count; ++v) {
        const uint32_t data = sample_data + 0x200 * v;
        for (uint32_t f = 0; f < wave_frames; ++f) {
            st_u8(rdram, data + 9 * f, static_cast<uint8_t>(voice(v).scale << 4));
            for (uint32_t b = 0; b < 8; ++b)
                st_u8(rdram, data + 9 * f + 1 + b,
                      static_cast<uint8_t>(((residual(v, f, 2 * b) & 15) << 4) | (residual(v, f, 2 * b + 1) & 15)));
        }
        st_u32(rdram, wave(v) + 0x00, data);
        st_u32(rdram, wave(v) + 0x04, 9 * wave_frames);
        st_u8(rdram, wave(v) + 0x08, 0); // ADPCM
        st_u32(rdram, wave(v) + 0x0C, 0); // no loop
        st_u32(rdram, wave(v) + 0x10, book);
    }
    st_s16(rdram, request + 0, 1); // priority
    st_s16(rdram, request + 2, 0); // effect bus
    st_u8(rdram, request + 4, 1);  // unity pitch

    vesk::gc::call(rdram, ctx, func_80040000, {heap, heap_area, heap_size});
    st_u32(rdram, config + SynthConfig::voices, voice_count);
    st_u32(rdram, config + SynthConfig::updates, 64);
    st_u32(rdram, config + SynthConfig::fetch_setup, fetch_setup);
    st_u32(rdram, config + SynthConfig::heap, heap);
    st_u32(rdram, config + SynthConfig::output_rate, 44100);
    st_u8(rdram, config + SynthConfig::effect_kind, 0);
    vesk::gc::call(rdram, ctx, func_8003FF50, {Synth::at, config});
    st_u32(rdram, client + SynthClient::callback, client_routine);
    st_u32(rdram, client + SynthClient::data, 0);
    vesk::gc::call(rdram, ctx, func_80048460, {Synth::at, client});
}

// The library builds one frame; the number of commands.
inline uint32_t build_frame(uint8_t* rdram, CpuContext* ctx) {
    vesk::gc::call(rdram, ctx, func_80044F2C, {list, list_count, output_phys, frame_samples});
    return ld_u32(rdram, list_count);
}

inline vesk::rsp::MicrocodeFunction choose(const OSTask*) { return aspMain; }

// The microcode runs the list; true on a normal end.
inline bool run_list(uint8_t* rdram, uint32_t commands) {
    vesk::rsp::Callbacks cb;
    cb.get_rsp_microcode = choose;
    vesk::rsp::set_callbacks(&cb);
    for (uint32_t i = 0; i < 16; ++i) st_u32(rdram, task + 4 * i, 0);
    st_u32(rdram, task + 0x00, 2);
    st_u32(rdram, task + 0x18, ucode_data);
    st_u32(rdram, task + 0x1C, 0x800);
    st_u32(rdram, task + 0x30, list);
    st_u32(rdram, task + 0x34, 8 * commands);
    return vesk::rsp::run_task(rdram, reinterpret_cast<const OSTask*>(vesk::mem::host(rdram, task)));
}

} // namespace audio_scene
