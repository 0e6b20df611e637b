// The xnes data model: defaults at their byte offsets, both stored block sizes, refused sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/debuglog.h"
#include "instruments/xnes/xnes.h"
#include "songfile/knobfile.h"
#include "songfile/registry.h"
#include "support/blockfile.h"
#include "support/tempdir.h"

namespace zek {
namespace {

using test::At;

// Both helpers hand the same third argument, 2, to the instrument block write and load, so a file
// written here is read back under the same setting; the trailer word is written after the block so
// a test can see that the reader ends exactly where the block ends.
void WriteFile(const std::string& path, Xnes& source, std::int32_t trailer) {
  test::WriteBlockFile(path, [&](KnobWriter& out) { return WriteInstrumentBlock(source, out, 2); }, trailer);
}

// The trailer is an out parameter that is filled from the word after the block. The return value
// is the block load's own result, so a refused block gives false even when the trailer was still
// read.
bool LoadFile(const std::string& path, Xnes& target, std::int32_t& trailer) {
  return test::LoadBlockFile(
      path, "xnes", [&](SongReader& in) { return LoadInstrumentBlock(target, in, 2); }, trailer);
}

// Defaults are checked by raw byte offset, so a field that moves inside XnesParams shows here even
// if its value is unchanged. Each channel's sequence takes 136 bytes, so the four sequences fill
// bytes 0 to 543 and chanVolume starts at 544.
TEST(XnesDefaults, StandAtTheirByteOffsets) {
  Xnes xnes;
  const XnesParams& b = xnes.block;
  EXPECT_STREQ(xnes.typeName, "xnes");
  EXPECT_EQ(xnes.voiceCount, 16);
  for (int j = 0; j < kXnesChannels; ++j) {
    const std::size_t seq = 136u * static_cast<std::size_t>(j);
    EXPECT_EQ(At<std::int32_t>(b, seq + 0), 0);
    EXPECT_EQ(At<std::int32_t>(b, seq + 8), 0);
    // 999 is the value the render tests write into a step to make it rest.
    EXPECT_EQ(At<std::int32_t>(b, seq + 12), 999);
    EXPECT_EQ(At<std::int32_t>(b, seq + 124), 999);
    EXPECT_EQ(At<std::int32_t>(b, seq + 128), 2);   // lastStep
    EXPECT_EQ(At<std::int32_t>(b, seq + 132), -1);  // shownStep
    EXPECT_EQ(At<float>(b, 576 + 4u * j), 0.5f);    // chanReserved
  }
  // Only chanVolume[0] defaults to 1.0 and chanVolume[1] to 0, which is why a default note sounds
  // pulse one alone.
  EXPECT_EQ(At<float>(b, 544), 1.0f);
  EXPECT_EQ(At<float>(b, 548), 0.0f);
  // The envelope tables start at 592 with 170 floats each: point 169 is a table's last, and table
  // 4 starts at 592 + 4 × 680.
  EXPECT_EQ(At<float>(b, 592 + 4 * 169), 1.0f);             // envTables[0][169]
  EXPECT_EQ(At<float>(b, 592 + 4 * (3 * 170 + 169)), 1.0f);
  EXPECT_EQ(At<float>(b, 592 + 4 * (4 * 170)), 0.0f);       // duty tables start at 0
  EXPECT_EQ(At<float>(b, 4672 + 20), 1.0f);                 // envLoopEnd[5]
  EXPECT_EQ(At<float>(b, 4696), 0.95f);                     // envLoopStart[0]
  EXPECT_EQ(At<float>(b, 4744), 0.8f);
  EXPECT_EQ(At<std::uint8_t>(b, 4748), 1);
  EXPECT_EQ(At<std::uint8_t>(b, 4749), 0);
  EXPECT_EQ(At<float>(b, 4756), 0.5f);
  EXPECT_EQ(At<float>(b, 4764), 0.35f);
  EXPECT_EQ(At<float>(b, 4768), 1.0f);
  EXPECT_EQ(At<float>(b, 4772), 1.0f);
  EXPECT_EQ(At<float>(b, 4776), 0.5f);
  EXPECT_EQ(At<std::uint8_t>(b, 4780), 0);
  EXPECT_EQ(At<float>(b, 4784), 0.0f);
  EXPECT_EQ(At<std::int32_t>(b, 4788), 0);
}

// Setting monoMode before the write must still give one voice after the load, so the load applies
// the voice mode itself.
TEST(XnesBlock, BothStoredSizesRoundTripAndMonoModeLeavesOneVoice) {
  test::TempDir dir;
  for (const std::int32_t paramBytes : {kXnesParamBytes, kXnesOldParamBytes}) {
    SCOPED_TRACE(paramBytes);
    Xnes source;
    source.storedBytes = paramBytes;
    std::strcpy(source.name, "lead");
    source.block.sequences[1].steps[5] = -24;
    source.block.envTables[2][17] = 0.25f;
    source.block.glide = 0.05f;
    source.block.monoMode = 1;
    source.block.reservedWord = 77;
    const std::string path = dir.file("xnes" + std::to_string(paramBytes));
    WriteFile(path, source, 0x5eed);

    Xnes target;
    // The target starts with 5 rather than the default, so the check below can tell a copied
    // reservedWord from one left alone.
    target.block.reservedWord = 5;
    std::int32_t trailer = 0;
    ASSERT_TRUE(LoadFile(path, target, trailer));
    EXPECT_EQ(trailer, 0x5eed);
    EXPECT_STREQ(target.name, "lead");
    EXPECT_EQ(target.storedBytes, paramBytes);
    EXPECT_EQ(target.voiceCount, 1);
    // Only the first kXnesOldParamBytes are compared, the part both sizes share, so every field in
    // it must survive either stored size.
    EXPECT_EQ(std::memcmp(&target.block, &source.block, kXnesOldParamBytes), 0);
    // The older block has no reservedWord: the loaded instrument keeps its own.
    EXPECT_EQ(target.block.reservedWord, paramBytes == kXnesParamBytes ? 77 : 5);
    EXPECT_EQ(target.Params().bytes, paramBytes);
  }
}

// The file is built by hand as key, size word, payload and trailer, with a size of 100 that
// matches neither stored size.
TEST(XnesBlock, AnyOtherSizeIsSkippedAndRefusedWithTheVersionLine) {
  test::TempDir dir;
  const std::string path = dir.file("odd.bin");
  {
    KnobWriter out;
    ASSERT_TRUE(out.CreateFile(path.c_str()));
    char key[kTypeNameBytes] = "xnes";
    const std::int32_t size = 100;
    const unsigned char junk[100] = {1, 2, 3};
    const std::int32_t trailer = 0x5eed;
    out.WritePlain(key, sizeof key);
    out.WritePlain(&size, 4);
    out.WritePlain(junk, sizeof junk);
    out.WritePlain(&trailer, 4);
    out.SaveKnobs();
    out.Close();
  }
  const std::string log = dir.file("log.txt");
  // The debug log goes to a file so that the refusal message can be searched for afterwards.
  setdebuglog(log.c_str());
  Xnes target;
  std::int32_t trailer = 0;
  EXPECT_FALSE(LoadFile(path, target, trailer));
  disabledebuglog();
  // The trailer is still read, so the loader skipped exactly the 100 declared bytes before
  // refusing the block.
  EXPECT_EQ(trailer, 0x5eed);
  EXPECT_NE(test::ReadFile(log).find("ERROR: tried to load incompatible version of instrument \"xnes\""),
            std::string::npos);
  // chanVolume[0] keeps its default of 1.0, so none of the junk bytes were copied into the block.
  EXPECT_EQ(target.block.chanVolume[0], 1.0f) << "the defaults stay";
}

// The view covers 4792 bytes. Only the start of a float field has a name and counts as a knob.
TEST(XnesBlock, FloatFieldsAreKnobsAndNothingElseIs) {
  Xnes xnes;
  const ParamBlockView view = xnes.Params();
  EXPECT_EQ(view.bytes, 4792);
  EXPECT_EQ(FloatFieldName(view, 544), "chanVolume[0]");
  EXPECT_EQ(FloatFieldName(view, 592 + 4 * (2 * 170 + 17)), "envTables[2][17]");
  EXPECT_EQ(FloatFieldName(view, 4744), "stepSpeed");
  EXPECT_EQ(FloatFieldName(view, 4784), "glide");
  // The integer fields at 0, 128, 132 and 4788 and the byte fields at 4748, 4750 and 4780 are
  // refused, and so is 4745, which lies inside stepSpeed rather than at its start.
  for (std::int32_t offset : {0, 128, 132, 4748, 4750, 4780, 4788, 4745}) {
    EXPECT_FALSE(IsFloatFieldStart(view, offset)) << offset;
  }
}

}  // namespace
}  // namespace zek
