// The knob-tracking file layer: every song-file byte passes through one reader (songreader.h)
// or one writer (knobwriter.h) and is counted, so that recorded knobs are found at their stored
// byte positions and bound to live floats. This is the layout both share.
//
// Any thread: constants.
#pragma once

namespace zek {

// The knob header at the start of every song file: a count, then the file positions and the
// references of up to this many knobs.
constexpr int kKnobHeaderEntries = 1024;
constexpr int kKnobHeaderBytes = 4 + 4 * kKnobHeaderEntries * 2;  // 8196

}  // namespace zek
