// Samples as the song file stores them (swave's slots, vsmp's sample): signed 16-bit
// little-endian values in steps of kSample16Unit, read in pieces through a small buffer so that
// a long sample is never held twice.
//
// Main thread, while nothing renders (song load).
#pragma once

#include <cstdint>

namespace zek {

class SongReader;

// One step of a stored sample: the float nearest 1/32767.
constexpr float kSample16Unit = 3.0518509e-05f;

// The value of the stored sample at `bytes` (two bytes, little-endian).
inline float DecodeSample16(const std::uint8_t* bytes) {
  const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
  return static_cast<float>(value) * kSample16Unit;
}

// Reads `frames` stored samples, `pieceFrames` at a time, into dest[0 .. keptFrames-1]; the
// frames past keptFrames (<= frames) are read and dropped. False once the file is refused (an
// early end names the reader's current field).
bool ReadSamples16(SongReader& reader, float* dest, std::int32_t frames, std::int32_t keptFrames,
                   std::int32_t pieceFrames);

}  // namespace zek
