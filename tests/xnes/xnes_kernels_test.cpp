// The xnes block loops (instruments/xnes/xneskernels.h): both builds give, frame by frame, the
// very float of the scalar rules, for every lane of a vector and the frames after the vectors,
// over inputs at the rules' edges: wrapped spans, thresholds exactly at a phase, empty spans,
// spans across several table entries, envelope positions on rounding ties and past the table.
#include "instruments/xnes/xneskernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "instruments/common/cycleread.h"
#include "instruments/common/envelope.h"
#include "instruments/common/knobs.h"
#include "instruments/xnes/xnespulse.h"
#include "support/kernelsets.h"

namespace zek {
namespace {

constexpr float kJustBelowOne = 0.99999994f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using KernelSetCase = test::KernelSetCase<XnesKernelSet>;

std::vector<KernelSetCase> KernelSets() { return test::BaselineAndAvx2(kBaselineXnesKernels, kAvx2XnesKernels); }

// Every case in every lane: the cases repeated with a shift of one per round, over a run whose
// length leaves frames after the last whole vector.
template <typename Case>
std::vector<Case> Spread(const std::vector<Case>& cases) {
  std::vector<Case> frames;
  for (std::size_t shift = 0; shift < 9; ++shift) {
    for (std::size_t k = 0; k < cases.size(); ++k) frames.push_back(cases[(k + shift) % cases.size()]);
  }
  frames.resize(frames.size() + 5, cases[0]);
  return frames;
}

void ExpectSameBits(float got, float want, std::size_t frame, const std::string& set) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
      << set << " frame " << frame << ": " << got << " instead of " << want;
}

struct PulseCase {
  float from, to, threshold;
};

TEST(XnesKernels, PulsesGiveTheScalarPulseInEveryLane) {
  const std::vector<PulseCase> cases = {
      {0.1f, 0.2f, 0.5f},          // below
      {0.6f, 0.7f, 0.5f},          // above
      {0.4f, 0.6f, 0.5f},          // rising edge inside
      {0.5f, 0.6f, 0.5f},          // starts on the threshold
      {0.4f, 0.5f, 0.5f},          // ends on the threshold
      {0.5f, 0.5f, 0.5f},          // empty, on the threshold
      {0.3f, 0.3f, 0.5f},          // empty, below
      {0.9f, 0.1f, 0.95f},         // wrapped, threshold after the start
      {0.9f, 0.1f, 0.5f},          // wrapped, both ends on one side
      {0.9f, 0.6f, 0.75f},         // wrapped, straddling
      {0.9f, 0.95f, 0.95f},        // ends on the threshold near the top
      {kJustBelowOne, 0.0f, 0.5f}, // wrapped at the very top
      {0.6f, 0.2f, 1.0f},          // threshold 1
      {0.2f, 0.7f, 0.0f},          // threshold 0
      {0.0f, 0.0f, 0.0f},          // empty at 0 on the threshold
      {0.7f, 0.3f, 0.7f},          // wrapped, starting on the threshold
      {0.25f, 0.75f, 0.5625f},     // quantized duty
      {0.49999997f, 0.99999994f, 0.85355339f},
  };
  const std::vector<PulseCase> frames = Spread(cases);
  std::vector<float> from, to, threshold;
  for (const PulseCase& c : frames) {
    from.push_back(c.from);
    to.push_back(c.to);
    threshold.push_back(c.threshold);
  }
  for (const KernelSetCase& set : KernelSets()) {
    std::vector<float> out(frames.size(), kNaN);
    set.set->pulses(from.data(), to.data(), threshold.data(), static_cast<std::int32_t>(frames.size()), out.data());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      ExpectSameBits(out[i], XnesPulse(from[i], to[i], threshold[i]), i, set.name);
      EXPECT_FALSE(std::isnan(out[i])) << set.name << " frame " << i;
    }
  }
}

struct SpanCase {
  float from, to;
  std::int32_t table;  // which of the tables
};

TEST(XnesKernels, CycleSpansGiveTheScalarReadInEveryLaneForEachFramesTable) {
  for (const std::int32_t n : {16, 32}) {
    const float e = 1.0f / static_cast<float>(n);  // one entry's width of phase
    const std::vector<SpanCase> cases = {
        {0.1f, 0.11f, 0},                 // inside one entry, where a blend of the entry with
        {0.3337f, 0.3391f, 1},            // itself would round differently
        {0.7013f, 0.7101f, 2},
        {0.0123f, 0.0311f, 0},
        {0.5531f, 0.5561f, 1},
        {2.9f * e, 3.2f * e, 1},          // across one boundary
        {3.0f * e, 3.0f * e, 2},          // empty, on a boundary
        {0.4f, 0.4f, 0},                  // empty
        {0.95f, 0.02f, 1},                // wrapped across the cycle's end
        {kJustBelowOne, 0.0f, 2},         // rounding puts the start on 1.0
        {kJustBelowOne, kJustBelowOne, 0},
        {0.0f, e, 1},                     // exactly one entry
        {0.5f * e, 1.5f * e, 2},          // entry centres: a tie in x - 0.5
        {2.9f * e, 4.2f * e, 2},          // one whole entry between the ends
        {1.0f - 0.6f * e, 1.4f * e, 0},   // wrapped, the entry between is the next cycle's first
        {1.0f - 1.6f * e, 0.4f * e, 1},   // wrapped, the entry between is this cycle's last
        {0.1f, 0.45f, 0},                 // across several entries (short period)
        {0.8f, 0.3f, 1},                  // wrapped across several entries
        {0.0f, 0.49999997f, 2},           // the longest step, a period of 2
        {0.75f, 0.25f, 0},                // wrapped, half a cycle
        {1.0f - 0.5f * e, 0.5f * e, 1},   // wrapped, from entry centre to entry centre
    };
    // Tables of distinct values of both signs, so that any other entry or weight shows.
    std::vector<float> tables(static_cast<std::size_t>(3 * n));
    for (std::size_t k = 0; k < tables.size(); ++k) {
      tables[k] = std::ldexp(static_cast<float>(k % 7) - 3.3f, static_cast<int>(k % 5) - 2);
    }
    const std::vector<SpanCase> frames = Spread(cases);
    std::vector<float> from, to;
    std::vector<std::int32_t> offsets;
    for (const SpanCase& c : frames) {
      from.push_back(c.from);
      to.push_back(c.to);
      offsets.push_back(c.table * n);
    }
    const auto count = static_cast<std::int32_t>(frames.size());
    for (const KernelSetCase& set : KernelSets()) {
      std::vector<float> out(frames.size(), kNaN);
      set.set->cycleSpans(from.data(), to.data(), tables.data(), offsets.data(), n, count, out.data());
      std::vector<float> first(frames.size(), kNaN);
      set.set->cycleSpans(from.data(), to.data(), tables.data(), nullptr, n, count, first.data());
      // Every frame on the last table, as while one noise cycle lasts.
      const std::vector<std::int32_t> lastOffsets(frames.size(), 2 * n);
      std::vector<float> last(frames.size(), kNaN);
      set.set->cycleSpans(from.data(), to.data(), tables.data(), lastOffsets.data(), n, count, last.data());
      for (std::size_t i = 0; i < frames.size(); ++i) {
        ExpectSameBits(out[i], ReadCycleSpan(from[i], to[i], tables.data() + offsets[i], n), i, set.name);
        ExpectSameBits(first[i], ReadCycleSpan(from[i], to[i], tables.data(), n), i, set.name);
        ExpectSameBits(last[i], ReadCycleSpan(from[i], to[i], tables.data() + 2 * n, n), i, set.name);
        EXPECT_FALSE(std::isnan(out[i])) << set.name << " frame " << i << " of " << n;
      }
    }
  }
}

struct ShareCase {
  float envPos;
  float wave;
  bool heard;
};

TEST(XnesKernels, SharesGiveTheScalarLevelRuleInEveryLane) {
  // Levels beyond the clamp, NaN, and values that tell neighbouring points apart.
  float table[kEnvelopePoints];
  for (std::int32_t k = 0; k < kEnvelopePoints; ++k) table[k] = static_cast<float>(k) * 0.01f - 0.3f;
  table[0] = 0.77f;
  table[3] = 5000.0f;
  table[4] = -5000.0f;
  table[5] = kNaN;
  table[6] = kInf;
  table[kEnvelopePoints - 1] = 0.93f;
  const std::vector<ShareCase> cases = {
      {0.5f, 1.0f, true},
      {0.5f, 0.3f, false},               // not heard: -0.0f
      {0.0f, -0.7f, true},               // point 0
      {-0.0f, 0.7f, true},
      {-0.25f, 0.7f, true},              // below 0
      {kNaN, 0.7f, true},                // NaN position: point 0, yet no level
      {3.0f / 170.0f, 0.6f, true},       // a level beyond +1000
      {4.0f / 170.0f, 0.6f, true},       // beyond -1000
      {5.0f / 170.0f, 0.6f, true},       // NaN level
      {6.0f / 170.0f, 0.6f, true},       // infinite level
      {0.5f / 170.0f, 0.6f, true},       // a tie: rounds to even
      {1.5f / 170.0f, -0.6f, true},
      {168.6f / 170.0f, 0.9f, true},     // rounds past the last point
      {kJustBelowOne, 0.9f, true},
      {1.0f, 0.9f, true},                // the end: level 0
      {7.5f, 0.9f, true},
      {kInf, 0.9f, true},
      {0.3f, -0.0f, true},               // a zero wave keeps its sign
      {0.123f, 0.4f, true},
  };
  const std::vector<ShareCase> frames = Spread(cases);
  std::vector<float> envPos, waves;
  for (const ShareCase& c : frames) {
    envPos.push_back(c.envPos);
    waves.push_back(c.wave);
  }
  bool heard[512];
  ASSERT_LE(frames.size(), std::size(heard));
  for (std::size_t i = 0; i < frames.size(); ++i) heard[i] = frames[i].heard;
  const auto count = static_cast<std::int32_t>(frames.size());
  for (const XnesLevelRule rule : {XnesLevelRule::kPlain, XnesLevelRule::kSixteenths, XnesLevelRule::kHalf}) {
    for (const float volume : {0.5f, 0.33f, 1000.0f}) {
      for (const KernelSetCase& set : KernelSets()) {
        std::vector<float> out = waves;
        set.set->shares(out.data(), envPos.data(), heard, table, volume, rule, count);
        for (std::size_t i = 0; i < frames.size(); ++i) {
          const float level = ClampOr(EnvelopeLevel(table, envPos[i]), -1000.0f, 1000.0f, 0.0f);
          float want = -0.0f;
          if (heard[i]) {
            if (rule == XnesLevelRule::kPlain) want = waves[i] * volume * level;
            if (rule == XnesLevelRule::kSixteenths) want = waves[i] * (std::rint(level * volume * 16.0f) * 0.0625f);
            if (rule == XnesLevelRule::kHalf) want = waves[i] * 0.5f;
          }
          ExpectSameBits(out[i], want, i, set.name + std::string(" rule ") + std::to_string(static_cast<int>(rule)));
          EXPECT_FALSE(std::isnan(out[i])) << set.name << " frame " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zek
