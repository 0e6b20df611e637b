// Reading 16-bit stored samples in pieces.
#include "songfile/blocks/sample16.h"

#include <algorithm>
#include <cstddef>

#include "songfile/songreader.h"

namespace zek {
namespace {

constexpr std::int32_t kLargestPieceFrames = 4096;

}  // namespace

// Reads all frames' bytes, but decodes only the first keptFrames into dest. Example: frames 10000,
// keptFrames 5000 and pieces of 4096 read 4096, 4096 and 1808 frames, keeping 4096, 904 and 0.
bool ReadSamples16(SongReader& reader, float* dest, std::int32_t frames, std::int32_t keptFrames,
                   std::int32_t pieceFrames) {
  // Keeps each piece within the 8192-byte stack buffer, and at least one frame so the loop always
  // advances.
  pieceFrames = std::clamp(pieceFrames, 1, kLargestPieceFrames);
  std::uint8_t raw[2 * kLargestPieceFrames];
  for (std::int32_t done = 0; done < frames;) {
    const std::int32_t piece = std::min(pieceFrames, frames - done);
    const auto pieceBytes = 2 * static_cast<std::size_t>(piece);
    // A short read stops at once with false.
    if (reader.ReadPlain(raw, pieceBytes) != pieceBytes) return false;
    const std::int32_t kept = std::clamp(keptFrames - done, 0, piece);
    for (std::int32_t i = 0; i < kept; ++i) dest[done + i] = DecodeSample16(raw + 2 * i);
    done += piece;
  }
  // Catches a refusal raised during the reads.
  return !reader.Refused();
}

}  // namespace zek
