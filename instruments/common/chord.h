// The chord memory of the mono modes (chip, vsmp, xnes): notes that arrive within 100 frames
// of the first one, without a release between, form one chord that the step clock walks
// through from the lowest note up.
//
// Any thread (plain data); each voice owns its own.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zek {

constexpr std::int32_t kChordNotes = 8;
constexpr std::int32_t kChordWindowFrames = 100;

struct ChordMemory {
  std::int32_t count = 0;  // notes collected
  std::int32_t notes[kChordNotes] = {-1, -1, -1, -1, -1, -1, -1, -1};  // ascending; -1 unused
  std::int32_t age = 0;    // frames rendered while count is above 0

  // A release empties the chord.
  void Clear() {
    count = 0;
    age = 0;
    std::fill_n(notes, kChordNotes, -1);
  }
  // A note-on: starts a new chord once the current one is 100 frames old, else joins it.
  // A ninth note joining a full chord is dropped: the chord keeps the first eight.
  void Add(std::int32_t note) {
    if (age >= kChordWindowFrames) {
      Clear();
      notes[0] = note;
      count = 1;
      return;
    }
    if (count >= kChordNotes) return;
    notes[count] = note;
    ++count;
    std::sort(notes, notes + count);
  }
  // One rendered frame.
  void Tick() {
    if (count > 0 && age < kChordWindowFrames) ++age;  // only "100 or more" matters
  }
};

}  // namespace zek
