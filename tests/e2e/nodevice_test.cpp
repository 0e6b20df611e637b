// zekplay on a machine where the audio library cannot even start: PortAudio's start-up fails
// (tests/preload/failingportaudio.cpp, loaded with LD_PRELOAD, stands in for it and records
// every call). A render never touches the library and writes the same file as anywhere else;
// playing fails with the library's reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/tempdir.h"
#include "tests/e2e/e2esupport.h"

namespace zek {
namespace {

class NoAudioLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer (songfile/songwriter.h) for its fixture songs";
    std::string error;
    ASSERT_TRUE(e2e::WriteFixtureSong(dir.file("a.zek"), e2e::FixtureSong{4, false, 48}, &error)) << error;
  }

  // Runs zekplay with the failing start-up in place of the library's.
  int RunWithoutLibrary(const std::vector<std::string>& args, std::string* err) {
    e2e::ChildSetup setup;
    std::string asan = "ASAN_OPTIONS=";
    if (const char* options = std::getenv("ASAN_OPTIONS")) asan += std::string(options) + ":";
    // The preloaded library comes before the sanitizer's runtime in the load order.
    asan += "verify_asan_link_order=0";
    setup.wrapper = {"env", "LD_PRELOAD=" ZEK_FAILING_PORTAUDIO, "ZEK_TEST_PA_CALLS=" + callsPath, asan};
    const e2e::Child child = e2e::Start(args, dir.path(), dir.path(), "nolib", setup);
    const int status = e2e::Wait(child);
    if (err != nullptr) *err = test::ReadFile(child.err);
    return status;
  }

  test::TempDir dir;
  std::string callsPath = dir.file("pa-calls.txt");
};

TEST_F(NoAudioLibrary, RenderWritesTheSameFileWithoutStartingTheLibrary) {
  std::string err;
  ASSERT_EQ(RunWithoutLibrary({"--render", "without.wav", "--seed", "1", "--quiet", "a.zek"}, &err), 0) << err;
  EXPECT_FALSE(std::filesystem::exists(callsPath)) << "the render initialised the audio library";
  ASSERT_EQ(e2e::Run({"--render", "with.wav", "--seed", "1", "--quiet", "a.zek"}, dir.path(), dir.path(), &err), 0)
      << err;
  const std::string without = test::ReadFile(dir.file("without.wav"));
  EXPECT_GT(without.size(), 100000u);
  EXPECT_TRUE(without == test::ReadFile(dir.file("with.wav"))) << "the render depends on the audio library";
}

// The stand-in is in place: playing asks the library, which fails, and says so.
TEST_F(NoAudioLibrary, PlayingEndsWithStatusThreeAndTheLibrarysReason) {
  std::string err;
  EXPECT_EQ(RunWithoutLibrary({"--quiet", "a.zek"}, &err), 3);
  EXPECT_EQ(test::ReadFile(callsPath), "Pa_Initialize\n");
  EXPECT_NE(err.find("no audio output device could be opened (PortAudio: "), std::string::npos) << err;
}

}  // namespace
}  // namespace zek
