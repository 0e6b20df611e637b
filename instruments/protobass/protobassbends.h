// The cutoff envelope's bends by note age, pow(level, exponent) of the envelope's level
// min(1, decay^2 x age x 0.001), kept for the voices of one instrument. Every note's envelope
// passes through the same ages, so a bend worked out once serves each later note for as long as
// the two knobs that shape it stay where they were; the bends are the very floats the voice
// would compute.
//
// Threads: inside the mix, by the voices of the one instrument that owns it (constructed with
// it, on the main thread, which is also the only allocation).
#pragma once

#include <cstdint>
#include <memory>

namespace zek {

class ProtobassBends {
 public:
  // Ages 1..kAges are kept: an envelope with decay^2 of 1/16 or more ends within them.
  static constexpr std::int32_t kAges = 16384;

  ProtobassBends();

  // bends[j] = FloatPow(levels[j], exponent) for j < count, where levels[j] is the envelope's
  // level at note age firstAge + j under `decaySquared`. Ages already kept under the same two
  // values are copied; the next ones are worked out and kept; any others are only worked out.
  void Fill(std::int32_t firstAge, float decaySquared, float exponent, const float* levels, int count, float* bends);

 private:
  std::uint32_t decayBits_ = 0;     // the decay^2 and exponent the kept bends were worked out under
  std::uint32_t exponentBits_ = 0;
  std::int32_t kept_ = 0;           // ages 1..kept_ hold their bends
  std::unique_ptr<float[]> bends_;  // [age - 1]
};

}  // namespace zek
