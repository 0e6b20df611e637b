// Clearing the PEAK chunk's time stamp by walking the chunks before the audio data.
#include "app/peakstamp.h"

#include <cstdint>
#include <cstring>

#include "base/positionalio.h"

namespace zek {
namespace {

// The chunks before "data" are a few hundred bytes; a walk that gets this far is in a file
// that this program did not lay out, and stops.
constexpr std::int64_t kMaxHeaderBytes = 4096;
constexpr std::int64_t kPeakStampOffset = 4;  // in the PEAK chunk's data: version (uint32), stamp (uint32)

std::uint32_t LittleEndian32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

bool ClearPeakTimestamp(int fd) {
  unsigned char riff[12];
  if (ReadAt(fd, riff, sizeof riff, 0) != static_cast<std::int64_t>(sizeof riff)) return true;
  const bool container = std::memcmp(riff, "RIFF", 4) == 0 || std::memcmp(riff, "RF64", 4) == 0;
  if (!container || std::memcmp(riff + 8, "WAVE", 4) != 0) return true;
  std::int64_t at = sizeof riff;
  while (at < kMaxHeaderBytes) {
    unsigned char chunk[8];
    if (ReadAt(fd, chunk, sizeof chunk, at) != static_cast<std::int64_t>(sizeof chunk)) return true;
    const std::uint32_t bytes = LittleEndian32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) return true;
    if (std::memcmp(chunk, "PEAK", 4) == 0 && bytes >= kPeakStampOffset + 4) {
      const unsigned char zero[4] = {};
      return WriteAt(fd, zero, sizeof zero, at + 8 + kPeakStampOffset) == static_cast<std::int64_t>(sizeof zero);
    }
    at += 8 + static_cast<std::int64_t>(bytes) + static_cast<std::int64_t>(bytes & 1);  // chunks are padded to even sizes
  }
  return true;
}

}  // namespace zek
