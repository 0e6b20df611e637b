// The chip's wave reads (instruments/chip/chipkernels.h): both builds give, frame by frame, the
// very float of the scalar read of the frame's own window, for every lane of a vector and the
// frames after the vectors, over spans at the read's edges: wrapped spans, empty spans, spans on
// entry boundaries and centres, spans across one or many entries, phases rounding onto 1.0,
// and neighbouring frames with windows of different lengths.
#include "instruments/chip/chipkernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/cpufeatures.h"
#include "instruments/common/cycleread.h"

namespace zek {
namespace {

constexpr float kJustBelowOne = 0.99999994f;

struct KernelSetCase {
  const char* name;
  const ChipKernelSet* set;
};

std::vector<KernelSetCase> KernelSets() {
  std::vector<KernelSetCase> sets = {{"baseline", &kBaselineChipKernels}};
  if (ProcessorHasAvx2()) sets.push_back({"avx2", &kAvx2ChipKernels});
  return sets;
}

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

}  // namespace
}  // namespace zek
