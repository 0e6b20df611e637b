// The protobass tables: untouched edges, the T4 rotation, peaks and values of the finished shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "instruments/protobass/protobasstables.h"
#include "support/roundingmargin.h"
#include "support/sampledigest.h"

namespace zek {
namespace {


const float* Table(const ProtobassTables& t, int i) {
  const float* all[] = {t.t0, t.t1, t.t2, t.t3, t.t4};
  return all[i];
}

// The source curves come from the C library's double pow and exp, rounded to float once per
// entry: each entry must lie far enough from a float rounding boundary that a library erring
// by a few units in the last place (another C library) still gives the same tables.
TEST(ProtobassTables, SourceCurvesDoNotDependOnTheLibrarysLastBit) {
  struct Curve {
    float power;
    double decay;
  };
  for (const Curve curve : {Curve{0.3f, 7.0}, Curve{0.5f, 7.0}, Curve{2.0f, 15.0}, Curve{4.0f, 15.0}}) {
    for (int i = 1; i < kProtobassTableSize; ++i) {
      const double x = i / static_cast<double>(kProtobassTableSize);
      const double value = std::pow(x, static_cast<double>(curve.power)) * std::exp(-curve.decay * x);
      ASSERT_TRUE(RoundsToTheSameFloatWithin(value, 16)) << "power " << curve.power << ", entry " << i;
    }
  }
  for (int i = 0; i < kProtobassTableSize; ++i) {
    const double x = i / static_cast<double>(kProtobassTableSize);
    ASSERT_TRUE(RoundsToTheSameFloatWithin(std::exp(-6.0 * x) + 0.1, 16)) << "brightest curve, entry " << i;
  }
}

TEST(ProtobassTables, PeakAtOneWithTheKnownShapeAndUntouchedEdges) {
  const ProtobassTables& tables = GetProtobassTables();
  struct Row {
    int halfWidth;
    int peakIndex;
    float at1024;
  };
  const Row rows[] = {{16, 110, 0.344f}, {16, 184, 0.401f}, {24, 308, 0.544f}, {32, 566, 0.638f}, {64, 738, 0.901f}};
  for (int t = 0; t < 5; ++t) {
    SCOPED_TRACE(t);
    const float* table = Table(tables, t);
    const float* peak = std::max_element(table, table + kProtobassTableSize);
    EXPECT_EQ(*peak, 1.0f);
    EXPECT_NEAR(static_cast<int>(peak - table), rows[t].peakIndex, 2);
    EXPECT_NEAR(table[1024], rows[t].at1024, 0.0015f);
    EXPECT_GE(*std::min_element(table, table + kProtobassTableSize), 0.0f);
    if (t == 4) continue;  // rotated: checked below
    const int a = rows[t].halfWidth;
    for (int i = 0; i < a; ++i) {
      ASSERT_EQ(table[i], 0.0f) << i;
      ASSERT_EQ(table[kProtobassTableSize - 1 - i], 0.0f) << i;
    }
  }
  // T4's 64-step edges meet at 3632..3759 after it is advanced by 400 steps.
  for (int i = 0; i < kProtobassTableSize; ++i) {
    const bool edge = i >= 3632 && i <= 3759;
    if (edge) {
      ASSERT_EQ(tables.t4[i], 0.0f) << i;
    } else {
      ASSERT_GT(tables.t4[i], 0.0f) << i;
    }
  }
}

// Every entry of every shape, as the smoothing's sums in double give it: the digests of the
// tables built by the first, plainly scalar, build.
TEST(ProtobassTables, ShapesKeepEveryEntry) {
  const ProtobassTables& tables = GetProtobassTables();
  const std::uint64_t digests[] = {11117344695583759299ull, 6981157248288434634ull, 11732884410071603880ull,
                                   2679779016641281068ull, 4612346008096889139ull};
  for (int t = 0; t < 5; ++t) {
    const float* table = Table(tables, t);
    EXPECT_EQ(SampleDigest(std::vector<float>(table, table + kProtobassTableSize)), digests[t]) << "table " << t;
  }
}

TEST(ProtobassTables, SharedSetIsBuiltOnceAndEqualsAFreshBuild) {
  EXPECT_EQ(&GetProtobassTables(), &GetProtobassTables());
  const auto fresh = std::make_unique<ProtobassTables>();
  BuildProtobassTables(*fresh);
  EXPECT_EQ(std::memcmp(fresh.get(), &GetProtobassTables(), sizeof(ProtobassTables)), 0);
}

}  // namespace
}  // namespace zek
