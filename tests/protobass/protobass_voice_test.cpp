// The protobass voice: pitch, envelopes, restart fade, cutoff envelope, slides. Hostile knobs
// and velocities are tested for every type in tests/types.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/notetable.h"
#include "instruments/protobass/protobass.h"
#include "instruments/protobass/protobassvoice.h"

namespace zek {
namespace {

class ProtobassVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildNoteTables(); }

  static ProtobassVoice& VoiceOf(Protobass& instrument) { return *static_cast<ProtobassVoice*>(instrument.voices[0]); }

  // Renders one sample of the voice alone; returns what it added.
  static float Step(ProtobassVoice& voice) {
    float left = 0.0f;
    float right = 0.0f;
    AudioBlock block{&left, &right, false, 1, false};
    voice.Render(block, 1);
    return left;
  }
  static void Run(ProtobassVoice& voice, int samples) {
    for (int i = 0; i < samples; ++i) Step(voice);
  }

  Protobass a;
  Protobass b;
};

TEST_F(ProtobassVoiceTest, NotesPlayAtTheirWholeHertzWithTheRingRestartingEveryCycle) {
  struct Case {
    int note;
    int hertz;
  };
  for (const Case c : {Case{57, 440}, Case{0, 16}, Case{69, 880}}) {
    SCOPED_TRACE(c.note);
    Protobass instrument;
    ProtobassVoice& voice = VoiceOf(instrument);
    voice.NoteOn(c.note, 1.0f);
    int cycles = 0;
    bool finite = true;
    for (int i = 0; i < 44100; ++i) {
      finite = finite && std::isfinite(Step(voice));
      if (voice.cycleSamples == 0) ++cycles;
    }
    EXPECT_TRUE(finite);
    EXPECT_EQ(voice.freqInt, c.hertz);
    EXPECT_NEAR(cycles, c.hertz, 1);
    EXPECT_EQ(voice.level, 300);  // no release: held at full level
    EXPECT_TRUE(voice.sounding);
  }
}

// The voice works through a block in stretches (its course first, the ring's cosines in one
// batch, then the samples): whole blocks must give, bit for bit, the samples of one frame per
// call, with note-ons, a restart fade, a slide and a release landing between blocks and the end
// of the sound falling inside one.
TEST_F(ProtobassVoiceTest, BlocksGiveTheSamplesOfOneFrameAtATime) {
  struct Event {
    int block;  // before this 128-frame block
    void (*apply)(ProtobassVoice&);
  };
  const Event events[] = {
      {0, [](ProtobassVoice& v) { v.NoteOn(45, 0.8f); }},
      {5, [](ProtobassVoice& v) { v.NoteOn(52, 0.6f); }},  // restarts across four blocks
      {14, [](ProtobassVoice& v) { v.SlideTo(40, 300); }},
      {20, [](ProtobassVoice& v) { v.Release(); }},  // silent 3001 frames later, mid-block
  };
  for (Protobass* instrument : {&a, &b}) {
    instrument->params.cutoff = 0.7f;
    instrument->params.resonance = 0.6f;
    instrument->params.envMod = 0.9f;
    instrument->params.envDecay = 0.3f;
    instrument->params.envCurve = 0.4f;
  }
  ProtobassVoice& blocks = VoiceOf(a);
  ProtobassVoice& frames = VoiceOf(b);
  constexpr int kFrames = 128;
  for (int block = 0; block < 48; ++block) {
    for (const Event& e : events) {
      if (e.block == block) {
        e.apply(blocks);
        e.apply(frames);
      }
    }
    std::vector<float> left(kFrames, 0.0f);
    std::vector<float> right(kFrames, 0.0f);
    AudioBlock buffers{left.data(), right.data(), false, kFrames, false};
    blocks.Render(buffers, kFrames);
    for (int i = 0; i < kFrames; ++i) {
      const float expected = Step(frames);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(left[static_cast<std::size_t>(i)]), std::bit_cast<std::uint32_t>(expected))
          << "block " << block << ", frame " << i;
    }
    ASSERT_EQ(blocks.sounding, frames.sounding) << "after block " << block;
  }
  EXPECT_FALSE(blocks.sounding);
}

TEST_F(ProtobassVoiceTest, ReleaseSoundsExactly3000MoreSamplesFallingToEMinus3) {
  ProtobassVoice& held = VoiceOf(a);
  ProtobassVoice& released = VoiceOf(b);
  held.NoteOn(45, 0.8f);
  released.NoteOn(45, 0.8f);
  Run(held, 1000);
  Run(released, 1000);
  released.Release();
  for (int k = 1; k <= 3000; ++k) {
    const float reference = Step(held);
    const float sample = Step(released);
    ASSERT_NEAR(sample, reference * std::exp(-0.001f * static_cast<float>(k)), 1e-5f) << k;
  }
  EXPECT_EQ(released.level, 0);
  EXPECT_TRUE(released.sounding);
  EXPECT_EQ(Step(released), 0.0f);  // the sample after the last: falls silent
  EXPECT_FALSE(released.sounding);
  EXPECT_EQ(b.Render(128).frames, 0);
}

TEST_F(ProtobassVoiceTest, RestartFadesTheOldSoundWithTheNewVelocityThenStartsFromPhaseZero) {
  ProtobassVoice& old = VoiceOf(a);
  ProtobassVoice& restarted = VoiceOf(b);
  old.NoteOn(40, 0.5f);
  restarted.NoteOn(40, 0.5f);
  Run(old, 2000);
  Run(restarted, 2000);
  restarted.NoteOn(52, 1.0f);
  for (int k = 1; k <= 500; ++k) {
    const float reference = Step(old);
    const float sample = Step(restarted);
    ASSERT_NEAR(sample, reference * 2.0f * std::exp(-0.005f * static_cast<float>(k)), 1e-5f) << k;
  }
  EXPECT_EQ(restarted.phase, 0.0f);
  EXPECT_EQ(restarted.level, 1);
  EXPECT_EQ(restarted.freqInt, static_cast<int>(std::lrint(NoteFrequency[52])));
  Step(restarted);
  EXPECT_EQ(restarted.level, 2);  // a fresh attack
}

TEST_F(ProtobassVoiceTest, CutoffEnvelopeStartsRaisedAndSettlesAtTheBase) {
  a.params.cutoff = 0.0f;
  a.params.envMod = 0.5f;
  a.params.envDecay = 0.2f;
  a.Render(128);  // idle: takes over the knobs
  ProtobassVoice& voice = VoiceOf(a);
  voice.NoteOn(33, 1.0f);
  EXPECT_EQ(voice.cutoffNow, 100.0f);
  Run(voice, 24999);
  EXPECT_GT(voice.cutoffNow, 0.0f);
  Step(voice);
  EXPECT_EQ(voice.cutoffNow, 0.0f);

  // Fully open: 712, past the brightest shape and with a negative ring term; still finite.
  b.params.cutoff = 1.0f;
  b.params.envMod = 1.0f;
  b.Render(128);
  ProtobassVoice& bright = VoiceOf(b);
  bright.NoteOn(33, 1.0f);
  EXPECT_EQ(bright.cutoffNow, 712.0f);
  const AudioBlock block = b.Render(128);
  float energy = 0.0f;
  for (int i = 0; i < block.frames; ++i) {
    ASSERT_TRUE(std::isfinite(block.left[i]));
    energy += block.left[i] * block.left[i];
  }
  EXPECT_GT(energy, 0.0f);
}

TEST_F(ProtobassVoiceTest, SlideDividesByTheFirstOrderStepForItsFramesPlusOne) {
  ProtobassVoice& voice = VoiceOf(a);
  voice.NoteOn(57, 1.0f);
  Run(voice, 10);
  voice.SlideTo(69, 441);
  const double ratio = 1.0 + std::log(440.0 / static_cast<double>(NoteFrequency[69])) / 441.0;
  EXPECT_EQ(voice.slideRatio, ratio);
  float expected = 440.0f;
  for (int i = 0; i < 442; ++i) expected = static_cast<float>(expected / ratio);
  Run(voice, 442);
  EXPECT_EQ(voice.freq, expected);
  EXPECT_NEAR(voice.freq, 880.0f, 880.0f * 0.01f);  // close, not snapped
  Run(voice, 100);
  EXPECT_EQ(voice.freq, expected);
}

TEST_F(ProtobassVoiceTest, SlidesOverNoTimeJumpAndWideShortSlidesLandOnTheTarget) {
  ProtobassVoice& voice = VoiceOf(a);
  voice.NoteOn(57, 1.0f);
  Run(voice, 10);
  voice.SlideTo(69, 0);
  EXPECT_EQ(voice.freq, NoteFrequency[69]);
  EXPECT_EQ(voice.freqInt, 880);

  struct Case {
    int from;
    int to;
    int frames;
  };
  for (const Case c : {Case{0, 119, 1}, Case{119, 0, 1}, Case{0, 119, 2}, Case{10, 100, 5}}) {
    SCOPED_TRACE(c.from * 1000 + c.to);
    voice.NoteOn(c.from, 1.0f);
    Run(voice, 600);  // past the restart fade
    voice.SlideTo(c.to, c.frames);
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(std::isfinite(Step(voice)));
      ASSERT_GE(voice.phase, 0.0f);
      ASSERT_LT(voice.phase, 4096.0f);
      ASSERT_GT(voice.freq, 0.0f);
    }
    EXPECT_NEAR(std::log(voice.freq / NoteFrequency[c.to]), 0.0, std::log(2.0) / 12.0);
  }
}

TEST_F(ProtobassVoiceTest, IdleInstrumentReturnsASilentMonoBlock) {
  const AudioBlock silent = a.Render(128);
  EXPECT_EQ(silent.frames, 0);
  a.NoteOn(40, 1.0f, -1, 0, -1);
  const AudioBlock block = a.Render(128);
  EXPECT_EQ(block.frames, 128);
  EXPECT_TRUE(block.mono);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(block.left[i], block.right[i]);
}

}  // namespace
}  // namespace zek
