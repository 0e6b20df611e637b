// What several demo songs share: the swave drum kit and small helpers that turn drum patterns
// and chords into parts.
//
// Main thread, while a song is being built.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "tools/demo/demobuilder.h"

namespace zek::demo {

// Drum slots of the swave kit follow the pitch class of the note: kick C, snare D, clap E,
// hats F# and A#.
constexpr int kKick = N(3, 0);
constexpr int kSnare = N(3, 2);
constexpr int kClap = N(3, 4);
constexpr int kClosedHat = N(3, 6);
constexpr int kOpenHat = N(3, 10);

// A swave instrument in `slot` holding the synthesised kick, snare, clap and hats.
Swave& AddDrums(SongBuilder& song, int slot);

// A one-bar part for `slot` with one line of hits per (note, pattern) (see AddHits).
Part& Hits(SongBuilder& song, int slot, std::initializer_list<std::pair<int, const char*>> lines);

// The notes of a chord starting together at `at`, each `length` sixteenths long.
std::vector<Note> Chord(int at, std::initializer_list<int> notes, int length, float velocity = 0.8f);

}  // namespace zek::demo
