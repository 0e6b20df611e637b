// Which 64-frame chunks of an echo ring may hold a value other than +-0, so that taps reading
// only silence can be left out of a sum without changing a bit of it; and which chunks have
// never been touched since the ring was allocated. Those count as silent but are zeroed only
// when first written or read, so a load does not write the whole ring.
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

  // Every chunk taken as silent and untouched: the ring has just been allocated, uninitialised.
  void Reset();

  // Zeroes the untouched chunks that ring[start] .. ring[start + frames - 1] lies in (wrapping at
  // the ring's end), before they are written or read. The mirrored head past the ring's end is
  // zeroed with the ring and written along with it, so only the ring's own chunks are touched.
  void Touch(float* ring, std::int32_t start, std::int32_t frames) {
    const std::int32_t last = (start + frames - 1) >> kChunkShift;
    for (std::int32_t c = start >> kChunkShift; c <= last; ++c) {
      if (state_[c & chunkMask_] == kUntouched) ZeroChunk(ring, c & chunkMask_);
    }
  }

  // Takes note of the `frames` values just written (after Touch) from ring[first] on (wrapping at the ring's
  // end). Writes must follow each other without a gap; one that does not start where the last
  // ended leaves every chunk it touches marked as possibly live until it is written whole again.
  void NoteWrites(const float* ring, std::int32_t first, std::int32_t frames);

  // True when every value in ring[start] .. ring[start + frames - 1] is +-0. `start` lies in the
  // ring; the run may go on into the mirrored head that follows it, which holds copies of the
  // ring's first frames.
  bool RunIsSilent(std::int32_t start, std::int32_t frames) const {
    const std::int32_t last = (start + frames - 1) >> kChunkShift;
    for (std::int32_t c = start >> kChunkShift; c <= last; ++c) {
      if (state_[c & chunkMask_] == kLive) return false;
    }
    return true;
  }
  bool AllSilent() const { return liveChunks_ == 0; }

  static constexpr std::int32_t kMaxChunks = 1024;

 private:
  static constexpr std::uint8_t kSilent = 0;     // every value is +-0
  static constexpr std::uint8_t kLive = 1;       // may hold another value
  static constexpr std::uint8_t kUntouched = 2;  // never written nor zeroed: read as silence

  void ZeroChunk(float* ring, std::int32_t chunk);

  std::int32_t chunkMask_;
  std::int32_t ringMask_;
  std::int32_t liveChunks_ = 0;  // chunks marked live
  std::int32_t nextWrite_ = 0;   // where the next write is expected
  // Every value written since the start of the chunk holding nextWrite_ was +-0.
  bool silentSinceChunkStart_ = true;
  std::uint8_t state_[kMaxChunks] = {};
};

}  // namespace zek
