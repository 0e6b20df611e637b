// The memory budget of a load: a song that needs more than the limit is refused before the
// allocation that would pass it, with a message naming the limit and what asked; a song that
// fits exactly loads; nothing is kept half-loaded and the next load works.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/loadmemory.h"
#include "effects/gapan/echoringstore.h"
#include "effects/gapan/gapan.h"
#include "instruments/protobass/protobass.h"
#include "instruments/swave/swave.h"
#include "instruments/vsmp/vsmp.h"
#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/samplesong.h"
#include "support/songfixture.h"

namespace zek {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// Gearstacks with `slots` x `perSlot` gapan effects whose echo is on.
void BuildEchoes(int slots, int perSlot) {
  test::FreshModel();
  for (int s = 0; s < slots; ++s) {
    std::vector<Effect*> effects;
    for (int k = 0; k < perSlot; ++k) {
      auto* gapan = new Gapan();
      gapan->params.echo = 0.5f;
      effects.push_back(gapan);
    }
    test::SetGearstack(s, nullptr, effects);
  }
}

// One knobrec of no entries whose stored count is then patched to `entries`, the file grown
// (sparsely) so that it claims the bytes.
std::string KnobCountFile(const test::TempDir& dir, std::int32_t entries) {
  test::FreshModel();
  test::AddKnobrec(nullptr, {});
  SongLayout layout;
  const std::string path = test::WriteModel(dir, "knobcount.zek", 4, &layout);
  test::PatchInt32(path, layout.at.at("knobrec[0].numEntries"), entries);
  test::Truncate(path, layout.bytes + 8 * static_cast<std::int64_t>(entries));
  return path;
}

struct BudgetCase {
  const char* name;
  std::int64_t limitBytes;
  std::function<std::string(const test::TempDir&)> write;
  const char* message;  // what the error says after the limit
};

const BudgetCase kCases[] = {
    {"crafted knob count in a sparse file", kDefaultLoadMemoryBytes,
     [](const test::TempDir& dir) { return KnobCountFile(dir, 0x7fffffff); },
     "knobrec 0: numEntries is 2147483647 (17179901944 bytes with the room for recording)"},
    {"knob count past a small limit", 16 * kMiB, [](const test::TempDir& dir) { return KnobCountFile(dir, 4 << 20); },
     "knobrec 0: numEntries is 4194304"},
    {"more echoing effects than the limit holds", 64 * kMiB,
     [](const test::TempDir& dir) {
       BuildEchoes(4, 32);
       return test::WriteModel(dir, "echoes.zek", 4);
     },
     "the echo rings (525312 bytes) of block of effect \"gapan\""},
    {"swave sample past the limit", 1 * kMiB,
     [](const test::TempDir& dir) {
       test::FreshModel();
       auto* swave = new Swave();
       swave->block.frameCount[0] = 1 << 19;
       swave->samples[0].assign(1 << 19, 0.25f);
       test::SetGearstack(0, swave);
       return test::WriteModel(dir, "swave.zek", 4);
     },
     "swave \"swave\": frameCount[0] is 524288 frames (2097152 bytes)"},
    {"vsmp sample past the limit", 1 * kMiB,
     [](const test::TempDir& dir) {
       test::FreshModel();
       auto* vsmp = new Vsmp();
       const std::vector<float> sample(1 << 19, 0.25f);
       vsmp->SetSample(sample.data(), static_cast<std::int32_t>(sample.size()));
       test::SetGearstack(0, vsmp);
       return test::WriteModel(dir, "vsmp.zek", 4);
     },
     "vsmp \"vsmp\" sampleCount 524288 (2097152 bytes)"},
};

class LoadBudget : public ::testing::TestWithParam<BudgetCase> {
 protected:
  void SetUp() override {
    BuildSampleSong();
    good = test::WriteModel(dir, "good.zek", 4);
  }
  void TearDown() override { SetLoadMemoryLimit(kDefaultLoadMemoryBytes); }

  test::TempDir dir;
  std::string good;
  std::string error;
};

TEST_P(LoadBudget, SongPastTheLimitIsRefusedWithoutTakingMoreThanTheLimit) {
  const BudgetCase& c = GetParam();
  const std::string path = c.write(dir);
  SetLoadMemoryLimit(c.limitBytes);
  EXPECT_FALSE(LoadSong(path.c_str(), &error));
  const std::string limit =
      "the song needs more than " + std::to_string(c.limitBytes / kMiB) + " MiB of memory (the limit): ";
  EXPECT_EQ(error.rfind("byte ", 0), 0u) << error;
  EXPECT_NE(error.find(limit + c.message), std::string::npos) << error;
  EXPECT_LE(LoadMemoryTaken(), c.limitBytes);
  EXPECT_TRUE(test::ModelIsEmpty());

  SetLoadMemoryLimit(kDefaultLoadMemoryBytes);
  EXPECT_TRUE(LoadSong(good.c_str(), &error)) << error;
}

std::string CaseName(const ::testing::TestParamInfo<BudgetCase>& param) {
  std::string name;
  for (const char* p = param.param.name; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadBudget, ::testing::ValuesIn(kCases), CaseName);

// What a load takes is counted to the byte: the song loads with exactly that limit and is
// refused with one byte less, at its last allocation (for the second song, the echo rings that
// only automation switches on, taken after the knobs are bound).
TEST(LoadBudgetEdge, ExactlyWhatTheSongTakesLoadsAndOneByteLessIsRefused) {
  test::TempDir dir;
  struct Song {
    std::string path;
    const char* lastTake;
  };
  std::vector<Song> songs;
  BuildSampleSong();
  songs.push_back({test::WriteModel(dir, "sample.zek", 4), "the song needs more than"});
  test::FreshModel();
  auto* automated = new Gapan();
  test::SetGearstack(0, new Protobass(), {automated});
  test::AddKnobrec(&automated->params.echo, {{0, 0.0f}, {10240, 0.8f}});
  songs.push_back({test::WriteModel(dir, "automated.zek", 4), "the echo rings of effect 0 of slot 0, whose knob knobrec 0 drives"});

  std::string error;
  for (const Song& song : songs) {
    SetLoadMemoryLimit(kDefaultLoadMemoryBytes);
    ASSERT_TRUE(LoadSong(song.path.c_str(), &error)) << error;
    const std::int64_t taken = LoadMemoryTaken();
    EXPECT_GT(taken, 0);
    SetLoadMemoryLimit(taken);
    EXPECT_TRUE(LoadSong(song.path.c_str(), &error)) << song.path << ": " << error;
    SetLoadMemoryLimit(taken - 1);
    EXPECT_FALSE(LoadSong(song.path.c_str(), &error)) << song.path;
    EXPECT_NE(error.find(song.lastTake), std::string::npos) << error;
    EXPECT_TRUE(test::ModelIsEmpty());
  }
  SetLoadMemoryLimit(kDefaultLoadMemoryBytes);
}

// A load takes the echo rings the old song gives back, and frees those it does not need: after a
// song of four echoes, a song of one holds two rings and none are left over.
TEST(EchoRingReuse, ALoadKeepsNoRingsBeyondWhatTheNewSongUses) {
  test::TempDir dir;
  BuildEchoes(2, 2);
  const std::string four = test::WriteModel(dir, "four.zek", 4);
  BuildEchoes(1, 1);
  const std::string one = test::WriteModel(dir, "one.zek", 4);
  std::string error;
  ASSERT_TRUE(LoadSong(four.c_str(), &error)) << error;
  ASSERT_TRUE(LoadSong(one.c_str(), &error)) << error;
  EXPECT_EQ(EchoRingsKept(), 0);
  ASSERT_TRUE(LoadSong(four.c_str(), &error)) << error;
  EXPECT_EQ(EchoRingsKept(), 0);
}

}  // namespace
}  // namespace zek
