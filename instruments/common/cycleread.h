// The area-averaging read of one frame's span of a cycle from a table of n entries (chip's
// window of its wave, xnes's triangle and noise): the mean of the table over the phase interval
// the frame covered, which keeps short cycles from aliasing badly.
//
// Any thread (pure function).
#pragma once

#include <cmath>
#include <cstdint>

#include "instruments/common/knobs.h"

namespace zek {

// Mean of `table` (n entries, one cycle, entry k covering phases [k/n, (k+1)/n)) over the
// phases from `from` to `to`, both in [0, 1); `to` below `from` means a cycle began between
// them, so the span runs into the next cycle. Indices are kept inside 0..2n-1, also for phases
// that rounding puts on 1.0, so that no read leaves the table.
inline float ReadCycleSpan(float from, float to, const float* table, std::int32_t n) {
  if (to < from) to += 1.0f;
  const float x0 = from * static_cast<float>(n);
  const float x1 = to * static_cast<float>(n);
  const std::int32_t top = 2 * n - 1;
  // x - 0.5 rounded to nearest, ties to even: the whole part for values that are not whole.
  auto index = [top](float x) {
    const float i = std::rint(x - 0.5f);
    if (!(i > 0.0f)) return std::int32_t{0};
    return i < static_cast<float>(top) ? static_cast<std::int32_t>(i) : top;
  };
  auto entry = [table, n](std::int32_t k) { return table[k < n ? k : k - n]; };
  const std::int32_t i0 = index(x0);
  const std::int32_t i1 = index(x1);
  const float w0 = 1.0f - (x0 - static_cast<float>(i0));
  const float w1 = x1 - static_cast<float>(i1);
  // A span within one entry or across one boundary, the common case of cycles longer than the
  // table, chooses its value without a branch: which of the two it is follows the phase and
  // would be mispredicted often. The blend is that of the general case below with no entries
  // in between.
  if (i1 - i0 <= 1) {
    const float start = entry(i0);
    const float blend = (w0 * start + w1 * entry(i1) + 0.0f) / (w0 + w1 + 0.0f);
    return i0 >= i1 ? start : blend;
  }
  // The entries in between, in order: those of this cycle, then those of the next.
  float sum = 0.0f;
  const std::int32_t split = i1 < n ? i1 : n;
  std::int32_t k = i0 + 1;
  for (; k < split; ++k) sum += table[k];
  for (; k < i1; ++k) sum += table[k - n];
  const float inner = static_cast<float>(i1 - i0 - 1);
  return (w0 * entry(i0) + w1 * entry(i1) + sum) / (w0 + w1 + inner);
}

}  // namespace zek
