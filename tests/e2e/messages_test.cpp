// What zekplay prints on stderr: every line of every error and warning starts with "zekplay: ",
// CLI11's own usage errors included; --help and --version go to stdout as they are.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "tests/e2e/e2esupport.h"

namespace zek {
namespace {

// One run that must fail or warn: its arguments, the exit status expected, and whether the default
// audio device is made one that cannot be opened.
struct BadRun {
  const char* what;
  std::vector<std::string> args;
  int status;
  bool brokenDevice = false;
};

// Statuses as the table expects them: 2 for usage errors, 1 for songs that cannot be read or
// written, 3 for a device that cannot be opened, 0 for runs that still print a warning.
const BadRun kBadRuns[] = {
    {"unknown option", {"--no-such-option", "a.zek"}, 2},
    {"option without its value", {"a.zek", "--seconds"}, 2},
    {"option given twice", {"--seed", "1", "--seed", "2", "a.zek"}, 2},
    {"unknown option holding a newline", {"--no\nsuch", "a.zek"}, 2},
    {"bad seed holding an escape sequence", {"--seed", "1\x1b[2J", "a.zek"}, 2},
    {"volume of 0", {"--volume", "0", "a.zek"}, 2},
    {"empty render file", {"--render", "", "a.zek"}, 2},
    {"info without files", {"--info"}, 2},
    {"info on a directory without songs", {"--info", "nosongs"}, 2},
    {"info on a missing file", {"--info", "missing.zek"}, 1},
    {"info on a file that is not a song", {"--info", "text.txt", "a.zek"}, 1},
    {"render of a missing file", {"--render", "out.wav", "--quiet", "missing.zek"}, 1},
    {"render into a missing directory", {"--render", "no/such/dir/out.wav", "a.zek"}, 1},
    {"render with a directory without songs",
     {"--render", "out.wav", "--quiet", "--seconds", "0.1", "nosongs", "a.zek"},
     0},
    {"no files at all", {}, 0},
    {"unknown device", {"--device", "no such device", "a.zek"}, 2},
    {"player on a missing file", {"--quiet", "missing.zek"}, 1},
    {"player without a device", {"--quiet", "a.zek"}, 3, true},
};

class Messages : public ::testing::TestWithParam<BadRun> {};

TEST_P(Messages, EveryStderrLineStartsWithZekplay) {
  if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer (songfile/songwriter.h) for its fixture songs";
  const BadRun& run = GetParam();
  test::TempDir dir;
  // Only the "player without a device" case turns the device broken; every other case gets the
  // file plugin over the null device.
  e2e::WriteAsoundrc(dir.path().string(), run.brokenDevice);
  std::string error;
  ASSERT_TRUE(e2e::WriteFixtureSong(dir.file("a.zek"), e2e::FixtureSong{}, &error)) << error;
  std::filesystem::create_directory(dir.file("nosongs"));
  // A file with text that is not a song, so that the --info case is refused for what the file
  // holds.
  std::ofstream(dir.file("text.txt")) << "not a song, but long enough to be read as far as its magic would be\n";

  std::string err;
  // The temporary directory is both HOME and the working directory, so relative names such as
  // a.zek and nosongs resolve inside it.
  EXPECT_EQ(e2e::Run(run.args, dir.path(), dir.path(), &err), run.status) << err;
  // Even the cases with status 0 must print something, so an empty stderr fails here.
  ASSERT_FALSE(err.empty()) << "no message";
  EXPECT_EQ(err.back(), '\n');
  for (std::size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = err.substr(start, end - start);
    EXPECT_EQ(line.rfind("zekplay: ", 0), 0u) << line;
  }
  // The seed holding "\x1b[2J" must not reach the terminal as a raw escape byte.
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(BadRuns, Messages, ::testing::ValuesIn(kBadRuns), [](const auto& param) {
  std::string name;
  // Keeps only letters and digits, so "volume of 0" becomes the test name "volumeof0".
  for (const char* c = param.param.what; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
});

TEST(HelpAndVersion, GoToStdoutWithoutAPrefix) {
  test::TempDir dir;
  std::string out, err;
  EXPECT_EQ(e2e::Run({"--help"}, dir.path(), "", &err, &out), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(out.rfind("zekplay: plays song files", 0), 0u) << out;  // CLI11's description line
  EXPECT_NE(out.find("--render"), std::string::npos) << out;
  EXPECT_EQ(e2e::Run({"--version"}, dir.path(), "", &err, &out), 0);
  EXPECT_EQ(err, "");
  // An exact match: the version line has no prefix and ends in a single newline.
  EXPECT_EQ(out, "zekplay " ZEK_VERSION "\n");
}

}  // namespace
}  // namespace zek
