// The protobass data model and file block: defaults, shared tables, the 104-byte block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/debuglog.h"
#include "instruments/protobass/protobass.h"
#include "songfile/knobfile.h"
#include "support/tempdir.h"

namespace zek {
namespace {

class ProtobassBlock : public ::testing::Test {
 protected:
  void TearDown() override { disabledebuglog(); }

  // Writes through the layer what `write` puts out, followed by a marker word.
  template <typename Write>
  void WriteFile(Write write) {
    std::FILE* file = kfopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    write(file);
    const std::int32_t marker = kMarker;
    kfwriteplain(&marker, 4, 1, file);
    kfsaveknobs(file);
    kfclose(file);
  }
  // Opens the file for reading, past the header, with the type key consumed.
  std::FILE* OpenPastKey() {
    std::FILE* file = kfopen(path.c_str(), "rb");
    kfsaveknobs(file);
    char key[kTypeNameBytes];
    kfreadplain(key, kTypeNameBytes, 1, file);
    EXPECT_STREQ(key, "protobass");
    return file;
  }
  static std::int32_t ReadMarker(std::FILE* file) {
    std::int32_t marker = 0;
    kfreadplain(&marker, 4, 1, file);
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
  WriteFile([&](std::FILE* f) { EXPECT_TRUE(saved.WriteBlock(f, 0)); });

  Protobass loaded;
  std::FILE* file = OpenPastKey();
  EXPECT_TRUE(loaded.Load(file));
  EXPECT_EQ(ReadMarker(file), kMarker);
  kfclose(file);
  EXPECT_STREQ(loaded.name, "deep bass");
  EXPECT_EQ(std::memcmp(&loaded.params, &saved.params, sizeof saved.params), 0);
  EXPECT_EQ(loaded.tables, &GetProtobassTables());
}

TEST_F(ProtobassBlock, SaveWritesKeySize104NameAndZeroTableWords) {
  Protobass saved;
  WriteFile([&](std::FILE* f) { EXPECT_TRUE(saved.Save(f)); });
  std::FILE* file = OpenPastKey();
  std::int32_t size = 0;
  kfreadplain(&size, 4, 1, file);
  EXPECT_EQ(size, 104);
  unsigned char block[104];
  kfreadplain(block, 104, 1, file);
  EXPECT_STREQ(reinterpret_cast<const char*>(block), "protobass");
  for (int i = 64 + 20; i < 104; ++i) EXPECT_EQ(block[i], 0) << "table word byte " << i;
  EXPECT_EQ(ReadMarker(file), kMarker);
  kfclose(file);
}

TEST_F(ProtobassBlock, LoadIgnoresStoredTableWordsAndEndsTheName) {
  WriteFile([&](std::FILE* f) {
    kfwriteplain("protobass\0", 10, 1, f);
    kfwriteplain(std::string(54, '\0').data(), 54, 1, f);
    const std::int32_t size = 104;
    kfwriteplain(&size, 4, 1, f);
    kfwriteplain(std::string(64, 'n').data(), 64, 1, f);  // no NUL in the stored name
    ProtobassParams stored;
    for (std::uint32_t& word : stored.shapeTables) word = 0xDEADBEEFu;
    kfwrite(&stored, sizeof stored, 1, f);
  });
  Protobass loaded;
  std::FILE* file = OpenPastKey();
  EXPECT_TRUE(loaded.Load(file));
  EXPECT_EQ(ReadMarker(file), kMarker);
  kfclose(file);
  for (std::uint32_t word : loaded.params.shapeTables) EXPECT_EQ(word, 0u);
  EXPECT_EQ(std::string(loaded.name), std::string(63, 'n'));
}

TEST_F(ProtobassBlock, OtherBlockSizeIsLoggedSkippedAndRefused) {
  const std::string logPath = dir.file("trace.log");
  WriteFile([&](std::FILE* f) {
    char key[kTypeNameBytes] = "protobass";
    kfwriteplain(key, sizeof key, 1, f);
    const std::int32_t size = 100;
    kfwriteplain(&size, 4, 1, f);
    kfwriteplain(std::string(100, 'x').data(), 100, 1, f);
  });
  setdebuglog(logPath.c_str());
  Protobass loaded;
  std::FILE* file = OpenPastKey();
  EXPECT_FALSE(loaded.Load(file));
  EXPECT_EQ(ReadMarker(file), kMarker);
  kfclose(file);
  EXPECT_NE(test::ReadFile(logPath).find("ERROR: tried to load incompatible version of instrument \"protobass\"\n"),
            std::string::npos);
  EXPECT_STREQ(loaded.name, "protobass");
  EXPECT_EQ(loaded.params.resonance, 1.0f);
}

TEST_F(ProtobassBlock, BlockCutShortByTheFileEndRefusesTheFileAndKeepsTheDefaults) {
  {
    std::FILE* f = kfopen(path.c_str(), "wb");
    char key[kTypeNameBytes] = "protobass";
    kfwriteplain(key, sizeof key, 1, f);
    const std::int32_t size = 104;
    kfwriteplain(&size, 4, 1, f);
    kfwriteplain(std::string(80, 'x').data(), 80, 1, f);  // name and half the parameters
    kfsaveknobs(f);
    kfclose(f);
  }
  Protobass loaded;
  std::FILE* file = OpenPastKey();
  EXPECT_FALSE(loaded.Load(file));
  EXPECT_TRUE(kfrefused());
  kfclose(file);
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
