// Whole songs in real time: songs written with the song writer, loaded with LoadSong,
// calibrated and started as the player does, and rendered through the offline driver (the
// device's callback, flush-to-zero included), one 1024-frame device buffer per iteration.
//
// Counters: realtime_factor is audio seconds rendered per CPU second; cpu_per_audio is its
// inverse, render time over audio time. busy_voices is the fewest voices that sounded together
// at the end of a device buffer during the check that runs once per benchmark before anything
// is timed (the song must keep the voices it claims busy, sound in every gearstack, move every
// automated knob, loop, and allocate nothing while it renders).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "effects/gapan/gapan.h"
#include "instruments/chip/chip.h"
#include "instruments/protobass/protobass.h"
#include "instruments/swave/swave.h"
#include "instruments/vsmp/vsmp.h"
#include "instruments/xnes/xnes.h"
#include "base/clock.h"
#include "engine/audiosink.h"
#include "engine/calibration.h"
#include "engine/offline.h"
#include "engine/songload.h"
#include "songfile/songwriter.h"
#include "songrig.h"

namespace zek::bench {
namespace {

constexpr double kRate = kSampleRate;
constexpr double kTwoPi = 6.283185307179586;
constexpr std::int32_t kSongBars = 4;  // every song loops over four bars
constexpr std::int32_t kSongTicks = kSongBars * kBar;
constexpr float kTempo = 0.5f;         // 120 beats per minute
constexpr double kWarmUpSeconds = 2.5;  // long enough for every pattern to fill its voices
constexpr double kCheckSeconds = 4.0;   // then checked until 6.5 s, before the loop at about 8 s

// ---- Synthesised samples, values within [-1, 1] ----

// A struck sound: a tone of `hz` whose pitch starts 1 + `drop` times higher and falls back within
// about 30 ms (a drum's thump), with a share of noise, fading with time constant `decaySeconds`.
std::vector<float> OneShot(double seconds, double hz, double drop, double noiseShare, double decaySeconds,
                           std::uint32_t seed) {
  std::vector<float> sample(static_cast<std::size_t>(seconds * kRate));
  double phase = 0.0;
  std::uint32_t noise = seed * 2654435761u + 1u;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += kTwoPi * hz * (1.0 + drop * std::exp(-t / 0.03)) / kRate;
    noise = noise * 1664525u + 1013904223u;
    const double white = static_cast<double>(static_cast<std::int32_t>(noise)) / 2147483648.0;
    const double tone = std::sin(phase) + 0.3 * std::sin(2.0 * phase);
    const double value = ((1.0 - noiseShare) * tone / 1.3 + noiseShare * white) * std::exp(-t / decaySeconds);
    sample[i] = static_cast<float>(std::clamp(0.9 * value, -1.0, 1.0));
  }
  return sample;
}

// `cycles` periods of a bright tone (its first `harmonics` partials) in `frames` frames, so that
// looping the whole sample is seamless.
std::vector<float> LoopTone(int frames, int cycles, int harmonics) {
  std::vector<float> sample(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    double value = 0.0;
    for (int h = 1; h <= harmonics; ++h) {
      value += std::sin(kTwoPi * h * cycles * i / frames) / (h + (h % 2 == 0 ? 1.5 : 0.0));
    }
    sample[static_cast<std::size_t>(i)] = static_cast<float>(0.45 * value);
  }
  return sample;
}

// ---- Instruments and effects, straight into the model's gearstack slots ----

template <typename Type>
Type& Put(int slot, const char* name) {
  auto* instrument = new Type();
  std::snprintf(instrument->name, sizeof instrument->name, "%s", name);
  gearstacks[slot].instrument = instrument;
  return *instrument;
}

Gapan& AddGapan(int slot) {
  Gearstack& stack = gearstacks[slot];
  auto* gapan = new Gapan();
  stack.effects[stack.effectCount++] = gapan;
  return *gapan;
}

// A channel strip with the longest echo the effect has: 256 taps (echoDensity 1).
Gapan& AddEchoStrip(int slot, float echoTime, float pan) {
  Gapan& gapan = AddGapan(slot);
  gapan.params.echo = 0.25f;
  gapan.params.echoTime = echoTime;
  gapan.params.echoDensity = 1.0f;
  gapan.params.highpass = 0.03f;
  gapan.params.filter = 0.15f;
  gapan.params.resonance = 0.3f;
  gapan.params.pan = pan;
  return gapan;
}

// Twelve slots of long struck sounds at speeds 0.25..0.58 (0.4 to 1.3 sample frames per output
// frame, so both the interpolating and the area read run); each lasts at least 2.3 s.
Swave& AddChops(int slot) {
  Swave& swave = Put<Swave>(slot, "chops");
  for (int k = 0; k < kSwaveSlots; ++k) {
    swave.samples[k] = OneShot(3.0, 110.0 * std::pow(2.0, k / 12.0), 0.5, 0.25, 1.5, static_cast<std::uint32_t>(k));
    swave.block.frameCount[k] = static_cast<std::int32_t>(swave.samples[k].size());
    swave.block.level[k] = 0.25f;
    swave.block.speed[k] = 0.25f + 0.03f * static_cast<float>(k);
  }
  return swave;
}

// Four notes on every sixteenth, 32 a second: each new note takes over the oldest of the 32
// voices about a second after its start, long before its sound would end.
void ChopsPart(int slot) {
  Part& part = AddPart(slot, kBar);
  for (int step = 0; step < 16; ++step) {
    for (int i = 0; i < 4; ++i) {
      AddNote(part, 36 + (step * 5 + i * 7) % 24, step * kSixteenth, kSixteenth,
              0.5f + 0.1f * static_cast<float>((step + i) % 4));
    }
  }
  Place(part, 0, kSongBars);
}

// Four notes of a chord on every beat, each held a little over a bar: all 16 voices hold a
// note from the fourth beat on, and every new note takes over the oldest.
void HeldChordsPart(int slot, int lowest) {
  static constexpr int kChordSteps[4][4] = {{0, 4, 7, 12}, {2, 5, 9, 14}, {4, 7, 11, 16}, {-1, 2, 7, 11}};
  Part& part = AddPart(slot, kBar);
  for (int beat = 0; beat < 4; ++beat) {
    for (int i = 0; i < 4; ++i) {
      AddNote(part, lowest + kChordSteps[beat][i], beat * kBeat, kBar + kSixteenth, 0.7f);
    }
  }
  Place(part, 0, kSongBars);
}

Vsmp& AddPad(int slot, const char* name, int harmonics, float vibDepth) {
  Vsmp& vsmp = Put<Vsmp>(slot, name);
  // 131 cycles in one second: 131 Hz, close enough to note 48 (130.8 Hz) for a root.
  const std::vector<float> tone = LoopTone(44100, 131, harmonics);
  vsmp.SetSample(tone.data(), static_cast<std::int32_t>(tone.size()));
  vsmp.block.rootNote = 48;
  vsmp.block.sampleLoop = 1;
  vsmp.block.sampleLoopStart = 0.0f;
  vsmp.block.sampleLoopEnd = 1.0f;
  vsmp.block.level = 0.5f;
  vsmp.block.vibDepth = vibDepth;
  return vsmp;
}

// Every channel on, an arpeggio on each pulse, vibrato after a short delay.
Xnes& AddFullXnes(int slot, const char* name, float dutyPulse1) {
  Xnes& xnes = Put<Xnes>(slot, name);
  static constexpr int kSteps[kXnesChannels][3] = {{0, 12, 7}, {0, 7, 12}, {0, 0, -12}, {0, 0, 0}};
  for (int j = 0; j < kXnesChannels; ++j) {
    xnes.block.chanVolume[j] = j == 3 ? 0.15f : 0.4f;
    XnesSequence& sequence = xnes.block.sequences[j];
    for (int s = 0; s < 3; ++s) sequence.steps[s] = kSteps[j][s];
    sequence.lastStep = 2;
  }
  xnes.block.dutyBase[0] = dutyPulse1;
  xnes.block.dutyBase[1] = 0.5f;
  xnes.block.vibDepth = 0.4f;
  xnes.block.pitchDelay = 0.2f;
  return xnes;
}

Chip& AddChip(int slot, const char* name, float baseWidth) {
  Chip& chip = Put<Chip>(slot, name);
  for (int i = 0; i < 256; ++i) {
    chip.block.waveTable[i] = static_cast<float>(std::sin(kTwoPi * i / 256.0) + 0.3 * std::sin(kTwoPi * 3 * i / 256.0));
    chip.block.widthTable[i] = static_cast<float>(i % 170) / 340.0f;  // the window moves as the note goes on
  }
  chip.block.baseWidth = baseWidth;
  chip.block.level = 0.5f;
  chip.block.steps[1] = 12;
  chip.block.steps[2] = 7;
  chip.block.vibDepth = 0.3f;
  return chip;
}

// ---- The songs ----

// 1. Samplers: 32 swave voices and 16 vsmp voices, all busy, nothing else.
void BuildSamplerSong() {
  AddChops(0);
  ChopsPart(0);
  AddPad(1, "strings", 12, 0.4f);
  HeldChordsPart(1, 48);
  LoopWhole(kSongTicks, kTempo);
}

// 2. Chip sounds: 16 xnes voices with all four channels and 16 chip voices, all busy.
void BuildChipSong() {
  AddFullXnes(0, "nes", 0.25f);
  HeldChordsPart(0, 48);
  AddChip(1, "wave", 0.2f);
  HeldChordsPart(1, 55);
  LoopWhole(kSongTicks, kTempo);
}

// A drum kit on twelve slots (kick, snare, hats, toms, cymbals, percussion) with a busy
// pattern: some hit sounds at every moment, but far fewer than 32 voices.
void AddKit(int slot) {
  Swave& kit = Put<Swave>(slot, "kit");
  struct Hit {
    double seconds, hz, drop, noise, decay;
  };
  static constexpr Hit kHits[kSwaveSlots] = {
      {0.5, 50, 3.0, 0.05, 0.12},  {0.35, 180, 0.5, 0.6, 0.08}, {0.15, 3000, 0, 0.95, 0.03}, {0.6, 3000, 0, 0.9, 0.2},
      {0.4, 900, 0, 0.8, 0.07},    {0.6, 90, 1.0, 0.1, 0.15},   {0.6, 120, 1.0, 0.1, 0.15},  {0.6, 160, 1.0, 0.1, 0.15},
      {2.0, 4000, 0, 0.9, 0.6},    {1.2, 5000, 0, 0.7, 0.4},    {0.3, 700, 0.2, 0.3, 0.05},  {0.3, 1200, 0.2, 0.3, 0.04},
  };
  for (int k = 0; k < kSwaveSlots; ++k) {
    const Hit& hit = kHits[k];
    kit.samples[k] = OneShot(hit.seconds, hit.hz, hit.drop, hit.noise, hit.decay, static_cast<std::uint32_t>(100 + k));
    kit.block.frameCount[k] = static_cast<std::int32_t>(kit.samples[k].size());
    kit.block.level[k] = 0.35f;
    kit.block.speed[k] = 0.5f;  // one sample frame per output frame
  }
  Part& part = AddPart(slot, kBar);
  const char* const pattern[kSwaveSlots] = {
      "x..x..x...x..x..", "....x.......x..x", "xxxxxxxxxxxxxxxx", "..x...x...x...x.", "....x.......x...",
      "...........x....", "............x...", ".............x.x", "x...............", "x.x.x.x.x.x.x.x.",
      ".x..x..x.x..x..x", "..x..x..x..x..x.",
  };
  for (int step = 0; step < 16; ++step) {
    for (int k = 0; k < kSwaveSlots; ++k) {
      if (pattern[k][step] == 'x') AddNote(part, 36 + k, step * kSixteenth, kSixteenth, 0.8f);
    }
  }
  Place(part, 0, kSongBars);
}

// A bass line on every sixteenth, each note held a beat: the four voices stay busy.
void BassPart(int slot, int root) {
  static constexpr int kLine[16] = {0, 0, 12, 0, 7, 0, 10, 12, 0, 0, 3, 5, 7, 0, 12, 10};
  Part& part = AddPart(slot, kBar);
  for (int step = 0; step < 16; ++step) AddNote(part, root + kLine[step], step * kSixteenth, kBeat, 0.8f);
  Place(part, 0, kSongBars);
}

// 3. The heaviest song: sixteen gearstacks of every type, each with a 256-tap echo strip, most
// voices busy, and automation on twelve knobs.
constexpr int kHeavyFullSlots[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void BuildHeavySong() {
  AddKit(0);
  Swave& chops = AddChops(1);
  ChopsPart(1);
  AddFullXnes(2, "lead", 0.25f);
  Xnes& arp = AddFullXnes(3, "arp", 0.125f);
  AddFullXnes(4, "pulses", 0.4f);
  Chip& bell = AddChip(5, "bell", 0.1f);
  AddChip(6, "organ", 0.3f);
  AddChip(7, "reed", 0.5f);
  AddPad(8, "strings", 12, 0.4f);
  Vsmp& choir = AddPad(9, "choir", 6, 0.6f);
  AddPad(10, "brass", 16, 0.2f);
  AddPad(11, "keys", 9, 0.0f);
  for (int slot = 2; slot <= 11; ++slot) HeldChordsPart(slot, 43 + (slot % 4) * 5);
  Protobass* basses[4] = {};
  for (int b = 0; b < 4; ++b) {
    basses[b] = &Put<Protobass>(12 + b, "bass");
    basses[b]->params.cutoff = 0.2f + 0.1f * static_cast<float>(b);
    basses[b]->params.envMod = 0.6f;
    BassPart(12 + b, 24 + b * 5);
  }
  Gapan* strips[16] = {};
  Gapan* sweeps[4] = {};
  for (int slot = 0; slot < 16; ++slot) {
    strips[slot] = &AddEchoStrip(slot, 0.25f + 0.03f * static_cast<float>(slot), static_cast<float>(slot % 5) / 4.0f);
    if (slot >= 12) {  // the basses: drive with each shape, and a second strip for a filter sweep
      strips[slot]->params.driveOn = 1;
      strips[slot]->params.driveMode = slot % 3;
      strips[slot]->params.drive = 0.3f;
      sweeps[slot - 12] = &AddGapan(slot);
      sweeps[slot - 12]->params.resonance = 0.6f;
    }
  }

  // Twelve knobs, one entry per sixteenth: filter sweeps, a pan, an echo level, a width, a
  // duty, a cutoff, a resonance, a level and a sample speed.
  const auto sweep = [](float low, float high, double bars) {
    return [=](std::int32_t t) {
      return low + (high - low) * static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * t / (bars * kBar)));
    };
  };
  for (int b = 0; b < 4; ++b) Automate(&sweeps[b]->params.filter, kSongTicks, sweep(0.05f, 0.6f, 2.0 + b % 2));
  Automate(&strips[2]->params.pan, kSongTicks, sweep(0.1f, 0.9f, 1.0));
  Automate(&strips[8]->params.echo, kSongTicks, sweep(0.1f, 0.4f, 4.0));
  Automate(&bell.block.baseWidth, kSongTicks, sweep(0.0f, 0.8f, 2.0));
  Automate(&arp.block.dutyBase[0], kSongTicks, sweep(0.1f, 0.5f, 1.0));
  Automate(&basses[0]->params.cutoff, kSongTicks, sweep(0.1f, 0.7f, 4.0));
  Automate(&basses[1]->params.resonance, kSongTicks, sweep(0.4f, 1.0f, 2.0));
  Automate(&choir.block.level, kSongTicks, sweep(0.2f, 0.6f, 2.0));
  Automate(&chops.block.speed[3], kSongTicks, sweep(0.3f, 0.6f, 1.0));
  LoopWhole(kSongTicks, kTempo);
}

// 4. A typical song: five gearstacks (drums, bass, lead, pad, chords), a pan on each and an
// echo on the lead and the pad, fewer voices than the instruments hold.
void BuildTypicalSong() {
  AddKit(0);
  Put<Protobass>(1, "bass").params.cutoff = 0.3f;
  BassPart(1, 31);
  Xnes& lead = AddFullXnes(2, "lead", 0.25f);
  lead.block.chanVolume[2] = 0.0f;  // the triangle and the noise stay silent
  lead.block.chanVolume[3] = 0.0f;
  Part& melody = AddPart(2, kBar);
  static constexpr int kTune[8] = {0, 3, 7, 10, 12, 10, 7, 5};
  for (int step = 0; step < 8; ++step) AddNote(melody, 60 + kTune[step], step * kBeat / 2, kBeat / 2, 0.7f);
  Place(melody, 0, kSongBars);
  AddPad(3, "pad", 8, 0.3f);
  AddChip(4, "chords", 0.3f);
  Part& chords = AddPart(4, kBar);
  for (int beat = 0; beat < 4; ++beat) {
    for (int i = 0; i < 3; ++i) AddNote(chords, 55 + i * 4 + (beat % 2) * 2, beat * kBeat, kBeat, 0.5f);
  }
  Place(chords, 0, kSongBars);
  Part& pad = AddPart(3, 2 * kBar);
  for (int i = 0; i < 3; ++i) AddNote(pad, 48 + i * 7, 0, 2 * kBar, 0.5f);
  Place(pad, 0, kSongBars / 2);
  for (int slot = 0; slot < 5; ++slot) {
    Gapan& strip = AddGapan(slot);
    strip.params.pan = static_cast<float>(slot) / 4.0f;
  }
  for (int slot : {2, 3}) {
    Gapan& echo = *static_cast<Gapan*>(gearstacks[slot].effects[0]);
    echo.params.echo = 0.2f;
    echo.params.echoTime = 0.3f;
    echo.params.echoDensity = 0.25f;
  }
  LoopWhole(kSongTicks, kTempo);
}

// 5. The load benchmark's song: 128 gearstacks, each an instrument (the five types in turn)
// with a 256-tap echo, each playing one note from the start.
constexpr int kLoadSongGearstacks = 128;

void BuildLoadSong() {
  const std::vector<float> hit = OneShot(0.5, 220.0, 0.5, 0.2, 0.2, 7);
  for (int slot = 0; slot < kLoadSongGearstacks; ++slot) {
    switch (slot % 5) {
      case 0: {
        Swave& swave = Put<Swave>(slot, "hit");
        swave.samples[0] = hit;
        swave.block.frameCount[0] = static_cast<std::int32_t>(hit.size());
        swave.block.level[0] = 0.3f;
        break;
      }
      case 1:
        AddChip(slot, "chip", 0.2f);
        break;
      case 2:
        AddPad(slot, "pad", 6, 0.3f);
        break;
      case 3:
        AddFullXnes(slot, "xnes", 0.25f);
        break;
      default:
        Put<Protobass>(slot, "bass");
        break;
    }
    AddEchoStrip(slot, 0.1f + 0.005f * static_cast<float>(slot), static_cast<float>(slot % 5) / 4.0f);
    Part& part = AddPart(slot, kBar);
    AddNote(part, slot % 5 == 0 ? 36 : 48 + slot % 12, 0, kBeat, 0.6f);
    Place(part, 0, 1);
  }
  LoopWhole(kBar, kTempo);
}

// ---- The benchmark ----

// What the loaded song must hold beyond busy voices; false with the reason.
bool AllXnesChannelsOn(std::string* error) {
  for (const Gearstack& stack : gearstacks) {
    const auto* xnes = dynamic_cast<const Xnes*>(stack.instrument);
    if (xnes == nullptr) continue;
    for (int j = 0; j < kXnesChannels; ++j) {
      if (!(xnes->block.chanVolume[j] > 0.0f)) {
        *error = "an xnes channel is off";
        return false;
      }
    }
  }
  return true;
}

bool SixteenFullEchoes(std::string* error) {
  int full = 0;
  for (const Gearstack& stack : gearstacks) {
    const auto* gapan = stack.effectCount > 0 ? dynamic_cast<const Gapan*>(stack.effects[0]) : nullptr;
    if (gapan != nullptr && gapan->HasEchoRings() && gapan->echo().tapCount == 256) ++full;
  }
  if (full < 16) *error = std::to_string(full) + " gearstacks echo with 256 taps, not 16";
  return full >= 16;
}

struct SongCase {
  const char* name;
  void (*build)();
  std::vector<int> fullSlots;  // gearstack slots whose every voice must sound throughout
  bool (*holds)(std::string* error);  // checked after the busy check; none: nothing more
};

// The check runs once per benchmark in a process, not at every run the library makes.
struct CheckOnce {
  bool done = false;
  BusyReport report;
};

const SongCase samplerSong{"samplers", BuildSamplerSong, {0, 1}, nullptr};
const SongCase chipSong{"chips", BuildChipSong, {0, 1}, AllXnesChannelsOn};
const SongCase heavySong{"heavy", BuildHeavySong, std::vector<int>(std::begin(kHeavyFullSlots), std::end(kHeavyFullSlots)),
                         SixteenFullEchoes};

const SongCase typicalSong{"typical", BuildTypicalSong, {}, nullptr};

// `threads` render each block's gearstacks (1: the device callback's own thread alone). The
// check runs on one thread; the timed render on `threads`.
void RunSong(benchmark::State& state, const SongCase& song, CheckOnce& check, int threads = 1) {
  SongRig rig(threads);
  GearstackPool* pool = rig.stream().pool;
  rig.stream().pool = nullptr;
  song.build();
  std::string error;
  if (!rig.Start(song.name, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  rig.RenderSeconds(kWarmUpSeconds);
  if (!check.done) {
    if (!rig.CheckBusy(kCheckSeconds, song.fullSlots, &check.report, &error) ||
        (song.holds != nullptr && !song.holds(&error))) {
      error = std::string(song.name) + ": " + error;
      state.SkipWithError(error.c_str());
      return;
    }
    check.done = true;
  }
  rig.stream().pool = pool;

  for (auto _ : state) rig.RenderBuffer();

  state.counters["realtime_factor"] = benchmark::Counter(kBufferSeconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cpu_per_audio"] =
      benchmark::Counter(kBufferSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["busy_voices"] = check.report.minBusyVoices;
  state.counters["gearstacks"] = check.report.gearstacks;
  state.counters["automated_knobs"] = check.report.movingKnobs;
  state.counters["threads"] = threads;
}

void BM_SongSamplers(benchmark::State& state) {
  static CheckOnce check;
  RunSong(state, samplerSong, check);
}
void BM_SongChips(benchmark::State& state) {
  static CheckOnce check;
  RunSong(state, chipSong, check);
}
void BM_SongHeavy(benchmark::State& state) {
  static CheckOnce check;
  RunSong(state, heavySong, check);
}

// On every thread of the processor, as zekplay --render does by default: wall time, since the
// work is spread over threads (the process's CPU time shows in the CPU column).
void BM_SongHeavyAllThreads(benchmark::State& state) {
  static CheckOnce check;
  RunSong(state, heavySong, check, AllThreads());
}
void BM_SongTypical(benchmark::State& state) {
  static CheckOnce check;
  RunSong(state, typicalSong, check);
}
void BM_SongTypicalAllThreads(benchmark::State& state) {
  static CheckOnce check;
  RunSong(state, typicalSong, check, AllThreads());
}

// The device callback's share of its buffer period: the heavy song played for a minute of audio
// on one thread, as live playback does, each 1024-frame buffer's thread CPU time measured. The
// counters give the 99.9th percentile and the longest as shares of the 23.2 ms period.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_CallbackShareHeavy(benchmark::State& state) {
  static CheckOnce check;
  SongRig rig;
  heavySong.build();
  std::string error;
  if (!rig.Start(heavySong.name, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  rig.RenderSeconds(kWarmUpSeconds);
  const int buffers = static_cast<int>(std::ceil(60.0 / kBufferSeconds));
  std::vector<double> seconds(static_cast<std::size_t>(buffers));
  for (auto _ : state) {
    for (double& spent : seconds) {
      const double start = ThreadCpuSeconds();
      rig.RenderBuffer();
      spent = ThreadCpuSeconds() - start;
    }
  }
  std::sort(seconds.begin(), seconds.end());
  const auto share = [](double spent) { return spent / kBufferSeconds; };
  const std::size_t p999 = static_cast<std::size_t>(std::ceil(0.999 * static_cast<double>(buffers))) - 1;
  state.counters["p999_share"] = share(seconds[p999]);
  state.counters["median_share"] = share(seconds[seconds.size() / 2]);
  state.counters["max_share"] = share(seconds.back());
  state.counters["buffers"] = buffers;
}

// From loadsong to the first audible frame, as zekplay --render runs it: the song file loaded,
// calibrated (its settling wait rendered on the offline clock, as --render does), started, and
// rendered until a buffer holds a sample that is not zero. Counters split the process's CPU
// time (all threads) over the steps, in ms per load.
class FirstSoundSink final : public AudioSink {
 public:
  void Write(const float* interleaved, int frames) override {
    for (int i = 0; i < frames * 2 && !heard; ++i) heard = interleaved[i] != 0.0f;
  }
  bool heard = false;
};

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void RunLoadToFirstFrame(benchmark::State& state, int threads) {
  SongRig rig(threads);
  BuildLoadSong();
  std::error_code failed;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path(failed) / ("zekbench-" + std::to_string(getpid()) + "-load.zek");
  std::string error;
  if (failed || !WriteSong(path.c_str(), 4, &error)) {
    state.SkipWithError(("cannot write the song: " + error).c_str());
    return;
  }
  FirstSoundSink sink;
  OfflineClock offline(&sink);
  offline.SetStream(&rig.stream());
  Clock* previous = &clock();
  setclock(&offline);
  double steps[4] = {};  // load, calibrate, start, render until heard
  int loads = 0;
  for (auto _ : state) {
    sink.heard = false;
    double at = ProcessCpuSeconds();
    const auto lap = [&at](double& step) {
      const double now = ProcessCpuSeconds();
      step += now - at;
      at = now;
    };
    if (!loadsong(path.c_str(), &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    lap(steps[0]);
    gotostart();
    adjustvolume();
    lap(steps[1]);
    playsong(0);
    lap(steps[2]);
    for (int b = 0; b < 1000 && !sink.heard; ++b) offline.SleepMs(1);
    lap(steps[3]);
    if (!sink.heard) {
      state.SkipWithError("no audible frame within the first 1000 buffers");
      break;
    }
    ++loads;
  }
  setclock(previous);
  std::filesystem::remove(path, failed);
  const double perLoadMs = loads > 0 ? 1000.0 / loads : 0.0;
  state.counters["load_ms"] = steps[0] * perLoadMs;
  state.counters["calibrate_ms"] = steps[1] * perLoadMs;
  state.counters["start_ms"] = steps[2] * perLoadMs;
  state.counters["first_sound_ms"] = steps[3] * perLoadMs;
  state.counters["gearstacks"] = rig.stream().gearstackCount;
  state.counters["threads"] = threads;
}

void BM_LoadToFirstFrame(benchmark::State& state) { RunLoadToFirstFrame(state, 1); }
void BM_LoadToFirstFrameAllThreads(benchmark::State& state) { RunLoadToFirstFrame(state, AllThreads()); }

BENCHMARK(BM_SongSamplers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SongChips)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SongHeavy)->Unit(benchmark::kMicrosecond)->MinTime(4.0);  // over a whole loop of the song
BENCHMARK(BM_SongHeavyAllThreads)->Unit(benchmark::kMicrosecond)->MinTime(4.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_SongTypical)->Unit(benchmark::kMicrosecond)->MinTime(4.0);
BENCHMARK(BM_SongTypicalAllThreads)->Unit(benchmark::kMicrosecond)->MinTime(4.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CallbackShareHeavy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadToFirstFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(BM_LoadToFirstFrameAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

}  // namespace
}  // namespace zek::bench
