#pragma once
// A sequence player over the real heap, lists and event queue, with the
// synthesizer's voice requests logged, and a small bank: instrument 0 with
// one sound for every key, instrument 1 with four sounds split by key and
// velocity.

#include <bit>
#include <string>
#include <vector>

#include "engine_fakes.h"
#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace seq_test {

using engine_test::call_text;
using Calls = std::vector<std::string>;
using Pending = std::vector<std::pair<int32_t, int16_t>>;

class SequenceFixture : public vesk::test::GameTest {
protected:
    static constexpr uint32_t P = 0x80100000, C = 0x80100100, heap = 0x80100200, area = 0x80200000;
    static constexpr uint32_t Y = Synth::at;
    static constexpr uint32_t bank = 0x80300000, inst0 = 0x80300100, inst1 = 0x80300200, perc = 0x80300300;
    static constexpr uint32_t sounds = 0x80301000, envs = 0x80302000, ranges = 0x80303000, waves = 0x80304000;
    static constexpr uint32_t E = 0x80305000; // an event record for direct calls

    void build(TranslatedFunction create = func_80041040, uint32_t voices = 4, uint32_t setup = 0, uint32_t update = 0,
               uint32_t stop = 0) {
        fakes.rdram = rdram;
        vesk::add_function_address(0x800411B0, func_800411B0); // the synthesizer calls the handler by address
        vesk::add_function_address(0x80042424, func_80042424);
        fakes.record(&func_8003C3B0, "mask", 1);
        fakes.record(&func_80048550, "valloc", 2);
        fakes.record(&func_800484B0, "vfree", 2);
        fakes.record(&func_80048730, "vstop", 2);
        fakes.record(&func_80048850, "vstart", 8);
        fakes.record(&func_80048950, "vpitch", 3);
        fakes.record(&func_800489E0, "vvol", 4);
        fakes.record(&func_80048AA0, "vmix", 3);
        fakes.record(&func_80048B40, "vpan", 3);
        fakes.record(&func_80048BD0, "vprio", 3);
        write_u32(Synth::current, Y);
        vesk::gc::call(rdram, &ctx, func_80040000, {heap, area, 0x20000u});
        write_u32(C + SequencePlayerConfig::voices, voices);
        write_u32(C + SequencePlayerConfig::events, 32);
        write_u8(C + SequencePlayerConfig::channels, 16);
        write_u8(C + SequencePlayerConfig::midi_byte, 0x5A);
        write_u32(C + SequencePlayerConfig::heap, heap);
        write_u32(C + SequencePlayerConfig::osc_setup, setup);
        write_u32(C + SequencePlayerConfig::osc_update, update);
        write_u32(C + SequencePlayerConfig::osc_stop, stop);
        vesk::gc::call(rdram, &ctx, create, {P, C});
        make_bank();
        fakes.clear_calls();
    }

    // Sound i: key range, envelope (attack, decay, release), wave, pan and volume.
    uint32_t sound(uint32_t i, uint8_t kmin, uint8_t kmax, uint8_t vmin, uint8_t vmax, uint8_t base = 60,
                   int8_t detune = 0) {
        const uint32_t s = sounds + 0x20 * i, r = ranges + 8 * i, e = envs + 0x10 * i;
        write_u32(s + SoundRecord::envelope, e);
        write_u32(s + SoundRecord::key_range, r);
        write_u32(s + SoundRecord::wave, waves + 0x20 * i);
        write_u8(s + SoundRecord::pan, 64);
        write_u8(s + SoundRecord::volume, 127);
        write_bytes(r, {vmin, vmax, kmin, kmax, base, static_cast<uint8_t>(detune)});
        write_u32(e + EnvelopeRecord::attack_time, 10000);
        write_u32(e + EnvelopeRecord::decay_time, 20000);
        write_u32(e + EnvelopeRecord::release_time, 30000);
        write_u8(e + EnvelopeRecord::attack_volume, 127);
        write_u8(e + EnvelopeRecord::decay_volume, 100);
        return s;
    }
    void instrument(uint32_t inst, std::vector<uint32_t> table, uint8_t volume = 127, uint8_t pan = 64,
                    uint8_t priority = 5, int16_t bend = 200) {
        write_bytes(inst, {volume, pan, priority, 1, 0, 0, 0, 0, 0, 0, 0, 0});
        write_u16(inst + InstrumentRecord::bend_range, static_cast<uint16_t>(bend));
        write_u16(inst + InstrumentRecord::sound_count, static_cast<uint16_t>(table.size()));
        for (uint32_t i = 0; i < table.size(); ++i) write_u32(inst + InstrumentRecord::sounds + 4 * i, table[i]);
    }
    void make_bank() {
        instrument(inst0, {sound(0, 0, 127, 0, 127)});
        instrument(inst1, {sound(1, 0, 59, 0, 63), sound(2, 0, 59, 64, 127), sound(3, 60, 127, 0, 63),
                           sound(4, 60, 127, 64, 100)},
                   100, 30, 7, 300);
        instrument(perc, {sound(5, 0, 127, 0, 127)});
        write_u16(bank + BankRecord::instrument_count, 2);
        write_u32(bank + BankRecord::percussion, 0);
        write_u32(bank + BankRecord::instruments, inst0);
        write_u32(bank + BankRecord::instruments + 4, inst1);
    }

    uint32_t channel(uint32_t c) { return read_u32(P + SequencePlayer::channels) + 16 * c; }
    int32_t handler() {
        return vesk::gc::call_s32(rdram, &ctx, read_u32(P + SequencePlayer::handler), {P}); // as the synthesizer does
    }
    int32_t state() { return static_cast<int32_t>(read_u32(P + SequencePlayer::state)); }
    // Binds the bank and puts the player into the playing state without a sequence.
    void bind_and_play() {
        vesk::gc::call(rdram, &ctx, func_80040F30, {P, bank});
        vesk::gc::call(rdram, &ctx, func_80040B70, {P});
        handler();
        fakes.clear_calls();
    }
    void message(uint8_t status, uint8_t a, uint8_t b, uint32_t duration = 0) {
        write_bytes(E + 8, {status, a, b, 0});
        write_u32(E + 12, duration);
        vesk::gc::call(rdram, &ctx, func_800417EC, {P, E});
    }
    uint32_t active(uint32_t i) {
        uint32_t s = read_u32(P + SequencePlayer::first_active);
        for (uint32_t k = 0; k < i && s != 0; ++k) s = read_u32(s);
        return s;
    }
    Calls voice_calls() {
        return fakes.calls({"valloc", "vfree", "vstop", "vstart", "vpitch", "vvol", "vmix", "vpan", "vprio"});
    }
    Pending pending() {
        Pending v;
        for (uint32_t n = read_u32(P + SequencePlayer::queue + EventQueue::pending); n != 0; n = read_u32(n))
            v.push_back({static_cast<int32_t>(read_u32(n + EventNode::delta)),
                         static_cast<int16_t>(read_u16(n + EventNode::event))});
        return v;
    }
    float ratio(int32_t cents) { return vesk::gc::call_f32(rdram, &ctx, func_80048C80, {cents}); }

    engine_test::EngineFakes fakes;
};

} // namespace seq_test
