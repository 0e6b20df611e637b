// The protobass cutoff envelope's bends, kept by note age.
#include "instruments/protobass/protobassbends.h"

#include <bit>
#include <cstring>

#include "base/floatmath.h"

namespace zek {

ProtobassBends::ProtobassBends() : bends_(new float[kAges]) {}

void ProtobassBends::Fill(std::int32_t firstAge, float decaySquared, float exponent, const float* levels, int count,
                          float* bends) {
  if (count <= 0) return;
  const auto decayBits = std::bit_cast<std::uint32_t>(decaySquared);
  const auto exponentBits = std::bit_cast<std::uint32_t>(exponent);
  // Bits are compared, so any change, even 0 to -0, drops every kept age.
  if (decayBits != decayBits_ || exponentBits != exponentBits_) {  // a knob has moved
    decayBits_ = decayBits;
    exponentBits_ = exponentBits;
    kept_ = 0;
  }
  const std::int64_t lastAge = std::int64_t{firstAge} + count - 1;
  // Kept ages always run unbroken from age 1, so a span past kAges, or one starting beyond kept_ +
  // 1, is only worked out. lastAge is 64-bit so the sum cannot overflow.
  if (firstAge < 1 || lastAge > kAges || firstAge > kept_ + 1) {
    FloatPowMany(levels, exponent, bends, count);
    return;
  }
  if (lastAge > kept_) {
    // With kept_ 100, firstAge 95 and count 10, fresh is 6, levels[6..9] become ages 101..104, and
    // kept_ becomes 104.
    const std::int32_t fresh = kept_ + 1 - firstAge;  // the first of `levels` not kept yet
    FloatPowMany(levels + fresh, exponent, bends_.get() + kept_, count - fresh);
    kept_ = static_cast<std::int32_t>(lastAge);
  }
  std::memcpy(bends, bends_.get() + (firstAge - 1), sizeof(float) * static_cast<std::size_t>(count));
}

}  // namespace zek
