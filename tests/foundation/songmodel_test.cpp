// Part names, view positions, part lengths and the shared generator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/random.h"
#include "song/songmodel.h"

namespace zek {
namespace {

// srand(1) must give the first three values 41, 18467 and 6334. fixrandseed then pins the
// generator so that a later srand has no effect.
TEST(Random, FollowsTheLinearCongruentialSequence) {
  srand(1);
  EXPECT_EQ(rand(), 41);
  EXPECT_EQ(rand(), 18467);
  EXPECT_EQ(rand(), 6334);
  fixrandseed(1);
  srand(99);  // ignored while a seed is fixed
  EXPECT_EQ(rand(), 41);
  // Unpinning matters because the later tests reseed with srand and rely on it taking effect.
  unfixrandseed();
}

// Seeding twice with the same value must build identical parts. Each view position must stay in
// range (x 100..400, y 100..300).
TEST(PartNames, AlternateLettersAndRepeatForTheSameSeed) {
  const std::string vowels = "aoueiy";
  const std::string consonants = "bcdfghjklmnpqrstvwxz";
  // Counts names by their length; only indices 3 to 6 can be reached.
  int lengths[7] = {};
  for (std::uint32_t seed = 0; seed < 400; ++seed) {
    srand(seed);
    Part first(3);
    srand(seed);
    Part second(3);
    EXPECT_STREQ(first.name, second.name);
    EXPECT_EQ(first.viewPosX, second.viewPosX);
    EXPECT_EQ(first.viewPosY, second.viewPosY);
    EXPECT_GE(first.viewPosX, 100);
    EXPECT_LE(first.viewPosX, 400);
    EXPECT_GE(first.viewPosY, 100);
    EXPECT_LE(first.viewPosY, 300);

    const std::string name = first.name;
    ASSERT_GE(name.size(), 3u);
    ASSERT_LE(name.size(), 6u);
    ++lengths[name.size()];
    // The parity draw follows the two view-position draws.
    srand(seed);
    rand();
    rand();
    // The third draw picks the name's parity: an odd value means the name starts with a vowel.
    const bool startsWithVowel = rand() % 2 == 1;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const bool vowel = (i % 2 == 0) == startsWithVowel;
      EXPECT_NE((vowel ? vowels : consonants).find(name[i]), std::string::npos) << name;
    }
    // Every byte after the name, up to kPartNameBytes, must be zero.
    for (std::size_t i = name.size(); i < kPartNameBytes; ++i) EXPECT_EQ(first.name[i], 0);
  }
  // Across 400 seeds, every length from 3 to 6 must occur at least once.
  for (int n = 3; n <= 6; ++n) EXPECT_GT(lengths[n], 0) << n;
}

TEST(PartLength, IsTheEndOfTheLastEventButAtLeast35200) {
  struct Case {
    std::vector<PartEvent> events;
    std::int32_t expected;
  } cases[] = {
      {{}, 35200},
      {{{60, 0, 100}, {60, 40000, 1000}}, 41000},
      {{{60, 1000, 1000}}, 35200},
      {{{60, 50000, 100}, {60, 10, 10}}, 35200},  // the last by index, not the latest
  };
  // The length is the last event's second plus third field, with a floor of 35200. For example,
  // 40000+1000 gives 41000, while 10+10 gives 35200.
  for (const Case& c : cases) {
    Part part(0);
    part.events = c.events;
    part.eventCount = static_cast<std::int32_t>(c.events.size());
    EXPECT_EQ(PartLength(part), c.expected);
  }
}

TEST(SongModel, InitEmptiesSlotsAndCreatesANewSong) {
  // These values are dirtied first so that the reset done by InitSongModel can be seen.
  gearstacks[5].effectCount = 3;
  partSlots[7] = nullptr;
  songTempo = 0.9f;
  Song* song = InitSongModel();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song, theSong);
  EXPECT_EQ(gearstacks[5].effectCount, 0);
  EXPECT_EQ(gearstacks[5].keptWord1, -999);
  EXPECT_EQ(songTempo, 0.5f);
  EXPECT_EQ(song->songEnd, 491520);
  EXPECT_EQ(song->loopStart, 327680);
  EXPECT_EQ(song->scratchCapacity, 16384);
  EXPECT_FALSE(song->playing);
}

}  // namespace
}  // namespace zek
