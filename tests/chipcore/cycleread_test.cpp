// The area-averaging cycle read: spans within one table entry or across one boundary take a
// branch-free shortcut, which must give the very float the general mean gives.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "instruments/common/cycleread.h"

namespace zek {
namespace {

// The mean as the general case computes it for every span: the end entries weighted, the
// entries between summed in order.
float GeneralMean(float from, float to, const float* table, std::int32_t n) {
  if (to < from) to += 1.0f;
  const float x0 = from * static_cast<float>(n);
  const float x1 = to * static_cast<float>(n);
  const std::int32_t top = 2 * n - 1;
  auto index = [top](float x) {
    const float i = std::rint(x - 0.5f);
    if (!(i > 0.0f)) return std::int32_t{0};
    return i < static_cast<float>(top) ? static_cast<std::int32_t>(i) : top;
  };
  auto entry = [table, n](std::int32_t k) { return table[k < n ? k : k - n]; };
  const std::int32_t i0 = index(x0);
  const std::int32_t i1 = index(x1);
  if (i0 >= i1) return entry(i0);
  const float w0 = 1.0f - (x0 - static_cast<float>(i0));
  const float w1 = x1 - static_cast<float>(i1);
  float sum = 0.0f;
  for (std::int32_t k = i0 + 1; k < i1; ++k) sum += entry(k);
  const float inner = static_cast<float>(i1 - i0 - 1);
  return (w0 * entry(i0) + w1 * entry(i1) + sum) / (w0 + w1 + inner);
}

TEST(CycleRead, EverySpanReadsAsTheGeneralMean) {
  for (const std::int32_t n : {2, 16, 32, 170}) {
    std::vector<float> table(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) table[static_cast<std::size_t>(k)] = std::sin(0.7f * static_cast<float>(k)) * 1.3f;
    // Phases on and near entry boundaries and their midpoints, and the ends of the range.
    std::vector<float> phases = {0.0f, 0.99999994f, 0.5f};
    for (std::int32_t k = 0; k < 4 * n; ++k) {
      const float p = static_cast<float>(k) / static_cast<float>(4 * n);
      phases.push_back(p);
      phases.push_back(std::nextafter(p, 0.0f));
      phases.push_back(std::nextafter(p, 1.0f));
    }
    for (const float from : phases) {
      for (const float to : phases) {
        if (!(from < 1.0f) || !(to < 1.0f)) continue;
        const float got = ReadCycleSpan(from, to, table.data(), n);
        const float want = GeneralMean(from, to, table.data(), n);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
            << "n " << n << ", from " << from << ", to " << to;
      }
    }
  }
}

}  // namespace
}  // namespace zek
