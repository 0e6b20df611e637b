// The comparison and the checks that guard the golden renders: a moved sample is found and
// reported where it is, and a render of nothing cannot become an expected one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "goldenfile.h"
#include "support/tempdir.h"

namespace zek::test {
namespace {

// 512 frames of two different tones, well inside the clip bounds.
std::vector<float> Tones() {
  // This builds 1024 samples (512 frames). i % 97 - 48 runs from -48 to 48, so left (even indices,
  // divided by 100) stays within ±0.48 and right (divided by 130) within about ±0.37. When one
  // channel hits 0, the other is nonzero, so every frame sounds.
  std::vector<float> samples(1024);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(static_cast<int>(i % 97) - 48) / (i % 2 == 0 ? 100.0f : 130.0f);
  }
  return samples;
}

TEST(GoldenCompare, IdenticalRendersHaveNoDifference) {
  EXPECT_EQ(DescribeDifference(Tones(), Tones()), "");
}

TEST(GoldenCompare, OneMovedSampleIsReportedWithItsFrameChannelValuesAndCount) {
  std::vector<float> actual = Tones();
  // Index 601 is frame 300 right. nextafter moves the sample by one unit in the last place, which
  // only a comparison of bits notices.
  actual[2 * 300 + 1] = std::nextafter(actual[2 * 300 + 1], 1.0f);
  const std::string text = DescribeDifference(Tones(), actual);
  EXPECT_NE(text.find("frame 300 right"), std::string::npos) << text;
  EXPECT_NE(text.find("1 of 1024 samples differ"), std::string::npos) << text;
  char expected[32];
  // This uses the same %.9g format the report uses, so the text matches exactly.
  std::snprintf(expected, sizeof expected, "expected %.9g", static_cast<double>(Tones()[601]));
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST(GoldenCompare, TheFirstOfSeveralDifferencesIsReportedAndAllAreCounted) {
  std::vector<float> actual = Tones();
  // Indices 40 and 41 are both frame 20, left and right, and 900 is frame 450. The earliest index,
  // 40, gives "frame 20 left", and all three are counted.
  for (std::size_t i : {40u, 41u, 900u}) actual[i] += 0.25f;
  const std::string text = DescribeDifference(Tones(), actual);
  EXPECT_NE(text.find("frame 20 left"), std::string::npos) << text;
  EXPECT_NE(text.find("3 of 1024 samples differ"), std::string::npos) << text;
}

TEST(GoldenCompare, BitsDecideSoSignedZerosDifferAndTheSameNanMatches) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(DescribeDifference({0.0f, 0.5f}, {-0.0f, 0.5f}), "");
  EXPECT_EQ(DescribeDifference({nan, 0.5f}, {nan, 0.5f}), "");
}

TEST(GoldenCompare, RendersOfDifferentLengthsDifferByTheirFrameCounts) {
  std::vector<float> shorter = Tones();
  // 1000 samples are 500 frames. The size check answers before any sample is compared.
  shorter.resize(1000);
  EXPECT_EQ(DescribeDifference(Tones(), shorter), "the expected render holds 512 frames, the new one 500");
}

TEST(GoldenFile, WhatIsWrittenReadsBackBitForBitAsLittleEndianFloats) {
  TempDir dir;
  const std::string path = dir.file("render.f32");
  std::string error;
  // -3.5e-39f is below the smallest normal float, so a subnormal must also survive the round trip;
  // -0.0f checks that the sign bit does.
  const std::vector<float> samples = {1.0f, -0.0f, 0.25f, -3.5e-39f};
  ASSERT_TRUE(WriteGoldenFile(path, samples, &error)) << error;
  const std::string bytes = ReadFile(path);
  // 4 samples of 4 bytes each.
  ASSERT_EQ(bytes.size(), 16u);
  // 1.0f is 0x3f800000, so the first byte on disk must be its low byte, 00.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\x80\x3f", 4)) << "1.0f, low byte first";
  std::vector<float> back;
  ASSERT_TRUE(ReadGoldenFile(path, &back, &error)) << error;
  EXPECT_EQ(DescribeDifference(samples, back), "");
}

TEST(GoldenFile, AMissingFileOrAPartFrameIsRefusedNamingTheFile) {
  TempDir dir;
  std::string error;
  std::vector<float> samples;
  EXPECT_FALSE(ReadGoldenFile(dir.file("absent.f32"), &samples, &error));
  EXPECT_NE(error.find("absent.f32: cannot be opened"), std::string::npos) << error;
  const std::string cut = dir.file("cut.f32");
  // 3 samples are 12 bytes, which is not a multiple of the 8-byte frame, so reading must refuse
  // the file.
  ASSERT_TRUE(WriteGoldenFile(cut, {0.5f, 0.5f, 0.5f}, &error)) << error;
  EXPECT_FALSE(ReadGoldenFile(cut, &samples, &error));
  EXPECT_NE(error.find("cut.f32: 12 bytes is not a whole number"), std::string::npos) << error;
}

// `spoil` changes a render that passes the checks into one that should fail, and `fault` only
// needs to appear somewhere in the report.
struct TrivialCase {
  const char* name;
  void (*spoil)(std::vector<float>& samples);
  const char* fault;  // part of the expected report
};

// The frame numbers are sample index / 2: 77 is frame 38, 10 is frame 5 and 200 is frame 100.
// Zeroing from sample 400 leaves only frames 0 to 199 sounding, under the 256 needed. The square
// has only 0.5 and -0.5, yet it sounds everywhere and is not clipped, so only the distinct-value
// check catches it. Infinity is reported as not finite, not clipped, because that check comes
// first.
const TrivialCase kTrivialCases[] = {
    {"AllZeros", [](std::vector<float>& s) { s.assign(s.size(), 0.0f); }, "near silent"},
    {"OneSilentChannel", [](std::vector<float>& s) { for (std::size_t i = 1; i < s.size(); i += 2) s[i] = 0.0f; },
     "right channel is near silent"},
    {"NotFinite", [](std::vector<float>& s) { s[77] = std::numeric_limits<float>::infinity(); }, "frame 38 holds inf"},
    {"NotANumber", [](std::vector<float>& s) { s[10] = std::numeric_limits<float>::quiet_NaN(); }, "frame 5 holds nan"},
    {"Clipped", [](std::vector<float>& s) { s[200] = -1.0f; }, "frame 100 is clipped"},
    {"AClickThenSilence",
     [](std::vector<float>& s) { for (std::size_t i = 400; i < s.size(); ++i) s[i] = 0.0f; }, "of 512 frames sound"},
    {"ABareSquare", [](std::vector<float>& s) { for (std::size_t i = 0; i < s.size(); ++i) s[i] = (i / 50) % 2 ? 0.5f : -0.5f; },
     "only 2 different sample values"},
};

class TrivialRender : public ::testing::TestWithParam<TrivialCase> {};

TEST_P(TrivialRender, IsNotWorthStoring) {
  std::vector<float> samples = Tones();
  // This makes sure the unspoiled tones pass, so any fault found afterwards comes from `spoil`.
  ASSERT_EQ(DescribeTrivialRender(samples), "");
  GetParam().spoil(samples);
  const std::string fault = DescribeTrivialRender(samples);
  EXPECT_NE(fault.find(GetParam().fault), std::string::npos) << fault;
}

// Each instance is named after its case, so a failure names the fault that was meant.
INSTANTIATE_TEST_SUITE_P(Cases, TrivialRender, ::testing::ValuesIn(kTrivialCases),
                         [](const auto& testParam) { return std::string(testParam.param.name); });

}  // namespace
}  // namespace zek::test
