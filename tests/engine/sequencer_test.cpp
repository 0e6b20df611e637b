// The sequencer: tempo, the spart scan and its lateness, loops, the pass logic, muted rows,
// catching up after a play-from, and songs whose values lie outside the model's limits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <map>

#include "enginefixture.h"
#include "engine/sequencer.h"
#include "song/activeparts.h"
#include "song/tempo.h"
#include "traceinstrument.h"

namespace zek::test {
namespace {

// One row of the tempo table: the song tempo to set, and the framesPer1600Ticks and BlockTicks()
// that SetTempo must derive from it.
struct TempoCase {
  float tempo;
  std::int32_t framesPer1600Ticks;
  std::int32_t blockTicks;
};

class TempoTable : public ::testing::TestWithParam<TempoCase> {};

TEST_P(TempoTable, GivesFramesPer1600TicksAndTheBlockStep) {
  const TempoCase c = GetParam();
  // songTempo is global state, so it is saved here and restored below with a second SetTempo;
  // EXPECT_EQ does not abort, so the restore runs even when a check fails.
  const float savedTempo = songTempo;
  songTempo = c.tempo;
  SetTempo();
  EXPECT_EQ(framesPer1600Ticks, c.framesPer1600Ticks);
  EXPECT_EQ(BlockTicks(), c.blockTicks);
  songTempo = savedTempo;
  SetTempo();
}

// Across 0..1 the block step rises as framesPer1600Ticks falls: 7951 frames gives 25 ticks per
// block, 1941 gives 105, and the middle tempo 0.5 gives 3445 and 59.
INSTANTIATE_TEST_SUITE_P(
    Tempos, TempoTable,
    ::testing::Values(TempoCase{0.0f, 7951, 25}, TempoCase{0.25f, 5300, 38}, TempoCase{0.5f, 3445, 59},
                      TempoCase{0.75f, 2323, 88}, TempoCase{1.0f, 1941, 105},
                      // Outside 0..1 the tempo is clamped; NaN plays at 120 BPM.
                      TempoCase{-0.5f, 7951, 25}, TempoCase{3.0f, 1941, 105},
                      TempoCase{std::numeric_limits<float>::infinity(), 1941, 105},
                      TempoCase{std::numeric_limits<float>::quiet_NaN(), 3445, 59}));

using SequencerTest = EngineTest;

// Assuming the fixture plays at 120 BPM, where the table gives 59 ticks per block: 173 blocks make
// 10207 ticks, still below 10240, and the 174th block makes 10266.
TEST_F(SequencerTest, OneBeatTakes174BlocksAt120Bpm) {
  MemorySong song(*stream);
  song.Finish();
  PlayFrom(song.song(), 0);
  for (int b = 0; b < 173; ++b) Tick(song.song(), BlockTicks());
  EXPECT_LT(song.song().songTime, 10240);
  Tick(song.song(), BlockTicks());
  EXPECT_GE(song.song().songTime, 10240);
}

// With Start(kBlockFrames) one Render(1) is exactly one block, so the trace's block index and the
// sequencer's tick counting line up one to one.
TEST_F(SequencerTest, SpartAtZeroStartsInTheSecondTickAndItsEventsFollowBlockByBlock) {
  Start(kBlockFrames);  // one mix is one block
  MemorySong song(*stream);
  Trace trace;
  song.SetInstrument(0, new TraceInstrument(trace, 0));
  Part& part = song.AddPart(0, 0, {{.time = 0, .note = 40}, {.time = 59, .note = 41}, {.time = 118, .note = 42}});
  song.AddSpart(&part, 0);
  song.Finish();

  PlayFrom(song.song(), 0);
  // The first tick of 59 ticks covers song time 0 and does not start the spart at 0; the second
  // tick does, with the part's clock at -59, one block late.
  Tick(song.song(), 59);
  EXPECT_EQ(song.song().activePartCount, 0) << "not due in the first tick";
  Tick(song.song(), 59);
  ASSERT_EQ(song.song().activePartCount, 1);
  EXPECT_EQ(part.clock, -59) << "the part starts at minus the lateness";

  // The ticking above left the part active; it is replayed from 0 and taken off the active list
  // before the rendered run.
  PlayFrom(song.song(), 0);
  removepart(song.song(), &part);
  // trace.block is set before each Render(1) so that every note-on line records the block it came
  // in; the events at 0, 59 and 118 land in blocks 1, 2 and 3, one per 59-tick block.
  for (int b = 0; b < 5; ++b) {
    trace.block = b;
    Render(1);
  }
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"block 1: on 0 note 40", "block 2: on 0 note 41",
                                                   "block 3: on 0 note 42"}));
}

// One song-end case: loop and loopStart are set on the song, and playingAfter and loopsAfter are
// the expected state after the third tick.
struct LoopCase {
  const char* name;
  bool loop;
  std::int32_t loopStart;
  bool playingAfter;
  std::int32_t loopsAfter;
};

class SongEnd : public EngineTest, public ::testing::WithParamInterface<LoopCase> {};

// The song clock is two blocks short of songEnd 491520; the third tick reaches it.
TEST_P(SongEnd, StopsOrLoopsWithTheOvershootDropped) {
  const LoopCase c = GetParam();
  MemorySong song(*stream);
  Trace trace;
  TraceInstrument& instrument = song.SetInstrument(0, new TraceInstrument(trace, 0));
  // The last argument is the part's repeat length of 40960 ticks; events at 0, 10000 and 30000
  // fall inside one pass.
  Part& part = song.AddPart(0, 0, {{.time = 0}, {.time = 10000}, {.time = 30000}}, 40960);
  song.AddSpart(&part, 300000, 100000);
  song.song().loop = c.loop;
  song.song().loopStart = c.loopStart;
  song.Finish();

  // Starting 128 ticks short of songEnd, two ticks reach 491510, still below it; the third would
  // reach 491569, an overshoot of 49 that the song end drops.
  PlayFrom(song.song(), 491520 - 128);
  Tick(song.song(), 59);
  Tick(song.song(), 59);
  // This note is started by hand after the ticks, so the song end's release is the last line in
  // the trace in every case.
  instrument.NoteOn(40, 1.0f, -1, -1, -1);  // a held note that the song's end releases
  Tick(song.song(), 59);

  EXPECT_EQ(song.song().playing, c.playingAfter);
  EXPECT_EQ(loopCount, c.loopsAfter);
  EXPECT_EQ(trace.lines.back(), "release 0");
  if (!c.playingAfter) {
    EXPECT_EQ(song.song().songTime, 491510) << "the clock stays below songEnd";
    EXPECT_FALSE(part.active);
    return;
  }
  // After the loop the clock is loopStart plus only this tick's 59 ticks; the 49-tick overshoot is
  // not carried over.
  EXPECT_EQ(song.song().songTime, 327680 + 59) << "the loop continues at loopStart exactly";
  // The long repeating part joins through the catch-up at its place in the pattern.
  EXPECT_EQ(part.clock, 27680);
  EXPECT_EQ(part.pass, 0);
  EXPECT_EQ(part.cursor, 2) << "events at 0 and 10000 passed without sound";
  EXPECT_TRUE(part.active);
  ASSERT_EQ(song.song().activePartCount, 1);
  EXPECT_EQ(song.song().activeParts[0].part, &part);
}

// In the third case loopStart equals songEnd, and the song stops just as it does without a loop.
INSTANTIATE_TEST_SUITE_P(Songs, SongEnd,
                         ::testing::Values(LoopCase{"Loops", true, 327680, true, 1},
                                           LoopCase{"StopsWithoutLoop", false, 327680, false, 0},
                                           LoopCase{"StopsWhenLoopStartIsAtTheEnd", true, 491520, false, 0}),
                         NameOfCase());

// NextDueEvent is driven here without a song, with 59-tick steps standing in for blocks.
TEST(NextDueEvent, RepeatPassesAreCutAtThePeriodButTheLastPlaysEverything) {
  Part part(0);
  for (std::int32_t time : {0, 2048, 5000}) part.events.push_back(PartEvent{.time = time});
  part.eventCount = 3;
  part.period = 4096;
  // repeatsLeft counts the passes after the first, so 2 gives three passes.
  part.repeatsLeft = 2;  // three passes
  part.active = true;

  std::vector<std::int32_t> times;
  std::vector<std::int32_t> handedAt;
  for (std::int32_t t = 0; t < 20000; t += 59) {
    // Each step drains every event that is due at t, so two events due in the same block are both
    // handed out there.
    while (const PartEvent* event = NextDueEvent(part, t)) {
      times.push_back(event->time);
      handedAt.push_back(t);
    }
  }
  EXPECT_EQ(times, (std::vector<std::int32_t>{0, 2048, 0, 2048, 0, 2048, 5000}));
  // The event at 5000 lies past the 4096 period, so the repeat passes cut it; the last pass,
  // starting at 8192, plays it at 8192 + 5000 = 13192.
  const std::vector<std::int32_t> due{0, 2048, 4096, 6144, 8192, 10240, 13192};
  ASSERT_EQ(handedAt.size(), due.size());
  for (std::size_t i = 0; i < due.size(); ++i) {
    // A due event must never be handed out early, and never later than the 59-tick block in which
    // it falls due.
    EXPECT_GE(handedAt[i], due[i]);
    EXPECT_LT(handedAt[i], due[i] + 59) << "handed out in the block where it falls due";
  }
  // The part goes inactive once the last pass has handed out its last event.
  EXPECT_FALSE(part.active);
}

TEST_F(SequencerTest, SpartsOnMutedRowsAndRowsOutside1To57NeverPlayEvenAfterALoop) {
  Start(kBlockFrames);
  MemorySong song(*stream);
  Trace trace;
  // Only rows 1 and 57 are both inside 1..57 and not muted: row 2 is muted below, and 58, 59, 60
  // and 0 lie outside the range.
  const std::vector<std::int32_t> rows{1, 2, 58, 59, 60, 0, 57};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Each instrument's trace id is its row, so the note-on lines name the row that played.
    const int slot = static_cast<int>(i);
    song.SetInstrument(slot, new TraceInstrument(trace, rows[i]));
    song.AddSpart(&song.AddPart(slot, slot, {{.time = 0}}), 0, 1, rows[i]);
  }
  // rowMute is indexed from zero, so row 2 is index 1.
  song.song().rowMute[2 - 1] = 1;
  song.song().songEnd = 20000;
  song.song().loop = true;
  song.song().loopStart = 0;
  song.Finish();

  PlayFrom(song.song(), 0);
  // With songEnd at 20000, 800 blocks pass the song end twice; each playable spart sounds once at
  // the start and once after each loop, three times in all.
  Render(800);  // two loops of 339 blocks, and a bit
  ASSERT_EQ(loopCount, 2);
  std::map<std::string, int> noteOns;
  for (const std::string& line : trace.lines) {
    // Note-ons are counted by the text after ": on ", that is "id note n", so the block index does
    // not split the counts.
    if (line.find(": on ") != std::string::npos) ++noteOns[line.substr(line.find(": on ") + 5)];
  }
  EXPECT_EQ(noteOns, (std::map<std::string, int>{{"1 note 57", 3}, {"57 note 57", 3}}));
}

TEST_F(SequencerTest, PartWithoutInstrumentRunsSilentlyAndFinishes) {
  Start(kBlockFrames);
  MemorySong song(*stream);
  Trace trace;
  song.SetInstrument(0, new TraceInstrument(trace, 0));
  // The first part uses slot 5, which has no instrument; its two events are still consumed, so
  // only slot 0's note appears in the trace.
  song.AddSpart(&song.AddPart(0, 5, {{.time = 0}, {.time = 100}}), 0);  // slot 5 has no instrument
  song.AddSpart(&song.AddPart(1, 0, {{.time = 0}}), 0);
  song.Finish();
  PlayFrom(song.song(), 0);
  Render(10);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"block 0: on 0 note 57"}));
  EXPECT_EQ(song.song().activePartCount, 0) << "both parts delivered their last event";
}

TEST_F(SequencerTest, StopReleasesEveryInstrumentTheArrangementUsesAndParksItsParts) {
  MemorySong song(*stream);
  Trace trace;
  TraceInstrument& early = song.SetInstrument(0, new TraceInstrument(trace, 0));
  TraceInstrument& late = song.SetInstrument(1, new TraceInstrument(trace, 1));
  // Instrument 2 is used by no spart, so Stop must leave its held note sounding.
  TraceInstrument& unused = song.SetInstrument(2, new TraceInstrument(trace, 2));
  Part& started = song.AddPart(0, 0, {{.time = 0}, {.time = 90000}});
  song.AddSpart(&started, 0);
  // The second spart starts at 400000, which two rendered blocks never reach, yet Stop still
  // releases its instrument.
  song.AddSpart(&song.AddPart(1, 1, {{.time = 0}}), 400000);  // never reached
  song.Finish();
  PlayFrom(song.song(), 0);
  Render(2);
  // Notes started by hand on the unreached and unused instruments show which instruments Stop
  // releases.
  late.NoteOn(60, 1.0f, -1, -1, -1);
  unused.NoteOn(61, 1.0f, -1, -1, -1);
  // Note 57 on the early instrument shows the started part played its first event.
  ASSERT_EQ(early.voice().note, 57);
  trace.lines.clear();

  Stop(song.song());
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"release 0", "release 1"}));
  EXPECT_FALSE(song.song().playing);
  EXPECT_FALSE(started.active);
  // The stopped part is parked at its first event, inactive, while it stays in the active list.
  EXPECT_EQ(started.cursor, 0);
  ASSERT_EQ(song.song().activePartCount, 1) << "stopped parts stay listed";
  trace.lines.clear();
  Render(5);
  EXPECT_TRUE(trace.lines.empty()) << "and hand out nothing more";
}

// Catching up deep inside a repetition jumps over whole passes; the part must end in the same
// state as handing out every event of those passes one by one would leave it.
class CatchUpPosition : public EngineTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(CatchUpPosition, JoinsAsIfEveryEarlierEventHadBeenHandedOut) {
  const std::int32_t start = 1000;
  const std::int32_t playFrom = start + GetParam();
  MemorySong song(*stream);
  song.AddInstrument(0);
  // The events are not in time order, and 150 and 160 lie past the period of 100, so only the last
  // pass plays them.
  Part& part = song.AddPart(0, 0, {{.time = 10}, {.time = 99}, {.time = 30}, {.time = 150}, {.time = 160}}, 100);
  song.AddSpart(&part, start, 50);
  song.Finish();

  Part reference = part;
  // A spart count of 50 means 49 passes left after the first.
  reference.repeatsLeft = 49;
  reference.pass = 0;
  reference.cursor = 0;
  reference.active = true;
  std::int32_t handed = 0;
  while (NextDueEvent(reference, playFrom - start - 1) != nullptr) ++handed;

  PlayFrom(song.song(), playFrom);
  CatchUp(song.song());
  ASSERT_EQ(song.song().activePartCount, 1);
  // After catching up, the part's clock is the distance from the spart's start to the play-from
  // point.
  EXPECT_EQ(part.clock, playFrom - start);
  EXPECT_EQ(part.pass, reference.pass) << handed << " events passed over";
  EXPECT_EQ(part.repeatsLeft, reference.repeatsLeft);
  EXPECT_EQ(part.cursor, reference.cursor);
  EXPECT_EQ(part.active, reference.active);
}

// The positions sit at and around event times and pass edges: 100 is where the second pass begins,
// 4900 the last pass, 5060 its event at 160, and 9000 lies after the end.
INSTANTIATE_TEST_SUITE_P(PartTimes, CatchUpPosition,
                         ::testing::Values(20, 30, 31, 99, 100, 101, 111, 199, 200, 4899, 4900, 4911, 4999,
                                           5000, 5099, 5161, 9000));

// The later spart is listed first; the tick scan stops at it, so 20 ticks of 59, 1180 ticks in
// all, never reach 8000 and start nothing.
TEST_F(SequencerTest, CatchUpStartsSpartsTheTickScanWaitsBehind) {
  MemorySong song(*stream);
  song.AddInstrument(0);
  Part& later = song.AddPart(0, 0, {{.time = 0}});
  Part& earlier = song.AddPart(1, 0, {{.time = 0}, {.time = 50000}});
  song.AddSpart(&later, 8000);
  song.AddSpart(&earlier, 0);  // out of order: the scan stops at the spart before it
  song.Finish();
  PlayFrom(song.song(), 0);
  for (int b = 0; b < 20; ++b) Tick(song.song(), 59);
  EXPECT_EQ(song.song().activePartCount, 0);
  // Playing from 1000 and ticking runs the catch-up, which starts the spart at 0 that the scan was
  // waiting behind, with its clock at 1000.
  PlayFrom(song.song(), 1000);
  Tick(song.song(), 59);
  ASSERT_EQ(song.song().activePartCount, 1);
  EXPECT_EQ(song.song().activeParts[0].part, &earlier);
  EXPECT_EQ(earlier.clock, 1000);
}

// A song whose values lie far outside the model's limits plays without reading or writing
// outside any array and without a sample that is not finite (the sanitizer builds check the
// memory side).
struct HostileCase {
  const char* name;
  void (*spoil)(Song& song, Part& part);
};

class HostileSong : public EngineTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileSong, PlaysWithinItsArrays) {
  MemorySong song(*stream);
  // The song is built sound first; each case spoils it only after Finish, so MemorySong works with
  // valid values and only playback meets the bad ones.
  song.AddInstrument(0, 4, 0.25f);
  Part& part = song.AddPart(0, 0, {{.time = 0, .length = 100}, {.time = 200, .note = 60}}, 300);
  song.AddSpart(&part, 0, 4);
  // One part is shared by two sparts, so a spoiled part field affects both of them.
  song.AddSpart(&part, 100000, 2);
  // The knob record keeps a pointer to this float; being static, it outlives the test body.
  static float knob = 0.0f;
  song.AddKnobrec(&knob, {{0, 0.5f}, {5000, 0.7f}}, 0.2f);
  song.Finish();
  GetParam().spoil(song.song(), part);
  // Playback starts at playStart, so the case that spoils it begins near the top of the int32
  // range.
  PlayFrom(song.song(), song.song().playStart);
  const std::vector<float> out = Render(400);
  // Every rendered sample must be finite, even when the song holds NaN and infinite values.
  for (float sample : out) ASSERT_TRUE(std::isfinite(sample));
  // Stopping and then playing from 50000 sends the spoiled song through the catch-up path as well.
  Stop(song.song());
  PlayFrom(song.song(), 50000);
  Render(4);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HostileSong,
    ::testing::Values(
        HostileCase{"HugeSpartCount", [](Song& s, Part&) { s.numSparts = INT32_MAX; }},
        HostileCase{"NegativeSpartCount", [](Song& s, Part&) { s.numSparts = -3; }},
        HostileCase{"EventCountBeyondTheEvents", [](Song&, Part& p) { p.eventCount = 5000; }},
        HostileCase{"NegativeEventCount", [](Song&, Part& p) { p.eventCount = -1; }},
        HostileCase{"ExtremeRepeatAndPeriod",
                    [](Song& s, Part& p) {
                      p.period = 1;
                      // The two entries get the largest and the smallest int32 repeat counts, with
                      // a period of 1.
                      s.parts[0].repeatCount = INT32_MAX;
                      s.parts[1].repeatCount = INT32_MIN;
                    }},
        HostileCase{"HugePeriod", [](Song&, Part& p) { p.period = INT32_MAX; }},
        HostileCase{"ExtremeStarts",
                    [](Song& s, Part&) {
                      s.parts[0].start = INT32_MIN;
                      // The two entries start at the int32 extremes, before and after any song
                      // time.
                      s.parts[1].start = INT32_MAX;
                    }},
        HostileCase{"ExtremeRows",
                    [](Song& s, Part&) {
                      s.parts[0].row = INT32_MIN;
                      // Rows at both int32 extremes, far outside the 1..57 that can play.
                      s.parts[1].row = INT32_MAX;
                    }},
        HostileCase{"GearstackIndexOutside",
                    [](Song&, Part& p) {
                      p.gearstack = nullptr;
                      // No gearstack together with an index far past any slot.
                      p.gearstackIndex = 999;
                    }},
        HostileCase{"NotesAndVelocitiesOutside",
                    [](Song&, Part& p) {
                      p.events[0].note = 500;
                      p.events[0].slideLength = 10;
                      // The note is out of range, the slide length applies to it, and the second
                      // event's velocity is NaN.
                      p.events[1].velocity = std::numeric_limits<float>::quiet_NaN();
                    }},
        HostileCase{"SongEndAtTheBottom",
                    [](Song& s, Part&) {
                      s.songEnd = INT32_MIN;
                      s.loop = true;
                      // The song end and loop start are both at the int32 minimum, with looping
                      // on.
                      s.loopStart = INT32_MIN;
                    }},
        HostileCase{"SongEndAtTheTop",
                    [](Song& s, Part&) {
                      s.songEnd = INT32_MAX;
                      // Playback starts 100 ticks below the int32 maximum, so one block's ticks
                      // would carry the clock past it.
                      s.playStart = INT32_MAX - 100;
                    }},
        HostileCase{"KnobrecCountAndEntriesOutside",
                    [](Song& s, Part&) {
                      s.numKnobrecs = 100000;
                      s.knobrecs[0].numEntries = 1 << 30;
                      // The counts are far beyond the knob record arrays, and the cursor is
                      // negative.
                      s.knobrecs[0].cursor = -50;
                    }},
        HostileCase{"KnobValuesNotFinite", [](Song& s, Part&) {
                      s.knobrecs[0].values[0] = std::numeric_limits<float>::quiet_NaN();
                      // A NaN and an infinite knob value, to be carried through into the sound.
                      s.knobrecs[0].values[1] = std::numeric_limits<float>::infinity();
                    }}),
    NameOfCase());

}  // namespace
}  // namespace zek::test
