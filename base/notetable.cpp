// The note frequency table: twelve base frequencies, then exact octave doubling.
#include "base/notetable.h"

#include "base/floatmath.h"

namespace zek {

float NoteFrequency[kNoteCount] = {};
std::int32_t framesPer1600Ticks = 44;

void BuildNoteTables() {
  const float semitoneRatio = 1.0f / 12.0f;  // rounded to single precision on purpose
  float base[12];
  // Each value is rounded to float once, and each lies far from a float rounding boundary
  // (NoteTable tests check the margin), so a last-bit difference between C libraries' pow
  // cannot change the table.
  for (int k = 0; k < 12; ++k) {
    base[k] = static_cast<float>(13.75 * DoublePow(2.0, k * static_cast<double>(semitoneRatio)));
  }
  for (int n = 0; n < 12; ++n) NoteFrequency[n] = n <= 8 ? base[n + 3] : 2.0f * base[n - 9];
  for (int n = 0; n + 12 < kNoteCount; ++n) NoteFrequency[n + 12] = 2.0f * NoteFrequency[n];
}

std::int32_t FramesToTicks(std::int32_t frames) {
  if (framesPer1600Ticks <= 0) return 0;  // never set so by a tempo; guards the division
  return static_cast<std::int32_t>(static_cast<std::int64_t>(frames) * 1600 / framesPer1600Ticks);
}

std::int32_t TicksToFrames(std::int32_t ticks) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(ticks) * framesPer1600Ticks / 1600);
}

}  // namespace zek
