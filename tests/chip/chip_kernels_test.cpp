// The chip's block loops (instruments/chip/chipkernels.h): both builds give, frame by frame, the
// very float of the scalar rule, for every lane of a vector and the frames after the vectors.
// Wave reads over spans at the read's edges: wrapped spans, empty spans, spans on entry
// boundaries and centres, spans across one or many entries, phases rounding onto 1.0, and
// neighbouring frames with windows of different lengths. Envelope levels at positions on
// rounding ties, past the table's end, at and beyond 1, below 0 and NaN.
#include "instruments/chip/chipkernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/common/cycleread.h"
#include "instruments/common/envelope.h"
#include "support/kernelsets.h"

namespace zek {
namespace {

constexpr float kJustBelowOne = 0.99999994f;

using KernelSetCase = test::KernelSetCase<ChipKernelSet>;

std::vector<KernelSetCase> KernelSets() { return test::BaselineAndAvx2(kBaselineChipKernels, kAvx2ChipKernels); }

// A span in units of its window's entries, so that each case means the same for every window.
struct SpanCase {
  float from, to;  // entries; a negative value counts back from the cycle's end
  bool exact;      // from and to are phases already, whatever the window
};

TEST(ChipKernels, WindowSpansGiveTheScalarReadOfEachFramesWindowInEveryLane) {
  const std::vector<SpanCase> cases = {
      {0.1f, 0.13f, false},        // inside one entry
      {0.37f, 0.41f, false},
      {2.9f, 3.2f, false},         // across one boundary
      {3.0f, 3.0f, false},         // empty, on a boundary
      {0.0f, 1.0f, false},         // exactly one entry
      {0.5f, 1.5f, false},         // entry centres: a tie in x - 0.5
      {2.9f, 4.2f, false},         // one whole entry between the ends
      {-0.6f, 1.4f, false},        // wrapped, the entry between is the next cycle's first
      {-1.6f, 0.4f, false},        // wrapped, the entry between is this cycle's last
      {-0.5f, 0.5f, false},        // wrapped, centre to centre
      {1.2f, 7.7f, false},         // across several entries
      {-3.3f, 2.1f, false},        // wrapped across several entries
      {0.4f, 0.4f, true},          // empty
      {0.95f, 0.02f, true},        // wrapped
      {kJustBelowOne, 0.0f, true}, // rounding puts the start on 1.0
      {kJustBelowOne, kJustBelowOne, true},
      {0.0f, 0.49999997f, true},   // the longest step, a period of 2
      {0.75f, 0.25f, true},        // wrapped, half a cycle
      {0.1f, 0.45f, true},
      {0.0f, 0.0f, true},
  };
  // Window lengths a cycle plays, from the shortest to the longest, and odd ones between.
  const std::vector<std::int32_t> windowLengths = {2, 3, 7, 16, 85, 169, 170};
  // A wave of distinct values of both signs, so that any other entry or weight shows.
  float wave[kChipWaveEntries];
  for (std::int32_t k = 0; k < kChipWaveEntries; ++k) {
    wave[k] = std::ldexp(static_cast<float>(k % 7) - 3.3f, k % 5 - 2) + static_cast<float>(k) * 0.001f;
  }
  // Every case with every window in every lane: the windows step on by one per case and the
  // cases shift by one per round, over a run that leaves frames after the last whole vector.
  std::vector<float> from, to;
  std::vector<std::int32_t> windows;
  for (std::size_t shift = 0; shift < 9 * windowLengths.size(); ++shift) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const SpanCase& c = cases[(k + shift) % cases.size()];
      const std::int32_t n = windowLengths[(k + shift / 9) % windowLengths.size()];
      const auto phase = [&](float entries) {
        if (c.exact) return entries;
        const float p = entries / static_cast<float>(n);
        return p < 0.0f ? 1.0f + p : p;
      };
      from.push_back(phase(c.from));
      to.push_back(phase(c.to));
      windows.push_back(n);
    }
  }
  for (int extra = 0; extra < 5; ++extra) {
    from.push_back(0.3f);
    to.push_back(0.31f);
    windows.push_back(170);
  }
  const auto count = static_cast<std::int32_t>(from.size());
  for (const KernelSetCase& set : KernelSets()) {
    std::vector<float> out(from.size(), -7.0f);
    set.set->windowSpans(from.data(), to.data(), wave, windows.data(), count, out.data());
    for (std::size_t i = 0; i < from.size(); ++i) {
      const std::int32_t n = windows[i];
      const float want = ReadCycleSpan(from[i], to[i], wave + (kChipWaveEntries - n), n);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(want))
          << set.name << " frame " << i << " window " << n << " from " << from[i] << " to " << to[i] << ": "
          << out[i] << " instead of " << want;
    }
  }
}

TEST(ChipKernels, EnvelopeLevelsGiveTheScalarLevelInEveryLane) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Levels that tell neighbouring points apart, odd values among them, and entries past the
  // 170 points in use that must never be read.
  float table[256];
  for (std::int32_t k = 0; k < 256; ++k) table[k] = static_cast<float>(k) * 0.01f - 0.3f;
  table[0] = 0.77f;
  table[5] = kNaN;
  table[6] = -kInf;
  table[kEnvelopePoints - 1] = 0.93f;
  for (std::int32_t k = kEnvelopePoints; k < 256; ++k) table[k] = 12345.0f;
  const std::vector<float> cases = {
      0.5f,           0.0f,           -0.0f,          -0.25f,         kNaN,
      -kNaN,          kInf,           -kInf,          5.0f / 170.0f,  6.0f / 170.0f,
      0.5f / 170.0f,  1.5f / 170.0f,  168.5f / 170.0f, 168.6f / 170.0f, 169.4f / 170.0f,
      kJustBelowOne,  1.0f,           1.5f,           1.0e-30f,       0.31f,
  };
  std::vector<float> positions;
  for (std::size_t shift = 0; shift < 9; ++shift) {
    for (std::size_t k = 0; k < cases.size(); ++k) positions.push_back(cases[(k + shift) % cases.size()]);
  }
  positions.resize(positions.size() + 5, 0.4f);
  const auto count = static_cast<std::int32_t>(positions.size());
  for (const KernelSetCase& set : KernelSets()) {
    std::vector<float> out(positions.size(), -7.0f);
    set.set->envelopeLevels(positions.data(), table, count, out.data());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const float want = EnvelopeLevel(table, positions[i]);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(want))
          << set.name << " frame " << i << " position " << positions[i] << ": " << out[i] << " instead of " << want;
    }
  }
}

}  // namespace
}  // namespace zek
