// What a vsmp sample does at its loop end when the loop has no length: switched on with equal
// ends (0 and 0 included) the position passes the end unchanged, so the sample plays through
// and then holds its last frame; switched off the sound ends there.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/notetable.h"
#include "instruments/vsmp/vsmp.h"

namespace zek {
namespace {

constexpr int kSampleFrames = 60;

enum class After { kHoldsLastFrame, kSilent };

struct LoopCase {
  const char* name;
  bool loopOn;
  float loopStart, loopEnd;  // fractions of the sample
  bool playsThrough;         // false: silent from the first frame
  After after;
};

const LoopCase kCases[] = {
    {"loop on, both ends 0", true, 0.0f, 0.0f, true, After::kHoldsLastFrame},
    {"loop on, both ends 0.4", true, 0.4f, 0.4f, true, After::kHoldsLastFrame},
    {"loop off, end 1", false, 0.0f, 1.0f, true, After::kSilent},
    {"loop off, both ends 0", false, 0.0f, 0.0f, false, After::kSilent},
};

// At the root note a frame reads one sample frame (interpolated); an octave up two, and two
// octaves and a half up about 22 (the averaging read over a span).
constexpr int kNotes[] = {36, 48, 66};

// Frame k holds (k + 1) / n: rising, never 0, its last frame 1.
std::vector<float> RisingSample() {
  std::vector<float> values(kSampleFrames);
  for (int k = 0; k < kSampleFrames; ++k) {
    values[static_cast<std::size_t>(k)] = static_cast<float>(k + 1) / kSampleFrames;
  }
  return values;
}

TEST(VsmpLoopEnd, AnEmptyLoopSwitchedOnPlaysTheSampleThroughThenHoldsItsLastFrame) {
  BuildNoteTables();
  framesPer1600Ticks = 3445;
  const std::vector<float> sample = RisingSample();
  const float lastFrame = sample.back();
  for (const LoopCase& c : kCases) {
    for (int note : kNotes) {
      SCOPED_TRACE(testing::Message() << c.name << ", note " << note);
      // Default knobs: the held envelope stays at 1, level 1, no drift, no rest in the steps,
      // so each output frame is the sample value read (velocity 1).
      Vsmp vsmp;
      vsmp.SetSample(sample.data(), kSampleFrames);
      vsmp.block.sampleLoop = c.loopOn ? 1 : 0;
      vsmp.block.sampleLoopStart = c.loopStart;
      vsmp.block.sampleLoopEnd = c.loopEnd;
      vsmp.NoteOn(note, 1.0f, -1, 0, -1);
      const auto& voice = *static_cast<const VsmpVoice*>(vsmp.voices[0]);
      const double framesPerFrame = NoteFrequency[note] / NoteFrequency[36];

      // Long enough for the position to run a hundred samples' length past the end.
      std::vector<float> out;
      for (int block = 0; block < 50; ++block) {
        const AudioBlock b = vsmp.Render(128);
        for (int i = 0; i < 128; ++i) {
          const float value = b.frames > 0 ? b.left[i] : 0.0f;
          ASSERT_TRUE(std::isfinite(value));
          out.push_back(value);
        }
        ASSERT_TRUE(std::isfinite(voice.position));
      }

      if (!c.playsThrough) {
        for (float v : out) ASSERT_EQ(v, 0.0f);
        continue;
      }
      // In order: rising from the first frame to the end of the sample, reached after about
      // n / (sample frames per output frame) frames.
      const auto endFrame = static_cast<std::size_t>(kSampleFrames / framesPerFrame);
      ASSERT_GT(out[0], 0.0f);
      for (std::size_t i = 1; i + 2 < endFrame; ++i) ASSERT_GT(out[i], out[i - 1]) << "frame " << i;
      if (c.after == After::kHoldsLastFrame) {
        for (std::size_t i = endFrame + 1; i < out.size(); ++i) ASSERT_EQ(out[i], lastFrame) << "frame " << i;
        EXPECT_EQ(voice.lastValue, lastFrame);
        EXPECT_FALSE(voice.released);
        EXPECT_TRUE(voice.sounding);
        EXPECT_GT(voice.position, 100.0f);
      } else {
        for (std::size_t i = endFrame + 1; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "frame " << i;
        EXPECT_TRUE(voice.released);
      }
    }
  }
}

}  // namespace
}  // namespace zek
