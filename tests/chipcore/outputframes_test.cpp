// The output options over a run of frames against their per-frame steps: every value and the
// state left behind the same, for clocks slower and faster than the frames, closed gates and
// targets of any float.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "instruments/common/knobs.h"
#include "instruments/common/outputframes.h"

namespace zek {
namespace {

// Three parallel per-frame arrays of equal length, one entry per frame. The gates are held as
// bytes because std::vector<bool> packs its bits and has no data() that could be passed on as a
// bool pointer.
struct Frames {
  std::vector<float> clocks;
  std::vector<float> targets;
  std::vector<char> open;  // bool, as a byte each
};

// Makes 500 frames from the given seed, so each case repeats exactly. Each clock is uniform
// between slowest and fastest. About one target in 50 is NaN and one in 50 is 1e30; the rest are
// uniform in [-1.5, 1.5). About seven gates in eight are open.
Frames RandomFrames(float slowest, float fastest, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> clock(slowest, fastest);
  std::uniform_real_distribution<float> target(-1.5f, 1.5f);
  Frames f;
  for (int i = 0; i < 500; ++i) {
    f.clocks.push_back(clock(random));
    const auto pick = random() % 50;
    f.targets.push_back(pick == 0 ? std::numeric_limits<float>::quiet_NaN() : pick == 1 ? 1.0e30f : target(random));
    f.open.push_back(random() % 8 != 0);
  }
  return f;
}

// Runs the same frames two ways from identical starting state: in chunks through CrushFrames, and
// one by one through Next on copies. It then compares every value and the state left behind by bit
// pattern, so NaN and signed zeros must match exactly.
template <bool kSmooth>
void ExpectFrameByFrameValues(const Frames& f, const char* what) {
  DeltaCrusher crusher;
  crusher.Restart();
  Smoother smoother;
  // The smoother starts moving rather than at rest, so the run has to carry a nonzero velocity the
  // same way the single steps do.
  smoother.pos = 0.3f;
  smoother.vel = -0.01f;
  DeltaCrusher crusherRef = crusher;
  Smoother smootherRef = smoother;
  std::vector<float> values = f.targets;
  const int count = static_cast<int>(values.size());
  // In runs of a chunk's length and less, as voices call it.
  for (int done = 0; done < count; done += 128) {
    // With 500 frames the chunks are 128, 128, 128 and 116, so the last run is shorter than a full
    // chunk.
    const int n = count - done < 128 ? count - done : 128;
    CrushFrames<kSmooth>(crusher, smoother, f.clocks.data() + done, reinterpret_cast<const bool*>(f.open.data()) + done,
                         n, values.data() + done);
  }
  for (int i = 0; i < count; ++i) {
    float v = 0.0f;
    // A closed frame gives 0 without calling Next, so the crusher's clock and level do not advance
    // on it.
    if (f.open[i]) v = crusherRef.Next(f.clocks[i], [&] { return f.targets[i]; });
    // SafeSample comes before smoothing, and the batched path has to keep that same order to give
    // identical bits.
    v = SafeSample(v);
    if (kSmooth) v = smootherRef.Next(v, true);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(values[i]), std::bit_cast<std::uint32_t>(v)) << what << " frame " << i;
  }
  EXPECT_EQ(crusher.level, crusherRef.level) << what;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(crusher.phase), std::bit_cast<std::uint32_t>(crusherRef.phase)) << what;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(smoother.pos), std::bit_cast<std::uint32_t>(smootherRef.pos)) << what;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(smoother.vel), std::bit_cast<std::uint32_t>(smootherRef.vel)) << what;
}

TEST(OutputFrames, CrushedRunsGiveThePerFrameValuesAndStateAtEveryClockSpeedWithAndWithoutSmoothing) {
  struct Case {
    const char* what;
    float slowest;
    float fastest;
  };
  const Case cases[] = {
      {"a tick every few frames", 0.01f, 0.9f},
      {"around one tick per frame", 0.9f, 1.1f},
      {"one or two ticks' worth per frame", 1.0f, 2.0f},
      {"many ticks' worth per frame", 2.0f, 207.0f},
      {"every speed", 0.001f, 50.0f},
  };
  // Each case gets its own seed, so the cases see different frames yet stay repeatable.
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    const Frames f = RandomFrames(c.slowest, c.fastest, seed++);
    ExpectFrameByFrameValues<true>(f, c.what);
    ExpectFrameByFrameValues<false>(f, c.what);
  }
}

// SmoothFrames over 300 random values has to match Next called value by value, from pos 1.9 and
// the default velocity.
TEST(OutputFrames, SmoothedRunsGiveThePerFrameValuesAndState) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  std::vector<float> values(300);
  for (float& v : values) v = value(random);
  Smoother run;
  run.pos = 1.9f;
  Smoother single = run;
  std::vector<float> expected = values;
  for (float& v : expected) v = single.Next(v, true);
  SmoothFrames(run, values.data(), static_cast<int>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(values[i]), std::bit_cast<std::uint32_t>(expected[i])) << i;
  }
  EXPECT_EQ(run.pos, single.pos);
  EXPECT_EQ(run.vel, single.vel);
}

}  // namespace
}  // namespace zek
