// The vsmp block's own part: its sample through a file, and samples the file cannot hold.
// What every type's block shares (defaults, knob names, sizes, round trips) is tested over the
// registry in tests/types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "instruments/vsmp/vsmp.h"
#include "songfile/knobfile.h"
#include "songfile/registry.h"
#include "support/blockfile.h"
#include "support/tempdir.h"

namespace zek {
namespace {

void WriteFile(const std::string& path, Vsmp& source, std::int32_t trailer) {
  test::WriteBlockFile(path, [&](KnobWriter& out) { return WriteInstrumentBlock(source, out, 4); }, trailer);
}

bool LoadFile(const std::string& path, Vsmp& target, std::int32_t& trailer, std::string* refusal = nullptr) {
  return test::LoadBlockFile(
      path, "vsmp", [&](SongReader& in) { return LoadInstrumentBlock(target, in, 4); }, trailer, refusal);
}

TEST(VsmpBlock, RoundTripsParametersAndSampleAndMonoModeLeavesOneVoice) {
  test::TempDir dir;
  const std::string path = dir.file("vsmp.bin");
  Vsmp source;
  std::strcpy(source.name, "bell");
  source.block.steps[5] = -12;
  source.block.lastStep = 5;
  source.block.envTable[17] = 0.25f;
  source.block.glide = 0.3f;
  source.block.monoMode = 1;
  source.block.sampleLoopEnd = 0.75f;
  source.block.rootNote = 48;
  // Every extreme of the 16-bit store and a few values between.
  const std::vector<float> sample = {-32768 * kVsmpSampleUnit, -1 * kVsmpSampleUnit, 0.0f,
                                     1 * kVsmpSampleUnit, 12345 * kVsmpSampleUnit, 32767 * kVsmpSampleUnit};
  source.SetSample(sample.data(), static_cast<std::int32_t>(sample.size()));
  WriteFile(path, source, 0x5A5A5A5A);

  Vsmp loaded;
  std::int32_t trailer = 0;
  ASSERT_TRUE(LoadFile(path, loaded, trailer));
  EXPECT_EQ(trailer, 0x5A5A5A5A);
  EXPECT_STREQ(loaded.name, "bell");
  EXPECT_EQ(loaded.voiceCount, 1);
  EXPECT_EQ(std::memcmp(&loaded.block, &source.block, sizeof loaded.block), 0);
  EXPECT_EQ(loaded.block.sampleCount, 6);
  // The voices read the sample through the instrument; compare by writing it again.
  const std::string again = dir.file("again.bin");
  WriteFile(again, loaded, 0x5A5A5A5A);
  EXPECT_EQ(test::ReadFile(path), test::ReadFile(again));
}

TEST(VsmpBlock, RefusesASampleLongerThanTheFileWithoutAllocatingIt) {
  test::TempDir dir;
  const std::string path = dir.file("vsmp.bin");
  Vsmp source;
  const float two[] = {0.5f, -0.5f};
  source.SetSample(two, 2);
  WriteFile(path, source, 0);
  // Claim two billion frames in a file that holds two.
  std::string bytes = test::ReadFile(path);
  const std::size_t countAt = kKnobHeaderBytes + 64 + 4 + 64 + 2288;
  const std::int32_t huge = 2000000000;
  std::memcpy(bytes.data() + countAt, &huge, 4);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);

  Vsmp loaded;
  std::int32_t trailer = 0;
  std::string refusal;
  EXPECT_FALSE(LoadFile(path, loaded, trailer, &refusal));
  EXPECT_NE(refusal.find("sampleCount"), std::string::npos) << refusal;
  EXPECT_EQ(loaded.block.sampleCount, 0);
}

TEST(VsmpBlock, ACountOfZeroOrLessMeansNoSample) {
  test::TempDir dir;
  const std::string path = dir.file("vsmp.bin");
  Vsmp source;
  source.block.sampleCount = -5;
  WriteFile(path, source, 77);
  Vsmp loaded;
  std::int32_t trailer = 0;
  EXPECT_TRUE(LoadFile(path, loaded, trailer));
  EXPECT_EQ(trailer, 77);
  EXPECT_EQ(loaded.block.sampleCount, -5);
}

}  // namespace
}  // namespace zek
