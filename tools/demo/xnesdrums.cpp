// The xnes drums: pitch sequences that fall, noise at fixed notes, decaying volume tables.
#include "tools/demo/xnesdrums.h"

#include <utility>

#include "tools/demo/demokit.h"
#include "tools/demo/demosamples.h"

namespace zek::demo {
namespace {

// The note each drum plays: the noise and triangle pitches follow it.
constexpr int kKickNote = N(3, 0);
constexpr int kSnareNote = N(6, 0);
constexpr int kHatNote = N(8, 0);
constexpr int kCymbalNote = N(8, 4);

// An xnes drum: all channels off until the caller turns some on; every sequence holds its note
// and does not loop, so a falling sequence stays down; both envelope speeds alike, so that a
// hit sounds the same whatever its length.
Xnes& AddXnesDrum(SongBuilder& song, int slot, const char* name, float envSpeed) {
  Xnes& drum = song.AddXnes(slot, name);
  for (int channel = 0; channel < kXnesChannels; ++channel) {
    drum.block.chanVolume[channel] = 0.0f;
    SetSteps(drum.block.sequences[channel], {0});
  }
  drum.block.stepLoop = 0;
  drum.block.stepSpeed = 1.0f;  // 344 frames a step
  drum.block.envSpeed = envSpeed;
  drum.block.releaseSpeed = envSpeed;
  return drum;
}

}  // namespace

void SetSteps(XnesSequence& sequence, std::initializer_list<int> steps) {
  int i = 0;
  for (int step : steps) {
    if (i < kXnesSteps) sequence.steps[i++] = step;
  }
  sequence.lastStep = i - 1;
}

void AddXnesDrums(SongBuilder& song, const XnesDrumKit& kit) {
  // Kick: the triangle falls two octaves in 11 steps of 344 frames, over a click of noise.
  Xnes& kick = AddXnesDrum(song, kit.kickSlot, "kick", 0.45f);  // 58 frames an envelope entry
  kick.block.chanVolume[kTriangle] = 0.55f;
  kick.block.chanVolume[kNoise] = 0.25f;
  SetSteps(kick.block.sequences[kTriangle], {12, 7, 3, 0, -3, -5, -7, -9, -10, -11, -12});
  SetSteps(kick.block.sequences[kNoise], {24});
  DrawDecay(kick.block.envTables[kTriangle], kXnesEnvPoints, 0, 150, 1.0f, 40.0f);
  DrawDecay(kick.block.envTables[kNoise], kXnesEnvPoints, 0, 12, 1.0f, 3.0f);

  // Snare: a noise burst whose pitch steps down, over a short triangle body near 200 Hz.
  Xnes& snare = AddXnesDrum(song, kit.snareSlot, "snare", 0.5f);  // 47 frames an entry
  snare.block.chanVolume[kNoise] = 0.6f;
  snare.block.chanVolume[kTriangle] = 0.35f;
  SetSteps(snare.block.sequences[kNoise], {12, 9, 7});
  SetSteps(snare.block.sequences[kTriangle], {-17, -19, -21, -22});
  DrawDecay(snare.block.envTables[kNoise], kXnesEnvPoints, 0, 168, 1.0f, 35.0f);
  DrawDecay(snare.block.envTables[kTriangle], kXnesEnvPoints, 0, 60, 1.0f, 12.0f);

  // Hats: high noise, gone in about 50 ms.
  Xnes& hats = AddXnesDrum(song, kit.hatSlot, "hats", 0.9f);  // 15 frames an entry
  hats.block.chanVolume[kNoise] = 0.9f;
  DrawDecay(hats.block.envTables[kNoise], kXnesEnvPoints, 0, 168, 1.0f, 28.0f);
  Gapan& hatTone = song.AddGapan(kit.hatSlot);
  hatTone.params.highpass = 0.3f;
  hatTone.params.pan = 0.64f;

  // Cymbal: the same noise, ringing for most of a second.
  Xnes& cymbal = AddXnesDrum(song, kit.cymbalSlot, "cymbal", 0.25f);  // 188 frames an entry
  cymbal.block.chanVolume[kNoise] = 0.5f;
  DrawDecay(cymbal.block.envTables[kNoise], kXnesEnvPoints, 0, 168, 1.0f, 45.0f);
}

std::vector<Part*> AddBeat(SongBuilder& song, const XnesDrumKit& kit, const Beat& beat) {
  struct Line {
    const char* pattern;
    int slot;
    int note;
  };
  const Line lines[] = {{beat.kick, kit.kickSlot, kKickNote},
                        {beat.snare, kit.snareSlot, kSnareNote},
                        {beat.hats, kit.hatSlot, kHatNote},
                        {beat.cymbal, kit.cymbalSlot, kCymbalNote}};
  std::vector<Part*> parts;
  for (const Line& line : lines) {
    if (line.pattern != nullptr) parts.push_back(&Hits(song, line.slot, {{line.note, line.pattern}}));
  }
  return parts;
}

void PlaceBeat(SongBuilder& song, const std::vector<Part*>& beat, int bar, int passes) {
  for (Part* part : beat) song.Place(*part, bar * kBar, passes);
}

}  // namespace zek::demo
