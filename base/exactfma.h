// a x b + c with one rounding, in plain double arithmetic: for processors without a fused
// multiply-add, so that they compute the float functions bit for bit like those with one.
//
// Any thread (pure functions).
#pragma once

#include <cstdint>
#include <cstring>

namespace zek {

// a x b as hi + lo exactly (Veltkamp's split and Dekker's product); |a|, |b| below 2^995 and a
// product far from the subnormal range, as in the float functions.
inline void ExactProduct(double a, double b, double& hi, double& lo) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  hi = a * b;
  const double ta = a * kSplitter;
  const double aHigh = ta - (ta - a);
  const double aLow = a - aHigh;
  const double tb = b * kSplitter;
  const double bHigh = tb - (tb - b);
  const double bLow = b - bHigh;
  lo = ((aHigh * bHigh - hi) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

// a + b as sum + error exactly (Knuth's two-sum).
inline void ExactSum(double a, double b, double& sum, double& error) {
  sum = a + b;
  const double bPart = sum - a;
  error = (a - (sum - bPart)) + (b - bPart);
}

// a + b rounded to odd: of the two doubles around an inexact sum, the one whose last bit is 1.
inline double SumRoundedToOdd(double a, double b) {
  double sum;
  double error;
  ExactSum(a, b, sum, error);
  std::uint64_t bits;
  std::memcpy(&bits, &sum, sizeof bits);
  if (error == 0.0 || (bits & 1) != 0) return sum;
  // The exact sum lies between `sum` and its neighbour on the side of `error`.
  bits += ((error > 0.0) == (sum > 0.0)) ? 1 : static_cast<std::uint64_t>(-1);
  std::memcpy(&sum, &bits, sizeof sum);
  return sum;
}

// a x b + c rounded once (Boldo and Melquiond's emulation: the two error terms summed rounded
// to odd, then one rounding to nearest).
inline double FusedMultiplyAdd(double a, double b, double c) {
  double productHigh;
  double productLow;
  ExactProduct(a, b, productHigh, productLow);
  double sumHigh;
  double sumLow;
  ExactSum(c, productHigh, sumHigh, sumLow);
  return sumHigh + SumRoundedToOdd(sumLow, productLow);
}

}  // namespace zek
