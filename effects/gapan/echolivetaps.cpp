// The baseline build of the echo's live-tap lookup: one tap after the other.
#include "effects/gapan/echolivetaps.h"

#include "base/blockkernels.h"

namespace zek {
namespace {

void LiveTapsBaseline(const std::int32_t* chunkOffsets, std::int32_t count, std::int32_t firstChunk,
                      const std::uint32_t* chunkBits, std::uint8_t* live) {
  for (std::int32_t j = 0; j < count; j += 8) {
    unsigned byte = 0;
    for (std::int32_t k = 0; k < 8; ++k) {
      const std::int32_t chunk = (firstChunk + chunkOffsets[j + k]) & 1023;
      byte |= (chunkBits[chunk >> 5] >> (chunk & 31) & 1u) << k;
    }
    live[j >> 3] = static_cast<std::uint8_t>(byte);
  }
}

}  // namespace

const EchoLiveTapsKernelSet kBaselineEchoLiveTaps = {LiveTapsBaseline};

const EchoLiveTapsKernelSet& EchoLiveTaps() { return Avx2KernelsInUse() ? kAvx2EchoLiveTaps : kBaselineEchoLiveTaps; }

}  // namespace zek
