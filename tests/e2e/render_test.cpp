// zekplay --render end to end: the main loop's log, the audio it writes, the exact cut of
// --seconds, repeatable seeds, and the exit statuses of failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/tempdir.h"
#include "tests/e2e/e2esupport.h"

namespace zek {
namespace {

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer (songfile/songwriter.h) for its fixture songs";
    std::string error;
    ASSERT_TRUE(e2e::WriteFixtureSong(dir.file("a.zek"), e2e::FixtureSong{4, false, 48}, &error)) << error;
    ASSERT_TRUE(e2e::WriteFixtureSong(dir.file("b.zek"), e2e::FixtureSong{4, false, 60}, &error)) << error;
  }

  static float Peak(const e2e::Wav& wav, long long from, long long to) {
    float peak = 0.0f;
    for (long long i = from * 2; i < to * 2 && i < static_cast<long long>(wav.samples.size()); ++i) {
      peak = std::max(peak, std::fabs(wav.samples[static_cast<std::size_t>(i)]));
    }
    return peak;
  }

  // Index of the first line at or after `from` that starts with `prefix`, or -1.
  static int Find(const std::vector<std::string>& lines, const std::string& prefix, int from) {
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
      if (lines[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0) return i;
    }
    return -1;
  }

  test::TempDir dir;
};

TEST_F(Render, TwoSongPlaylistLogsTheMainLoopInOrderAndWritesBothSongs) {
  std::string err;
  ASSERT_EQ(e2e::Run({"--render", "out.wav", "--log", "trace.log", "--quiet", "a.zek", "b.zek"}, dir.path(), dir.path(),
                     &err),
            0)
      << err;
  const auto lines = e2e::Lines(dir.file("trace.log"));
  const std::vector<std::string> expected = {
      "AppendFiles(<\"" + dir.file("a.zek") + "\" \"" + dir.file("b.zek") + "\">)",
      "Loading song 1/2 \"" + dir.file("a.zek") + "\"", "gotostart()", "adjustvolume()", "adjustvolume took ",
      "sysvolume=", "playsong()", "Main loop go!", "Next song", "Skip fade",
      "Loading song 2/2 \"" + dir.file("b.zek") + "\"", "sysvolume=", "Next song", "Skip fade", "Exiting"};
  int at = -1;
  for (const std::string& line : expected) {
    const int next = Find(lines, line, at + 1);
    ASSERT_GT(next, at) << "missing, or out of order: \"" << line << "\"";
    at = next;
  }
  EXPECT_EQ(Find(lines, "gotostart()", Find(lines, "Loading song 2/2", 0)), -1);

  e2e::Wav wav;
  ASSERT_TRUE(e2e::ReadWav(dir.file("out.wav"), &wav));
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sampleRate, 44100);
  EXPECT_EQ(wav.format & 0xFFFF, 0x0006);  // 32-bit float
  // Each song is four beats at 120 BPM (174 blocks of 128 frames each), plus the silent
  // calibration and the pass that notices the end.
  const long long songFrames = 4LL * 174 * 128;
  EXPECT_GE(wav.frames(), 2 * songFrames);
  EXPECT_LE(wav.frames(), 2 * songFrames + 24 * 1024);
  EXPECT_EQ(wav.frames() % 1024, 0);
  EXPECT_GT(Peak(wav, 0, wav.frames() / 2), 0.01f);
  EXPECT_GT(Peak(wav, wav.frames() / 2, wav.frames()), 0.01f);
}

TEST_F(Render, SecondsCutEachSongAtExactlyThatManyFrames) {
  std::string err;
  ASSERT_EQ(e2e::Run({"--render", "out.wav", "--volume", "0.5", "--seconds", "1.5", "--quiet", "a.zek", "b.zek"},
                     dir.path(), dir.path(), &err),
            0)
      << err;
  e2e::Wav wav;
  ASSERT_TRUE(e2e::ReadWav(dir.file("out.wav"), &wav));
  // Without calibration a song starts on the next buffer: song 1 at frame 0, cut after
  // 66150 frames; the pass that sees the cut starts song 2 at the next buffer, 66560.
  const long long cut = 66150;
  const long long second = 66560;
  EXPECT_EQ(wav.frames(), 133120);  // the buffer holding song 2's cut is the last
  EXPECT_GT(Peak(wav, 0, cut), 0.01f);
  EXPECT_EQ(Peak(wav, cut, second), 0.0f);
  EXPECT_GT(Peak(wav, second, second + cut), 0.01f);
  EXPECT_EQ(Peak(wav, second + cut, wav.frames()), 0.0f);
}

TEST_F(Render, SameSeedRendersIdenticalFiles) {
  std::string err;
  ASSERT_EQ(e2e::Run({"--render", "one.wav", "--seed", "42", "--quiet", "a.zek", "b.zek"}, dir.path(), dir.path(),
                     &err),
            0)
      << err;
  // The second render starts in another second of wall time, so that nothing time-stamped
  // (such as a WAV PEAK chunk) can slip into the file unnoticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(e2e::Run({"--render", "two.wav", "--seed", "42", "--quiet", "a.zek", "b.zek"}, dir.path(), dir.path(),
                     &err),
            0)
      << err;
  const std::string one = test::ReadFile(dir.file("one.wav"));
  EXPECT_GT(one.size(), 100000u);
  EXPECT_TRUE(one == test::ReadFile(dir.file("two.wav"))) << "the two renders differ";
}

// The log with the values that change from run to run (object addresses, printed in hex after
// "[" or "$") blanked out. Both logs go through the same blanking, so a run of hex digits that
// is no address but is blanked too changes nothing in the comparison.
std::string LogWithoutAddresses(const std::string& path) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  std::string text;
  for (const std::string& line : e2e::Lines(path)) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      if (line[i] != '[' && line[i] != '$') continue;
      std::size_t end = i + 1;
      while (end < line.size() && hex(line[end])) ++end;
      if (end > i + 1) text += "ADDRESS";
      i = end - 1;
    }
    text += "\n";
  }
  return text;
}

// Each gearstack renders on whichever thread claims it; the blocks are summed in list order,
// so the file and the log are byte for byte those of the main thread alone, song switch included.
TEST_F(Render, AnyNumberOfThreadsWritesTheSameFileAndLog) {
  std::string error;
  ASSERT_TRUE(e2e::WriteMixedFixtureSong(dir.file("mixed.zek"), 10, 8, &error)) << error;
  std::string first;
  std::string firstLog;
  for (const char* threads : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("--threads ") + threads);
    const std::string wav = std::string("out") + threads + ".wav";
    const std::string log = std::string("trace") + threads + ".log";
    std::string err;
    ASSERT_EQ(e2e::Run({"--render", wav, "--threads", threads, "--seed", "1", "--log", log, "--quiet", "mixed.zek",
                        "a.zek"},
                       dir.path(), dir.path(), &err),
              0)
        << err;
    const std::string bytes = test::ReadFile(dir.file(wav));
    const std::string lines = LogWithoutAddresses(dir.file(log));
    if (first.empty()) {
      first = bytes;
      firstLog = lines;
      e2e::Wav audio;
      ASSERT_TRUE(e2e::ReadWav(dir.file(wav), &audio));
      EXPECT_GT(Peak(audio, 0, audio.frames() / 2), 0.01f);
      EXPECT_NE(lines.find("mixed.zek"), std::string::npos);
      continue;
    }
    EXPECT_TRUE(bytes == first) << "the render differs from the one on the main thread alone";
    EXPECT_EQ(lines, firstLog);
  }
}

TEST_F(Render, FileThatDoesNotLoadEndsWithStatusOneNamingIt) {
  std::string err;
  EXPECT_EQ(e2e::Run({"--render", "out.wav", "--quiet", "a.zek", "missing.zek", "b.zek"}, dir.path(), dir.path(),
                     &err),
            1);
  EXPECT_NE(err.find(dir.file("missing.zek")), std::string::npos) << err;
}

TEST_F(Render, UnwritableOutputEndsWithStatusOne) {
  std::string err;
  EXPECT_EQ(e2e::Run({"--render", "no/such/dir/out.wav", "a.zek"}, dir.path(), dir.path(), &err), 1);
  EXPECT_NE(err.find("no/such/dir/out.wav"), std::string::npos) << err;
}

TEST_F(Render, DirectoryArgumentPlaysItsSongsByName) {
  std::filesystem::create_directory(dir.file("songs"));
  std::filesystem::copy_file(dir.file("b.zek"), dir.file("songs/2.zek"));
  std::filesystem::copy_file(dir.file("a.zek"), dir.file("songs/1.zek"));
  std::ofstream(dir.file("songs/readme.txt")) << "not a song";
  std::string err;
  ASSERT_EQ(e2e::Run({"--render", "out.wav", "--seconds", "0.2", "--volume", "1", "--log", "trace.log", "songs"},
                     dir.path(), dir.path(), &err),
            0)
      << err;
  const auto lines = e2e::Lines(dir.file("trace.log"));
  EXPECT_NE(Find(lines, "1. <" + dir.file("songs/1.zek") + ">", 0), -1) << test::ReadFile(dir.file("trace.log"));
  EXPECT_NE(Find(lines, "2. <" + dir.file("songs/2.zek") + ">", 0), -1);
  EXPECT_EQ(Find(lines, "3. <", 0), -1);
}

TEST(Usage, BadOptionsEndWithStatusTwoAndNoFileWithAHint) {
  test::TempDir dir;
  std::string err;
  EXPECT_EQ(e2e::Run({"--volume", "0", "x.zek"}, dir.path(), "", &err), 2);
  EXPECT_NE(err.find("--volume"), std::string::npos);
  EXPECT_EQ(e2e::Run({"--no-such-option"}, dir.path(), "", &err), 2);
  EXPECT_EQ(e2e::Run({"--help"}, dir.path()), 0);
  EXPECT_EQ(e2e::Run({}, dir.path(), "", &err), 0);
  EXPECT_NE(err.find("usage: zekplay"), std::string::npos);
}

}  // namespace
}  // namespace zek
