// The echo rings' silent-chunk map.
#include "effects/gapan/echochunkmap.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace zek {

void EchoChunkMap::Reset() {
  std::fill(std::begin(live_), std::end(live_), std::uint64_t{0});
  std::fill(std::begin(untouched_), std::end(untouched_), ~std::uint64_t{0});
  liveChunks_ = 0;
  untouchedChunks_ = kChunks;
  nextWrite_ = 0;
  silentSinceChunkStart_ = true;
  MakeSpans(live_, liveSpans_);
  MakeSpans(untouched_, untouchedSpans_);
  spansStale_ = false;
}

void EchoChunkMap::MakeSpans(const std::uint64_t* bits, std::uint64_t (&spans)[3][kWords]) {
  for (std::int32_t w = 0; w < kWords; ++w) {
    // Word kWords repeats word 0, so the last word's chunks see the ring's first ones after them.
    const std::uint64_t here = bits[w];
    const std::uint64_t next = bits[w + 1];
    spans[0][w] = here;
    spans[1][w] = here | (here >> 1) | (next << 63);
    spans[2][w] = spans[1][w] | (here >> 2) | (next << 62);
  }
}

void EchoChunkMap::SetBit(std::uint64_t* bits, std::int32_t chunk, bool on) {
  const std::uint64_t mask = std::uint64_t{1} << (chunk & 63);
  for (const std::int32_t word : {chunk >> 6, chunk < 64 ? kWords : -1}) {
    if (word < 0) continue;
    bits[word] = on ? bits[word] | mask : bits[word] & ~mask;
  }
}

void EchoChunkMap::MarkLive(std::int32_t chunk, bool live) {
  const bool was = ((live_[chunk >> 6] >> (chunk & 63)) & 1u) != 0;
  if (was == live) return;
  liveChunks_ += live ? 1 : -1;
  SetBit(live_, chunk, live);
  spansStale_ = true;
}

void EchoChunkMap::ZeroChunk(float* ring, std::int32_t chunk) {
  std::fill_n(ring + chunk * kChunkFrames, kChunkFrames, 0.0f);
  SetBit(untouched_, chunk, false);
  --untouchedChunks_;
  spansStale_ = true;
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
    // Any bit but the sign set: a value other than +-0 (denormals and NaN included). An integer
    // OR over the run, which the compiler turns into vector instructions.
    std::uint32_t bits = 0;
    for (std::int32_t i = 0; i < run; ++i) bits |= std::bit_cast<std::uint32_t>(ring[position + i]);
    const bool live = (bits & 0x7fffffffu) != 0;
    if (live) {
      silentSinceChunkStart_ = false;
      MarkLive(chunk, true);
    }
    // The chunk has been written whole, with nothing but +-0.
    if (offset + run == kChunkFrames && silentSinceChunkStart_) MarkLive(chunk, false);
    position = (position + run) & (kRingFrames - 1);
    left -= run;
  }
  nextWrite_ = position;
  if (spansStale_) {
    MakeSpans(live_, liveSpans_);
    MakeSpans(untouched_, untouchedSpans_);
    spansStale_ = false;
  }
}

}  // namespace zek
