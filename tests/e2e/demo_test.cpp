// The demo songs that ./play offers a new user: the composer writes them, and each one loads,
// lasts 30 to 60 seconds, uses gapan and knob automation, and plays through without clipping
// or long silence; together they play every instrument type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "support/tempdir.h"
#include "tests/e2e/e2esupport.h"

namespace zek {
namespace {

constexpr int kRate = 44100;

// The arrangement's length in seconds from the --info description: "framesPer1600Ticks N" and
// "end E"; the song clock moves 204800 / N ticks per 128 frames.
double ArrangementSeconds(const std::string& info) {
  const auto number = [&info](const std::string& after) {
    const auto at = info.find(after);
    return at == std::string::npos ? 0L : std::atol(info.c_str() + at + after.size());
  };
  const long framesPer1600Ticks = number("framesPer1600Ticks ");
  const long songEnd = number(", end ");
  if (framesPer1600Ticks <= 0) return 0.0;
  const double ticksPerBlock = static_cast<double>(204800 / framesPer1600Ticks);
  return static_cast<double>(songEnd) / ticksPerBlock * 128.0 / kRate;
}

// Mean absolute level of both channels over frames [from, to).
double MeanLevel(const e2e::Wav& wav, long long from, long long to) {
  double sum = 0.0;
  for (long long i = from * 2; i < to * 2; ++i) sum += std::abs(wav.samples[static_cast<std::size_t>(i)]);
  return to > from ? sum / static_cast<double>((to - from) * 2) : 0.0;
}

TEST(DemoSongs, AreWrittenAndEachLoadsAndPlays) {
  test::TempDir dir;
  const std::string writer = std::string(ZEK_BINARY_DIR) + "/tools/demosongwriter";
  ASSERT_TRUE(std::filesystem::exists(writer)) << writer;
  ASSERT_EQ(std::system(("'" + writer + "' '" + dir.file("demo") + "'").c_str()), 0);
  std::vector<std::string> songs;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("demo"))) songs.push_back(entry.path());
  std::sort(songs.begin(), songs.end());
  ASSERT_GE(songs.size(), 4u);

  std::set<std::string> typesHeard;
  for (const std::string& song : songs) {
    SCOPED_TRACE(song);
    std::string err;
    std::string info;
    ASSERT_EQ(e2e::Run({"--info", song}, dir.path(), "", &err, &info), 0) << err;
    const double seconds = ArrangementSeconds(info);
    EXPECT_GE(seconds, 30.0) << info;
    EXPECT_LE(seconds, 60.0) << info;
    EXPECT_NE(info.find("-> gapan"), std::string::npos) << "no gapan:\n" << info;
    EXPECT_NE(info.find(" bound)"), std::string::npos) << "no knob automation:\n" << info;
    EXPECT_EQ(info.find("(0 bound)"), std::string::npos) << "no knob automation:\n" << info;
    for (const char* type : {"protobass", "xnes", "chip", "swave", "vsmp"}) {
      if (info.find(std::string(": ") + type + " \"") != std::string::npos) typesHeard.insert(type);
    }

    // The whole arrangement (looping songs cut after their first minute), at the calibrated gain.
    const std::string wavPath = dir.file("demo.wav");
    ASSERT_EQ(e2e::Run({"--render", wavPath, "--seed", "1", "--seconds", "60", "--quiet", "--log", "trace.log", song},
                       dir.path(), dir.path(), &err),
              0)
        << err;
    EXPECT_EQ(test::ReadFile(dir.file("trace.log")).find("Failed to load song"), std::string::npos);
    e2e::Wav wav;
    ASSERT_TRUE(e2e::ReadWav(wavPath, &wav));
    ASSERT_EQ(wav.channels, 2);
    EXPECT_GE(wav.frames(), static_cast<long long>(seconds * kRate) - kRate) << "the song stops early";
    float peak = 0.0f;
    for (float sample : wav.samples) peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(peak, 1.0f) << "the demo clips";
    // No stretch of two seconds within the arrangement falls silent (a quiet intro of hats alone
    // averages about 0.004).
    const long long window = 2 * kRate;
    const long long arrangementFrames = std::min(wav.frames(), static_cast<long long>(seconds * kRate));
    for (long long from = 0; from + window <= arrangementFrames; from += window) {
      EXPECT_GT(MeanLevel(wav, from, from + window), 0.002) << "silent from frame " << from;
    }
  }
  EXPECT_EQ(typesHeard.size(), 5u) << "not every instrument type has a demo song";
}

}  // namespace
}  // namespace zek
