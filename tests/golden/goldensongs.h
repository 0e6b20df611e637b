// The fixture songs of the golden renders: one small song per instrument type and one for the
// gapan effect, each playing several notes, a chord and a glide where the type has them, a knob
// recording and a release within the first 16384 frames.
//
// Main thread, while nothing renders; call with the program's generator freshly seeded, since
// parts (names) and xnes voices (noise tables and seeds) draw from it.
#pragma once

#include <ostream>
#include <span>

#include "support/memorysong.h"

namespace zek::test {

struct GoldenSong {
  const char* name;  // the type key; also names the expected render, data/<name>.f32
  void (*build)(MemorySong& song);
};

// Names the case in test reports.
inline void PrintTo(const GoldenSong& song, std::ostream* out) { *out << song.name; }

// Every fixture song, in a fixed order.
std::span<const GoldenSong> GoldenSongs();

}  // namespace zek::test
