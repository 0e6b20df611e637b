// The demo songs that ./play offers a new user: the composer writes them, and each one loads,
// lasts 30 to 60 seconds and plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "support/tempdir.h"
#include "tests/e2e/e2esupport.h"

namespace zek {
namespace {

TEST(DemoSongs, AreWrittenAndEachLoadsAndPlays) {
  test::TempDir dir;
  const std::string writer = std::string(ZEK_BINARY_DIR) + "/tools/demosongwriter";
  ASSERT_TRUE(std::filesystem::exists(writer)) << writer;
  ASSERT_EQ(std::system(("'" + writer + "' '" + dir.file("demo") + "'").c_str()), 0);
  std::vector<std::string> songs;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("demo"))) songs.push_back(entry.path());
  std::sort(songs.begin(), songs.end());
  ASSERT_GE(songs.size(), 2u);

  for (const std::string& song : songs) {
    std::string err;
    std::string info;
    ASSERT_EQ(e2e::Run({"--info", song}, dir.path(), "", &err, &info), 0) << err;
    // "framesPer1600Ticks N" and "end E" give the arrangement's length: the song clock moves
    // 204800 / N ticks per 128 frames.
    long framesPer1600Ticks = 0;
    long songEnd = 0;
    const auto number = [&info](const std::string& after) {
      const auto at = info.find(after);
      return at == std::string::npos ? 0L : std::atol(info.c_str() + at + after.size());
    };
    framesPer1600Ticks = number("framesPer1600Ticks ");
    songEnd = number(", end ");
    ASSERT_GT(framesPer1600Ticks, 0) << info;
    const double ticksPerBlock = static_cast<double>(204800 / framesPer1600Ticks);
    const double seconds = static_cast<double>(songEnd) / ticksPerBlock * 128.0 / 44100.0;
    EXPECT_GE(seconds, 30.0) << song;
    EXPECT_LE(seconds, 60.0) << song;
    EXPECT_NE(info.find("swave"), std::string::npos) << info;
    EXPECT_NE(info.find("vsmp"), std::string::npos) << info;
    EXPECT_NE(info.find(" bound)"), std::string::npos) << "no knob automation:\n" << info;
  }
  std::vector<std::string> args = {"--render", "demo.wav", "--seconds", "3", "--quiet", "--log", "trace.log"};
  args.insert(args.end(), songs.begin(), songs.end());
  std::string err;
  ASSERT_EQ(e2e::Run(args, dir.path(), dir.path(), &err), 0) << err;
  const std::string log = test::ReadFile(dir.file("trace.log"));
  EXPECT_NE(log.find("Loading song 2/"), std::string::npos);
  EXPECT_EQ(log.find("Failed to load song"), std::string::npos);
  e2e::Wav wav;
  ASSERT_TRUE(e2e::ReadWav(dir.file("demo.wav"), &wav));
  float peak = 0.0f;
  for (float sample : wav.samples) peak = std::max(peak, std::abs(sample));
  EXPECT_GT(peak, 0.05f);
  EXPECT_LT(peak, 1.0f) << "the demo clips";
}

}  // namespace
}  // namespace zek
