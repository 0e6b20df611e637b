// An xnes drum kit: kick, snare, hats and cymbal as four xnes instruments, and one-bar drum
// patterns that play them together.
//
// Main thread, while a song is being built.
#pragma once

#include <initializer_list>
#include <vector>

#include "tools/demo/demobuilder.h"

namespace zek::demo {

// xnes channels.
constexpr int kPulse1 = 0;
constexpr int kPulse2 = 1;
constexpr int kTriangle = 2;
constexpr int kNoise = 3;

// Sets the sequence's steps (semitones) and makes the last of them its last step.
void SetSteps(XnesSequence& sequence, std::initializer_list<int> steps);

// The gearstack slot of each drum.
struct XnesDrumKit {
  int kickSlot = 0;
  int snareSlot = 1;
  int hatSlot = 2;
  int cymbalSlot = 3;
};

// Adds the four drums (the hats through a gapan that thins them and sets them to the right).
void AddXnesDrums(SongBuilder& song, const XnesDrumKit& kit);

// One bar of sixteenth-step patterns ('x' full, 'o' soft, '.' rest), one per drum; none for a
// drum that rests.
struct Beat {
  const char* kick = nullptr;
  const char* snare = nullptr;
  const char* hats = nullptr;
  const char* cymbal = nullptr;
};
// A one-bar part for each drum line of the beat.
std::vector<Part*> AddBeat(SongBuilder& song, const XnesDrumKit& kit, const Beat& beat);
// Places the beat's parts together from `bar` on for `passes` bars.
void PlaceBeat(SongBuilder& song, const std::vector<Part*>& beat, int bar, int passes = 1);

}  // namespace zek::demo
