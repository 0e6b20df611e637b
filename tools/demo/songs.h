// The demo songs, each written by its composer into a song file at `path`; false with the
// reason in *error.
//
// Main thread, one song at a time (each composer rebuilds the global song model).
#pragma once

#include <string>

namespace zek::demo {

// swave drums and vsmp bass, pad and lead through gapan; 120 BPM, about 40 s, then it ends.
bool Lantern(const std::string& path, std::string* error);
// swave drums, vsmp bass, arpeggio and lead through gapan; 101 BPM, loops after 38 s.
bool Tidepool(const std::string& path, std::string* error);
// xnes drums, bass and lead and chip arpeggio and lead through gapan; 141 BPM, about 41 s,
// then it ends.
bool Firefly(const std::string& path, std::string* error);
// protobass acid bass and chord stabs with filter sweeps and echo through gapan, swave drums;
// 114 BPM, loops after about 38 s.
bool Undertow(const std::string& path, std::string* error);

}  // namespace zek::demo
