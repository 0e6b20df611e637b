// The chip block's own part: what the instrument's own save writes. What every type's block
// shares (defaults at their offsets, knob names, sizes, older blocks, round trips, mono mode)
// is tested over the registry in tests/types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "instruments/chip/chip.h"
#include "songfile/blocks/chipblock.h"
#include "songfile/knobfile.h"
#include "songfile/registry.h"
#include "support/blockfile.h"
#include "support/tempdir.h"

namespace zek {
namespace {

using test::WriteBlockFile;

bool LoadFile(const std::string& path, Chip& target, std::int32_t& trailer) {
  return test::LoadBlockFile(
      path, "chip", [&](SongReader& in) { return LoadInstrumentBlock(target, in, 4); }, trailer);
}

std::int32_t StoredSize(const std::string& path) {
  const std::string bytes = test::ReadFile(path);
  std::int32_t size = 0;
  if (bytes.size() >= kKnobHeaderBytes + kTypeNameBytes + 4) {
    std::memcpy(&size, bytes.data() + kKnobHeaderBytes + kTypeNameBytes, 4);
  }
  return size;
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
  EXPECT_EQ(StoredSize(path), 3380);

  Chip target;
  std::int32_t trailer = 0;
  ASSERT_TRUE(LoadFile(path, target, trailer));
  EXPECT_EQ(trailer, 0x5eed);
  EXPECT_STREQ(target.name, "lead");
  EXPECT_EQ(target.voiceCount, 1);
  EXPECT_EQ(std::memcmp(&target.block, &source.block, sizeof target.block), 0);
  EXPECT_EQ(target.Params().bytes, 3316);
}

// The song writer keeps an older block at its size; the instrument's own save always writes
// the whole current block.
TEST(ChipBlock, SaveWritesTheWholeCurrentBlockAfterAnOlderOneWasLoaded) {
  test::TempDir dir;
  const std::string path = dir.file("chip.bin");
  Chip source;
  source.storedParamBytes = kChipOldParamBytes;
  source.block.reserved3312 = 1234;
  WriteBlockFile(path, [&](KnobWriter& out) { return SaveChipBlock(source, out); }, 0x5eed);
  EXPECT_EQ(StoredSize(path), 3380);

  Chip target;
  std::int32_t trailer = 0;
  ASSERT_TRUE(LoadFile(path, target, trailer));
  EXPECT_EQ(trailer, 0x5eed);
  EXPECT_EQ(target.block.reserved3312, 1234);
  EXPECT_EQ(target.Params().bytes, 3316);
}

}  // namespace
}  // namespace zek
