// The swave block's own part: the default tone, the samples written and read back, and counts
// the file cannot hold. What every type's block shares (defaults at their offsets, knob names,
// sizes, round trips) is tested over the registry in tests/types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "instruments/swave/swave.h"
#include "songfile/knobwriter.h"
#include "songfile/registry.h"
#include "songfile/songreader.h"
#include "support/tempdir.h"

namespace zek {
namespace {

// Writes `source`'s block into a file of its own, then loads it into `target` the way the
// registry does (type key first). Returns the loader's result.
bool WriteThenLoad(Swave& source, Swave& target, const std::string& path) {
  KnobWriter out;
  EXPECT_TRUE(out.CreateFile(path.c_str()));
  EXPECT_TRUE(WriteInstrumentBlock(source, out, 4));
  out.SaveKnobs();
  out.Close();
  SongReader in;
  EXPECT_TRUE(in.OpenFile(path.c_str()));
  in.ReadKnobHeader();
  char key[kTypeNameBytes];
  in.ReadPlain(key, sizeof key);
  EXPECT_STREQ(key, "swave");
  const bool loaded = LoadInstrumentBlock(target, in, 4);
  in.Close();
  return loaded;
}

TEST(SwaveDefaults, SlotZeroHoldsTheFadingToneAndTheRestAreEmpty) {
  Swave swave;
  for (int k = 1; k < kSwaveSlots; ++k) EXPECT_TRUE(swave.samples[k].empty()) << k;
  ASSERT_EQ(swave.samples[0].size(), 5000u);
  EXPECT_FLOAT_EQ(swave.samples[0][100], std::sin(5.0f));
  EXPECT_FLOAT_EQ(swave.samples[0][3000], std::sin(150.0f));  // the fade starts at 1.0
  EXPECT_NEAR(swave.samples[0][4999], std::sin(0.05f * 4999.0f) * 0.0005f, 1e-7f);
}

TEST(SwaveBlock, RoundTripKeepsEveryFieldAndEverySample) {
  test::TempDir dir;
  Swave source;
  std::strcpy(source.name, "drums");
  source.block.frameCount[0] = -1;  // an empty slot that says so with a negative count
  source.samples[0].clear();
  source.block.frameCount[3] = 4;
  source.samples[3] = {0.5f, -1.0f, 0.0f, 32767.0f / 32767.0f};
  source.block.frameCount[11] = 700;  // longer than one chunk of the reader
  source.samples[11].resize(700);
  for (int i = 0; i < 700; ++i) source.samples[11][static_cast<std::size_t>(i)] = static_cast<float>(i - 350) / 32767.0f;
  source.block.level[3] = 0.25f;
  source.block.speed[11] = 0.75f;
  source.block.triggerMark[7] = -3;

  Swave target;
  ASSERT_TRUE(WriteThenLoad(source, target, dir.file("roundtrip.bin")));
  EXPECT_STREQ(target.name, "drums");
  EXPECT_EQ(std::memcmp(target.block.level, source.block.level, sizeof source.block.level), 0);
  EXPECT_EQ(std::memcmp(target.block.speed, source.block.speed, sizeof source.block.speed), 0);
  EXPECT_EQ(std::memcmp(target.block.frameCount, source.block.frameCount, sizeof source.block.frameCount), 0);
  EXPECT_EQ(std::memcmp(target.block.triggerMark, source.block.triggerMark, sizeof source.block.triggerMark), 0);
  EXPECT_TRUE(target.samples[0].empty()) << "loading replaces the default sound";
  ASSERT_EQ(target.samples[3].size(), 4u);
  EXPECT_FLOAT_EQ(target.samples[3][0], 16384.0f * 3.0518509e-05f);
  EXPECT_EQ(target.samples[3][1], -32767.0f * 3.0518509e-05f);
  EXPECT_EQ(target.samples[3][3], 32767.0f * 3.0518509e-05f);
  ASSERT_EQ(target.samples[11].size(), 700u);
  for (int i = 0; i < 700; ++i) {
    ASSERT_EQ(target.samples[11][static_cast<std::size_t>(i)], static_cast<float>(i - 350) * 3.0518509e-05f);
  }

  // The stored size counts the name, the block and two bytes per sample frame.
  const std::string bytes = test::ReadFile(dir.file("roundtrip.bin"));
  const std::size_t at = bytes.size() - (4 + 64 + 240 + 2 * 704);
  std::int32_t stored = 0;
  std::memcpy(&stored, bytes.data() + at, 4);
  EXPECT_EQ(stored, 64 + 240 + 2 * 704);
  EXPECT_EQ(bytes.compare(at - 64, 5, "swave"), 0);
}

TEST(SwaveBlock, ACountTheFileCannotHoldRefusesTheFileWithoutAllocating) {
  test::TempDir dir;
  Swave source;
  source.block.frameCount[0] = 0;
  source.block.frameCount[2] = 3;
  source.samples[2] = {0.1f, 0.2f, 0.3f};
  const std::string path = dir.file("truncated.bin");
  KnobWriter out;
  ASSERT_TRUE(out.CreateFile(path.c_str()));
  WriteInstrumentBlock(source, out, 0);
  out.SaveKnobs();
  out.Close();
  // Claim two billion frames for slot 2 in a file that holds six bytes of samples.
  std::string bytes = test::ReadFile(path);
  const std::int32_t huge = 2000000000;
  std::memcpy(bytes.data() + bytes.size() - 6 - 240 + 96 + 2 * 4, &huge, 4);
  std::FILE* patched = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), patched);
  std::fclose(patched);

  Swave target;
  SongReader in;
  ASSERT_TRUE(in.OpenFile(path.c_str()));
  in.ReadKnobHeader();
  char key[kTypeNameBytes];
  in.ReadPlain(key, sizeof key);
  EXPECT_FALSE(LoadInstrumentBlock(target, in, 0));
  EXPECT_TRUE(in.Refused());
  EXPECT_NE(std::string(in.Refusal()).find("frameCount[2]"), std::string::npos) << in.Refusal();
  in.Close();
  // The refused block changes nothing: the instrument keeps its default tone in slot 0 only.
  const Swave fresh;
  for (int k = 0; k < kSwaveSlots; ++k) {
    EXPECT_EQ(target.samples[k], fresh.samples[k]) << "slot " << k;
    EXPECT_EQ(target.block.frameCount[k], fresh.block.frameCount[k]) << "no slot claims frames it does not hold";
  }
}

}  // namespace
}  // namespace zek
