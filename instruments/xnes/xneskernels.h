// The block loops of the xnes channels' output, in two builds: one for processors with AVX2
// (eight frames per instruction), one for baseline x86-64. Each frame goes through the same
// operations in the same order in both, those of XnesPulse, ReadCycleSpan and the level rule
// below, so both give the same floats. The set follows the block kernels' choice
// (base/blockkernels.h): AVX2 where they use AVX2.
//
// Any thread (tables of functions that touch only their arguments).
#pragma once

#include <cstdint>

namespace zek {

// How a channel's wave becomes its share of the mix.
enum class XnesLevelRule : std::int32_t {
  kPlain,       // wave x volume x level
  kSixteenths,  // wave x the level times volume rounded to sixteenths (quantized pulse and noise)
  kHalf,        // wave x 0.5, whatever the envelope (quantized triangle)
};

struct XnesKernelSet {
  // out[i] = XnesPulse(from[i], to[i], threshold[i]) for i < frames.
  void (*pulses)(const float* from, const float* to, const float* threshold, std::int32_t frames, float* out);
  // out[i] = ReadCycleSpan(from[i], to[i], tables + offsets[i], n) for i < frames; no `offsets`
  // reads every frame from `tables`. Every table read holds n entries.
  void (*cycleSpans)(const float* from, const float* to, const float* tables, const std::int32_t* offsets,
                     std::int32_t n, std::int32_t frames, float* out);
  // The shares of the mix from the waves, in place: with level = ClampOr(EnvelopeLevel(envTable,
  // envPos[i]), -1000, 1000, 0), waves[i] becomes, where heard[i], waves[i] x volume x level
  // (kPlain), waves[i] x (rint(level x volume x 16) x 0.0625) (kSixteenths) or waves[i] x 0.5
  // (kHalf), and -0.0f where not heard. envTable holds 170 levels.
  void (*shares)(float* waves, const float* envPos, const bool* heard, const float* envTable, float volume,
                 XnesLevelRule rule, std::int32_t frames);
};

// Only for a processor with AVX2 (and the operating system's support for its registers).
extern const XnesKernelSet kAvx2XnesKernels;
extern const XnesKernelSet kBaselineXnesKernels;

// The set in use, the one that matches the block kernels'.
const XnesKernelSet& XnesKernels();

}  // namespace zek
