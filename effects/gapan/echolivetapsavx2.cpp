// The echo's live-tap lookup for AVX2 processors (this file alone is built with -mavx2): eight
// taps per vector, each lane's word taken from the 32 by permutes rather than a gather. Only
// intrinsics and functions of internal linkage live here.
#include <immintrin.h>

#include "effects/gapan/echolivetaps.h"

namespace zek {
namespace {

void LiveTapsAvx2(const std::int32_t* chunkOffsets, std::int32_t count, std::int32_t firstChunk,
                  const std::uint32_t* chunkBits, std::uint8_t* live) {
  const __m256i words0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunkBits));
  const __m256i words1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunkBits + 8));
  const __m256i words2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunkBits + 16));
  const __m256i words3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunkBits + 24));
  const __m256i first = _mm256_set1_epi32(firstChunk);
  const __m256i lastChunk = _mm256_set1_epi32(1023);
  const __m256i lastBit = _mm256_set1_epi32(31);
  for (std::int32_t j = 0; j < count; j += 8) {
    const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunkOffsets + j));
    const __m256i chunk = _mm256_and_si256(_mm256_add_epi32(first, offsets), lastChunk);
    const __m256i word = _mm256_srli_epi32(chunk, 5);
    // The permutes read the word's low three bits; bits 3 and 4 pick among the four vectors,
    // moved to the sign bit that the blends read.
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(word, 28));
    const __m256 bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(word, 27));
    const __m256 low = _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(words0, word)),
                                        _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(words1, word)), bit3);
    const __m256 high = _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(words2, word)),
                                         _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(words3, word)), bit3);
    const __m256i bits = _mm256_castps_si256(_mm256_blendv_ps(low, high, bit4));
    const __m256i shifted = _mm256_sllv_epi32(bits, _mm256_sub_epi32(lastBit, _mm256_and_si256(chunk, lastBit)));
    live[j >> 3] = static_cast<std::uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(shifted)));
  }
}

}  // namespace

const EchoLiveTapsKernelSet kAvx2EchoLiveTaps = {LiveTapsAvx2};

}  // namespace zek
