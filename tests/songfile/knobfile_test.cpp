// The knob watch: which header entries a sequence of reads finds, and what they bind to.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "instruments/instrument.h"
#include "songfile/knobfile.h"
#include "songfile/songreader.h"
#include "base/leio.h"
#include "songfile/loadreport.h"
#include "support/songfixture.h"

namespace zek {
namespace {

// A parameter block of four floats, an int and one more float (24 bytes).
struct TestBlock {
  float knobs[4] = {};
  std::int32_t count = 0;
  float tail = 0.0f;
};
// Floats of TestBlock by byte offset: knobs from 0, tail at 20. The int at 16 is in neither, so a
// header entry there binds nothing.
constexpr FloatField kTestFloats[] = {{"knobs", 0, 1, 4}, {"tail", 20}};

class BlockInstrument final : public Instrument {
 public:
  // The block exposed as raw bytes with its field table; ReadWatched matches header positions
  // against it once SetOwner names this instrument.
  ParamBlockView Params() override { return {reinterpret_cast<std::byte*>(&block), sizeof block, kTestFloats}; }
  TestBlock block;
};

// A header pair: WriteFile stores pos from byte 4 and ref from byte 4100, both at index i.
struct HeaderEntry {
  std::int32_t pos;
  std::uint32_t ref;
};

struct WatchCase {
  const char* name;
  std::vector<HeaderEntry> header;
  std::vector<std::uint32_t> knobrecRefs;
  // expected is indexed like knobrecRefs; the test asserts both have equal size.
  std::vector<const char*> expected;  // per knobrec: "A.knobs[1]", "B.tail", "tempo" or "-"
};

// The file after the header, and the reads that take it in:
//   8196..8219 plain read; 8220..8243 watched read into A; 8244..8251 skipped;
//   8252..8275 watched read into B; 8276..8279 watched read into songTempo.
constexpr std::int32_t kPlain = 8196, kA = 8220, kSkip = 8244, kB = 8252, kTempo = 8276, kEnd = 8280;

// Worked positions: kA + 4 = 8224 is byte 4 of A's block, knobs[1]. kB + 20 = 8272 is B's tail. kA
// + 2 falls inside a float and binds nothing.
const WatchCase kCases[] = {
    {"a knob at the second float of one read maps to that float", {{kA + 4, 1}}, {1}, {"A.knobs[1]"}},
    {"entries in a plain read stay unfound, and so does every later one", {{kPlain + 4, 1}, {kA, 2}}, {1, 2},
     {"-", "-"}},
    {"entries in skipped bytes stay unfound, and so does every later one", {{kSkip + 2, 1}, {kB, 2}}, {1, 2},
     {"-", "-"}},
    {"a knob after a skip is found at its position", {{kB + 20, 1}}, {1}, {"B.tail"}},
    {"of two entries at one position only the first is found", {{kA, 1}, {kA, 2}, {kB, 3}}, {1, 2, 3},
     {"A.knobs[0]", "-", "-"}},
    {"an entry behind the previous one is never found", {{kB, 1}, {kA, 2}}, {1, 2}, {"B.knobs[0]", "-"}},
    {"mid-float and int positions bind nothing but later entries stay in step",
     {{kA + 2, 1}, {kA + 16, 2}, {kA + 20, 3}, {kTempo, 4}},
     {1, 2, 3, 4},
     {"-", "-", "A.tail", "tempo"}},
    {"of two knobrecs with the same reference the lower index is bound", {{kA + 8, 5}}, {5, 5}, {"A.knobs[2]", "-"}},
    {"a header count of 0 binds nothing", {}, {1}, {"-"}},
    {"a reference that no knobrec stores binds nothing", {{kA, 99}}, {1}, {"-"}},
};

class KnobWatch : public ::testing::TestWithParam<WatchCase> {
 protected:
  void SetUp() override { test::FreshModel(); }

  // The count sits at byte 0, positions at 4 + 4i and refs at 4100 + 4i, so 1024 slots of each
  // fill the header exactly to 8196, where kPlain starts.
  void WriteFile(const std::vector<HeaderEntry>& header) {
    std::vector<std::uint8_t> bytes(kEnd, 0);
    PutInt32(bytes.data(), static_cast<std::int32_t>(header.size()));
    for (std::size_t i = 0; i < header.size(); ++i) {
      PutInt32(bytes.data() + 4 + 4 * i, header[i].pos);
      PutUint32(bytes.data() + 4100 + 4 * i, header[i].ref);
    }
    for (int i = kPlain; i < kEnd; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  // Turns a bound pointer back into a case label. "elsewhere" matches no expected string, so a
  // stray binding fails the test.
  std::string Describe(const float* knob) const {
    if (knob == nullptr) return "-";
    if (knob == &songTempo) return "tempo";
    for (const auto& [name, instrument] : {std::pair{"A", &a}, std::pair{"B", &b}}) {
      const std::string prefix = std::string(name) + ".";
      const float* start = instrument->block.knobs;
      if (knob >= start && knob < start + 4) return prefix + "knobs[" + std::to_string(knob - start) + "]";
      if (knob == &instrument->block.tail) return prefix + "tail";
    }
    return "elsewhere";
  }

  test::TempDir dir;
  std::string path = dir.file("watch.bin");
  BlockInstrument a;
  BlockInstrument b;
};

TEST_P(KnobWatch, FindsAndBindsAsTheByteCountSays) {
  const WatchCase& c = GetParam();
  WriteFile(c.header);
  // Each knobrec starts with no knob and only a storedRef; binding a header entry fills in its
  // knob.
  for (std::uint32_t ref : c.knobrecRefs) test::AddKnobrec(nullptr).storedRef = ref;
  // Cleared so that the count checked below holds only this load's problems.
  ClearLoadProblems();

  SongReader reader;
  ASSERT_TRUE(reader.OpenFile(path.c_str())) << reader.OpenError();
  reader.ReadKnobHeader();
  std::uint8_t plain[24];
  reader.ReadPlain(plain, sizeof plain);
  reader.knobs().SetOwner(&a);
  reader.ReadWatched(&a.block, sizeof a.block);
  // kB - kSkip = 8 bytes that no read takes in.
  reader.Skip(kB - kSkip);
  reader.knobs().SetOwner(&b);
  // 4 * 6 = 24 bytes, the whole of B's block.
  reader.ReadWatched(&b.block, 4 * 6);
  // The song as owner lets the entry at kTempo bind songTempo.
  reader.knobs().SetOwnerSong();
  reader.ReadWatched(&songTempo, 4);
  reader.knobs().ClearOwner();
  // Landing on kEnd shows that plain, watched and skipped bytes were all counted.
  EXPECT_EQ(reader.Pos(), kEnd);
  EXPECT_FALSE(reader.Refused()) << reader.Refusal();
  EXPECT_EQ(reader.Close(), 0);

  ASSERT_EQ(c.expected.size(), c.knobrecRefs.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    EXPECT_EQ(Describe(theSong->knobrecs[i].knob), c.expected[i]) << "knobrec " << i;
  }
  // Every header entry that binds nothing is reported.
  std::size_t bound = 0;
  // Each header entry that binds nothing is one problem. With two entries at one position plus one
  // at kB, one entry binds, so 3 - 1 = 2 problems.
  for (std::size_t i = 0; i < c.expected.size(); ++i) bound += std::strcmp(c.expected[i], "-") != 0;
  EXPECT_EQ(LoadProblems().size(), c.header.size() - bound);
}

// Only letters and digits are kept, so each case's text becomes a valid test name.
std::string CaseName(const ::testing::TestParamInfo<WatchCase>& param) {
  std::string name;
  for (const char* p = param.param.name; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, KnobWatch, ::testing::ValuesIn(kCases), CaseName);

TEST(KnobLayer, CountsEveryByteAndRefusesShortReadsAndBadSkips) {
  test::TempDir dir;
  const std::string path = dir.file("short.bin");
  std::FILE* raw = std::fopen(path.c_str(), "wb");
  // The file is only the knob header followed by 10 zero bytes.
  const std::vector<std::uint8_t> bytes(kKnobHeaderBytes + 10, 0);
  std::fwrite(bytes.data(), 1, bytes.size(), raw);
  std::fclose(raw);

  SongReader reader;
  ASSERT_TRUE(reader.OpenFile(path.c_str()));
  reader.ReadKnobHeader();
  EXPECT_EQ(reader.Pos(), kKnobHeaderBytes);
  EXPECT_EQ(reader.BytesLeft(), 10);
  std::int32_t size = 0;
  reader.ReadPlain(&size, 4);  // a block size, as it stands before a block
  // The refusal names byte 8196, where the 4-byte size was read, not 8200, where the skip would
  // begin.
  reader.Skip(-1);
  EXPECT_STREQ(reader.Refusal(), "byte 8196: skipped block: block size -1 is negative");
  reader.Close();

  ASSERT_TRUE(reader.OpenFile(path.c_str()));
  reader.ReadKnobHeader();
  reader.ReadPlain(&size, 4);
  // After the 4-byte size only 6 bytes are left, so skipping 7 runs past the end.
  reader.Skip(7);
  EXPECT_TRUE(reader.Refused());
  EXPECT_NE(std::string(reader.Refusal()).find("ends early"), std::string::npos) << reader.Refusal();
  reader.Close();

  ASSERT_TRUE(reader.OpenFile(path.c_str()));
  reader.ReadKnobHeader();
  // The name given here is the one the early-end message uses.
  reader.Field("the test field");
  std::uint8_t dest[16];
  std::memset(dest, 0xAB, sizeof dest);
  // Only 10 of the 16 bytes exist, and the message reports both numbers. The file is zero, so only
  // dest[10] onward can show the zero fill.
  EXPECT_EQ(reader.ReadPlain(dest, sizeof dest), 10u);
  EXPECT_STREQ(reader.Refusal(), "byte 8196: the file ends early in the test field (16 bytes needed, 10 left)");
  EXPECT_EQ(dest[10], 0) << "what did not arrive is zero-filled";
  std::memset(dest, 0xAB, sizeof dest);
  // Once refused, every later read returns 0 and zero-fills its destination.
  EXPECT_EQ(reader.ReadWatched(dest, 4), 0u);
  EXPECT_EQ(dest[0], 0) << "reads after a refusal read nothing and zero-fill";
  reader.Close();
}

}  // namespace
}  // namespace zek
