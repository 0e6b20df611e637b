// Damaged and hostile files: each kind of bad value is refused with the field's name and byte
// offset, nothing is kept half-loaded, and the next load works.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "song/songmodel.h"
#include "songfile/knobfile.h"
#include "songfile/loader.h"
#include "songfile/samplesong.h"
#include "support/songfixture.h"

namespace zek {
namespace {

struct BadCase {
  const char* name;
  const char* field;     // layout name of the patched field ("" for the start of the file)
  std::int32_t delta;    // bytes from that field to the patched int32
  std::int32_t value;
  const char* message;   // what the error says after "byte N: "
  std::int32_t reportedDelta = -1;  // N from the field when not the patched int32 itself
};

// The sample song in ZEK05 holds, in stack order: xnes (slot 0), chip (3), protobass (5),
// swave (9), vsmp (12).
const BadCase kCases[] = {
    {"header count above 1024", "", 0, 1025, "headerCount is 1025 (must be 0..1024)"},
    {"negative header count", "", 0, -1, "headerCount is -1 (must be 0..1024)"},
    {"negative numStacks", "numStacks", 0, -1, "numStacks is -1 (must be 0..128)"},
    {"numStacks above 128", "numStacks", 0, 129, "numStacks is 129 (must be 0..128)"},
    {"gearstack slot above 127", "stack[1].slot", 0, 128, "stack entry 1: slot is 128 (must be 0..127)"},
    {"negative gearstack slot", "stack[0].slot", 0, -1, "stack entry 0: slot is -1 (must be 0..127)"},
    {"more than 32 effects", "stack[2].effectCount", 0, 33, "stack entry 2: effect count is 33 (must be 0..32)"},
    {"negative effect count", "stack[0].effectCount", 0, -2, "stack entry 0: effect count is -2 (must be 0..32)"},
    {"stacklist above 128", "stacklistCount", 0, 129, "stacklist count is 129 (must be 0..128)"},
    {"numParts above 1024", "numParts", 0, 1025, "numParts is 1025 (must be 0..1024)"},
    {"part slot above 1023", "part[1].slot", 0, 1024, "part entry 1: slot is 1024 (must be 0..1023)"},
    {"more than 2048 events", "part[0].eventCount", 0, 2049, "part 0 eventCount is 2049 (must be 0..2048)"},
    {"negative event count", "part[2].eventCount", 0, -1, "part 2 eventCount is -1 (must be 0..2048)"},
    {"gearstackIndex above 127", "part[1].gearstackIndex", 0, 128,
     "part 1 gearstackIndex is 128 (must be 0..127)"},
    {"more than 4096 sparts", "numSparts", 0, 4097, "numSparts is 4097 (must be 0..4096)"},
    {"more than 1024 knobrecs", "numKnobrecs", 0, 1025, "numKnobrecs is 1025 (must be 0..1024)"},
    {"negative knobrec entries", "knobrec[2].numEntries", 0, -1, "knobrec 2: numEntries is -1 (must not be negative)"},
    {"knobrec entries beyond the file", "knobrec[0].numEntries", 0, 0x10000000,
     "knobrec 0: numEntries is 268435456, which needs 2147483648 bytes, but only"},
    {"instrument block size beyond the file", "stack[2].instrument", 64, INT_MAX,
     "the file ends early in block of instrument \"protobass\" of slot 5 (a block of 2147483647 bytes to skip"},
    {"negative instrument block size", "stack[2].instrument", 64, -8, "block size -8"},
    {"effect block size beyond the file", "stack[0].effect[0]", 64, 1 << 30,
     "the file ends early in block of effect \"gapan\" 0 of slot 0 (a block of 1073741824 bytes to skip"},
    {"swave frame count beyond the file", "stack[3].instrument", 64 + 4 + 64 + 96, 1 << 30,
     "swave \"drums\": frameCount[0] is 1073741824 frames", 64 + 4 + 64},
    {"vsmp sample count beyond the file", "stack[4].instrument", 64 + 4 + 64 + 2288, 1 << 28,
     "vsmp \"pad\" sampleCount 268435456: the sample needs", 64 + 4 + 64},
};

class BadInput : public ::testing::TestWithParam<BadCase> {
 protected:
  void SetUp() override {
    BuildSampleSong();
    good = test::WriteModel(dir, "good.zek", 4, &layout);
    bad = test::WriteModel(dir, "bad.zek", 4);
  }
  std::int64_t Offset(const char* field) const { return field[0] == '\0' ? 0 : layout.at.at(field); }

  test::TempDir dir;
  SongLayout layout;
  std::string good;
  std::string bad;
  std::string error;
};

TEST_P(BadInput, IsRefusedNamingTheFieldAndOffsetAndTheNextLoadWorks) {
  const BadCase& c = GetParam();
  ASSERT_TRUE(LoadSong(good.c_str(), &error)) << error;
  const std::string loaded = test::DumpModel();
  const std::int64_t at = Offset(c.field) + c.delta;
  test::PatchInt32(bad, at, c.value);

  EXPECT_FALSE(LoadSong(bad.c_str(), &error));
  const std::int64_t reported = c.reportedDelta < 0 ? at : Offset(c.field) + c.reportedDelta;
  const std::string prefix = "byte " + std::to_string(reported) + ": ";
  EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_NE(error.find(c.message, prefix.size()), std::string::npos) << error;
  if (at < kKnobHeaderBytes) {
    EXPECT_EQ(test::DiffLines(loaded, test::DumpModel()), "") << "refused before anything changed";
  } else {
    EXPECT_TRUE(test::ModelIsEmpty());
  }
  ASSERT_TRUE(LoadSong(good.c_str(), &error)) << error;
  EXPECT_EQ(test::DiffLines(loaded, test::DumpModel()), "");
}

std::string CaseName(const ::testing::TestParamInfo<BadCase>& param) {
  std::string name;
  for (const char* p = param.param.name; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(kCases), CaseName);

// A file cut anywhere (at every field boundary, just after it, and every 89th byte) is refused
// with an error that names the offset, and leaves nothing half-loaded.
TEST(EarlyEnd, EveryCutIsRefusedAsAnEarlyEnd) {
  test::TempDir dir;
  BuildSampleSong();
  SongLayout layout;
  const std::string good = test::WriteModel(dir, "good.zek", 4, &layout);
  const std::string whole = test::ReadFile(good);
  std::set<std::int64_t> cuts = {0, 1, 4, 8195, 8196, 8200, 8204, 8205};
  for (const auto& [name, at] : layout.at) {
    cuts.insert(at);
    cuts.insert(at + 1);
  }
  for (std::int64_t at = 8196; at < layout.bytes; at += 89) cuts.insert(at);
  cuts.erase(layout.bytes);
  const std::string cut = dir.file("cut.zek");
  std::fclose(std::fopen(cut.c_str(), "wb"));
  std::string error;
  for (std::int64_t size : cuts) {
    test::PatchBytes(cut, 0, whole.substr(0, static_cast<std::size_t>(size)));
    test::Truncate(cut, size);
    ASSERT_FALSE(LoadSong(cut.c_str(), &error)) << "cut at " << size;
    // The layer's early end, or a type's own check of a count against the bytes left.
    EXPECT_EQ(error.rfind("byte ", 0), 0u) << "cut at " << size << ": " << error;
    if (size > kKnobHeaderBytes + 5) {
      EXPECT_TRUE(test::ModelIsEmpty()) << "cut at " << size;
    }
  }
  ASSERT_TRUE(LoadSong(good.c_str(), &error)) << error;
}

}  // namespace
}  // namespace zek
