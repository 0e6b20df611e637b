// The protobass data model and file block: defaults, shared tables, the 104-byte block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/debuglog.h"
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
  void TearDown() override { disabledebuglog(); }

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

TEST_F(ProtobassBlock, ConstructorSetsDefaultsVoicesAndSharedTables) {
  Protobass a;
  Protobass b;
  EXPECT_STREQ(a.typeName, "protobass");
  EXPECT_STREQ(a.name, "protobass");
  EXPECT_EQ(a.params.cutoff, 0.0f);
  EXPECT_EQ(a.params.resonance, 1.0f);
  EXPECT_EQ(a.params.envMod, 0.5f);
  EXPECT_EQ(a.params.envDecay, 0.2f);
  EXPECT_EQ(a.params.envCurve, 0.0f);
  ASSERT_EQ(a.voiceCount, 4);
  for (int i = 0; i < a.voiceCount; ++i) {
    EXPECT_EQ(a.voices[i]->params, &a.params);
    EXPECT_FALSE(a.voices[i]->sounding);
    EXPECT_EQ(a.voices[i]->note, -1);
  }
  EXPECT_EQ(a.tables, b.tables);
  EXPECT_EQ(a.tables, &GetProtobassTables());
}

TEST_F(ProtobassBlock, WriteBlockAndLoadRoundTripEveryKnobAndTheName) {
  Protobass saved;
  saved.params = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, {}};
  std::strcpy(saved.name, "deep bass");
  WriteFile([&](KnobWriter& f) { EXPECT_TRUE(WriteInstrumentBlock(saved, f, 0)); });

  Protobass loaded;
  SongReader file;
  OpenPastKey(file);
  EXPECT_TRUE(LoadInstrumentBlock(loaded, file, 0));
  EXPECT_EQ(ReadMarker(file), kMarker);
  file.Close();
  EXPECT_STREQ(loaded.name, "deep bass");
  EXPECT_EQ(std::memcmp(&loaded.params, &saved.params, sizeof saved.params), 0);
  EXPECT_EQ(loaded.tables, &GetProtobassTables());
}

TEST_F(ProtobassBlock, SaveWritesKeySize104NameAndZeroTableWords) {
  Protobass saved;
  WriteFile([&](KnobWriter& f) { EXPECT_TRUE(SaveProtobassBlock(saved, f)); });
  SongReader file;
  OpenPastKey(file);
  std::int32_t size = 0;
  file.ReadPlain(&size, 4);
  EXPECT_EQ(size, 104);
  unsigned char block[104];
  file.ReadPlain(block, 104);
  EXPECT_STREQ(reinterpret_cast<const char*>(block), "protobass");
  for (int i = 64 + 20; i < 104; ++i) EXPECT_EQ(block[i], 0) << "table word byte " << i;
  EXPECT_EQ(ReadMarker(file), kMarker);
  file.Close();
}

TEST_F(ProtobassBlock, LoadIgnoresStoredTableWordsAndEndsTheName) {
  WriteFile([&](KnobWriter& f) {
    f.WritePlain("protobass\0", 10);
    f.WritePlain(std::string(54, '\0').data(), 54);
    const std::int32_t size = 104;
    f.WritePlain(&size, 4);
    f.WritePlain(std::string(64, 'n').data(), 64);  // no NUL in the stored name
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
  EXPECT_EQ(std::string(loaded.name), std::string(63, 'n'));
}

TEST_F(ProtobassBlock, OtherBlockSizeIsLoggedSkippedAndRefused) {
  const std::string logPath = dir.file("trace.log");
  WriteFile([&](KnobWriter& f) {
    char key[kTypeNameBytes] = "protobass";
    f.WritePlain(key, sizeof key);
    const std::int32_t size = 100;
    f.WritePlain(&size, 4);
    f.WritePlain(std::string(100, 'x').data(), 100);
  });
  setdebuglog(logPath.c_str());
  Protobass loaded;
  SongReader file;
  OpenPastKey(file);
  EXPECT_FALSE(LoadInstrumentBlock(loaded, file, 4));
  EXPECT_EQ(ReadMarker(file), kMarker);
  file.Close();
  EXPECT_NE(test::ReadFile(logPath).find("ERROR: tried to load incompatible version of instrument \"protobass\"\n"),
            std::string::npos);
  EXPECT_STREQ(loaded.name, "protobass");
  EXPECT_EQ(loaded.params.resonance, 1.0f);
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

TEST_F(ProtobassBlock, ParamsListTheFiveKnobsOnly) {
  Protobass instrument;
  const ParamBlockView view = instrument.Params();
  EXPECT_EQ(view.data, reinterpret_cast<std::byte*>(&instrument.params));
  EXPECT_EQ(view.bytes, 40);
  const char* names[] = {"cutoff", "resonance", "envMod", "envDecay", "envCurve"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FloatFieldName(view, 4 * i), names[i]);
  for (std::int32_t offset : {2, 20, 24, 36}) EXPECT_FALSE(IsFloatFieldStart(view, offset)) << offset;
}

}  // namespace
}  // namespace zek
