// Period ratios for the semitone transpositions of the step sequencers (chip, vsmp, xnes).
//
// The ratio is built from the single-precision constant 1.0594594 rather than 2^(1/12), so a
// step of 12 is slightly less than an octave (a factor of about 1.99992); songs were tuned
// against exactly this table. Any thread.
#pragma once

#include <array>
#include <cstdint>

namespace zek {

constexpr std::int32_t kMaxTranspose = 24;   // step values -24..24 semitones
constexpr std::int32_t kRestStep = 999;      // step value that gates the note off
constexpr float kSemitoneStep = 1.0594594f;

namespace detail {
constexpr std::array<float, 2 * kMaxTranspose + 1> MakeSemitoneRatios() {
  std::array<float, 2 * kMaxTranspose + 1> ratios{};
  ratios[kMaxTranspose] = 1.0f;
  double power = 1.0;  // kSemitoneStep^k, multiplied up in double, each stored as float
  for (int k = 1; k <= kMaxTranspose; ++k) {
    power *= static_cast<double>(kSemitoneStep);
    ratios[kMaxTranspose - k] = static_cast<float>(power);        // k semitones down
    ratios[kMaxTranspose + k] = static_cast<float>(1.0 / power);  // k semitones up
  }
  return ratios;
}
}  // namespace detail

// Entry 24 + k multiplies a period to raise the pitch by k semitones (k = -24..24).
inline constexpr std::array<float, 2 * kMaxTranspose + 1> kSemitoneRatio = detail::MakeSemitoneRatios();

// Period factor for a transposition of k semitones. Values beyond +-24 (only a damaged or
// hand-edited song holds them) play as the nearest transposition the table has.
constexpr float SemitonePeriodRatio(std::int32_t k) {
  if (k < -kMaxTranspose) k = -kMaxTranspose;
  if (k > kMaxTranspose) k = kMaxTranspose;
  return kSemitoneRatio[static_cast<std::size_t>(kMaxTranspose + k)];
}

}  // namespace zek
