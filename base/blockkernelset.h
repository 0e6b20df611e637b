// The two builds of the block loops that run over whole runs of samples: one for processors with
// AVX2 (eight frames per instruction), one for baseline x86-64. Each output frame goes through
// the same operations in the same order in both, so both give the same floats.
//
// Any thread (tables of functions that touch only their arguments).
#pragma once

#include <cstdint>

namespace zek {

struct BlockKernelSet {
  // Weighted runs added to `sums` over `frames` frames, in groups of four:
  //   sums[i] += ((runs[4g][i] w[4g] + runs[4g+1][i] w[4g+1]) + runs[4g+2][i] w[4g+2]) + runs[4g+3][i] w[4g+3]
  // for g = 0 .. groups-1 in order. `runs` and `weights` hold 4 x groups entries.
  void (*addTapGroups)(const float* const* runs, const float* weights, std::int32_t groups, std::int32_t frames,
                       float* sums);
  // Groups of one to four weighted runs, sizes[g] runs in group g, taken from `runs` and `weights`
  // one after the other: each group's products summed in order, then the group added to the sums,
  //   sums[i] += ((r0[i] w0 + r1[i] w1) + r2[i] w2) + r3[i] w3, cut after sizes[g] products,
  // for g = 0 .. groups-1 in order. A group of four is one of addTapGroups; a group of one is a
  // single tap of addTaps.
  void (*addSizedTapGroups)(const float* const* runs, const float* weights, const std::uint8_t* sizes,
                            std::int32_t groups, std::int32_t frames, float* sums);
  // Single weighted runs, one after the other: sums[i] += runs[j][i] x weights[j] for j < taps.
  void (*addTaps)(const float* const* runs, const float* weights, std::int32_t taps, std::int32_t frames,
                  float* sums);
  // runs[j] = ring + ((first - delays[j]) & mask) for j < taps: where each tap's run of a pass
  // starts in a ring of mask + 1 frames.
  void (*ringRuns)(const float* ring, std::int32_t first, std::int32_t mask, const std::int32_t* delays,
                   std::int32_t taps, const float** runs);
  // out[i] = ((in[i] + in[i-1]) x level) x 0.5 for i < frames, with in[-1] = `before`.
  void (*scaledPairAverages)(const float* in, float before, float level, std::int32_t frames, float* out);
};

// Only for a processor with AVX2 (and the operating system's support for its registers).
extern const BlockKernelSet kAvx2BlockKernels;
extern const BlockKernelSet kBaselineBlockKernels;

}  // namespace zek
