// Golden renders: each fixture song rendered through the engine, as the device would receive
// it, must match its stored expected render bit for bit. With ZEK_REGENERATE_GOLDEN=1 the
// renders are written as the new expected ones instead, for when a change of sound is meant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/enginefixture.h"
#include "goldenfile.h"
#include "goldensongs.h"
#include "base/random.h"
#include "engine/sequencer.h"

namespace zek::test {
namespace {

constexpr int kRenderBuffers = 16;  // of kStreamFrames (1024) frames: 16384 frames, 128 KiB stored
constexpr std::uint32_t kSeed = 1;
constexpr float kSongLevel = 0.5f;

bool Regenerating() {
  const char* value = std::getenv("ZEK_REGENERATE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

std::string ExpectedPath(const char* name) {
  return std::string(ZEK_SOURCE_DIR) + "/tests/golden/data/" + name + ".f32";
}

class GoldenRender : public EngineTest, public ::testing::WithParamInterface<GoldenSong> {
 protected:
  // Builds the fixture song from a freshly seeded generator and renders it from its start.
  std::vector<float> RenderSong() {
    srand(kSeed);
    MemorySong song(*stream, kSongLevel);
    GetParam().build(song);
    song.Finish();
    PlayFrom(song.song(), 0);
    return Render(kRenderBuffers);
  }
};

TEST_P(GoldenRender, MatchesTheStoredRenderBitForBit) {
  const std::vector<float> actual = RenderSong();
  const std::string fault = DescribeTrivialRender(actual);
  ASSERT_EQ(fault, "") << GetParam().name << ": the render is not worth comparing";
  const std::string path = ExpectedPath(GetParam().name);
  std::string error;
  if (Regenerating()) {
    ASSERT_TRUE(WriteGoldenFile(path, actual, &error)) << error;
    GTEST_SKIP() << "ZEK_REGENERATE_GOLDEN=1: wrote the expected render " << path;
  }
  std::vector<float> expected;
  ASSERT_TRUE(ReadGoldenFile(path, &expected, &error))
      << error << " (set ZEK_REGENERATE_GOLDEN=1 to write it from the current render)";
  EXPECT_EQ(DescribeDifference(expected, actual), "") << path;
}

// Leftover state of an earlier render, or randomness that the seed does not fix, shows here
// without any stored file.
TEST_P(GoldenRender, RepeatsExactlyWithinOneRun) {
  const std::vector<float> first = RenderSong();
  EXPECT_EQ(DescribeDifference(first, RenderSong()), "");
}

INSTANTIATE_TEST_SUITE_P(Songs, GoldenRender, ::testing::ValuesIn(GoldenSongs().begin(), GoldenSongs().end()),
                         NameOfCase());

}  // namespace
}  // namespace zek::test
