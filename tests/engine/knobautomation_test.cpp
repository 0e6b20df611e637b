// Knob automation: the step function of a record, the end of the record, values that carry no
// value or are not finite, the recording stretch and its splice, and the growth of the arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/debuglog.h"
#include "enginefixture.h"
#include "engine/knobautomation.h"
#include "engine/sequencer.h"
#include "support/tempdir.h"

namespace zek::test {
namespace {

using Entries = std::vector<std::pair<std::int32_t, float>>;

// Collects the first numEntries pairs of times and values, so a comparison never looks at unused
// capacity past the end of the record.
Entries EntriesOf(const Knobrec& knobrec) {
  Entries entries;
  for (std::int32_t i = 0; i < knobrec.numEntries; ++i) entries.emplace_back(knobrec.times[i], knobrec.values[i]);
  return entries;
}

// Counts every occurrence of `what`. The search resumes one character after each hit, so
// overlapping occurrences are counted too.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each test writes the debug log to a file in its own temp dir. That log is opened after the
// engine is set up and closed before the engine is torn down, and the tests read it to check
// single log lines.
class KnobTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setdebuglog(dir.file("trace.log").c_str());
  }
  void TearDown() override {
    disabledebuglog();
    EngineTest::TearDown();
  }
  std::string Log() { return ReadFile(dir.file("trace.log")); }

  // Plays the song's knobrecs at each of the times, in order, and returns the knob's values.
  std::vector<float> PlayAt(Song& song, const float& watched, std::initializer_list<std::int32_t> times) {
    // `watched` is a reference to the bound knob, so each read sees the value that PlayKnobrecs
    // wrote at that song time.
    std::vector<float> seen;
    for (std::int32_t t : times) {
      song.songTime = t;
      PlayKnobrecs(song);
      seen.push_back(watched);
    }
    return seen;
  }

  TempDir dir;
  float knob = 0.0f;
};

// Traced: 500 and 999 are before the entry at 1000, so both hold 0.2. At exactly 1000 the knob
// switches to 0.5. At 2000 the last entry is reached and the knob takes the base value 0.7, not
// the entry's 0.9. The end-of-record line is logged once, even though 2500 and 90000 are played
// after it.
TEST_F(KnobTest, RecordIsAStepFunctionAndItsLastEntryHandsOverToTheBaseValue) {
  MemorySong song(*stream);
  song.AddKnobrec(&knob, {{0, 0.2f}, {1000, 0.5f}, {2000, 0.9f}}, 0.7f);
  PlayFrom(song.song(), 0);
  EXPECT_EQ(PlayAt(song.song(), knob, {500, 999, 1000, 1500, 1999, 2000, 2500, 90000}),
            (std::vector<float>{0.2f, 0.2f, 0.5f, 0.5f, 0.5f, 0.7f, 0.7f, 0.7f}));
  EXPECT_EQ(Count(Log(), "knobrec: knob 0 end of record @ time=2000"), 1);
  EXPECT_EQ(Count(Log(), "end of record"), 1);

  PlayFrom(song.song(), 0);  // a play-from restarts the record
  EXPECT_EQ(PlayAt(song.song(), knob, {10}), (std::vector<float>{0.2f}));
}

// The entry at 100 already applies at 50, so the record never leaves the knob unset before its
// first time.
TEST_F(KnobTest, FirstEntryHoldsBeforeItsOwnTime) {
  MemorySong song(*stream);
  song.AddKnobrec(&knob, {{100, 0.3f}, {900, 0.4f}}, 0.0f);
  PlayFrom(song.song(), 0);
  EXPECT_EQ(PlayAt(song.song(), knob, {50, 100, 899}), (std::vector<float>{0.3f, 0.3f, 0.3f}));
}

// An entry of -1.0 counts as carrying no value, the same as NaN and infinity. At 100, 200 and 300
// the knob gets the base value 0.6, and the finite 0.4 at 400 plays as it is.
TEST_F(KnobTest, EntriesWithoutAFiniteValueGiveTheBaseValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  MemorySong song(*stream);
  song.AddKnobrec(&knob, {{0, 0.1f}, {100, -1.0f}, {200, nan}, {300, inf}, {400, 0.4f}, {500, 0.0f}}, 0.6f);
  PlayFrom(song.song(), 0);
  EXPECT_EQ(PlayAt(song.song(), knob, {0, 100, 200, 300, 400}), (std::vector<float>{0.1f, 0.6f, 0.6f, 0.6f, 0.4f}));

  // With a base value that is not finite either, the knob keeps what it had.
  song.song().knobrecs[0].baseValue = nan;
  // Playing from 0 again restarts the record. At 150 the -1.0 entry at 100 applies, and with a NaN
  // base the knob keeps the 0.1 written at 0.
  PlayFrom(song.song(), 0);
  EXPECT_EQ(PlayAt(song.song(), knob, {0, 150}), (std::vector<float>{0.1f, 0.1f}));
}

// A knobrec with no bound knob is neither played nor spliced: its cursor, 77, and its entries stay
// as they were after a play and a stop.
TEST_F(KnobTest, UnboundKnobrecIsLeftAlone) {
  MemorySong song(*stream);
  Knobrec& knobrec = song.AddKnobrec(nullptr, {{0, 0.5f}}, 0.5f);
  knobrec.cursor = 77;
  knobrec.armed = true;
  PlayFrom(song.song(), 0);
  song.song().songTime = 100;
  PlayKnobrecs(song.song());
  Stop(song.song());
  EXPECT_EQ(knobrec.cursor, 77);
  EXPECT_EQ(EntriesOf(knobrec), (Entries{{0, 0.5f}}));
}

// `old` is the record before the play, and `knobAtPlayFrom` is the knob's value when play starts.
// `expected` is the record after the stop. `logLine` must appear exactly once in the log.
struct SpliceCase {
  const char* name;
  Entries old;
  std::int32_t playFrom;
  float knobAtPlayFrom;
  Entries recorded;  // knob changes the recording sees, at their song times
  std::int32_t stopAt;
  Entries expected;
  const char* logLine;
};

class Splice : public KnobTest, public ::testing::WithParamInterface<SpliceCase> {};

TEST_P(Splice, MergesTheRecordedStretchIntoTheRecord) {
  const SpliceCase& c = GetParam();
  MemorySong song(*stream);
  Knobrec& knobrec = song.AddKnobrec(&knob, {}, 0.0f);
  // Old entries go straight into the arrays that AddKnobrec gave the record.
  for (const auto& [time, value] : c.old) {
    knobrec.times[knobrec.numEntries] = time;
    knobrec.values[knobrec.numEntries++] = value;
  }
  knobrec.armed = true;
  knob = c.knobAtPlayFrom;
  PlayFrom(song.song(), c.playFrom);
  // Recording is switched on only when there are changes to feed. The other cases check a stretch
  // that holds only the play-from value.
  song.song().recording = !c.recorded.empty();
  for (const auto& [time, value] : c.recorded) {
    knob = value;
    song.song().songTime = time;
    PlayKnobrecs(song.song());
  }
  song.song().songTime = c.stopAt;
  Stop(song.song());
  EXPECT_EQ(EntriesOf(knobrec), c.expected);
  EXPECT_FALSE(knobrec.armed);
  EXPECT_FALSE(song.song().recording);
  EXPECT_EQ(Count(Log(), c.logLine), 1) << Log();
}

// First case traced: play from 500 and stop at 2500, so the old entries at 1000 and 2000 fall
// inside the stretch and are removed (numremoved=2). Three new entries go in: 500:0.6, the change
// 1200:0.8, and 2500 handing back to 0.3, the old value in force there. That gives 4-2+3=5. A stop
// past the last old entry closes with -1.0, since nothing follows. An empty record first gains
// 0:-1.0, so the time before the stretch has no value.
INSTANTIATE_TEST_SUITE_P(
    Cases, Splice,
    ::testing::Values(
        SpliceCase{"StretchInsideTheRecord",
                   {{0, 0.1f}, {1000, 0.2f}, {2000, 0.3f}, {3000, 0.4f}},
                   500,
                   0.6f,
                   {{1200, 0.8f}},
                   2500,
                   {{0, 0.1f}, {500, 0.6f}, {1200, 0.8f}, {2500, 0.3f}, {3000, 0.4f}},
                   "song: numold=4 numnew=3 numremoved=2 offset=1 splicepos=1 -> expected postsplice numentries=5"},
        SpliceCase{"StopAfterTheLastEntryClosesWithoutAValue",
                   {{0, 0.1f}, {1000, 0.2f}},
                   1500,
                   0.5f,
                   {},
                   4000,
                   {{0, 0.1f}, {1000, 0.2f}, {1500, 0.5f}, {4000, -1.0f}},
                   "song: gained some"},
        SpliceCase{"UnchangedStretchOverThreeEntriesLosesOne",
                   {{0, 0.1f}, {1000, 0.2f}, {2000, 0.3f}, {3000, 0.4f}},
                   500,
                   0.5f,
                   {},
                   3500,
                   {{0, 0.1f}, {500, 0.5f}, {3500, -1.0f}},
                   "song: lost some"},
        SpliceCase{"EmptyRecordStartsWithAnEntryWithoutValue",
                   {},
                   200,
                   0.25f,
                   {},
                   900,
                   {{0, -1.0f}, {200, 0.25f}, {900, -1.0f}},
                   "song: postsplice numentries=3"}),
    NameOfCase());

// While armed, the knob plays the base value 0.9 instead of the record (0.2 at 2000). The stop
// happens at songTime 2000, the last time PlayAt set. The stretch stores 0.4, the knob's value
// when play started, even though playback has since overwritten the knob.
TEST_F(KnobTest, ArmedKnobrecPlaysItsBaseValueUntilTheStopAndNormallyAfterIt) {
  MemorySong song(*stream);
  Knobrec& knobrec = song.AddKnobrec(&knob, {{0, 0.1f}, {1000, 0.2f}, {9000, 0.3f}}, 0.9f);
  knobrec.armed = true;
  knob = 0.4f;
  PlayFrom(song.song(), 500);
  EXPECT_EQ(PlayAt(song.song(), knob, {600, 2000}), (std::vector<float>{0.9f, 0.9f}));
  Stop(song.song());
  // The stretch holds the knob's value at the play-from time, then hands back to the record.
  EXPECT_EQ(EntriesOf(knobrec), (Entries{{0, 0.1f}, {500, 0.4f}, {2000, 0.2f}, {9000, 0.3f}}));
  // After the stop the record plays normally, including the spliced 500:0.4 and the hand-back at
  // 2000.
  PlayFrom(song.song(), 0);
  EXPECT_EQ(PlayAt(song.song(), knob, {100, 700, 2100}), (std::vector<float>{0.1f, 0.4f, 0.2f}));
}

// Stop without a preceding PlayFrom disarms the record and never splices, whatever cursor value
// was loaded.
TEST_F(KnobTest, ArmedKnobrecThatNeverPlayedKeepsItsRecordWhateverItsStoredCursor) {
  MemorySong song(*stream);
  Knobrec& knobrec = song.AddKnobrec(&knob, {{0, 0.1f}, {1000, 0.2f}}, 0.0f);
  knobrec.armed = true;
  knobrec.cursor = 1 << 29;  // as a file may store it
  Stop(song.song());
  EXPECT_EQ(EntriesOf(knobrec), (Entries{{0, 0.1f}, {1000, 0.2f}}));
  EXPECT_FALSE(knobrec.armed);
  EXPECT_EQ(Count(Log(), "splicing"), 0);
}

// A one-entry record starts with capacity 1+4096. Index 0 holds the old entry, index 1 holds the
// play-from value, and the changes follow from index 2, so the cursor ends at 1+5000. 5001 entries
// overflow 4097, and capacity grows by one 4096 step to 8193 rather than to the exact size.
TEST_F(KnobTest, RecordingGrowsTheArraysInStepsAndKeepsTheirContents) {
  MemorySong song(*stream);
  Knobrec& knobrec = song.AddKnobrec(&knob, {{0, 0.0f}}, 0.0f);
  ASSERT_EQ(knobrec.capacity, 1 + 4096);
  knobrec.armed = true;
  PlayFrom(song.song(), 0);
  song.song().recording = true;
  disabledebuglog();  // one line per recorded change
  const std::int32_t changes = 5000;
  for (std::int32_t i = 1; i <= changes; ++i) {
    knob = static_cast<float>(i);
    song.song().songTime = i * 10;
    PlayKnobrecs(song.song());
  }
  EXPECT_EQ(knobrec.cursor, 1 + changes);
  EXPECT_EQ(knobrec.capacity, 1 + 2 * 4096);
  for (std::int32_t i = 1; i <= changes; ++i) {
    ASSERT_EQ(knobrec.times[1 + i], i * 10);
    ASSERT_EQ(knobrec.values[1 + i], static_cast<float>(i));
  }
  // After the stop the record holds the play-from entry, the 5000 changes and a closing entry at
  // 50005, which makes 5002. The entry before the closing one holds the last change.
  song.song().songTime = changes * 10 + 5;
  Stop(song.song());
  // The stretch began at the old record's only entry and replaces it.
  EXPECT_EQ(knobrec.numEntries, changes + 2);
  EXPECT_EQ(knobrec.values[knobrec.numEntries - 2], static_cast<float>(changes));
}

// The 20000 entries sit at even times 0 to 39998, so play from 40010 to 40020 lies after the
// record and adds just those two entries. Scratch space for the splice grows from 16384 to exactly
// 32768, one whole step, not to the size needed.
TEST_F(KnobTest, SpliceGrowsTheScratchSpaceInWholeSteps) {
  MemorySong song(*stream);
  Knobrec& knobrec = song.AddKnobrec(&knob, {}, 0.0f);
  const std::int32_t entries = 20000;
  EnsureKnobrecRoom(knobrec, entries);
  for (std::int32_t i = 0; i < entries; ++i) {
    knobrec.times[i] = i * 2;
    knobrec.values[i] = 0.5f;
  }
  knobrec.numEntries = entries;
  knobrec.armed = true;
  ASSERT_EQ(song.song().scratchCapacity, 16384);
  PlayFrom(song.song(), 2 * entries + 10);  // after the record: the splice gains two entries
  song.song().songTime = 2 * entries + 20;
  Stop(song.song());
  EXPECT_EQ(song.song().scratchCapacity, 2 * 16384);
  EXPECT_EQ(knobrec.numEntries, entries + 2);
}

// After ReserveKnobSpace, play and stop reallocate none of the arrays or the scratch space, as the
// pointer comparisons show. That holds for a full armed record and for one with no arrays at all.
// The empty record ends as 0:-1.0, then 8000 with the unchanged knob value 0.0, then 8500:-1.0.
TEST_F(KnobTest, ReservedSpaceCoversTheStretchAndTheSplice) {
  MemorySong song(*stream);
  Knobrec& full = song.AddKnobrec(&knob, {}, 0.0f);
  EnsureKnobrecRoom(full, 17000);
  full.numEntries = 17000;
  for (std::int32_t i = 0; i < full.numEntries; ++i) full.times[i] = i;
  full.armed = true;
  float other = 0.0f;
  Knobrec& empty = song.AddKnobrec(&other, {}, 0.0f);
  empty.capacity = 0;
  empty.times.reset();
  empty.values.reset();
  empty.armed = true;

  ReserveKnobSpace(song.song());
  const std::int32_t* fullTimes = full.times.get();
  const std::int32_t* emptyTimes = empty.times.get();
  const std::int32_t* scratch = song.song().scratchTimes.get();
  PlayFrom(song.song(), 8000);
  song.song().songTime = 8500;
  Stop(song.song());
  EXPECT_EQ(full.times.get(), fullTimes) << "no growth at play time";
  EXPECT_EQ(empty.times.get(), emptyTimes);
  EXPECT_EQ(song.song().scratchTimes.get(), scratch);
  EXPECT_EQ(EntriesOf(empty), (Entries{{0, -1.0f}, {8000, 0.0f}, {8500, -1.0f}}));
}

}  // namespace
}  // namespace zek::test
