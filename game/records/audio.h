#pragma once
// The sound manager's records and fixed addresses: the audio heap, the DMA
// queues and the sample DMA cache, the sound-effect slots and their emitter
// parameters, the music record and the two players of the audio library.

#include <cstdint>

#include "records/ingame.h"

// The audio heap record (16 bytes) every allocation of the sound manager uses.
struct AudioHeap {
    static constexpr uint32_t at = 0x800C2E10;
    static constexpr uint32_t base = 0x0;    // u32
    static constexpr uint32_t current = 0x4; // u32
    static constexpr uint32_t length = 0x8;  // s32
    static constexpr uint32_t count = 0xC;   // s32
    static constexpr uint32_t memory = 0x800C3BC8;
    static constexpr uint32_t memory_size = 270000;
};

// SampleDmaBuffer (20 bytes): a node of the sample DMA cache.
struct SampleDmaBuffer {
    static constexpr uint32_t at = 0x800C3928;
    static constexpr uint32_t size = 20;
    static constexpr uint32_t count = 32;
    static constexpr uint32_t next = 0x00;      // u32
    static constexpr uint32_t previous = 0x04;  // u32
    static constexpr uint32_t rom_start = 0x08; // s32 even
    static constexpr uint32_t last_frame = 0x0C; // u32 audio frame of the last use
    static constexpr uint32_t buffer = 0x10;    // u32 2,048 bytes, 0 for node 31
    static constexpr uint32_t buffer_size = 2048;
    static constexpr uint32_t of(uint32_t i) { return at + size * i; }
};

// SampleDmaList (12 bytes): the cache's used and free lists.
struct SampleDmaList {
    static constexpr uint32_t at = 0x800C3BB0;
    static constexpr uint32_t initialised = 0x0; // u8
    static constexpr uint32_t used = 0x4;        // u32 head, ascending ROM start
    static constexpr uint32_t free = 0x8;        // u32 head
};

// SoundEmitterParams (20 bytes), copied word by word into a slot.
struct SoundEmitterParams {
    static constexpr uint32_t positional = 0x00;   // u8 0 plain sound
    static constexpr uint32_t distance = 0x04;     // s32 world units
    static constexpr uint32_t screen_x = 0x08;     // s32 pixels
    static constexpr uint32_t volume_scale = 0x0C; // f32
    static constexpr uint32_t range = 0x10;        // s32 distance of silence
    static constexpr uint32_t size = 20;
};

// SoundSlot (44 bytes; 24 from at).
struct SoundSlot {
    static constexpr uint32_t at = 0x800C3460;
    static constexpr uint32_t size = 44;
    static constexpr uint32_t count = 24;
    static constexpr uint32_t priority = 0x00;   // u8 255 while free
    static constexpr uint32_t sound_word = 0x04; // u32 player state word at the last update
    static constexpr uint32_t instrument = 0x08; // u8
    static constexpr uint32_t sound = 0x09;      // u8
    static constexpr uint32_t level = 0x0A;      // s16 volume last sent
    static constexpr uint32_t owner = 0x0C;      // u32 address of the owner's slot word, or 0
    static constexpr uint32_t countdown = 0x10;  // u8 state 1: release countdown; state 2: old-sound flag
    static constexpr uint32_t state = 0x11;      // s8 -1 free, 1 playing, 2 restart pending
    static constexpr uint32_t params = 0x14;     // SoundEmitterParams
    static constexpr uint32_t sound_state = 0x28; // s16 index in the sound player, -1 none
    static constexpr uint32_t of(uint32_t i) { return at + size * i; }
};

// MusicRecord: the sequence player's configuration, the player and its sequence.
struct MusicRecord {
    static constexpr uint32_t at = 0x80105AD0;
    static constexpr uint32_t max_voices = 0x00;   // s32
    static constexpr uint32_t max_events = 0x04;   // s32
    static constexpr uint32_t max_channels = 0x08; // u8
    static constexpr uint32_t debug_flags = 0x09;  // u8
    static constexpr uint32_t heap = 0x0C;         // u32
    static constexpr uint32_t oscillators = 0x10;  // 3 x u32
    static constexpr uint32_t player = 0x1C;       // the sequence player
    static constexpr uint32_t player_state = 0x48; // s32 0 stopped (inside the player)
    static constexpr uint32_t sequence = 0x98;     // the sequence record the player reads
    static constexpr uint32_t buffer = 0x190;      // u32 16,384 bytes
    static constexpr uint32_t loaded = 0x194;      // s32 number of the sequence last loaded
    static constexpr uint32_t buffer_size = 16384;
};

namespace audio {

constexpr uint32_t sample_dma_queue = 0x800C2E28; // OSMesgQueue, 1 message
constexpr uint32_t load_dma_queue = 0x800C2E48;   // OSMesgQueue, 1 message

constexpr uint32_t sound_player = 0x80105A78;
constexpr uint32_t sequence_player = MusicRecord::at + MusicRecord::player;

constexpr uint32_t frame_counter = 0x8006B1B8; // u32 audio frames built
constexpr uint32_t dma_requests = 0x8006B1B0;  // s32 sample DMAs of the current frame
constexpr uint32_t io_messages = 0x800C2E60;   // 64 x 24-byte OSIoMesg, record n for request n
constexpr uint32_t output_rate = 0x800C3908;   // s32 (synthesizer configuration +0x18)

// Effect volumes (f32) and the flags the slots read.
constexpr uint32_t effect_volume = 0x8006B180;       // f32 effective
constexpr uint32_t effect_volume_other = 0x8006B18C; // f32 instruments other than 0
constexpr uint32_t effect_volume_voice = 0x8006B190; // f32 sounds 90-97 of instrument 0
constexpr uint32_t effect_send = 0x8006B194;         // u8
constexpr uint32_t stereo = 0x8006B19C;              // s32 0 centres every pan
constexpr uint32_t slot_count = 0x8006B1B4;          // s32 slots in use
constexpr uint32_t effect_bank = 0x8006B1A8;         // u32 bank file in the heap
constexpr uint32_t music_volume = 0x8006B188;        // f32
constexpr uint32_t max_distance = 0x8006B1DC;        // s32 farthest audible positional sound

// The Session::game_mode value of four-player mode.
constexpr uint8_t four_players = 4;
// The main view's record: its eye position (+0, +4, +8) is the listener.

} // namespace audio

// AudioListNode (8 bytes): the first field of every record the audio library lists.
struct AudioListNode {
    static constexpr uint32_t next = 0x0;     // u32, 0 = none
    static constexpr uint32_t previous = 0x4; // u32, 0 = none
    static constexpr uint32_t size = 8;
};

// EventQueue (20 bytes): free and pending lists of 28-byte EventNodes.
struct EventQueue {
    static constexpr uint32_t free_list = 0x00; // AudioListNode head
    static constexpr uint32_t pending = 0x08;   // AudioListNode head, earliest first
    static constexpr uint32_t spare = 0x10;     // s32
    static constexpr uint32_t size = 20;
};

// EventNode (28 bytes): a link, the delay after the node before it, the event.
struct EventNode {
    static constexpr uint32_t delta = 0x08; // s32 microseconds
    static constexpr uint32_t event = 0x0C; // SequenceEvent, 16 bytes
    static constexpr uint32_t size = 28;
};

// SequenceEvent (16 bytes): a type and twelve bytes its owner lays out.
struct SequenceEvent {
    static constexpr uint32_t type = 0x00; // s16, -1 from an empty take
    static constexpr uint32_t size = 16;
};

// Synth (76 bytes): the audio library's synthesizer; the word at `current` holds its address.
struct Synth {
    static constexpr uint32_t at = 0x800C38A0;
    static constexpr uint32_t current = 0x8006C140; // u32, 0 = library not started
    static constexpr uint32_t config = 0x800C38F0;  // the game's SynthConfig
    static constexpr uint32_t clients = 0x00;       // u32 first SynthClient
    static constexpr uint32_t free_voices = 0x04;   // AudioListNode head
    static constexpr uint32_t used_voices = 0x0C;   // AudioListNode head, newest first
    static constexpr uint32_t to_free = 0x14;       // AudioListNode head
    static constexpr uint32_t update_time = 0x1C;   // s32 samples
    static constexpr uint32_t clock = 0x20;         // s32 samples produced
    static constexpr uint32_t fetch_setup = 0x24;   // u32 routine
    static constexpr uint32_t heap = 0x28;          // u32 AudioHeap
    static constexpr uint32_t update_pool = 0x2C;   // u32 first free ParamUpdate
    static constexpr uint32_t main_bus = 0x30;      // u32
    static constexpr uint32_t aux_buses = 0x34;     // u32 array of 76-byte AuxBus
    static constexpr uint32_t output = 0x38;        // u32 OutputFilter
    static constexpr uint32_t voice_count = 0x3C;   // s32
    static constexpr uint32_t aux_count = 0x40;     // s32
    static constexpr uint32_t output_rate = 0x44;   // s32
    static constexpr uint32_t pass_length = 0x48;   // s32 160
    static constexpr uint32_t size = 76;
};

// SynthConfig: what the synthesizer is made from.
struct SynthConfig {
    static constexpr uint32_t voices = 0x04;      // s32 physical voices
    static constexpr uint32_t updates = 0x08;     // s32 ParamUpdate pool size
    static constexpr uint32_t fetch_setup = 0x10; // u32 routine
    static constexpr uint32_t heap = 0x14;        // u32 AudioHeap
    static constexpr uint32_t output_rate = 0x18; // s32
    static constexpr uint32_t effect_kind = 0x1C; // u8 0 = none
    static constexpr uint32_t custom_preset = 0x20; // u32 EffectPreset for kind 6
};

// SynthClient (20 bytes): the first field of every player record.
struct SynthClient {
    static constexpr uint32_t next = 0x00;     // u32
    static constexpr uint32_t data = 0x04;     // u32 owner's word
    static constexpr uint32_t callback = 0x08; // u32 routine(client) -> microseconds
    static constexpr uint32_t due = 0x10;      // s32 sample clock
    static constexpr uint32_t size = 20;
};

// SynthVoice (28 bytes, owned by a player).
struct SynthVoice {
    static constexpr uint32_t phys = 0x08;        // u32 PhysVoice, 0 = none
    static constexpr uint32_t wave = 0x0C;        // u32
    static constexpr uint32_t client_word = 0x10; // u32
    static constexpr uint32_t state = 0x14;       // s16
    static constexpr uint32_t priority = 0x16;    // s16
    static constexpr uint32_t effect_bus = 0x18;  // s16
    static constexpr uint32_t unity = 0x1A;       // s16
    static constexpr uint32_t size = 28;
};

// PhysVoice (220 bytes): loader, resampler and envelope mixer of one voice.
struct PhysVoice {
    static constexpr uint32_t owner = 0x08;       // u32 SynthVoice
    static constexpr uint32_t head = 0x0C;        // u32 its envelope mixer
    static constexpr uint32_t loader = 0x10;      // SampleLoader, 72 bytes
    static constexpr uint32_t resampler = 0x58;   // Resampler, 52 bytes
    static constexpr uint32_t mixer = 0x8C;       // EnvelopeMixer, 76 bytes
    static constexpr uint32_t steal_delay = 0xD8; // s32 0, or 512 while stolen
    static constexpr uint32_t size = 220;
};

// ParamUpdate (28 bytes): a time-stamped change of a voice chain.
struct ParamUpdate {
    static constexpr uint32_t next = 0x00;  // u32
    static constexpr uint32_t time = 0x04;  // s32 sample clock
    static constexpr uint32_t op = 0x08;    // s16 FilterOp
    static constexpr uint32_t unity = 0x0A; // s16
    static constexpr uint32_t data = 0x0C;  // u32
    static constexpr uint32_t more = 0x10;  // s32 ramp (SetVolume) / s16 volume (StartVoiceWithParams)
    static constexpr uint32_t pan = 0x12;   // u8
    static constexpr uint32_t mix = 0x13;   // u8
    static constexpr uint32_t ramp = 0x14;  // s32
    static constexpr uint32_t wave = 0x18;  // u32
    static constexpr uint32_t size = 28;
};

// AudioFilter (20 bytes): the header of every component.
struct AudioFilter {
    static constexpr uint32_t source = 0x00; // u32
    static constexpr uint32_t pull = 0x04;   // u32 routine
    static constexpr uint32_t param = 0x08;  // u32 routine
    static constexpr uint32_t input = 0x0C;  // s16
    static constexpr uint32_t output = 0x0E; // s16
    static constexpr uint32_t kind = 0x10;   // s32
    static constexpr uint32_t size = 20;
};

// FilterOp: operation codes of updates and parameter routines.
namespace filter_op {
constexpr uint32_t free_voice = 0, set_source = 1, add_source = 2, add_update = 3, reset = 4, set_wave_table = 5,
                   set_output = 6, set_pitch = 7, set_unity_pitch = 8, start = 9, set_volume = 11, set_pan = 12,
                   start_with_params = 13, start_voice = 14, stop_voice = 15, set_effect_mix = 16;
}

// SoundRecord: one sound of an instrument (bank file, relocated).
struct SoundRecord {
    static constexpr uint32_t envelope = 0x00;  // u32 EnvelopeRecord
    static constexpr uint32_t key_range = 0x04; // u32 KeyRangeRecord
    static constexpr uint32_t wave = 0x08;      // u32 WaveRecord
    static constexpr uint32_t pan = 0x0C;       // u8
    static constexpr uint32_t volume = 0x0D;    // u8
};

// EnvelopeRecord: times in microseconds, levels 0-127.
struct EnvelopeRecord {
    static constexpr uint32_t attack_time = 0x00;   // s32
    static constexpr uint32_t decay_time = 0x04;    // s32, -1 holds
    static constexpr uint32_t release_time = 0x08;  // s32
    static constexpr uint32_t attack_volume = 0x0C; // u8
    static constexpr uint32_t decay_volume = 0x0D;  // u8
};

// KeyRangeRecord: which keys and velocities a sound plays.
struct KeyRangeRecord {
    static constexpr uint32_t velocity_min = 0x00; // u8
    static constexpr uint32_t velocity_max = 0x01; // u8
    static constexpr uint32_t key_min = 0x02;      // u8
    static constexpr uint32_t key_max = 0x03;      // u8
    static constexpr uint32_t base_key = 0x04;     // u8
    static constexpr uint32_t detune = 0x05;       // s8 cents
};

// InstrumentRecord: channel defaults, oscillators and the sound table.
struct InstrumentRecord {
    static constexpr uint32_t volume = 0x00;        // u8
    static constexpr uint32_t pan = 0x01;           // u8
    static constexpr uint32_t priority = 0x02;      // u8
    static constexpr uint32_t tremolo_type = 0x04;  // u8 then rate, depth, delay
    static constexpr uint32_t vibrato_type = 0x08;  // u8 then rate, depth, delay
    static constexpr uint32_t bend_range = 0x0C;    // s16 cents
    static constexpr uint32_t sound_count = 0x0E;   // s16
    static constexpr uint32_t sounds = 0x10;        // u32 x count
};

// BankRecord: the instruments of one bank.
struct BankRecord {
    static constexpr uint32_t instrument_count = 0x00; // s16
    static constexpr uint32_t percussion = 0x08;       // u32 InstrumentRecord or 0
    static constexpr uint32_t instruments = 0x0C;      // u32 x count, 0 = none
};

// SequencePlayer (124 bytes; 136 for the standard-MIDI one): a synthesizer
// client that plays a sequence through its own event queue.
struct SequencePlayer {
    static constexpr uint32_t next_client = 0x00; // SynthClient header
    static constexpr uint32_t client_data = 0x04; // u32
    static constexpr uint32_t handler = 0x08;     // u32 routine
    static constexpr uint32_t synth = 0x14;       // u32
    static constexpr uint32_t sequence = 0x18;    // u32, 0 = none
    static constexpr uint32_t clock = 0x1C;       // s32 microseconds
    static constexpr uint32_t bank = 0x20;        // u32 BankRecord, 0 = none
    static constexpr uint32_t us_per_tick = 0x24; // s32
    static constexpr uint32_t next_delta = 0x28;  // s32
    static constexpr uint32_t state = 0x2C;       // s32 0 stopped, 1 playing, 2 stopping
    static constexpr uint32_t unused_30 = 0x30;   // u16 0xFF
    static constexpr uint32_t volume = 0x32;      // s16
    static constexpr uint32_t channel_count = 0x34; // u8
    static constexpr uint32_t config_byte = 0x35; // u8 standard-MIDI player only
    static constexpr uint32_t event = 0x38;       // SequenceEvent being handled
    static constexpr uint32_t queue = 0x48;       // EventQueue
    static constexpr uint32_t frame_time = 0x5C;  // s32 16,000
    static constexpr uint32_t channels = 0x60;    // u32 ChannelState array
    static constexpr uint32_t first_active = 0x64; // u32 VoiceState
    static constexpr uint32_t last_active = 0x68; // u32 VoiceState
    static constexpr uint32_t first_free = 0x6C;  // u32 VoiceState
    static constexpr uint32_t osc_setup = 0x70;   // u32 routine or 0
    static constexpr uint32_t osc_update = 0x74;  // u32 routine
    static constexpr uint32_t osc_stop = 0x78;    // u32 routine
    static constexpr uint32_t loop_start = 0x7C;  // u32 MidiSequenceMarker (standard-MIDI player)
    static constexpr uint32_t loop_end = 0x80;    // u32 MidiSequenceMarker
    static constexpr uint32_t loop_count = 0x84;  // s32, -1 for ever
    static constexpr uint32_t size = 124;
    static constexpr uint32_t midi_size = 136;
};

// SequencePlayerConfig (28 bytes).
struct SequencePlayerConfig {
    static constexpr uint32_t voices = 0x00;        // s32
    static constexpr uint32_t events = 0x04;        // s32
    static constexpr uint32_t channels = 0x08;      // u8
    static constexpr uint32_t midi_byte = 0x09;     // u8
    static constexpr uint32_t heap = 0x0C;          // u32 AudioHeap
    static constexpr uint32_t osc_setup = 0x10;     // u32
    static constexpr uint32_t osc_update = 0x14;    // u32
    static constexpr uint32_t osc_stop = 0x18;      // u32
};

// ChannelState (16 bytes): one MIDI channel of a sequence player.
struct ChannelState {
    static constexpr uint32_t instrument = 0x00; // u32 InstrumentRecord
    static constexpr uint32_t bend_range = 0x04; // s16 cents
    static constexpr uint32_t unused_06 = 0x06;  // u8
    static constexpr uint32_t pan = 0x07;        // u8
    static constexpr uint32_t priority = 0x08;   // u8
    static constexpr uint32_t volume = 0x09;     // u8
    static constexpr uint32_t effects = 0x0A;    // u8 controller 91
    static constexpr uint32_t sustain = 0x0B;    // u8 controller 64
    static constexpr uint32_t bend = 0x0C;       // f32 ratio
    static constexpr uint32_t size = 16;
};

// VoiceState (56 bytes): a sounding note of a sequence player.
struct VoiceState {
    static constexpr uint32_t next = 0x00;        // u32
    static constexpr uint32_t voice = 0x04;       // SynthVoice, its client word points back here
    static constexpr uint32_t sound = 0x20;       // u32 SoundRecord
    static constexpr uint32_t phase_end = 0x24;   // s32 player clock
    static constexpr uint32_t pitch = 0x28;       // f32
    static constexpr uint32_t vibrato = 0x2C;     // f32
    static constexpr uint32_t level = 0x30;       // u8
    static constexpr uint32_t channel = 0x31;     // u8
    static constexpr uint32_t key = 0x32;         // u8
    static constexpr uint32_t velocity = 0x33;    // u8
    static constexpr uint32_t phase = 0x34;       // u8 0 attack, 1 decay, 3 release
    static constexpr uint32_t key_state = 0x35;   // u8 0 down, 2 down+pedal, 4 held, 3 released
    static constexpr uint32_t tremolo = 0x36;     // u8
    static constexpr uint32_t osc_flags = 0x37;   // u8 bit 0 tremolo, bit 1 vibrato
    static constexpr uint32_t size = 56;
};
