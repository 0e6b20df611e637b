// The five protobass tables: the ring's amplitude across a cycle and four cycle shapes.
//
// They depend on nothing, so the program builds them once and every protobass refers to them.
#pragma once

#include <cstdint>

namespace zek {

constexpr std::int32_t kProtobassTableSize = 4096;  // table steps per waveform cycle

struct ProtobassTables {
  float t0[kProtobassTableSize];  // ring amplitude across the cycle
  float t1[kProtobassTableSize];  // brightest cycle shape
  float t2[kProtobassTableSize];
  float t3[kProtobassTableSize];
  float t4[kProtobassTableSize];  // darkest cycle shape, rotated by 400 steps
};

// The shared tables, built on first use. Thread-safe; the first call (from the first
// protobass constructor, on the main thread during a song load) takes a few milliseconds.
const ProtobassTables& GetProtobassTables();

// Builds a fresh set into `tables` (for benchmarks and tests; playback uses the shared set).
void BuildProtobassTables(ProtobassTables& tables);

}  // namespace zek
