// The gapan block's own part: the random echo table, the smoothing targets and the echo rings,
// the fields a block of an older version lacks, and the versions it writes. What every type's
// block shares (defaults at their offsets, knob names, sizes, round trips) is tested over the
// registry in tests/types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "effects/gapan/gapan.h"
#include "songfile/knobwriter.h"
#include "songfile/registry.h"
#include "songfile/songreader.h"
#include "support/tempdir.h"

namespace zek {
namespace {

class GapanBlock : public ::testing::Test {
 protected:
  template <typename Write>
  void WriteFile(Write write) {
    KnobWriter file;
    ASSERT_TRUE(file.CreateFile(path.c_str()));
    write(file);
    const std::int32_t marker = kMarker;
    file.WritePlain(&marker, 4);
    file.SaveKnobs();
    file.Close();
  }
  // Loads the file's effect (type key first) into `effect` as a file of `versionIndex`;
  // expects the marker word right after the block.
  bool LoadFile(Gapan& effect, int versionIndex) {
    SongReader file;
    EXPECT_TRUE(file.OpenFile(path.c_str()));
    file.ReadKnobHeader();
    char key[kTypeNameBytes];
    file.ReadPlain(key, kTypeNameBytes);
    EXPECT_STREQ(key, "gapan");
    const bool ok = LoadEffectBlock(effect, file, versionIndex);
    std::int32_t marker = 0;
    file.ReadPlain(&marker, 4);
    EXPECT_EQ(marker, kMarker);
    file.Close();
    return ok;
  }

  static void Modify(Gapan& effect) {
    effect.params.gain = 0.7f;
    effect.params.pan = 0.2f;
    effect.params.driveOn = 1;
    effect.params.driveMode = 2;
    effect.params.drive = 0.6f;
    effect.params.echo = 0.4f;
    effect.params.echoTime = 0.9f;
    effect.params.echoDensity = 0.1f;
    for (int j = 0; j < kEchoTableSize; ++j) effect.params.echoTable[j] = static_cast<float>(j) / 255.0f;
    effect.params.filter = 0.3f;
    effect.params.resonance = 0.8f;
    effect.params.highpass = 0.05f;
  }

  static constexpr std::int32_t kMarker = 0x5A454B21;
  test::TempDir dir;
  std::string path = dir.file("block.zek");
};

TEST_F(GapanBlock, ConstructorSetsTheTargetsNoRingsAndARandomTableOfTenThousandths) {
  Gapan effect;
  EXPECT_EQ(effect.filterTarget, 0.0f);
  EXPECT_EQ(effect.panTarget, 0.5f);
  EXPECT_FALSE(effect.HasEchoRings());
  std::set<float> distinct;
  for (float value : effect.params.echoTable) {
    ASSERT_GE(value, 0.0f);
    ASSERT_LE(value, 1.0f);
    EXPECT_NEAR(value * 10000.0f, std::round(value * 10000.0f), 1e-3f);
    distinct.insert(value);
  }
  EXPECT_GT(distinct.size(), 200u);
}

TEST_F(GapanBlock, EachVersionStoresItsSizeAndLoadClearsTheFieldsItLacks) {
  struct Case {
    int versionIndex;
    std::int32_t size;
    bool hasFilter;
    bool hasHighpass;
  };
  for (const Case& c : {Case{0, 1056, false, false}, Case{1, 1056, false, false}, Case{2, 1064, true, false},
                        Case{3, 1068, true, true}, Case{4, 1068, true, true}}) {
    SCOPED_TRACE(c.versionIndex);
    Gapan saved;
    Modify(saved);
    WriteFile([&](KnobWriter& f) { EXPECT_TRUE(WriteEffectBlock(saved, f, c.versionIndex)); });

    Gapan loaded;
    loaded.params.filter = loaded.params.resonance = loaded.params.highpass = 0.9f;
    ASSERT_TRUE(LoadFile(loaded, c.versionIndex));
    EXPECT_EQ(std::memcmp(&loaded.params, &saved.params, kGapanBlockBytesV1), 0);
    EXPECT_EQ(loaded.params.filter, c.hasFilter ? 0.3f : 0.0f);
    EXPECT_EQ(loaded.params.resonance, c.hasFilter ? 0.8f : 0.0f);
    EXPECT_EQ(loaded.params.highpass, c.hasHighpass ? 0.05f : 0.0f);
    EXPECT_EQ(loaded.filterTarget, loaded.params.filter);
    EXPECT_EQ(loaded.panTarget, 0.2f);
    EXPECT_EQ(loaded.Params().bytes, c.size);
    EXPECT_TRUE(loaded.HasEchoRings());  // echo 0.4 may sound at once
  }
}

TEST_F(GapanBlock, RingsAreAllocatedOnlyWhenTheEchoIsOnOrAKnobIsDriven) {
  Gapan saved;
  WriteFile([&](KnobWriter& f) { EXPECT_TRUE(WriteEffectBlock(saved, f, 4)); });
  Gapan loaded;
  ASSERT_TRUE(LoadFile(loaded, 4));
  EXPECT_FALSE(loaded.HasEchoRings());
  Effect& asLoaderSeesIt = loaded;
  asLoaderSeesIt.PrepareForAutomation();
  EXPECT_TRUE(loaded.HasEchoRings());
}

TEST_F(GapanBlock, ABlockRefusedForItsVersionTakesNoRingsEvenWithTheEchoOn) {
  Gapan saved;
  Modify(saved);  // echo 0.4
  WriteFile([&](KnobWriter& f) { EXPECT_TRUE(WriteEffectBlock(saved, f, 2)); });
  Gapan loaded;
  EXPECT_FALSE(LoadFile(loaded, 1));  // a ZEK02 file holds 1056-byte blocks, not 1064
  EXPECT_FALSE(loaded.HasEchoRings());
}

TEST_F(GapanBlock, WriteBlockRefusesAnUnknownVersion) {
  Gapan effect;
  KnobWriter file;
  ASSERT_TRUE(file.CreateFile(path.c_str()));
  EXPECT_FALSE(WriteEffectBlock(effect, file, 5));
  EXPECT_FALSE(WriteEffectBlock(effect, file, -1));
  file.Close();
}

}  // namespace
}  // namespace zek
