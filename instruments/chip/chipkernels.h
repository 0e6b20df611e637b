// The wave reads and envelope levels of the chip voice over a stretch of frames, in two builds: one for processors
// with AVX2 (eight frames per instruction), one for baseline x86-64. Each frame goes through
// ReadCycleSpan's or EnvelopeLevel's operations in their order in both, so both give the same
// floats. The set
// follows the block kernels' choice (base/blockkernels.h): AVX2 where they use AVX2.
//
// Any thread (tables of functions that touch only their arguments).
#pragma once

#include <cstdint>

namespace zek {

// Entries of the chip's drawn wave; a cycle plays its last `window` entries.
constexpr std::int32_t kChipWaveEntries = 256;

struct ChipKernelSet {
  // out[i] = ReadCycleSpan(from[i], to[i], wave + (256 - windows[i]), windows[i]) for
  // i < frames; wave holds 256 entries and every window is 2..256.
  void (*windowSpans)(const float* from, const float* to, const float* wave, const std::int32_t* windows,
                      std::int32_t frames, float* out);
  // out[i] = EnvelopeLevel(envTable, envPos[i]) for i < frames; envTable holds 170 levels.
  void (*envelopeLevels)(const float* envPos, const float* envTable, std::int32_t frames, float* out);
};

// Only for a processor with AVX2 (and the operating system's support for its registers).
extern const ChipKernelSet kAvx2ChipKernels;
extern const ChipKernelSet kBaselineChipKernels;

// The set in use, the one that matches the block kernels'.
const ChipKernelSet& ChipKernels();

}  // namespace zek
