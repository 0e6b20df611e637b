// Song paths that are not regular files: a FIFO given as a song is refused with a message
// instead of an open that waits for a writer for ever, and one inside a directory argument is
// passed over.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>

#include "support/tempdir.h"
#include "tests/e2e/e2esupport.h"

namespace zek {
namespace {

// Far more than a refusal takes, even on a loaded machine; a hang runs into it.
constexpr int kHangSeconds = 5;

class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer (songfile/songwriter.h) for its fixture songs";
    e2e::WriteAsoundrc(dir.path().string());
    std::filesystem::create_directory(dir.file("songs"));
    std::string error;
    ASSERT_TRUE(e2e::WriteFixtureSong(dir.file("songs/1.zek"), e2e::FixtureSong{4, false, 48}, &error)) << error;
    ASSERT_EQ(mkfifo(dir.file("song.zek").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.file("songs/2.zek").c_str(), 0600), 0);
  }
  test::TempDir dir;
};

struct FifoRun {
  const char* name;
  std::vector<std::string> args;
};
void PrintTo(const FifoRun& value, std::ostream* out) { *out << value.name; }

class FifoAsASong : public SpecialFiles, public ::testing::WithParamInterface<FifoRun> {};

TEST_P(FifoAsASong, IsRefusedWithAMessageInsteadOfWaiting) {
  const e2e::Child child = e2e::Start(GetParam().args, dir.path(), dir.path(), "fifo");
  EXPECT_EQ(e2e::Wait(child, kHangSeconds), 1) << "-1: still waiting after " << kHangSeconds << " s";
  const std::string err = test::ReadFile(child.err);
  EXPECT_NE(err.find("zekplay: "), std::string::npos) << err;
  EXPECT_NE(err.find("song.zek"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
}

INSTANTIATE_TEST_SUITE_P(Modes, FifoAsASong,
                         ::testing::Values(FifoRun{"Player", {"--quiet", "song.zek"}},
                                           FifoRun{"Info", {"--info", "song.zek"}},
                                           FifoRun{"Render", {"--render", "out.wav", "song.zek"}}),
                         [](const auto& param) { return std::string(param.param.name); });

// The directory's FIFO is no song file: the render plays the real song alone.
TEST_F(SpecialFiles, FifoInADirectoryIsPassedOver) {
  const e2e::Child child =
      e2e::Start({"--render", "out.wav", "--volume", "1", "--seconds", "0.2", "--log", "trace.log", "songs"},
                 dir.path(), dir.path(), "dir");
  ASSERT_EQ(e2e::Wait(child, kHangSeconds), 0) << test::ReadFile(child.err);
  const std::string log = test::ReadFile(dir.file("trace.log"));
  EXPECT_NE(log.find("1. <" + dir.file("songs/1.zek") + ">"), std::string::npos) << log;
  EXPECT_EQ(log.find("2.zek"), std::string::npos) << log;

  const e2e::Child info = e2e::Start({"--info", "songs"}, dir.path(), dir.path(), "dirinfo");
  EXPECT_EQ(e2e::Wait(info, kHangSeconds), 0) << test::ReadFile(info.err);
}

}  // namespace
}  // namespace zek
