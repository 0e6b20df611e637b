// What --render and --log may write: never an input, never a file that a failed render would
// leave cut short or destroyed, never a device replaced; a quit keeps what was rendered.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <fstream>
#include <thread>

#include "support/tempdir.h"
#include "tests/e2e/e2esupport.h"

namespace zek {
namespace {

namespace fs = std::filesystem;

// The files a render leaves in `dir` while it runs: the target's name with a random suffix.
std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".zekplay-") != std::string::npos) names.push_back(name);
  }
  return names;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer (songfile/songwriter.h) for its fixture songs";
    std::string error;
    ASSERT_TRUE(e2e::WriteFixtureSong(dir.file("a.zek"), e2e::FixtureSong{4, false, 48}, &error)) << error;
    ASSERT_TRUE(e2e::WriteFixtureSong(dir.file("b.zek"), e2e::FixtureSong{4, false, 60}, &error)) << error;
    ASSERT_TRUE(e2e::WriteFixtureSong(dir.file("endless.zek"), e2e::FixtureSong{4, true, 48}, &error)) << error;
    songA = test::ReadFile(dir.file("a.zek"));
    songB = test::ReadFile(dir.file("b.zek"));
  }

  // Both songs as they were written, no stray output, no temporary left.
  void ExpectInputsIntact() {
    EXPECT_TRUE(test::ReadFile(dir.file("a.zek")) == songA) << "a.zek was changed";
    EXPECT_TRUE(test::ReadFile(dir.file("b.zek")) == songB) << "b.zek was changed";
    EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
  }

  test::TempDir dir;
  std::string songA;
  std::string songB;
};

struct Clash {
  const char* name;
  std::vector<std::string> args;
  const char* message;  // in the error
};
void PrintTo(const Clash& value, std::ostream* out) { *out << value.name; }

class OutputClash : public Outputs, public ::testing::WithParamInterface<Clash> {};

// Refused before anything is opened for writing: the songs keep their bytes, no file appears.
TEST_P(OutputClash, IsAUsageErrorThatTouchesNothing) {
  fs::create_symlink("a.zek", dir.file("link.wav"));
  fs::create_hard_link(dir.file("a.zek"), dir.file("hard.wav"));
  fs::create_directory(dir.file("songs"));
  fs::copy_file(dir.file("b.zek"), dir.file("songs/1.zek"));
  songB = test::ReadFile(dir.file("b.zek"));
  std::string err;
  EXPECT_EQ(e2e::Run(GetParam().args, dir.path(), dir.path(), &err), 2) << err;
  EXPECT_TRUE(StartsWith(err, "zekplay: ")) << err;
  EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
  ExpectInputsIntact();
  EXPECT_TRUE(test::ReadFile(dir.file("songs/1.zek")) == songB) << "songs/1.zek was changed";
  EXPECT_FALSE(fs::exists(dir.file("out.wav")));
  EXPECT_FALSE(fs::exists(dir.file("trace.log")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputClash,
    ::testing::Values(Clash{"RenderOverItsSong", {"--render", "a.zek", "a.zek"}, "names the song file"},
                      Clash{"LogOverTheSongItDescribes", {"--info", "--log", "a.zek", "a.zek"}, "names the song file"},
                      Clash{"LogOverAPlayedSong", {"--log", "b.zek", "--render", "out.wav", "a.zek", "b.zek"},
                            "--log \"b.zek\" names the song file"},
                      Clash{"RenderThroughASymlinkToTheSong", {"--render", "link.wav", "a.zek"}, "names the song file"},
                      Clash{"RenderOverAHardLinkOfTheSong", {"--render", "hard.wav", "a.zek"}, "names the song file"},
                      Clash{"RenderOverASongOfADirectory", {"--render", "songs/1.zek", "songs"}, "names the song file"},
                      Clash{"RenderOverASongNotPlayed", {"--render", "b.zek", "a.zek"}, "is a song file"},
                      Clash{"RenderAndLogToOneFile", {"--render", "out.wav", "--log", "./out.wav", "a.zek"},
                            "name the same file"},
                      Clash{"RenderAndLogToOneFileSpeltTwoWays",
                            {"--render", "songs/../trace.log", "--log", "trace.log", "a.zek"}, "name the same file"}),
    [](const auto& param) { return std::string(param.param.name); });

struct FailedRender {
  const char* name;
  std::vector<std::string> args;  // rendering to keep.wav
  const char* message;            // in the error
};
void PrintTo(const FailedRender& value, std::ostream* out) { *out << value.name; }

class RenderThatFails : public Outputs, public ::testing::WithParamInterface<FailedRender> {};

// Status 1, and the WAV that was at the target keeps its bytes: nothing was rendered.
TEST_P(RenderThatFails, LeavesTheExistingFileAsItWas) {
  fs::create_directory(dir.file("empty"));
  fs::create_directory(dir.file("notsongs"));
  std::ofstream(dir.file("notsongs/readme.txt")) << "not a song";
  std::ofstream(dir.file("keep.wav")) << "RIFF an earlier render";
  std::string err;
  EXPECT_EQ(e2e::Run(GetParam().args, dir.path(), dir.path(), &err), 1) << err;
  EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
  EXPECT_EQ(test::ReadFile(dir.file("keep.wav")), "RIFF an earlier render");
  ExpectInputsIntact();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderThatFails,
    ::testing::Values(FailedRender{"MisspeltSong", {"--render", "keep.wav", "typo.zek"}, "typo.zek"},
                      FailedRender{"FirstOfTwoSongsMissing", {"--render", "keep.wav", "typo.zek", "a.zek"}, "typo.zek"},
                      FailedRender{"EmptyDirectory", {"--render", "keep.wav", "empty"}, "nothing to render"},
                      FailedRender{"DirectoryWithoutSongs", {"--render", "keep.wav", "notsongs"}, "nothing to render"},
                      FailedRender{"OnlyAPathThatCannotBeListed", {"--render", "keep.wav", "a\"b.zek"},
                                   "nothing to render"}),
    [](const auto& param) { return std::string(param.param.name); });

// The first case: the song file and the WAV swapped. The WAV does not exist; the song
// at the render's name must survive.
TEST_F(Outputs, SwappedArgumentsKeepTheSong) {
  std::string err;
  EXPECT_EQ(e2e::Run({"--render", "a.zek", "out.wav"}, dir.path(), dir.path(), &err), 2) << err;
  EXPECT_EQ(e2e::Run({"--render", "a.zek", "out.wav", "b.zek"}, dir.path(), dir.path(), &err), 2) << err;
  ExpectInputsIntact();
  EXPECT_FALSE(fs::exists(dir.file("out.wav")));
}

TEST_F(Outputs, NothingToRenderLeavesNoFile) {
  fs::create_directory(dir.file("empty"));
  std::string err;
  EXPECT_EQ(e2e::Run({"--render", "out.wav", "empty"}, dir.path(), dir.path(), &err), 1);
  EXPECT_NE(err.find("zekplay: nothing to render"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.file("out.wav")));
  EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
}

// A later song that fails ends the render with status 1; what was rendered before it stays.
TEST_F(Outputs, LaterSongThatFailsKeepsTheSongsBeforeIt) {
  std::string err;
  EXPECT_EQ(e2e::Run({"--render", "out.wav", "--volume", "1", "--quiet", "a.zek", "typo.zek"}, dir.path(),
                     dir.path(), &err),
            1);
  e2e::Wav wav;
  ASSERT_TRUE(e2e::ReadWav(dir.file("out.wav"), &wav)) << err;
  EXPECT_GE(wav.frames(), 4LL * 174 * 128);
  EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
}

// The render replaces the file with one of the mode any new file gets, through the temporary.
TEST_F(Outputs, RenderReplacesTheTargetWithTheModeTheUmaskGives) {
  std::ofstream(dir.file("out.wav")) << "old";
  chmod(dir.file("out.wav").c_str(), 0600);
  const mode_t mask = umask(027);
  std::string err;
  const int status = e2e::Run({"--render", "out.wav", "--volume", "1", "--quiet", "a.zek"}, dir.path(), dir.path(),
                              &err);
  umask(mask);
  ASSERT_EQ(status, 0) << err;
  struct stat info{};
  ASSERT_EQ(stat(dir.file("out.wav").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  const std::string wav = test::ReadFile(dir.file("out.wav"));
  ASSERT_GT(wav.size(), 44u);
  // A short render is a plain RIFF/WAVE file, not RF64.
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
}

struct FullDisk {
  const char* name;
  bool existing;  // a file is at the target before the render
};
void PrintTo(const FullDisk& value, std::ostream* out) { *out << value.name; }

class RenderOnAFullDisk : public Outputs, public ::testing::WithParamInterface<FullDisk> {};

// The file-size limit refuses a write part-way: an error with status 1, not a kill by SIGXFSZ,
// and no cut-short file that looks complete.
TEST_P(RenderOnAFullDisk, FileSizeLimitGivesStatusOneAndNoFile) {
  if (GetParam().existing) std::ofstream(dir.file("out.wav")) << "RIFF an earlier render";
  e2e::ChildSetup setup;
  setup.fileSizeLimitBytes = 1 << 20;  // the render needs about 3.5 MB
  const e2e::Child child = e2e::Start({"--render", "out.wav", "--volume", "1", "--seconds", "10", "endless.zek"},
                                      dir.path(), dir.path(), "limited", setup);
  EXPECT_EQ(e2e::Wait(child, 60), 1);
  const std::string err = test::ReadFile(child.err);
  EXPECT_NE(err.find("zekplay: cannot write \"out.wav\""), std::string::npos) << err;
  if (GetParam().existing) {
    EXPECT_EQ(test::ReadFile(dir.file("out.wav")), "RIFF an earlier render");
  } else {
    EXPECT_FALSE(fs::exists(dir.file("out.wav")));
  }
  EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderOnAFullDisk,
                         ::testing::Values(FullDisk{"NewFile", false}, FullDisk{"ExistingFile", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A real full disk: a 1 MiB tmpfs mounted in a mount namespace of the child's own, so that
// the mount ends with the child whatever the test does. The shell around zekplay reports what
// the small disk held afterwards.
TEST_F(Outputs, FullTmpfsGivesStatusOneAndKeepsTheExistingFile) {
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -m needs root); the file-size limit test covers this";
  }
  fs::create_directory(dir.file("disk"));
  const std::string script =
      "mount -t tmpfs -o size=1m tmpfs disk || exit 99\n"
      "printf 'RIFF an earlier render' > disk/out.wav\n"
      "\"$@\"; status=$?\n"
      "ls -A disk > listing.txt; cat disk/out.wav > after.txt\n"
      "exit $status\n";
  e2e::ChildSetup setup;
  setup.wrapper = {"unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh"};
  const e2e::Child child = e2e::Start({"--render", "disk/out.wav", "--volume", "1", "--seconds", "10", "endless.zek"},
                                      dir.path(), dir.path(), "tmpfs", setup);
  EXPECT_EQ(e2e::Wait(child, 60), 1) << test::ReadFile(child.err);
  EXPECT_NE(test::ReadFile(child.err).find("cannot write \"disk/out.wav\""), std::string::npos)
      << test::ReadFile(child.err);
  EXPECT_EQ(test::ReadFile(dir.file("listing.txt")), "out.wav\n");
  EXPECT_EQ(test::ReadFile(dir.file("after.txt")), "RIFF an earlier render");
  EXPECT_TRUE(fs::is_empty(dir.file("disk"))) << "the tmpfs is still mounted outside the child";
}

// SIGTERM quits like the menu's "Quit": the render ends, and what was rendered is a complete
// WAV at the target. Until then the target does not exist.
TEST_F(Outputs, SigtermKeepsWhatWasRenderedAsAValidWav) {
  const e2e::Child child =
      e2e::Start({"--render", "out.wav", "--volume", "1", "--quiet", "endless.zek"}, dir.path(), dir.path(), "term");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::uintmax_t bytes = 0;
  while (bytes < (1u << 20) && std::chrono::steady_clock::now() < deadline) {
    const std::vector<std::string> temporaries = Temporaries(dir.path());
    std::error_code error;
    if (temporaries.size() == 1) bytes = fs::file_size(dir.path() / temporaries[0], error);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(bytes, 1u << 20) << "the render did not get going";
  EXPECT_FALSE(fs::exists(dir.file("out.wav"))) << "the target was written before the render ended";
  kill(child.pid, SIGTERM);
  EXPECT_EQ(e2e::Wait(child, 30), 0) << test::ReadFile(child.err);
  e2e::Wav wav;
  ASSERT_TRUE(e2e::ReadWav(dir.file("out.wav"), &wav));
  EXPECT_EQ(wav.channels, 2);
  EXPECT_GE(wav.frames() * 8, static_cast<long long>(bytes) - 4096);
  EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
}

// A device is written where it is: /dev/null stays the null device.
TEST_F(Outputs, RenderToDevNullWorksAndLeavesItADevice) {
  std::string err;
  EXPECT_EQ(e2e::Run({"--render", "/dev/null", "--volume", "1", "--seconds", "0.5", "a.zek"}, dir.path(), dir.path(),
                     &err),
            0)
      << err;
  struct stat info{};
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null was replaced";
  EXPECT_EQ(Temporaries("/dev"), std::vector<std::string>{});
}

// A pipe cannot take a WAV (its header is completed last): refused at once, never waiting for
// a reader, and the pipe stays a pipe.
TEST_F(Outputs, RenderToAPipeIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(dir.file("pipe.wav").c_str(), 0600), 0);
  const e2e::Child child = e2e::Start({"--render", "pipe.wav", "a.zek"}, dir.path(), dir.path(), "pipe");
  EXPECT_EQ(e2e::Wait(child, 10), 1);
  EXPECT_NE(test::ReadFile(child.err).find("pipe.wav"), std::string::npos) << test::ReadFile(child.err);
  EXPECT_EQ(fs::status(dir.file("pipe.wav")).type(), fs::file_type::fifo);
}

// With standard output and error closed, the first file the program opens would take their
// numbers and receive its messages; the render must stay a clean WAV.
TEST_F(Outputs, ClosedStandardStreamsDoNotLetMessagesIntoTheRender) {
  e2e::ChildSetup setup;
  setup.closedFds = {1, 2};
  const e2e::Child child = e2e::Start({"--render", "out.wav", "--volume", "1", "a.zek", "typo.zek"}, dir.path(),
                                      dir.path(), "closed", setup);
  EXPECT_EQ(e2e::Wait(child, 60), 1);
  const std::string bytes = test::ReadFile(dir.file("out.wav"));
  EXPECT_EQ(bytes.find("zekplay"), std::string::npos) << "a message landed in the render";
  e2e::Wav wav;
  EXPECT_TRUE(e2e::ReadWav(dir.file("out.wav"), &wav));
}

}  // namespace
}  // namespace zek
