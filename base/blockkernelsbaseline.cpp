// The block kernels in baseline x86-64 (SSE2): plain loops, one output frame after the other in
// each sweep.
#include "base/blockkernelset.h"

namespace zek {
namespace {

// `Frames` > 0 fixes the count at compile time, for the common full pass of 128 frames.
template <std::int32_t Frames>
void SumGroups(const float* const* runs, const float* weights, std::int32_t groups, std::int32_t frames,
               float* __restrict sums) {
  // Frames is 128 or 0: with 128 the loop bound is a compile-time constant; with 0 the runtime
  // count is used.
  const std::int32_t n = Frames > 0 ? Frames : frames;
  for (std::int32_t g = 0; g < groups; ++g) {
    const float* __restrict r0 = runs[4 * g];
    const float* __restrict r1 = runs[4 * g + 1];
    const float* __restrict r2 = runs[4 * g + 2];
    const float* __restrict r3 = runs[4 * g + 3];
    const float w0 = weights[4 * g], w1 = weights[4 * g + 1], w2 = weights[4 * g + 2], w3 = weights[4 * g + 3];
    // Each group's products are summed left to right, ((r0 w0 + r1 w1) + r2 w2) + r3 w3, and only
    // then added to sums[i], the same order as each AVX2 lane. For example, with every run 1 and
    // weights 1, 2, 3, 4, each sum gains 10.
    for (std::int32_t i = 0; i < n; ++i) sums[i] += r0[i] * w0 + r1[i] * w1 + r2[i] * w2 + r3[i] * w3;
  }
}

void AddTapGroupsBaseline(const float* const* runs, const float* weights, std::int32_t groups, std::int32_t frames,
                          float* sums) {
  // Only exactly 128 frames takes the fixed-count path; any other count, zero included, takes the
  // general loop.
  if (frames == 128) {
    SumGroups<128>(runs, weights, groups, frames, sums);
  } else {
    SumGroups<0>(runs, weights, groups, frames, sums);
  }
}

void AddSizedTapGroupsBaseline(const float* const* runs, const float* weights, const std::uint8_t* sizes,
                               std::int32_t groups, std::int32_t frames, float* __restrict sums) {
  for (std::int32_t g = 0; g < groups; ++g) {
    const std::int32_t size = sizes[g];
    for (std::int32_t i = 0; i < frames; ++i) {
      // Starting from the first product rather than from zero keeps the rounding of the other
      // grouped kernels.
      float group = runs[0][i] * weights[0];
      for (std::int32_t t = 1; t < size; ++t) group = group + runs[t][i] * weights[t];
      sums[i] += group;
    }
    // Moving on by the group's size reaches the next group's first run and weight: sizes {3, 1}
    // use runs 0 to 2, then run 3.
    runs += size;
    weights += size;
  }
}

void AddTapsBaseline(const float* const* runs, const float* weights, std::int32_t taps, std::int32_t frames,
                     float* __restrict sums) {
  for (std::int32_t j = 0; j < taps; ++j) {
    const float* __restrict r = runs[j];
    const float w = weights[j];
    for (std::int32_t i = 0; i < frames; ++i) sums[i] += r[i] * w;
  }
}

void RingRunsBaseline(const float* ring, std::int32_t first, std::int32_t mask, const std::int32_t* delays,
                      std::int32_t taps, const float** runs) {
  // With mask + 1 a power of two, the AND wraps the start into the ring: with mask 1023, first 5
  // and delay 10, the run starts at 1019.
  for (std::int32_t j = 0; j < taps; ++j) runs[j] = ring + ((first - delays[j]) & mask);
}

void ScaledPairAveragesBaseline(const float* in, float before, float level, std::int32_t frames,
                                float* __restrict out) {
  for (std::int32_t i = 0; i < frames; ++i) {
    // For example, in {2, 4} with before 0 and level 1 gives out {1, 3}.
    out[i] = (in[i] + before) * level * 0.5f;
    before = in[i];
  }
}

}  // namespace

// Aggregate initialisation fills members by position, so this order must match BlockKernelSet's
// declaration.
const BlockKernelSet kBaselineBlockKernels = {AddTapGroupsBaseline, AddSizedTapGroupsBaseline, AddTapsBaseline, RingRunsBaseline, ScaledPairAveragesBaseline};

}  // namespace zek
