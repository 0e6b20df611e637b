// Whether a double rounds to the same float after moving a number of units in its last place
// either way: then a C library whose double function errs by up to that much still gives the
// same float.
#pragma once

#include <cmath>
#include <limits>

namespace zek {

inline bool RoundsToTheSameFloatWithin(double value, int doubleUlps) {
  const float rounded = static_cast<float>(value);
  double below = value;
  double above = value;
  for (int k = 0; k < doubleUlps; ++k) {
    below = std::nextafter(below, -std::numeric_limits<double>::infinity());
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
  }
  return static_cast<float>(below) == rounded && static_cast<float>(above) == rounded;
}

}  // namespace zek
