// Reading a swave sample over the span one output frame covers.
//
// Any thread (pure function).
#pragma once

#include <cstdint>

namespace zek {

// The sound of the sample between two play positions given as fractions f0 <= f1 of its
// length n: linear interpolation at f0 when they lie less than a frame apart, else the mean of
// the frames passed over, each weighted by the part of it inside the span.
float ReadSpan(float f0, float f1, const float* data, std::int32_t n);

}  // namespace zek
