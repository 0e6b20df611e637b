// The protobass tables: the ring's amplitude across a cycle, four cycle shapes, and the fade of
// the ring over a cycle's last steps.
//
// They depend on nothing, so the program builds them once and every protobass refers to them.
#pragma once

#include <cstdint>

namespace zek {

constexpr std::int32_t kProtobassTableSize = 4096;  // table steps per waveform cycle
// The ring fades out over the steps after this one, up to and including step 4096 (the phase
// rounds to 0..4096).
constexpr std::int32_t kProtobassFadeStart = 3296;
constexpr std::int32_t kProtobassFadeSteps = kProtobassTableSize - kProtobassFadeStart;
constexpr float kProtobassFadeRadPerStep = 0.003926991f;  // pi / 800

struct ProtobassTables {
  float t0[kProtobassTableSize];  // ring amplitude across the cycle
  float t1[kProtobassTableSize];  // brightest cycle shape
  float t2[kProtobassTableSize];
  float t3[kProtobassTableSize];
  float t4[kProtobassTableSize];  // darkest cycle shape, rotated by 400 steps
  // The ring's gain at step kProtobassFadeStart + 1 + k: 0.5 - 0.5 cos((4096 - step) x pi/800).
  float ringFade[kProtobassFadeSteps];
};

// The shared tables, built on first use. Thread-safe; the first call (from the first
// protobass constructor, on the main thread during a song load) takes a few milliseconds.
const ProtobassTables& GetProtobassTables();

// Builds a fresh set into `tables` (for benchmarks and tests; playback uses the shared set).
void BuildProtobassTables(ProtobassTables& tables);

}  // namespace zek
