// How swave sounds: one-shot playback per pitch class, the span read, and what knobs and notes
// can do to a voice. Hostile knobs and velocities are tested for every type in tests/types.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "base/notetable.h"
#include "instruments/swave/swave.h"

namespace zek {
namespace {

constexpr int kBlock = 128;

class SwaveRender : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildNoteTables();
    framesPer1600Ticks = 3445;
  }
  // Slot `slot` holds n frames of a ramp that makes every frame recognisable.
  void FillSlot(int slot, int n) {
    swave.block.frameCount[slot] = n;
    swave.samples[slot].resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) swave.samples[slot][static_cast<std::size_t>(i)] = 0.001f * static_cast<float>(i + 1);
  }
  // Renders `blocks` blocks and returns the left channel (zeros for silent blocks).
  std::vector<float> Render(int blocks) {
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
      const AudioBlock block = swave.Render(kBlock);
      for (int i = 0; i < kBlock; ++i) {
        out.push_back(block.frames == 0 ? 0.0f : block.left[i]);
        if (block.frames != 0) {
          EXPECT_EQ(block.right[i], block.left[i]) << "mono: right copies left";
        }
      }
      if (block.frames != 0) {
        EXPECT_TRUE(block.mono);
      }
    }
    return out;
  }
  SwaveVoice& voice(int v) { return *static_cast<SwaveVoice*>(swave.voices[v]); }

  Swave swave;
};

TEST_F(SwaveRender, AtUnitSpeedASlotPlaysEachFrameOnceAndStopsWhereItsSampleEnds) {
  FillSlot(3, 300);
  swave.block.level[3] = 0.25f;  // gain 0.5
  // A length of one tick releases the note after the first block: a release does not shorten it.
  swave.NoteOn(15, 0.8f, 1, 0, -1);
  const std::vector<float> out = Render(3);
  for (int i = 0; i < 299; ++i) ASSERT_FLOAT_EQ(out[static_cast<std::size_t>(i)], 0.001f * static_cast<float>(i + 1) * 0.5f * 0.8f) << i;
  for (std::size_t i = 299; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_FALSE(swave.IsSounding()) << "stopped in the block where the position reached 300";
  EXPECT_EQ(swave.Render(kBlock).frames, 0);
}

TEST_F(SwaveRender, EveryOctaveOfAPitchClassPlaysTheSameSlotTheSameWay) {
  FillSlot(0, 1000);
  swave.block.speed[0] = 0.8f;
  std::vector<float> reference;
  for (int note : {0, 12, 60, 108}) {
    SCOPED_TRACE(note);
    swave.Silence();
    swave.NoteOn(note, 1.0f, -1, 0, -1);
    const std::vector<float> out = Render(4);
    if (reference.empty()) reference = out;
    EXPECT_EQ(out, reference);
  }
}

TEST_F(SwaveRender, AnEmptySlotStopsTheVoiceAtItsFirstBlock) {
  swave.NoteOn(4, 1.0f, -1, 0, -1);  // slot 4 has no sample
  EXPECT_TRUE(swave.IsSounding());
  EXPECT_EQ(swave.voices[0]->Render(swave.buffers, 0), 0);
  EXPECT_FALSE(swave.IsSounding());
  EXPECT_EQ(swave.Render(kBlock).frames, 0);
}

TEST_F(SwaveRender, LevelZeroStopsTheSlotsVoicesAtTheNextBlockAndRaisingItDoesNotRestartThem) {
  FillSlot(0, 5000);
  FillSlot(1, 5000);
  swave.block.level[1] = 0.5f;
  swave.NoteOn(0, 1.0f, -1, 0, -1);
  swave.NoteOn(12, 1.0f, -1, 0, -1);
  swave.NoteOn(1, 1.0f, -1, 0, -1);
  Render(2);
  swave.block.level[0] = 0.0f;
  Render(1);
  EXPECT_FALSE(voice(0).sounding);
  EXPECT_FALSE(voice(1).sounding);
  EXPECT_TRUE(voice(2).sounding) << "another slot plays on";
  swave.block.level[0] = 1.0f;
  Render(1);
  EXPECT_FALSE(voice(0).sounding);
  EXPECT_FALSE(voice(1).sounding);
}

TEST_F(SwaveRender, NotesOfOnePitchClassLayerAndThe33rdTakesTheOldestVoice) {
  FillSlot(0, 5000);
  swave.NoteOn(0, 1.0f, -1, 0, -1);
  swave.NoteOn(0, 1.0f, -1, 0, -1);
  const std::vector<float> two = Render(1);
  EXPECT_FLOAT_EQ(two[10], 2.0f * 2.0f * 0.011f) << "two voices, gain 2 each";
  for (int n = 2; n < 32; ++n) swave.NoteOn(12 * (n % 10), 1.0f, -1, 0, -1);
  Render(1);
  swave.NoteOn(24, 1.0f, -1, 0, -1);  // all 32 sound; voices 0 and 1 are the oldest, 0 comes first
  EXPECT_EQ(voice(0).position, 0.0f);
  EXPECT_EQ(voice(1).position, 256.0f);
  EXPECT_EQ(voice(31).position, 128.0f);
}

struct SpanCase {
  float f0, f1, expected;
};

TEST(SwaveReadSpan, InterpolatesBelowOneFrameAndAveragesTheAreaFromOneFrameOn) {
  const float data[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  const SpanCase cases[] = {
      {0.0f, 0.0625f, 1.0f},                        // x 0..0.5: interpolate at 0
      {0.1875f, 0.25f, 0.5f * 2.0f + 0.5f * 4.0f},  // x 1.5..2: interpolate at 1.5
      {0.875f, 0.9375f, 128.0f},                    // x 7..7.5: the neighbour is limited to the last frame
      {0.125f, 0.25f, 2.0f},                        // x 1..2: exactly frame 1
      {0.1875f, 0.5f, (0.5f * 2.0f + 4.0f + 8.0f) / 2.5f},  // x 1.5..4: half of 1, 2, 3, none of 4
      {0.25f, 0.6875f, (4.0f + 8.0f + 16.0f + 0.5f * 32.0f) / 3.5f},  // x 2..5.5
      {0.75f, 1.0f, (64.0f + 1.0f * 128.0f) / 2.0f},  // x 6..8: the end frame is limited to 7
  };
  for (const SpanCase& c : cases) {
    EXPECT_FLOAT_EQ(ReadSpan(c.f0, c.f1, data, 8), c.expected) << c.f0 << ".." << c.f1;
  }
}

TEST_F(SwaveRender, AVoiceWhosePositionCanNoLongerAdvanceStops) {
  // At speed 0 a step is 0.2 frames, which a float position from 2^22 on can no longer add:
  // the voice would hold one value for ever.
  FillSlot(0, (1 << 22) + 1000);
  swave.block.speed[0] = 0.0f;
  swave.NoteOn(0, 1.0f, -1, 0, -1);
  voice(0).position = static_cast<float>(1 << 22);
  Render(1);
  EXPECT_FALSE(voice(0).sounding);
}

// The positions a voice reaches block by block, wherever it starts: a step of one sample frame
// (speed 0.5) adds exactly, and the render may then take the positions without a chain of adds;
// near 2^23 the adds round and it may not. Either way position and fraction must keep the bits of
// the chain `position += step`, frame by frame, and the voice must stop in the frame that reaches
// the sample's end.
TEST_F(SwaveRender, PositionsKeepTheBitsOfTheFrameByFrameAdds) {
  struct Case {
    float speed;
    float start;
    int sampleFrames;
  };
  const Case cases[] = {
      {0.5f, 0.0f, 300},                         // ends within the third block
      {0.5f, 0.0f, 384},                         // ends on the last frame of a block
      {0.5f, 1.0f, 4096},                        // whole blocks
      {0.5f, 0.25f, 4096},                       // a start off the step's grid
      {0.5f, 4194000.0f, 4194600},               // crosses 2^22, where float spacing grows to 0.5
      {0.847791255f, 4194303.75f, 4194900},      // a step of 2.5 across 2^22 from off the wider spacing
      {0.5f, 8388500.0f, 8389000},               // crosses 2^23, where a step of 1 still adds exactly
      {0.5f, 8388607.5f, 8389000},               // 2^23 - 0.5: the next add rounds
      {0.0f, 0.0f, 4096},                        // a step of 0.2
      {0.7f, 3.0f, 4096},                        // a step of 1.768
  };
  for (const Case& c : cases) {
    Swave instrument;
    instrument.block.frameCount[0] = c.sampleFrames;
    instrument.samples[0].assign(static_cast<std::size_t>(c.sampleFrames), 0.25f);
    instrument.block.speed[0] = c.speed;
    instrument.NoteOn(0, 1.0f, -1, 0, -1);
    auto& v = *static_cast<SwaveVoice*>(instrument.voices[0]);
    v.position = c.start;
    const float twiceSpeed = 2.0f * c.speed;
    const float step = 0.8f * (twiceSpeed * twiceSpeed) + 0.2f;
    const auto end = static_cast<float>(c.sampleFrames);
    float position = c.start;
    float fraction = v.fraction;
    bool sounding = true;
    for (int block = 0; block < 4 && sounding; ++block) {
      for (int i = 0; i < kBlock; ++i) {
        position += step;
        if (!(position < end)) {
          sounding = false;
          break;
        }
        fraction = position / end;
      }
      instrument.Render(kBlock);
      const std::string where = "speed " + std::to_string(c.speed) + " from " + std::to_string(c.start) +
                                ", block " + std::to_string(block);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(v.position), std::bit_cast<std::uint32_t>(position)) << where;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(v.fraction), std::bit_cast<std::uint32_t>(fraction)) << where;
      ASSERT_EQ(v.sounding, sounding) << where;
    }
  }
}

}  // namespace
}  // namespace zek
