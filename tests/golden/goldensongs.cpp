// The fixture songs of the golden renders. At the songs' tempo 1600 ticks are 3445 frames, so
// the 16384 frames rendered are about 7600 ticks; every event below falls well inside them.
// Sample data is built from integer arithmetic only, so it is the same on every C library.
#include "goldensongs.h"

#include <cstdint>
#include <vector>

#include "effects/gapan/gapan.h"
#include "instruments/chip/chip.h"
#include "instruments/protobass/protobass.h"
#include "instruments/swave/swave.h"
#include "instruments/vsmp/vsmp.h"
#include "instruments/xnes/xnes.h"
#include "song/songmodel.h"

namespace zek::test {
namespace {

constexpr int kSlot = 1;  // the gearstack every fixture song plays

// A record hands the knob over to its base value at its last entry, so each record below ends
// with an entry whose value is also its base value: the knob keeps that value from then on.

// A rising ramp from -1 towards 1 over `period` frames, at frame k.
float Saw(std::int32_t k, std::int32_t period) {
  return 2.0f * static_cast<float>(k % period) / static_cast<float>(period) - 1.0f;
}

// `frames` frames of a saw of `period` frames plus half as much of its octave, fading out
// linearly over the last `fadeFrames`.
std::vector<float> FadingTone(std::int32_t frames, std::int32_t period, std::int32_t fadeFrames) {
  std::vector<float> tone(static_cast<std::size_t>(frames));
  for (std::int32_t k = 0; k < frames; ++k) {
    float value = 0.6f * Saw(k, period) + 0.3f * Saw(k, period / 2);
    const std::int32_t left = frames - k;
    if (left < fadeFrames) value *= static_cast<float>(left) / static_cast<float>(fadeFrames);
    tone[static_cast<std::size_t>(k)] = value;
  }
  return tone;
}

// Full level until `holdPoint`, then a straight fall to 0 at point 169 (the last point read).
void HoldThenFall(float* table, int holdPoint) {
  for (int i = 0; i < 170; ++i) {
    table[i] = i <= holdPoint ? 1.0f : static_cast<float>(169 - i) / static_cast<float>(169 - holdPoint);
  }
}

Part& PlayedPart(MemorySong& song, std::initializer_list<Note> notes) {
  Part& part = song.AddPart(0, kSlot, notes);
  song.AddSpart(&part, 0);
  return part;
}

// Four voices: a three-note chord, a note that slides up an octave before its
// release, and a low note; cutoff and envelope depth recorded.
void BuildProtobass(MemorySong& song) {
  Protobass& bass = song.SetInstrument(kSlot, new Protobass);
  bass.params.resonance = 0.7f;
  bass.params.envDecay = 0.4f;
  song.AddKnobrec(&bass.params.cutoff, {{0, 0.15f}, {1500, 0.45f}, {3500, 0.7f}, {5400, 0.3f}}, 0.3f);
  song.AddKnobrec(&bass.params.envMod, {{0, 0.5f}, {4000, 0.85f}}, 0.85f);
  PlayedPart(song, {{.time = 0, .note = 36, .length = 2200, .velocity = 0.3f},
                    {.time = 0, .note = 43, .length = 2200, .velocity = 0.3f},
                    {.time = 0, .note = 48, .length = 2200, .velocity = 0.3f},
                    {.time = 2600, .note = 40, .length = 1200, .velocity = 0.5f, .slideNote = 52, .slideLength = 1200},
                    {.time = 5400, .note = 31, .length = 1000, .velocity = 0.5f}});
}

// Mono mode on all four channels: a chord walked by the step clock with pulse 1's own sequence
// on top, a later note gliding from it while held, a note after the release; vibrato after a
// delay, a decaying noise burst at each note-on, and pulse 1's duty recorded.
void BuildXnes(MemorySong& song) {
  Xnes& xnes = song.SetInstrument(kSlot, new Xnes);
  XnesParams& p = xnes.block;
  p.monoMode = 1;
  xnes.ApplyVoiceMode();
  p.glide = 0.04f;
  const float volumes[kXnesChannels] = {0.5f, 0.25f, 0.4f, 0.2f};
  for (int j = 0; j < kXnesChannels; ++j) p.chanVolume[j] = volumes[j];
  p.dutyBase[1] = 0.5f;
  p.sequences[0].steps[1] = 12;
  p.sequences[0].steps[2] = 7;
  HoldThenFall(p.envTables[0], 140);
  p.envLoopStart[0] = 0.5f;
  p.envLoopEnd[0] = 0.7f;
  for (int i = 0; i < kXnesEnvPoints; ++i) p.envTables[3][i] = i < 40 ? static_cast<float>(40 - i) / 40.0f : 0.0f;
  p.pitchDelay = 0.2f;
  p.vibDepth = 0.3f;
  p.vibRate = 0.5f;
  song.AddKnobrec(&p.dutyBase[0], {{0, 0.0f}, {2500, 0.3f}, {5000, 0.6f}}, 0.6f);
  PlayedPart(song, {{.time = 0, .note = 57, .length = 2000, .velocity = 0.9f},
                    {.time = 0, .note = 60, .length = 2000, .velocity = 0.9f},
                    {.time = 0, .note = 64, .length = 2000, .velocity = 0.9f},
                    {.time = 1400, .note = 67, .length = 1600, .velocity = 0.9f},
                    {.time = 3800, .note = 52, .length = 2200, .velocity = 0.9f}});
}

// Mono mode with a drawn saw, an envelope whose held loop sits before its fall, a sequence with
// a rest, vibrato, smoothing; a chord, a note after its release (chip glides there too), a
// legato note gliding while held, and a last short note; the width floor recorded.
void BuildChip(MemorySong& song) {
  Chip& chip = song.SetInstrument(kSlot, new Chip);
  ChipParams& p = chip.block;
  p.monoMode = 1;
  chip.voiceCount = 1;
  p.glide = 0.03f;
  for (int i = 0; i < 256; ++i) p.waveTable[i] = Saw(i, 256);
  HoldThenFall(p.envTable, 100);
  p.envLoopStart[0] = 0.3f;
  p.envLoopEnd[0] = 0.5f;
  p.steps[1] = 12;
  p.steps[2] = 999;
  p.steps[3] = 7;
  p.lastStep = 3;
  p.pitchDelay = 0.15f;
  p.vibDepth = 0.4f;
  p.smooth = 1;
  p.level = 0.8f;
  song.AddKnobrec(&p.baseWidth, {{0, 0.1f}, {3000, 0.6f}, {6000, 0.3f}}, 0.3f);
  PlayedPart(song, {{.time = 0, .note = 48, .length = 1800},
                    {.time = 0, .note = 51, .length = 1800},
                    {.time = 0, .note = 55, .length = 1800},
                    {.time = 2400, .note = 60, .length = 1400},
                    {.time = 3000, .note = 63, .length = 2000},
                    {.time = 5800, .note = 58, .length = 900}});
}

// Three sample slots (the default tone on C, two drawn tones on E and G at their own speeds and
// levels) struck as chords and single notes; slot C's speed and slot E's level recorded.
void BuildSwave(MemorySong& song) {
  Swave& swave = song.SetInstrument(kSlot, new Swave);
  const struct {
    int slot;
    std::int32_t frames;
    std::int32_t period;
    float level;
    float speed;
  } drawn[] = {{4, 3000, 90, 0.25f, 0.5f}, {7, 2500, 64, 0.2f, 0.4f}};
  for (const auto& d : drawn) {
    swave.samples[d.slot] = FadingTone(d.frames, d.period, 1000);
    swave.block.frameCount[d.slot] = d.frames;
    swave.block.level[d.slot] = d.level;
    swave.block.speed[d.slot] = d.speed;
  }
  swave.block.level[0] = 0.25f;
  song.AddKnobrec(&swave.block.speed[0], {{0, 0.5f}, {3000, 0.7f}}, 0.7f);
  song.AddKnobrec(&swave.block.level[4], {{0, 0.25f}, {4000, 0.15f}}, 0.15f);
  PlayedPart(song, {{.time = 0, .note = 48, .length = 1000},
                    {.time = 0, .note = 52, .length = 1000},
                    {.time = 0, .note = 55, .length = 1000},
                    {.time = 1500, .note = 60, .length = 1000},
                    {.time = 2500, .note = 64, .length = 1000},
                    {.time = 2500, .note = 67, .length = 1000},
                    {.time = 4000, .note = 36, .length = 1000},
                    {.time = 5000, .note = 52, .length = 1000},
                    {.time = 6000, .note = 55, .length = 1000},
                    {.time = 6000, .note = 60, .length = 1000}});
}

// Mono mode over a looped drawn sample: a chord, a note after its release, a legato note gliding
// while held, a last short note; drift after a delay, the level recorded.
void BuildVsmp(MemorySong& song) {
  Vsmp& vsmp = song.SetInstrument(kSlot, new Vsmp);
  const std::vector<float> tone = FadingTone(2205, 98, 0);
  vsmp.SetSample(tone.data(), static_cast<std::int32_t>(tone.size()));
  VsmpParams& p = vsmp.block;
  p.rootNote = 48;
  p.sampleLoop = 1;
  p.sampleLoopStart = 0.3f;
  p.sampleLoopEnd = 0.9f;
  p.monoMode = 1;
  vsmp.voiceCount = 1;
  p.glide = 0.04f;
  p.pitchDelay = 0.2f;
  p.drift = 0.55f;
  song.AddKnobrec(&p.level, {{0, 0.8f}, {2500, 0.5f}, {5000, 1.0f}}, 1.0f);
  PlayedPart(song, {{.time = 0, .note = 48, .length = 2000},
                    {.time = 0, .note = 52, .length = 2000},
                    {.time = 0, .note = 55, .length = 2000},
                    {.time = 2600, .note = 50, .length = 1500},
                    {.time = 3400, .note = 57, .length = 1800},
                    {.time = 6000, .note = 45, .length = 800}});
}

// xnes's default square through every gapan stage: high-pass, resonant low-pass, sine drive, a
// short dense echo that rings on after the last release, and pan; pan and filter recorded.
void BuildGapan(MemorySong& song) {
  song.SetInstrument(kSlot, new Xnes);
  auto* gapan = new Gapan;
  Gearstack& gearstack = gearstacks[kSlot];
  gearstack.effects[0] = gapan;
  gearstack.effectCount = 1;
  GapanParams& p = gapan->params;
  p.highpass = 0.3f;
  p.filter = 0.35f;
  p.resonance = 0.6f;
  p.driveOn = 1;
  p.driveMode = 1;
  p.drive = 0.35f;
  p.echo = 0.5f;
  p.echoTime = 0.08f;  // taps up to 100 + 5234 frames
  p.echoDensity = 0.1f;
  for (int j = 0; j < kEchoTableSize; ++j) p.echoTable[j] = static_cast<float>(j * 37 % 101) / 100.0f;
  p.gain = 0.4f;
  // As a load leaves it: the smoothed values start at the stored ones, the echo rings are taken.
  gapan->filterTarget = p.filter;
  gapan->panTarget = p.pan;
  gapan->PrepareForAutomation();
  song.AddKnobrec(&p.pan, {{0, 0.2f}, {2000, 0.8f}, {4500, 0.65f}}, 0.65f);
  song.AddKnobrec(&p.filter, {{0, 0.35f}, {3000, 0.6f}}, 0.6f);
  PlayedPart(song, {{.time = 0, .note = 57, .length = 1200},
                    {.time = 1600, .note = 64, .length = 800},
                    {.time = 2800, .note = 45, .length = 1000},
                    {.time = 2800, .note = 52, .length = 1000}});
}

constexpr GoldenSong kSongs[] = {
    {"protobass", BuildProtobass}, {"xnes", BuildXnes}, {"chip", BuildChip},
    {"swave", BuildSwave},         {"vsmp", BuildVsmp}, {"gapan", BuildGapan},
};

}  // namespace

std::span<const GoldenSong> GoldenSongs() { return kSongs; }

}  // namespace zek::test
