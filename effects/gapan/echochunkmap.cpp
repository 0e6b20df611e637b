// The echo rings' silent-chunk map.
#include "effects/gapan/echochunkmap.h"

#include <algorithm>
#include <iterator>

namespace zek {

EchoChunkMap::EchoChunkMap(std::int32_t ringFrames)
    : chunkMask_(ringFrames / kChunkFrames - 1), ringMask_(ringFrames - 1) {}

void EchoChunkMap::Reset() {
  std::fill(std::begin(live_), std::end(live_), std::uint8_t{0});
  liveChunks_ = 0;
  nextWrite_ = 0;
  silentSinceChunkStart_ = true;
}

void EchoChunkMap::NoteWrites(const float* ring, std::int32_t first, std::int32_t frames) {
  // After a gap the chunk's earlier values are unknown: it cannot turn silent until it is
  // written from its start again.
  if (first != nextWrite_) silentSinceChunkStart_ = false;
  std::int32_t position = first;
  std::int32_t left = frames;
  while (left > 0) {
    const std::int32_t chunk = position >> kChunkShift;
    const std::int32_t offset = position & (kChunkFrames - 1);
    const std::int32_t run = std::min(kChunkFrames - offset, left);
    if (offset == 0) silentSinceChunkStart_ = true;
    bool live = false;
    for (std::int32_t i = 0; i < run; ++i) live |= ring[position + i] != 0.0f;
    if (live) {
      silentSinceChunkStart_ = false;
      if (live_[chunk] == 0) {
        live_[chunk] = 1;
        ++liveChunks_;
      }
    }
    // The chunk has been written whole, with nothing but +-0.
    if (offset + run == kChunkFrames && silentSinceChunkStart_ && live_[chunk] != 0) {
      live_[chunk] = 0;
      --liveChunks_;
    }
    position = (position + run) & ringMask_;
    left -= run;
  }
  nextWrite_ = position;
}

}  // namespace zek
