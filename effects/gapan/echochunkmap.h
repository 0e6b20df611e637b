// Which 64-frame chunks of an echo ring may hold a value other than +-0, so that taps reading
// only silence can be left out of a sum without changing a bit of it.
//
// Threads: whoever owns the ring (the mix, or the main thread while nothing renders). It never
// allocates.
#pragma once

#include <cstdint>

namespace zek {

class EchoChunkMap {
 public:
  static constexpr std::int32_t kChunkFrames = 64;
  static constexpr std::int32_t kChunkShift = 6;

  // `ringFrames` is a power of two, a multiple of 64, at most kMaxChunks x 64 frames.
  explicit EchoChunkMap(std::int32_t ringFrames);

  // Every chunk taken as silent: the ring has just been zeroed.
  void Reset();

  // Takes note of the `frames` values just written from ring[first] on (wrapping at the ring's
  // end). Writes must follow each other without a gap; one that does not start where the last
  // ended leaves every chunk it touches marked as possibly live until it is written whole again.
  void NoteWrites(const float* ring, std::int32_t first, std::int32_t frames);

  // True when every value in ring[start] .. ring[start + frames - 1] is +-0. `start` lies in the
  // ring; the run may go on into the mirrored head that follows it, which holds copies of the
  // ring's first frames.
  bool RunIsSilent(std::int32_t start, std::int32_t frames) const {
    const std::int32_t last = (start + frames - 1) >> kChunkShift;
    for (std::int32_t c = start >> kChunkShift; c <= last; ++c) {
      if (live_[c & chunkMask_] != 0) return false;
    }
    return true;
  }
  bool AllSilent() const { return liveChunks_ == 0; }

  static constexpr std::int32_t kMaxChunks = 1024;

 private:
  std::int32_t chunkMask_;
  std::int32_t ringMask_;
  std::int32_t liveChunks_ = 0;  // chunks marked live
  std::int32_t nextWrite_ = 0;   // where the next write is expected
  // Every value written since the start of the chunk holding nextWrite_ was +-0.
  bool silentSinceChunkStart_ = true;
  std::uint8_t live_[kMaxChunks] = {};
};

}  // namespace zek
