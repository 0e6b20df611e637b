// The song file magic: five bytes right after the knob header, "ZEK01" to "ZEK05", whose
// position in this list is the file's version index (0..4).
//
// Any thread: constants and a pure function.
#pragma once

#include <cstring>

namespace zek {

constexpr int kSongVersions = 5;
constexpr int kSongMagicBytes = 5;
constexpr char kSongMagics[kSongVersions][kSongMagicBytes + 1] = {"ZEK01", "ZEK02", "ZEK03", "ZEK04", "ZEK05"};

// The version index of the kSongMagicBytes bytes at `magic`; -1 when they are no song magic.
inline int SongVersionOfMagic(const char* magic) {
  for (int v = 0; v < kSongVersions; ++v) {
    if (std::memcmp(magic, kSongMagics[v], kSongMagicBytes) == 0) return v;
  }
  return -1;
}

}  // namespace zek
