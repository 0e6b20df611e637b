// The swave span read.
#include "instruments/swave/swavespan.h"

#include <algorithm>

namespace zek {

float ReadSpan(float f0, float f1, const float* data, std::int32_t n) {
  const float frames = static_cast<float>(n);
  const float x0 = f0 * frames;
  const float x1 = f1 * frames;
  // A fraction that rounds up to 1.0 would name the frame past the end.
  const std::int32_t i0 = std::min(static_cast<std::int32_t>(x0), n - 1);
  if (x1 - x0 < 1.0f) {
    const float t = x0 - static_cast<float>(i0);
    const std::int32_t j = std::min(i0 + 1, n - 1);
    return (1.0f - t) * data[i0] + t * data[j];
  }
  const std::int32_t i1 = std::min(static_cast<std::int32_t>(x1), n - 1);
  if (i1 == i0) return data[i0];
  const float w0 = 1.0f - (x0 - static_cast<float>(i0));  // part of frame i0 inside the span
  const float w1 = x1 - static_cast<float>(i1);           // part of frame i1 inside the span
  float inner = 0.0f;
  for (std::int32_t k = i0 + 1; k < i1; ++k) inner += data[k];
  const float innerCount = static_cast<float>(i1 - i0 - 1);
  return (w0 * data[i0] + w1 * data[i1] + inner) / (w0 + w1 + innerCount);
}

}  // namespace zek
