// The chip data model: defaults at their byte offsets, Save, both stored block sizes, refused
// sizes, and knob field names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/debuglog.h"
#include "instruments/chip/chip.h"
#include "songfile/blocks/chipblock.h"
#include "songfile/knobfile.h"
#include "songfile/registry.h"
#include "support/blockfile.h"
#include "support/tempdir.h"

namespace zek {
namespace {

using test::At;
using test::WriteBlockFile;

bool LoadFile(const std::string& path, Chip& target, std::int32_t& trailer) {
  return test::LoadBlockFile(
      path, "chip", [&](SongReader& in) { return LoadInstrumentBlock(target, in, 4); }, trailer);
}

TEST(ChipDefaults, StandAtTheirByteOffsets) {
  Chip chip;
  const ChipParams& b = chip.block;
  EXPECT_STREQ(chip.typeName, "chip");
  EXPECT_STREQ(chip.name, "chip");
  EXPECT_EQ(chip.voiceCount, 16);
  EXPECT_EQ(At<std::int32_t>(b, 8), 0);
  EXPECT_EQ(At<std::int32_t>(b, 12), 999);
  EXPECT_EQ(At<std::int32_t>(b, 124), 999);
  EXPECT_EQ(At<std::int32_t>(b, 128), 2);
  EXPECT_EQ(At<std::int32_t>(b, 132), -1);
  EXPECT_EQ(At<float>(b, 136), 1.0f);
  EXPECT_EQ(At<float>(b, 140), 0.0f);
  EXPECT_EQ(At<float>(b, 144), 0.5f);
  EXPECT_EQ(At<float>(b, 156 + 4 * 255), 1.0f);
  EXPECT_EQ(At<float>(b, 1180 + 4 * 100), 0.0f);
  const std::pair<int, float> wave[] = {{0, 1.0f},   {230, 1.0f}, {231, 0.0f},  {240, 0.0f},
                                        {241, 1.0f}, {245, 1.0f}, {246, -1.0f}, {255, -1.0f}};
  for (const auto& [entry, value] : wave) EXPECT_EQ(At<float>(b, 2204 + 4u * entry), value) << entry;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(At<float>(b, 3228 + 4u * k), 1.0f);
    EXPECT_EQ(At<float>(b, 3240 + 4u * k), 0.95f);
  }
  EXPECT_EQ(At<float>(b, 3264), 0.75f);
  EXPECT_EQ(At<std::uint8_t>(b, 3268), 1);
  EXPECT_EQ(At<float>(b, 3276), 0.5f);
  EXPECT_EQ(At<float>(b, 3284), 0.35f);
  EXPECT_EQ(At<float>(b, 3288), 1.0f);
  EXPECT_EQ(At<float>(b, 3292), 1.0f);
  EXPECT_EQ(At<float>(b, 3296), 0.5f);
  EXPECT_EQ(At<std::uint8_t>(b, 3300), 0);
  EXPECT_EQ(At<float>(b, 3304), 0.0f);
  EXPECT_EQ(At<std::int32_t>(b, 3312), 7);
}

TEST(ChipBlock, SaveWritesTheCurrentSizeAndLoadsBackWithMonoModeOnOneVoice) {
  test::TempDir dir;
  const std::string path = dir.file("chip.bin");
  Chip source;
  std::strcpy(source.name, "lead");
  source.block.waveTable[3] = -0.5f;
  source.block.steps[1] = 12;
  source.block.monoMode = 1;
  source.block.reserved3312 = 99;
  WriteBlockFile(path, [&](KnobWriter& out) { return SaveChipBlock(source, out); }, 0x5eed);
  const std::string bytes = test::ReadFile(path);
  std::int32_t size = 0;
  std::memcpy(&size, bytes.data() + kKnobHeaderBytes + 64, 4);
  EXPECT_EQ(size, 3380);

  Chip target;
  std::int32_t trailer = 0;
  ASSERT_TRUE(LoadFile(path, target, trailer));
  EXPECT_EQ(trailer, 0x5eed);
  EXPECT_STREQ(target.name, "lead");
  EXPECT_EQ(target.voiceCount, 1);
  EXPECT_EQ(std::memcmp(&target.block, &source.block, sizeof target.block), 0);
  EXPECT_EQ(target.Params().bytes, 3316);
}

TEST(ChipBlock, AnOlderBlockOf3376BytesLoadsAndKeepsSevenInItsLastField) {
  test::TempDir dir;
  const std::string path = dir.file("old.bin");
  Chip source;
  source.storedParamBytes = kChipOldParamBytes;
  source.block.level = 0.25f;
  source.block.reserved3312 = 1234;  // not written: an older block ends before it
  WriteBlockFile(path, [&](KnobWriter& out) { return WriteInstrumentBlock(source, out, 0); }, 0x0DDB);

  Chip target;
  std::int32_t trailer = 0;
  ASSERT_TRUE(LoadFile(path, target, trailer));
  EXPECT_EQ(trailer, 0x0DDB);
  EXPECT_EQ(target.block.level, 0.25f);
  EXPECT_EQ(target.block.reserved3312, 7);
  EXPECT_EQ(target.storedParamBytes, kChipOldParamBytes);
  EXPECT_EQ(target.Params().bytes, 3312);
}

TEST(ChipBlock, AnyOtherSizeIsSkippedWithTheVersionLineAndChangesNothing) {
  test::TempDir dir;
  const std::string path = dir.file("odd.bin");
  {
    KnobWriter out;
    ASSERT_TRUE(out.CreateFile(path.c_str()));
    char key[kTypeNameBytes] = "chip";
    const std::int32_t size = 3384;
    unsigned char junk[3384] = {};
    std::memset(junk, 0x41, sizeof junk);
    const std::int32_t trailer = 0x5eed;
    out.WritePlain(key, sizeof key);
    out.WritePlain(&size, 4);
    out.WritePlain(junk, sizeof junk);
    out.WritePlain(&trailer, 4);
    out.SaveKnobs();
    out.Close();
  }
  const std::string log = dir.file("log.txt");
  setdebuglog(log.c_str());
  Chip target;
  std::int32_t trailer = 0;
  EXPECT_FALSE(LoadFile(path, target, trailer));
  disabledebuglog();
  EXPECT_EQ(trailer, 0x5eed);
  EXPECT_NE(test::ReadFile(log).find("ERROR: tried to load incompatible version of instrument \"chip\""),
            std::string::npos);
  EXPECT_STREQ(target.name, "chip");
  const ChipParams defaults = DefaultChipParams();
  EXPECT_EQ(std::memcmp(&target.block, &defaults, sizeof defaults), 0);
}

TEST(ChipBlock, NamesItsKnobFieldsAndNoOtherBytes) {
  Chip chip;
  const ParamBlockView view = chip.Params();
  EXPECT_EQ(view.data, reinterpret_cast<std::byte*>(&chip.block));
  EXPECT_EQ(FloatFieldName(view, 136), "level");
  EXPECT_EQ(FloatFieldName(view, 1180 + 4 * 17), "widthTable[17]");
  EXPECT_EQ(FloatFieldName(view, 2204 + 4 * 255), "waveTable[255]");
  EXPECT_EQ(FloatFieldName(view, 3232), "envLoopEnd[1]");
  EXPECT_EQ(FloatFieldName(view, 3304), "glide");
  for (std::int32_t notFloat : {0, 128, 132, 152, 3268, 3300, 3308, 3309, 3312, 3230}) {
    EXPECT_FALSE(IsFloatFieldStart(view, notFloat)) << notFloat;
  }
}

}  // namespace
}  // namespace zek
