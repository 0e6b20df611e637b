// The echo leaves out taps that read only silence, zeroes its rings only as they are used (rings
// reused from an earlier echo included), and keeps its tap table between blocks: every output must keep the bits of the echo computed in
// full over zeroed rings, tap group by tap group, frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <string>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "effects/gapan/echochunkmap.h"
#include "effects/gapan/echoringstore.h"
#include "effects/gapan/gapanecho.h"

namespace zek {
namespace {

// Every tap summed, in groups of four and then singly, frame by frame, for one channel: the
// arithmetic the echo promises to keep.
std::vector<float> FullEcho(const std::vector<float>& input, const GapanEcho& taps, float level) {
  std::vector<float> ring(kEchoRingFrames, 0.0f);
  std::vector<float> output(input.size());
  float prevIn = 0.0f;
  float offset = 0.0f;
  const auto read = [&](std::int32_t w, int j) {
    return ring[static_cast<std::size_t>((w - taps.tapDelayFrames[j]) & kEchoRingMask)] * taps.tapWeight[j];
  };
  for (std::size_t i = 0; i < input.size(); ++i) {
    const std::int32_t w = static_cast<std::int32_t>(i) & kEchoRingMask;
    ring[static_cast<std::size_t>(w)] = (input[i] + prevIn) * level * 0.5f;
    prevIn = input[i];
    float sum = 0.0f;
    int j = 0;
    for (; j + 4 <= taps.tapCount; j += 4) sum += read(w, j) + read(w, j + 1) + read(w, j + 2) + read(w, j + 3);
    for (; j < taps.tapCount; ++j) sum += read(w, j);
    offset = offset + (sum - offset) * 0.001f;
    output[i] = input[i] + sum - offset;
  }
  return output;
}

struct SilenceCase {
  const char* name;
  float echoTime;
  float echoDensity;              // 0.0125 gives 19 taps: four groups and three single taps
  std::int32_t blockFrames;       // what each Process call gets
  std::int32_t totalFrames;
  std::vector<std::int32_t> hits;  // frames holding a sample; all others are +0
  float hitValue;
  bool negativeZeros;             // the silent frames hold -0 instead of +0
  float place = -1.0f;            // every table entry, or random entries when negative
  bool varied = false;            // each hit scaled by its own factor, so that sums round by their order
};

// Frames first .. first + count - 1.
std::vector<std::int32_t> Burst(std::int32_t first, std::int32_t count) {
  std::vector<std::int32_t> frames(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) frames[static_cast<std::size_t>(i)] = first + i;
  return frames;
}

const SilenceCase kSilenceCases[] = {
    {"one sample at the last frame of a chunk", 0.05f, 0.0125f, 128, 9000, {63}, 1.0f, false},
    {"one sample at the first frame of a chunk", 0.05f, 0.0125f, 128, 9000, {64}, -0.5f, false},
    {"samples either side of the ring's end, read across the mirrored head", 0.02f, 1.0f, 128, 70000,
     {65535, 65536, 65536 + 127, 65536 + 128}, 0.75f, false},
    {"a ring written over with silence after the wrap", 0.0f, 0.0125f, 128, 140000, {5, 1000, 65536 + 3000}, 1.0f,
     false},
    {"blocks that do not line up with the chunks", 0.3f, 0.0125f, 100, 30000, {127, 128, 191, 20000}, 0.25f, false},
    {"the longest delay, in passes of five frames", 1.0f, 0.0125f, 128, 67000, {0, 63, 64, 1500}, 1.0f, false},
    {"negative zeros around the samples", 0.05f, 0.5f, 128, 12000, {300, 301}, 2.0f, true},
    {"every tap just behind the next write", 1.0f, 0.0125f, 128, 66000, {0, 65, 300}, 1.0f, false, 1.0f},
    {"nothing but negative zeros", 0.05f, 0.5f, 128, 6000, {}, 0.0f, true},
    {"a burst of sound that part of each group of taps reads", 0.6f, 1.0f, 128, 45000, Burst(3000, 1500), 0.9f,
     false, -1.0f, true},
};

void PrintTo(const SilenceCase& c, std::ostream* out) { *out << c.name; }

class EchoSilence : public testing::TestWithParam<SilenceCase> {};

TEST_P(EchoSilence, KeepsTheBitsOfTheFullSum) {
  const SilenceCase& c = GetParam();
  std::minstd_rand generator(7);
  std::uniform_real_distribution<float> place(0.0f, 1.0f);
  float table[kEchoMaxTaps];
  for (float& entry : table) entry = c.place >= 0.0f ? c.place : place(generator);

  std::vector<float> input(static_cast<std::size_t>(c.totalFrames), c.negativeZeros ? -0.0f : 0.0f);
  std::uniform_real_distribution<float> factor(-1.0f, 1.0f);
  for (const std::int32_t hit : c.hits) input[static_cast<std::size_t>(hit)] = c.hitValue * (c.varied ? factor(generator) : 1.0f);

  auto echo = std::make_unique<GapanEcho>();
  echo->Allocate();
  // Fresh rings are uninitialised: whatever they hold must never reach a sum.
  std::fill_n(echo->delayLeft.get(), kEchoRingFrames, NAN);
  std::fill_n(echo->delayRight.get(), kEchoRingFrames, -INFINITY);
  echo->BuildTaps(table, c.echoTime, c.echoDensity);
  const float level = 0.5f;
  std::vector<float> left = input;
  std::vector<float> right(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) right[i] = -input[i];  // the right ring is summed too
  const std::vector<float> expectedLeft = FullEcho(left, *echo, level);
  const std::vector<float> expectedRight = FullEcho(right, *echo, level);
  for (std::int32_t done = 0; done < c.totalFrames; done += c.blockFrames) {
    const std::int32_t frames = std::min(c.blockFrames, c.totalFrames - done);
    echo->BuildTaps(table, c.echoTime, c.echoDensity);
    echo->Process(left.data() + done, right.data() + done, frames, false, level);
  }
  for (std::size_t i = 0; i < input.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(left[i]), std::bit_cast<std::uint32_t>(expectedLeft[i]))
        << "frame " << i << ": " << left[i] << " instead of " << expectedLeft[i];
    ASSERT_EQ(std::bit_cast<std::uint32_t>(right[i]), std::bit_cast<std::uint32_t>(expectedRight[i]))
        << "right frame " << i << ": " << right[i] << " instead of " << expectedRight[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EchoSilence, testing::ValuesIn(kSilenceCases),
                         [](const testing::TestParamInfo<SilenceCase>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Writes `values` one frame at a time from `first` on into a 65536-frame ring and its map.
void WriteFrames(std::vector<float>& ring, EchoChunkMap& map, std::int32_t first, const std::vector<float>& values,
                 std::int32_t step) {
  for (std::size_t done = 0; done < values.size(); done += static_cast<std::size_t>(step)) {
    const std::int32_t n = std::min(step, static_cast<std::int32_t>(values.size() - done));
    const std::int32_t at = (first + static_cast<std::int32_t>(done)) & kEchoRingMask;
    map.Touch(ring.data(), at, n);
    for (std::int32_t i = 0; i < n; ++i) {
      ring[static_cast<std::size_t>((at + i) & kEchoRingMask)] = values[done + static_cast<std::size_t>(i)];
    }
    map.NoteWrites(ring.data(), at, n);
  }
}

TEST(EchoChunkMap, AChunkTurnsSilentOnlyOnceItIsWrittenWholeWithZeros) {
  std::vector<float> ring(kEchoRingFrames, 0.0f);
  EchoChunkMap map;
  map.Reset();
  EXPECT_TRUE(map.AllSilent());

  std::vector<float> values(192, 0.0f);
  values[63] = 1e-30f;
  WriteFrames(ring, map, 0, values, 7);  // chunks 0..2, the sample at the end of chunk 0
  EXPECT_FALSE(map.RunIsSilent(0, 64));
  EXPECT_FALSE(map.RunIsSilent(63, 1));
  EXPECT_TRUE(map.RunIsSilent(64, 128));
  // The mirrored head past the ring's end copies chunk 0.
  EXPECT_FALSE(map.RunIsSilent(kEchoRingFrames - 10, 20));
  EXPECT_TRUE(map.RunIsSilent(kEchoRingFrames - 10, 10));

  // Around the ring to chunk 0 again: half of it written with zeros is not enough.
  WriteFrames(ring, map, 192, std::vector<float>(kEchoRingFrames - 192, 0.0f), 128);
  WriteFrames(ring, map, 0, std::vector<float>(32, -0.0f), 128);
  EXPECT_FALSE(map.RunIsSilent(0, 1));
  WriteFrames(ring, map, 32, std::vector<float>(32, 0.0f), 5);
  EXPECT_TRUE(map.RunIsSilent(0, 128));
  EXPECT_TRUE(map.AllSilent());
}

TEST(EchoChunkMap, AGapInTheWritesKeepsTheChunksItTouchesLive) {
  std::vector<float> ring(kEchoRingFrames, 0.0f);
  EchoChunkMap map;
  map.Reset();
  WriteFrames(ring, map, 0, std::vector<float>(64, 1.0f), 64);
  // Only the second half of chunk 0, not following the last write: chunk 0 may still hold ones.
  WriteFrames(ring, map, 32, std::vector<float>(32, 0.0f), 32);
  EXPECT_FALSE(map.RunIsSilent(0, 64));
  // Written whole from its start, it is known again.
  WriteFrames(ring, map, 0, std::vector<float>(64, 0.0f), 64);
  EXPECT_TRUE(map.AllSilent());
}

TEST(EchoChunkMap, UntouchedChunksReadAsSilenceAndAreZeroedOnceOnFirstUse) {
  std::vector<float> ring(kEchoRingFrames + 128, NAN);  // as uninitialised memory may hold
  EchoChunkMap map;
  map.Reset();
  EXPECT_TRUE(map.RunIsSilent(100, 128));
  map.Touch(ring.data(), kEchoRingFrames - 1, 2);  // the last chunk, and chunk 0 through the head
  EXPECT_EQ(ring[kEchoRingFrames - 64], 0.0f);
  EXPECT_EQ(ring[63], 0.0f);
  EXPECT_TRUE(std::isnan(ring[kEchoRingFrames - 65]));
  EXPECT_TRUE(std::isnan(ring[64]));
  WriteFrames(ring, map, 0, std::vector<float>(10, 0.5f), 10);
  map.Touch(ring.data(), 0, 64);  // written since: kept
  EXPECT_EQ(ring[5], 0.5f);
  EXPECT_FALSE(map.RunIsSilent(kEchoRingFrames - 1, 2));
}

TEST(EchoChunkMap, NaNAndInfinityAreLive) {
  for (const float value : {NAN, INFINITY, -INFINITY, -1e-38f}) {
    std::vector<float> ring(kEchoRingFrames, 0.0f);
    EchoChunkMap map;
    map.Reset();
    WriteFrames(ring, map, 0, {0.0f, value}, 2);
    EXPECT_FALSE(map.RunIsSilent(1, 1)) << value;
  }
}

TEST(EchoChunkMap, ARunIsSilentExactlyWhenEveryChunkItReadsHoldsOnlyZeros) {
  // Sound only in the first and last frames of some chunks, the rest +-0, part of the ring left
  // untouched; the runs start on either side of chunk edges and of the ring's end, and reach
  // one, two or three chunks.
  std::vector<float> ring(kEchoRingFrames, 0.0f);
  EchoChunkMap map;
  map.Reset();
  std::vector<float> values(kEchoRingFrames - 6400, 0.0f);
  std::minstd_rand generator(11);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t inChunk = i % EchoChunkMap::kChunkFrames;
    if ((inChunk == 0 || inChunk == 63) && generator() % 3 == 0) values[i] = 0.5f;
    if (generator() % 7 == 0 && values[i] == 0.0f) values[i] = -0.0f;
  }
  WriteFrames(ring, map, 0, values, 100);
  values.assign(3000, 0.0f);
  values[2999] = 1e-30f;  // the last frame of the ring: read through the mirrored head
  WriteFrames(ring, map, kEchoRingFrames - 3000, values, 128);
  std::vector<std::int32_t> starts;
  for (std::int32_t chunk = 0; chunk < EchoChunkMap::kChunks; chunk += 3) {
    for (const std::int32_t offset : {-64, -63, -1, 0, 1, 62}) {
      starts.push_back((chunk * EchoChunkMap::kChunkFrames + offset) & kEchoRingMask);
    }
  }
  for (const std::int32_t start : starts) {
    for (const std::int32_t frames : {1, 2, 63, 64, 65, 66, 127, 128}) {
      bool silent = true;
      const std::int32_t firstChunk = start / EchoChunkMap::kChunkFrames;
      const std::int32_t lastChunk = (start + frames - 1) / EchoChunkMap::kChunkFrames;
      for (std::int32_t c = firstChunk; c <= lastChunk; ++c) {
        const std::int32_t chunkStart = (c % EchoChunkMap::kChunks) * EchoChunkMap::kChunkFrames;
        for (std::int32_t i = 0; i < EchoChunkMap::kChunkFrames; ++i) {
          silent &= ring[static_cast<std::size_t>(chunkStart + i)] == 0.0f;
        }
      }
      ASSERT_EQ(map.RunIsSilent(start, frames), silent) << "start " << start << ", " << frames << " frames";
    }
  }
}

// A ring comes back to the store when its echo goes and is handed to the next echo as it was.
TEST(GapanEchoRings, ARingKeptFromAnEarlierEchoNeverBringsItsValuesIntoASum) {
  float table[kEchoMaxTaps];
  std::minstd_rand generator(5);
  std::uniform_real_distribution<float> place(0.0f, 1.0f);
  for (float& entry : table) entry = place(generator);
  {
    auto earlier = std::make_unique<GapanEcho>();
    earlier->Allocate();
    std::fill_n(earlier->delayLeft.get(), kEchoRingFrames + 128, NAN);
    std::fill_n(earlier->delayRight.get(), kEchoRingFrames + 128, 1.0f);
  }
  const std::int32_t keptBefore = EchoRingsKept();
  ASSERT_GE(keptBefore, 2);
  auto echo = std::make_unique<GapanEcho>();
  echo->Allocate();
  EXPECT_EQ(EchoRingsKept(), keptBefore - 2);
  echo->BuildTaps(table, 0.1f, 0.5f);
  const float level = 0.5f;
  std::vector<float> left(20480, 0.0f);  // 160 blocks
  left[3] = 1.0f;
  left[7000] = -0.5f;
  std::vector<float> right(left.size(), 0.0f);
  right[100] = 0.25f;
  const std::vector<float> expectedLeft = FullEcho(left, *echo, level);
  const std::vector<float> expectedRight = FullEcho(right, *echo, level);
  for (std::size_t done = 0; done < left.size(); done += 128) {
    echo->Process(left.data() + done, right.data() + done, 128, false, level);
  }
  for (std::size_t i = 0; i < left.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(left[i]), std::bit_cast<std::uint32_t>(expectedLeft[i])) << "frame " << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(right[i]), std::bit_cast<std::uint32_t>(expectedRight[i])) << "right " << i;
  }
}

TEST(GapanEchoRings, TheStoreKeepsNoMoreThanItsLimitAndFreesThemAllOnRequest) {
  std::vector<std::unique_ptr<GapanEcho>> echoes;
  for (std::int32_t i = 0; i < kEchoRingsKept / 2 + 3; ++i) {
    echoes.push_back(std::make_unique<GapanEcho>());
    echoes.back()->Allocate();
  }
  echoes.clear();
  EXPECT_EQ(EchoRingsKept(), kEchoRingsKept);
  FreeKeptEchoRings();
  EXPECT_EQ(EchoRingsKept(), 0);
}

TEST(GapanEchoTaps, ARebuildGivesWhatAFreshBuildGives) {
  float table[kEchoMaxTaps];
  std::minstd_rand generator(3);
  std::uniform_real_distribution<float> place(0.0f, 1.0f);
  for (float& entry : table) entry = place(generator);
  struct Build {
    int entry;  // the table entry changed before the build, or -1
    float value;
    float echoTime;
    float echoDensity;
  };
  const Build builds[] = {
      {-1, 0.0f, 0.5f, 1.0f},      {-1, 0.0f, 0.5f, 1.0f},  {0, 0.9f, 0.5f, 1.0f},   {255, 0.1f, 0.5f, 1.0f},
      {-1, 0.0f, 0.25f, 1.0f},     {-1, 0.0f, 0.25f, 0.3f}, {10, NAN, 0.25f, 0.3f},  {10, -0.0f, 0.25f, 0.3f},
      {10, 0.0f, 0.25f, 0.3f},     {-1, 0.0f, -0.0f, 0.3f}, {-1, 0.0f, 0.0f, 0.3f},  {-1, 0.0f, NAN, NAN},
  };
  auto kept = std::make_unique<GapanEcho>();
  for (const Build& b : builds) {
    if (b.entry >= 0) table[b.entry] = b.value;
    kept->BuildTaps(table, b.echoTime, b.echoDensity);
    auto fresh = std::make_unique<GapanEcho>();
    fresh->BuildTaps(table, b.echoTime, b.echoDensity);
    ASSERT_EQ(kept->tapCount, fresh->tapCount);
    EXPECT_EQ(kept->longestDelayFrames, fresh->longestDelayFrames);
    for (int j = 0; j < fresh->tapCount; ++j) {
      ASSERT_EQ(kept->tapDelayFrames[j], fresh->tapDelayFrames[j]) << j;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(kept->tapWeight[j]), std::bit_cast<std::uint32_t>(fresh->tapWeight[j]))
          << j;
    }
  }
}

}  // namespace
}  // namespace zek
