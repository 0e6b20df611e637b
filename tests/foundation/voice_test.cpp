// Voice allocation, note and slide countdowns at block boundaries, and the shared render.
#include <gtest/gtest.h>

#include "base/notetable.h"
#include "support/testinstrument.h"

namespace zek {
namespace {

using test::TestInstrument;
using test::TestVoiceCall;

class Voices : public ::testing::Test {
 protected:
  void SetUp() override { framesPer1600Ticks = 3445; }
  void TearDown() override { framesPer1600Ticks = 44; }
};

TEST_F(Voices, TakesFirstSilentVoiceThenOldestFirstOnTie) {
  struct Case {
    const char* name;
    bool sounding[4];
    int ages[4];
    int expected;
  } cases[] = {
      {"first silent", {true, false, true, false}, {5, 5, 5, 5}, 1},
      {"oldest", {true, true, true, true}, {10, 30, 30, 5}, 1},
      {"all age 0", {true, true, true, true}, {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    TestInstrument instrument(4);
    for (int i = 0; i < 4; ++i) {
      instrument.voices[i]->sounding = c.sounding[i];
      instrument.voices[i]->age = c.ages[i];
    }
    instrument.NoteOn(60, 1.0f, -1, -1, -1);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(instrument.voice(i).calls.size(), i == c.expected ? 1u : 0u) << c.name << " voice " << i;
    }
    EXPECT_EQ(instrument.voices[c.expected]->age, 0) << c.name;
    EXPECT_EQ(instrument.voices[c.expected]->note, 60) << c.name;
  }
}

TEST_F(Voices, SingleVoiceRestartsOnEveryNote) {
  TestInstrument instrument(1);
  instrument.NoteOn(60, 1.0f, -1, -1, -1);
  instrument.voices[0]->age = 7;
  instrument.NoteOn(62, 1.0f, -1, -1, -1);
  EXPECT_EQ(instrument.voice(0).calls.size(), 2u);
  EXPECT_EQ(instrument.voices[0]->note, 62);
}

// Returns the block index (0-based) after which each kind of call arrived.
int BlockOfCall(TestInstrument& instrument, TestVoiceCall::Kind kind, int maxBlocks) {
  for (int block = 0; block < maxBlocks; ++block) {
    instrument.Render(128);
    for (const TestVoiceCall& call : instrument.voice(0).calls) {
      if (call.kind == kind) return block;
    }
  }
  return -1;
}

TEST_F(Voices, NoteLengthReleasesAtTheEndOfTheBlockWhereItRunsOut) {
  TestInstrument instrument(1);
  instrument.NoteOn(60, 1.0f, 1000, -1, -1);
  // 59 ticks per 128-frame block: 1000 ticks are used up during the 17th block.
  EXPECT_EQ(BlockOfCall(instrument, TestVoiceCall::Kind::Release, 40), 16);
  EXPECT_EQ(instrument.voices[0]->note, -1);
}

TEST_F(Voices, SlideStartsAfterLengthAndReleaseAfterSlide) {
  TestInstrument instrument(1);
  instrument.voice(0).stopOnRelease = false;
  instrument.NoteOn(60, 1.0f, 500, 67, 300);
  int slideBlock = -1;
  int releaseBlock = -1;
  for (int block = 0; block < 40; ++block) {
    instrument.Render(128);
    for (const TestVoiceCall& call : instrument.voice(0).calls) {
      if (call.kind == TestVoiceCall::Kind::SlideTo && slideBlock < 0) {
        slideBlock = block;
        EXPECT_EQ(call.note, 67);
        EXPECT_EQ(call.value, 645.0f);  // 300 ticks at 3445 frames per 1600 ticks
      }
      if (call.kind == TestVoiceCall::Kind::Release && releaseBlock < 0) releaseBlock = block;
    }
  }
  EXPECT_EQ(slideBlock, 8);     // 500 / 59 -> ninth block
  EXPECT_EQ(releaseBlock, 13);  // 800 / 59 -> fourteenth block
}

TEST_F(Voices, HeldNoteWithSlideSlidesAfterFirstBlockAndIsNeverReleased) {
  TestInstrument instrument(1);
  instrument.NoteOn(60, 1.0f, -1, 64, 0);
  EXPECT_EQ(BlockOfCall(instrument, TestVoiceCall::Kind::SlideTo, 5), 0);
  EXPECT_EQ(BlockOfCall(instrument, TestVoiceCall::Kind::Release, 100), -1);
}

TEST_F(Voices, ReleaseAndSlideDueInOneBlockReleaseFirst) {
  TestInstrument instrument(1);
  instrument.voice(0).stopOnRelease = false;
  instrument.NoteOn(60, 1.0f, 30, 64, 0);  // both fall due after the first block
  instrument.Render(128);
  const auto& calls = instrument.voice(0).calls;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].kind, TestVoiceCall::Kind::Release);
  EXPECT_EQ(calls[2].kind, TestVoiceCall::Kind::SlideTo);
}

TEST_F(Voices, RenderSumsVoicesCopiesMonoAndReturnsSilentBlockWhenQuiet) {
  TestInstrument instrument(3, 0.25f);
  AudioBlock silent = instrument.Render(128);
  EXPECT_EQ(silent.frames, 0);
  EXPECT_EQ(silent.left, nullptr);

  instrument.NoteOn(60, 1.0f, -1, -1, -1);
  instrument.NoteOn(62, 0.5f, -1, -1, -1);
  AudioBlock mono = instrument.Render(128);
  ASSERT_EQ(mono.frames, 128);
  EXPECT_TRUE(mono.mono);
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(mono.left[i], 0.375f);
    EXPECT_EQ(mono.right[i], 0.375f);
  }

  instrument.voice(2).stereo = true;
  instrument.voice(2).level = -0.5f;
  instrument.voices[2]->sounding = true;
  AudioBlock stereo = instrument.Render(128);
  EXPECT_FALSE(stereo.mono);
  EXPECT_EQ(stereo.left[5], -0.125f);
  EXPECT_EQ(stereo.right[5], -0.5f);  // only the stereo voice wrote right: no mono copy

  instrument.Silence();
  EXPECT_FALSE(instrument.IsSounding());
  AudioBlock after = instrument.Render(128);
  EXPECT_EQ(after.frames, 0);
  EXPECT_EQ(instrument.buffers.left[0], 0.0f);  // the first voice cleared the pair anyway
}

TEST_F(Voices, ReleaseAllForcedReachesVoicesWithoutNotes) {
  TestInstrument instrument(2);
  instrument.NoteOn(60, 1.0f, -1, -1, -1);
  instrument.ReleaseAll(false);
  EXPECT_EQ(instrument.voice(0).calls.size(), 2u);
  EXPECT_EQ(instrument.voice(1).calls.size(), 0u);
  instrument.ReleaseAll(false);  // no note held any more: nothing
  EXPECT_EQ(instrument.voice(0).calls.size(), 2u);
  instrument.ReleaseAll(true);
  EXPECT_EQ(instrument.voice(0).calls.size(), 3u);
  EXPECT_EQ(instrument.voice(1).calls.size(), 1u);
}

// Voices whose type renders nothing while silent are left out of the render, which must change
// nothing: idle voices still age, a countdown on a silent voice still falls due, and the buffer
// pair is still cleared for the first voice that does render, whichever voices come before it.
TEST_F(Voices, LeavingOutIdleVoicesKeepsAgesCountdownsAndTheMix) {
  struct Outcome {
    int ages[3];
    int releaseBlock;
    float secondBlockFirstFrame;
  };
  auto play = [](bool idleWhileSilent) {
    TestInstrument instrument(3, 0.25f);
    for (int i = 0; i < 3; ++i) instrument.voices[i]->idleWhileSilent = idleWhileSilent;
    instrument.NoteOn(62, 1.0f, -1, -1, -1);    // voice 0, silenced below: idle
    instrument.NoteOn(64, 1.0f, -1, -1, -1);    // voice 1 sounds after an idle voice
    instrument.NoteOn(60, 1.0f, 1000, -1, -1);  // voice 2, silenced below: only its countdown runs
    instrument.voices[0]->sounding = false;
    instrument.voices[2]->sounding = false;
    Outcome outcome{};
    outcome.releaseBlock = -1;
    float firstFrame = 0.0f;
    for (int block = 0; block < 40; ++block) {
      const AudioBlock out = instrument.Render(128);
      if (block == 1) firstFrame = out.frames > 0 ? out.left[0] : -1.0f;
      if (outcome.releaseBlock < 0 && instrument.voice(2).calls.back().kind == TestVoiceCall::Kind::Release) {
        outcome.releaseBlock = block;
      }
    }
    outcome.secondBlockFirstFrame = firstFrame;
    for (int i = 0; i < 3; ++i) outcome.ages[i] = instrument.voices[i]->age;
    return outcome;
  };
  const Outcome rendered = play(false);
  const Outcome leftOut = play(true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(leftOut.ages[i], rendered.ages[i]) << "voice " << i;
  EXPECT_EQ(leftOut.releaseBlock, rendered.releaseBlock);
  EXPECT_EQ(leftOut.secondBlockFirstFrame, rendered.secondBlockFirstFrame);
  EXPECT_EQ(rendered.ages[0], 40);
  EXPECT_EQ(rendered.releaseBlock, 16);
  EXPECT_EQ(rendered.secondBlockFirstFrame, 0.25f);
}

}  // namespace
}  // namespace zek
