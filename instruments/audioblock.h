// One rendered block of sound, in which an instrument hands its output to effects and the mixer.
#pragma once

#include <cstdint>

namespace zek {

struct AudioBlock {
  float* left = nullptr;   // left channel samples, none when silent
  float* right = nullptr;  // right channel samples, none when silent
  bool mono = false;       // right holds a copy of left (or the block is silent)
  std::int32_t frames = 0; // frames in the block; 0 means silent and is not summed
  bool clearPending = false;  // buffer pair only: zero before the first voice adds to it
};

}  // namespace zek
