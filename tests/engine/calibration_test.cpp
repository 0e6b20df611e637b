// Loudness calibration, the song start, fades set from the main thread, and the queries that
// tell the player whether a song still plays.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/calibration.h"
#include "enginefixture.h"
#include "base/random.h"
#include "engine/sequencer.h"
#include "traceinstrument.h"

namespace zek::test {
namespace {

using CalibrationTest = EngineTest;

// The instruments sit in slots 0, 1, 2, 3 and 5, so the groups of three that adjustvolume sounds
// are (0,1,2), (2,3,5) and (5). The trace shows each group's note-ons, renders and releases in
// order.
TEST_F(CalibrationTest, TestNotesGoInGroupsOfThreeThatOverlapByOne) {
  Start(kBlockFrames);  // one measuring mix is one block, so one render line
  MemorySong song(*stream);
  Trace trace;
  for (int slot : {0, 1, 2, 3, 5}) song.SetInstrument(slot, new TraceInstrument(trace, slot, slot == 0));
  song.Finish();
  adjustvolume();

  std::vector<std::string> steps;  // note-ons without their random note
  for (const std::string& line : trace.lines) {
    int id = 0;
    int note = 0;
    // Only note-on lines from block 0 match both fields; their note is random, so it is checked
    // for the range 49 to 51 and then dropped.
    if (std::sscanf(line.c_str(), "block 0: on %d note %d", &id, &note) == 2) {
      EXPECT_TRUE(note >= 49 && note <= 51) << line;
      steps.push_back("on " + std::to_string(id));
    } else {
      steps.push_back(line);
    }
  }
  // After each group is rendered three times, every instrument gets a silence, but only that
  // group's members get a release; the last slot of each group opens the next group.
  const std::vector<std::string> expected{
      "on 0", "on 1", "on 2", "render", "render", "render",
      "silence 0", "release 0", "silence 1", "release 1", "silence 2", "release 2",
      "on 2", "on 3", "on 5", "render", "render", "render",
      "silence 0", "silence 1", "silence 2", "release 2", "silence 3", "release 3", "silence 5", "release 5",
      "on 5", "render", "render", "render",
      "silence 0", "silence 1", "silence 2", "silence 3", "silence 5", "release 5"};
  EXPECT_EQ(steps, expected);
  // One sleep of 150 on the test clock for the whole calibration, and the calibrating flag is down
  // again afterwards.
  EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{150}));
  EXPECT_FALSE(calibrating.load());
}

// One gain case: a level for each instrument, the song's own level, and the gain adjustvolume
// should return.
struct GainCase {
  const char* name;
  std::vector<float> instrumentLevels;
  float songLevel;
  float expected;
};

class CalibratedGain : public EngineTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(CalibratedGain, BringsTheLoudestBufferToATenthAtMost1Point3) {
  const GainCase& c = GetParam();
  MemorySong song(*stream, c.songLevel);
  for (std::size_t i = 0; i < c.instrumentLevels.size(); ++i) {
    song.AddInstrument(static_cast<int>(i) * 3, 4, c.instrumentLevels[i]);
  }
  song.Finish();
  // sysvolume starts at another value, so the check below shows that adjustvolume stores the gain
  // it returns.
  sysvolume = 0.7f;
  const float gain = adjustvolume();
  EXPECT_NEAR(gain, c.expected, c.expected * 1e-5f);
  EXPECT_EQ(sysvolume.load(), gain);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, CalibratedGain,
    ::testing::Values(GainCase{"NoInstruments", {}, 1.0f, 1.3f},
                      GainCase{"QuietStaysAt1Point3", {0.02f}, 1.0f, 1.3f},
                      GainCase{"OneInstrument", {0.5f}, 1.0f, 0.1f / 0.5f},
                      GainCase{"SongLevelIsPartOfTheMeasurement", {0.5f}, 0.5f, 0.1f / 0.25f},
                      GainCase{"LoudestGroupOfThree", {0.2f, 0.2f, 0.2f, 0.2f}, 1.0f, 0.1f / 0.6f},
                      GainCase{"MeasuredBeforeClipping", {2.0f}, 1.0f, 0.1f / 2.0f},
                      GainCase{"NeverAbove1Point3", {0.07f}, 1.0f, 1.3f}),
    NameOfCase());

// Even with a note sounding, the mix is all zeros while the calibrating flag is set.
TEST_F(CalibrationTest, OutputIsSilentWhileCalibrating) {
  MemorySong song(*stream);
  song.AddInstrument(0, 4, 0.5f).NoteOn(50, 1.0f, -1, -1, -1);
  song.Finish();
  calibrating = true;
  for (float sample : Render(2)) ASSERT_EQ(sample, 0.0f);
  calibrating = false;
}

// The step is the target level over 2064 blocks, negative so that the level falls: 0.125 / 2064
// gives about -6.06e-5 per block.
TEST_F(CalibrationTest, FadeOutStepIsTheTargetOver2064BlocksForSixSeconds) {
  stream->level.targetLevel = 0.125f;
  fadeout(6000);
  EXPECT_FLOAT_EQ(stream->level.fadeStep.load(), -0.125f / 2064.0f);
}

// The first playsong starts the stopped song and the second stops it. Each call zeroes loopCount,
// silencems and the played seconds, even though the clock has moved on by 777. songTime ends up at
// playStart.
TEST_F(CalibrationTest, PlaySongStartsAStoppedSongStopsARunningOneAndResetsTheCounters) {
  MemorySong song(*stream);
  song.Finish();
  song.song().playStart = 12345;
  for (bool expectPlaying : {true, false}) {
    loopCount = 3;
    silencems = 5000;
    clock.now += 777;
    playsong(0);
    EXPECT_EQ(song.song().playing, expectPlaying);
    EXPECT_EQ(loopCount, 0);
    EXPECT_EQ(silencems.load(), 0);
    EXPECT_EQ(playseconds(), 0u);
  }
  EXPECT_EQ(song.song().songTime, 12345);
}

// Offsets past 65535 ms wrap clock.now past zero, and the seconds still count on from playsong and
// are cut down to whole seconds: 89999 ms is 89 and 90000 ms is 90.
TEST_F(CalibrationTest, PlaySecondsCountsWholeSecondsAcrossTheClockWrap) {
  MemorySong song(*stream);
  song.Finish();
  clock.now = 0xFFFF0000u;  // the 32-bit millisecond clock wraps during the song
  playsong(0);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> table{
      {0, 0}, {999, 0}, {89999, 89}, {90000, 90}, {90999, 90}, {91000, 91}};
  for (const auto& [after, seconds] : table) {
    clock.now = 0xFFFF0000u + after;
    EXPECT_EQ(playseconds(), seconds) << after << " ms after playsong";
  }
}

struct GotoCase {
  const char* name;
  std::int32_t firstStart;  // -1: no spart
  std::int32_t expectedPlayStart;
};

class GotoStart : public EngineTest, public ::testing::WithParamInterface<GotoCase> {};

// playStart is set to 7 beforehand, so any change shows that gotostart moved it. It moves to the
// first spart only when that spart starts after songEnd / 5, which is 98304.
TEST_P(GotoStart, SkipsAnOpeningLongerThanAFifthOfTheSong) {
  const GotoCase& c = GetParam();
  MemorySong song(*stream);
  song.AddInstrument(0);
  if (c.firstStart >= 0) song.AddSpart(&song.AddPart(0, 0, {}), c.firstStart);
  song.song().playStart = 7;
  song.Finish();
  gotostart();
  EXPECT_EQ(song.song().playStart, c.expectedPlayStart);
}

INSTANTIATE_TEST_SUITE_P(Openings, GotoStart,
                         ::testing::Values(GotoCase{"LongOpening", 98305, 98305},
                                           GotoCase{"ExactlyAFifth", 98304, 7},  // songEnd 491520 / 5
                                           GotoCase{"NoSparts", -1, 7}),
                         NameOfCase());

// One songplaying case: the sequencer state, silencems, the next spart to start, the song time,
// and the expected answer.
struct PlayingCase {
  const char* name;
  bool playing;
  std::int32_t silence;
  std::int32_t nextSpart;
  std::int32_t songTime;
  bool expected;
};

class SongPlaying : public EngineTest, public ::testing::WithParamInterface<PlayingCase> {};

// Twelve sparts 1000 ticks apart, each a part of the shortest length (35200 ticks), except
// spart 1, outside the last ten, whose part lasts 200000 ticks.
TEST_P(SongPlaying, FollowsTheSequencerSilenceAndTheLastSparts) {
  // Silence of up to 1000 ms still counts as playing. With nextSpart 11, the last spart starts at
  // 11000 and its part ends at 46200, so 46199 plays and 46200 does not. Spart 1's part runs to
  // 201000, but at 100000 it does not keep the song playing.
  const PlayingCase& c = GetParam();
  MemorySong song(*stream);
  song.AddInstrument(0);
  for (int i = 0; i < 12; ++i) {
    Part& part = i == 1 ? song.AddPart(i, 0, {{.time = 199000, .length = 1000}}) : song.AddPart(i, 0, {});
    song.AddSpart(&part, i * 1000);
  }
  song.Finish();
  song.song().playing = c.playing;
  song.song().nextSpart = c.nextSpart;
  song.song().songTime = c.songTime;
  silencems = c.silence;
  EXPECT_EQ(songplaying(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SongPlaying,
    ::testing::Values(PlayingCase{"StoppedSequencer", false, 0, 0, 0, false},
                      PlayingCase{"FirstSecondOfSilence", true, 1000, 12, 900000, true},
                      PlayingCase{"SpartsStillToCome", true, 1001, 10, 900000, true},
                      PlayingCase{"AllSpartsStarted", true, 1001, 12, 0, false},
                      PlayingCase{"LastSpartStillSounding", true, 1001, 11, 11000 + 35199, true},
                      PlayingCase{"LastTenPlayedOut", true, 1001, 11, 11000 + 35200, false},
                      PlayingCase{"LongPartBeforeTheLastTenDoesNotCount", true, 1001, 11, 100000, false}),
    NameOfCase());

}  // namespace
}  // namespace zek::test
