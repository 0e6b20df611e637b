// The echo rings' silent-chunk map.
#include "effects/gapan/echochunkmap.h"

#include <algorithm>
#include <iterator>

namespace zek {

EchoChunkMap::EchoChunkMap(std::int32_t ringFrames)
    : chunkMask_(ringFrames / kChunkFrames - 1), ringMask_(ringFrames - 1) {}

void EchoChunkMap::Reset() {
  std::fill(std::begin(state_), std::end(state_), kUntouched);
  liveChunks_ = 0;
  nextWrite_ = 0;
  silentSinceChunkStart_ = true;
}

void EchoChunkMap::ZeroChunk(float* ring, std::int32_t chunk) {
  std::fill_n(ring + chunk * kChunkFrames, kChunkFrames, 0.0f);
  state_[chunk] = kSilent;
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
      if (state_[chunk] != kLive) {
        state_[chunk] = kLive;
        ++liveChunks_;
      }
    }
    // The chunk has been written whole, with nothing but +-0.
    if (offset + run == kChunkFrames && silentSinceChunkStart_ && state_[chunk] == kLive) {
      state_[chunk] = kSilent;
      --liveChunks_;
    }
    position = (position + run) & ringMask_;
    left -= run;
  }
  nextWrite_ = position;
}

}  // namespace zek
