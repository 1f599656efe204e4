#include "audio_fakes.h"

#include "translated_functions.h"

using engine_test::call_text;

namespace audio_test {

namespace {

AudioFakes* g_current = nullptr;

uint32_t a(CpuContext* ctx, int i) { return static_cast<uint32_t>(ctx->r[vesk::reg::a0 + i]); }
void ret(CpuContext* ctx, int32_t v) { ctx->r[vesk::reg::v0] = static_cast<int64_t>(v); }

void link_after(uint8_t* rdram, CpuContext* ctx) {
    uint32_t node = a(ctx, 0), after = a(ctx, 1);
    AudioFakes::current().fakes.log(call_text("link", {node, after}));
    uint32_t next = vesk::ld_u32(rdram, after);
    vesk::st_u32(rdram, node, next);
    vesk::st_u32(rdram, node + 4, after);
    if (next != 0) vesk::st_u32(rdram, next + 4, node);
    vesk::st_u32(rdram, after, node);
}

void unlink(uint8_t* rdram, CpuContext* ctx) {
    uint32_t node = a(ctx, 0);
    AudioFakes::current().fakes.log(call_text("unlink", {node}));
    uint32_t next = vesk::ld_u32(rdram, node), prev = vesk::ld_u32(rdram, node + 4);
    if (next != 0) vesk::st_u32(rdram, next + 4, prev);
    if (prev != 0) vesk::st_u32(rdram, prev, next);
}

void heap_alloc(uint8_t* rdram, CpuContext* ctx) {
    AudioFakes& f = AudioFakes::current();
    uint32_t count = a(ctx, 3);
    uint32_t size = vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10);
    f.fakes.log(call_text("alloc", {count, size}));
    uint32_t block = f.heap_next;
    f.heap_next += (count * size + 15) & ~15u;
    ret(ctx, static_cast<int32_t>(block));
}

uint32_t sel(AudioFakes& f) { return static_cast<uint32_t>(f.selected); }
bool selected_valid(AudioFakes& f) {
    return f.selected >= 0 && static_cast<size_t>(f.selected) < f.word.size();
}

void sfx_alloc(uint8_t*, CpuContext* ctx) {
    AudioFakes& f = AudioFakes::current();
    f.fakes.log(call_text("sfxalloc", {a(ctx, 1)}));
    for (size_t i = 0; i < f.sound_of.size(); ++i) {
        if (f.sound_of[i] != 0) continue;
        f.sound_of[i] = a(ctx, 1);
        f.word[i] = 0;
        ret(ctx, static_cast<int32_t>(i));
        return;
    }
    ret(ctx, -1);
}

void sfx_free(uint8_t*, CpuContext* ctx) {
    AudioFakes& f = AudioFakes::current();
    int32_t s = static_cast<int16_t>(a(ctx, 1));
    f.fakes.log(call_text("sfxfree", {static_cast<uint32_t>(s)}));
    if (s < 0 || static_cast<size_t>(s) >= f.word.size() || f.word[static_cast<size_t>(s)] != 0) return;
    f.sound_of[static_cast<size_t>(s)] = 0;
    if (f.selected == s) f.selected = -1;
}

void sfx_select(uint8_t*, CpuContext* ctx) { AudioFakes::current().selected = static_cast<int16_t>(a(ctx, 1)); }

void sfx_play(uint8_t*, CpuContext*) {
    AudioFakes& f = AudioFakes::current();
    if (!selected_valid(f) || f.word[sel(f)] != 0) return;
    f.fakes.log(call_text("play", {sel(f)}));
}

void sfx_stop(uint8_t*, CpuContext*) {
    AudioFakes& f = AudioFakes::current();
    f.fakes.log(call_text("stop", {sel(f)}));
}

void sfx_word(uint8_t*, CpuContext* ctx) {
    AudioFakes& f = AudioFakes::current();
    ret(ctx, selected_valid(f) ? static_cast<int32_t>(f.word[sel(f)]) : 0);
}

void sfx_pitch(uint8_t*, CpuContext* ctx) {
    AudioFakes& f = AudioFakes::current();
    f.fakes.log(call_text("pitch", {sel(f), a(ctx, 1)}));
}

void sfx_volume(uint8_t*, CpuContext* ctx) {
    AudioFakes& f = AudioFakes::current();
    f.fakes.log(call_text("vol", {sel(f), a(ctx, 1) & 0xFFFF}));
}

void sfx_pan(uint8_t*, CpuContext* ctx) {
    AudioFakes& f = AudioFakes::current();
    f.fakes.log(call_text("pan", {sel(f), a(ctx, 1) & 0xFF}));
}

void sfx_fx(uint8_t*, CpuContext* ctx) {
    AudioFakes& f = AudioFakes::current();
    f.fakes.log(call_text("fx", {sel(f), a(ctx, 1) & 0xFF}));
}

} // namespace

AudioFakes::AudioFakes(engine_test::EngineFakes& f) : fakes(f) { g_current = this; }
AudioFakes::~AudioFakes() { g_current = nullptr; }
AudioFakes& AudioFakes::current() { return *g_current; }

void AudioFakes::use_list_links() {
    fakes.replace(&func_8003FFAC, &link_after);
    fakes.replace(&func_8003FFCC, &unlink);
}

void AudioFakes::use_heap(uint32_t base) {
    heap_next = base;
    fakes.replace(&func_80040040, &heap_alloc);
}

void AudioFakes::use_sound_player(int states) {
    sound_of.assign(static_cast<size_t>(states), 0);
    word.assign(static_cast<size_t>(states), 0);
    fakes.replace(&func_80044930, &sfx_alloc);
    fakes.replace(&func_800449F0, &sfx_free);
    fakes.replace(&func_80044A40, &sfx_select);
    fakes.replace(&func_80044A50, &sfx_play);
    fakes.replace(&func_80044AB0, &sfx_stop);
    fakes.replace(&func_80044B00, &sfx_word);
    fakes.replace(&func_80044B20, &sfx_pitch);
    fakes.replace(&func_80044B70, &sfx_volume);
    fakes.replace(&func_80044BC0, &sfx_pan);
    fakes.replace(&func_80044C10, &sfx_fx);
}

} // namespace audio_test
