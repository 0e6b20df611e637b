// Which 64-frame chunks of an echo ring may hold a value other than +-0, so that taps reading
// only silence can be left out of a sum without changing a bit of it; and which chunks have
// never been touched since the ring was allocated. Those count as silent but are zeroed only
// when first written or read, so a load does not write the whole ring.
//
// Threads: whoever owns the ring (the mix, or the main thread while nothing renders). It never
// allocates.
#pragma once

#include <cstdint>
#include <cstring>

namespace zek {

class EchoChunkMap {
 public:
  static constexpr std::int32_t kRingFrames = 65536;
  static constexpr std::int32_t kChunkFrames = 64;
  static constexpr std::int32_t kChunkShift = 6;
  static constexpr std::int32_t kChunks = kRingFrames / kChunkFrames;
  static constexpr std::int32_t kMaxRunFrames = 128;  // a run spans at most three chunks

  // Every chunk taken as silent and untouched: the ring has just been allocated, uninitialised.
  void Reset();

  // Zeroes the untouched chunks that ring[start] .. ring[start + frames - 1] lies in (wrapping at
  // the ring's end; 1 <= frames <= 128), before they are written or read. The mirrored head past
  // the ring's end is zeroed at allocation and written along with the ring, so only the ring's
  // own chunks need zeroing.
  void Touch(float* ring, std::int32_t start, std::int32_t frames) {
    if (!RunSpans(untouchedSpans_, start, frames)) return;
    std::uint64_t untouched = RunBits(untouched_, start, frames);
    for (std::int32_t c = start >> kChunkShift; untouched != 0; ++c, untouched >>= 1) {
      if ((untouched & 1u) != 0) ZeroChunk(ring, c & (kChunks - 1));
    }
  }

  // Takes note of the `frames` values just written (after Touch) from ring[first] on, wrapping
  // at the ring's end. Writes must follow each other without a gap; one that does not start
  // where the last ended leaves every chunk it touches marked as possibly live until it is
  // written whole again.
  void NoteWrites(const float* ring, std::int32_t first, std::int32_t frames);

  // True when every value in ring[start] .. ring[start + frames - 1] is +-0 (1 <= frames <=
  // 128). `start` lies in the ring; the run may go on into the mirrored head that follows it,
  // which holds copies of the ring's first frames.
  bool RunIsSilent(std::int32_t start, std::int32_t frames) const { return !RunSpans(liveSpans_, start, frames); }
  // 1 when a run of up to kMaxRunFrames frames from ring[start] (inside the ring) may hold sound,
  // else 0. It tests the three chunks such a run can reach, so it may count a shorter run that
  // ends a chunk earlier as live: a caller that leaves out the runs it reports silent loses
  // nothing but a chance to skip. One bit test, for loops over many runs of one pass.
  std::uint64_t LongRunMayBeLive(std::int32_t start) const {
    const std::int32_t chunk = start >> kChunkShift;
    return (liveSpans_[2][chunk >> 6] >> (chunk & 63)) & 1u;
  }
  // The bits LongRunMayBeLive tests, bit c for a run from chunk c, as 32 words of 32 bits
  // (bit c in word c >> 5).
  void CopyLongRunBits(std::uint32_t (&words)[32]) const {
    static_assert(sizeof words == sizeof liveSpans_[2]);
    std::memcpy(words, liveSpans_[2], sizeof words);
  }
  // Some chunk has not been zeroed or written since Reset: Touch may have work to do.
  bool AnyUntouched() const { return untouchedChunks_ != 0; }
  bool AllSilent() const { return liveChunks_ == 0; }
  // Every chunk may hold sound (and so has been zeroed or written): nothing to leave out.
  bool AllLive() const { return liveChunks_ == kChunks; }

 private:
  static constexpr std::int32_t kWords = kChunks / 64;

  // The bits of the chunks ring[start] .. ring[start + frames - 1] lies in, the first chunk's in
  // bit 0. Word kWords repeats word 0, for runs that go on into the mirrored head.
  static std::uint64_t RunBits(const std::uint64_t* bits, std::int32_t start, std::int32_t frames) {
    const std::int32_t first = start >> kChunkShift;
    const std::int32_t count = ((start + frames - 1) >> kChunkShift) - first + 1;
    const std::int32_t word = first >> 6;
    const std::int32_t bit = first & 63;
    std::uint64_t window = bits[word] >> bit;
    if (bit > 61) window |= bits[word + 1] << (64 - bit);
    return window & ((std::uint64_t{1} << count) - 1);
  }
  // Whether any chunk of ring[start] .. ring[start + frames - 1] has its bit set in the map the
  // spans were made from: one bit test, where RunBits takes a window of two words.
  static bool RunSpans(const std::uint64_t (&spans)[3][kWords], std::int32_t start, std::int32_t frames) {
    const std::int32_t first = start >> kChunkShift;
    const std::int32_t count = (((start & (kChunkFrames - 1)) + frames - 1) >> kChunkShift) + 1;
    return ((spans[count - 1][first >> 6] >> (first & 63)) & 1u) != 0;
  }
  // spans[k] bit c: one of chunks c .. c + k has its bit set in `bits` (chunks past the ring's end
  // being its first ones again, as in the mirrored head).
  static void MakeSpans(const std::uint64_t* bits, std::uint64_t (&spans)[3][kWords]);
  static void SetBit(std::uint64_t* bits, std::int32_t chunk, bool on);
  void MarkLive(std::int32_t chunk, bool live);
  void ZeroChunk(float* ring, std::int32_t chunk);

  std::int32_t liveChunks_ = 0;  // chunks marked live
  std::int32_t untouchedChunks_ = 0;  // chunks whose bit in untouched_ is set
  std::int32_t nextWrite_ = 0;   // where the next write is expected
  // Every value written since the start of the chunk holding nextWrite_ was +-0.
  bool silentSinceChunkStart_ = true;
  // One bit a chunk: may hold a value other than +-0; never written nor zeroed since Reset (its
  // memory is undefined, read as silence).
  std::uint64_t live_[kWords + 1] = {};
  std::uint64_t untouched_[kWords + 1] = {};
  // The spans of live_, remade whenever it changes, and of untouched_ as of the last write or
  // Reset: Touch zeroes chunks without remaking them, so they may still show a zeroed chunk as
  // untouched (Touch then finds nothing left to zero), never the other way round.
  std::uint64_t liveSpans_[3][kWords] = {};
  std::uint64_t untouchedSpans_[3][kWords] = {};
  bool spansStale_ = false;  // a bit of live_ or untouched_ changed since the spans were made
};

}  // namespace zek
