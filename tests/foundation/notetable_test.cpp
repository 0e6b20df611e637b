// The note frequency table and the tick conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "base/notetable.h"
#include "support/roundingmargin.h"

namespace zek {
namespace {

TEST(NoteTable, MatchesReferenceFrequenciesWithExactOctaves) {
  BuildNoteTables();
  EXPECT_FLOAT_EQ(NoteFrequency[0], 16.351599f);
  EXPECT_EQ(NoteFrequency[9], 27.5f);
  EXPECT_EQ(NoteFrequency[57], 440.0f);
  EXPECT_FLOAT_EQ(NoteFrequency[119], 15804.266f);
  for (int n = 0; n + 12 < kNoteCount; ++n) EXPECT_EQ(NoteFrequency[n + 12], 2.0f * NoteFrequency[n]) << n;
  for (int n = 1; n < kNoteCount; ++n) EXPECT_GT(NoteFrequency[n], NoteFrequency[n - 1]);
}

// The twelve base frequencies come from the C library's double pow, rounded to float once:
// each must lie far enough from a float rounding boundary that a library erring by a few
// units in the last place (another C library's pow) still gives the same table.
TEST(NoteTable, BaseFrequenciesDoNotDependOnTheLibrarysLastBit) {
  const float semitoneRatio = 1.0f / 12.0f;
  for (int k = 0; k < 12; ++k) {
    const double value = 13.75 * std::pow(2.0, k * static_cast<double>(semitoneRatio));
    EXPECT_TRUE(RoundsToTheSameFloatWithin(value, 64)) << "semitone " << k;
  }
}

TEST(NoteTable, TickConversionsTruncate) {
  framesPer1600Ticks = 3445;  // 120 beats per minute
  EXPECT_EQ(FramesToTicks(128), 59);
  EXPECT_EQ(TicksToFrames(300), 645);
  framesPer1600Ticks = 44;
  EXPECT_EQ(FramesToTicks(128), 4654);
  framesPer1600Ticks = 0;  // never set so by a song, but must not divide by zero
  EXPECT_EQ(FramesToTicks(128), 0);
  framesPer1600Ticks = 44;
}

}  // namespace
}  // namespace zek
