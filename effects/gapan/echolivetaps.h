// Which taps of an echo pass may read sound: one bit a tap, looked up in the bits a ring's chunk
// map keeps for runs of a full pass. Two builds, one for processors with AVX2 (eight taps per
// instruction) and one for baseline x86-64; both give the same bits. The set follows the block
// kernels' choice (base/blockkernels.h).
//
// Any thread (tables of functions that touch only their arguments).
#pragma once

#include <cstdint>

namespace zek {

struct EchoLiveTapsKernelSet {
  // For each tap j below `count` rounded up to a multiple of eight, bit j & 7 of live[j >> 3]
  // becomes bit (firstChunk + chunkOffsets[j]) & 1023 of `chunkBits`, 1024 bits in 32 words
  // (bit c in word c >> 5, at c & 31). `chunkOffsets` and `live` hold the rounded-up count.
  void (*liveTaps)(const std::int32_t* chunkOffsets, std::int32_t count, std::int32_t firstChunk,
                   const std::uint32_t* chunkBits, std::uint8_t* live);
};

// Only for a processor with AVX2 (and the operating system's support for its registers).
extern const EchoLiveTapsKernelSet kAvx2EchoLiveTaps;
extern const EchoLiveTapsKernelSet kBaselineEchoLiveTaps;

// The set in use, the one that matches the block kernels'.
const EchoLiveTapsKernelSet& EchoLiveTaps();

}  // namespace zek
