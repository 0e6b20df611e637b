// The protobass block's own part: the shared tables, the saver's table words, and a cut block
// that leaves the defaults. What every type's block shares (defaults at their offsets, knob
// names, sizes, round trips) is tested over the registry in tests/types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "instruments/protobass/protobass.h"
#include "songfile/blocks/protobassblock.h"
#include "songfile/knobwriter.h"
#include "songfile/registry.h"
#include "songfile/songreader.h"
#include "support/tempdir.h"

namespace zek {
namespace {

class ProtobassBlock : public ::testing::Test {
 protected:
  // Writes through the knob writer what `write` puts out, followed by a marker word.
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
  // Opens the file for reading, past the header, with the type key consumed.
  void OpenPastKey(SongReader& file) {
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    file.ReadKnobHeader();
    char key[kTypeNameBytes];
    file.ReadPlain(key, kTypeNameBytes);
    EXPECT_STREQ(key, "protobass");
  }
  static std::int32_t ReadMarker(SongReader& file) {
    std::int32_t marker = 0;
    file.ReadPlain(&marker, 4);
    return marker;
  }

  static constexpr std::int32_t kMarker = 0x5A454B21;
  test::TempDir dir;
  std::string path = dir.file("block.zek");
};

TEST_F(ProtobassBlock, EveryInstrumentSharesTheOneSetOfTables) {
  Protobass a;
  Protobass b;
  EXPECT_EQ(a.tables, b.tables);
  EXPECT_EQ(a.tables, &GetProtobassTables());
}

TEST_F(ProtobassBlock, SaveWritesKeySize104NameAndZeroTableWords) {
  Protobass saved;
  for (std::uint32_t& word : saved.params.shapeTables) word = 0xDEADBEEFu;
  WriteFile([&](KnobWriter& f) { EXPECT_TRUE(SaveProtobassBlock(saved, f)); });
  SongReader file;
  OpenPastKey(file);
  std::int32_t size = 0;
  file.ReadPlain(&size, 4);
  ASSERT_EQ(size, 104);
  unsigned char block[104];
  file.ReadPlain(block, 104);
  EXPECT_STREQ(reinterpret_cast<const char*>(block), "protobass");
  for (int i = 64 + 20; i < 104; ++i) EXPECT_EQ(block[i], 0) << "table word byte " << i;
  EXPECT_EQ(ReadMarker(file), kMarker);
  file.Close();
}

TEST_F(ProtobassBlock, LoadIgnoresStoredTableWordsAndKeepsTheSharedTables) {
  WriteFile([&](KnobWriter& f) {
    f.WritePlain("protobass\0", 10);
    f.WritePlain(std::string(54, '\0').data(), 54);
    const std::int32_t size = 104;
    f.WritePlain(&size, 4);
    f.WritePlain(std::string(64, '\0').data(), 64);
    ProtobassParams stored;
    for (std::uint32_t& word : stored.shapeTables) word = 0xDEADBEEFu;
    f.WriteWatched(&stored, sizeof stored);
  });
  Protobass loaded;
  SongReader file;
  OpenPastKey(file);
  EXPECT_TRUE(LoadInstrumentBlock(loaded, file, 4));
  EXPECT_EQ(ReadMarker(file), kMarker);
  file.Close();
  for (std::uint32_t word : loaded.params.shapeTables) EXPECT_EQ(word, 0u);
  EXPECT_EQ(loaded.tables, &GetProtobassTables());
}

TEST_F(ProtobassBlock, BlockCutShortByTheFileEndRefusesTheFileAndKeepsTheDefaults) {
  {
    KnobWriter f;
    ASSERT_TRUE(f.CreateFile(path.c_str()));
    char key[kTypeNameBytes] = "protobass";
    f.WritePlain(key, sizeof key);
    const std::int32_t size = 104;
    f.WritePlain(&size, 4);
    f.WritePlain(std::string(80, 'x').data(), 80);  // name and half the parameters
    f.SaveKnobs();
    f.Close();
  }
  Protobass loaded;
  SongReader file;
  OpenPastKey(file);
  EXPECT_FALSE(LoadInstrumentBlock(loaded, file, 4));
  EXPECT_TRUE(file.Refused());
  file.Close();
  EXPECT_STREQ(loaded.name, "protobass");
  EXPECT_EQ(loaded.params.cutoff, 0.0f);
  EXPECT_EQ(loaded.params.envDecay, 0.2f);
}

}  // namespace
}  // namespace zek
