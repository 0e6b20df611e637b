// The terminal front end's pieces that do not need a terminal: song arguments and their
// command-line text, and the status line's text.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/playlist.h"
#include "app/terminalcolumns.h"
#include "platform/songargs.h"
#include "platform/terminalfrontend.h"
#include "songfile/knobfile.h"
#include "support/tempdir.h"

namespace zek {
namespace {

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A file that starts like a song: an empty knob header, then `magic`.
std::string SongStart(const std::string& magic) { return std::string(kKnobHeaderBytes, '\0') + magic; }

// A directory argument becomes the files directly inside it whose start passes the song check,
// sorted by name. Of the six files written, only "a song.zek" and "b.zek" qualify. "notes.txt" has
// no header. "magic first.zek" puts the magic before the header. "z.zek" carries an unknown
// version. "short" stops after "ZEK". The file in "inner" is never reached.
TEST(SongArguments, DirectoryStandsForItsSongFilesSortedByName) {
  test::TempDir dir;
  WriteFile(dir.file("b.zek"), SongStart("ZEK05 rest"));
  WriteFile(dir.file("a song.zek"), SongStart("ZEK01"));
  WriteFile(dir.file("notes.txt"), "just text");
  WriteFile(dir.file("magic first.zek"), "ZEK05" + std::string(kKnobHeaderBytes, '\0'));
  WriteFile(dir.file("z.zek"), SongStart("ZEK06"));  // not a version that exists
  WriteFile(dir.file("short"), SongStart("ZEK"));
  std::filesystem::create_directory(dir.file("inner"));
  WriteFile(dir.file("inner/c.zek"), SongStart("ZEK02"));  // only files directly inside count
  std::vector<std::string> warnings;
  // A plain file argument is passed through as given, even though it does not exist, and the test
  // expects no warning for it.
  const auto paths = ExpandSongArguments({dir.path().string(), "missing.zek"}, &warnings);
  // Expanded entries are the directory argument joined to each file name with "/".
  const std::string prefix = dir.path().string() + "/";
  EXPECT_EQ(paths, (std::vector<std::string>{prefix + "a song.zek", prefix + "b.zek", "missing.zek"}));
  EXPECT_TRUE(warnings.empty());
}

// An empty directory expands to nothing and yields exactly one warning, which names the missing
// songs.
TEST(SongArguments, DirectoryWithoutSongsIsReported) {
  test::TempDir dir;
  std::vector<std::string> warnings;
  EXPECT_TRUE(ExpandSongArguments({dir.path().string()}, &warnings).empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("no song files"), std::string::npos);
}

// A FIFO (or a link to one) whose open would wait for a writer for ever is never read as a
// song. Checked in a child process so that a hang fails the test instead of stalling it.
TEST(SongArguments, FifoIsNeverOpenedToWaitForAWriter) {
  test::TempDir dir;
  WriteFile(dir.file("a.zek"), SongStart("ZEK05"));
  ASSERT_EQ(mkfifo(dir.file("b.zek").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.file("b.zek"), dir.file("c.zek"));
  // The child does the checks that could block in open, so a hang stays in the child. The child
  // ends with _exit so it does not run the test framework's exit handlers a second time.
  const pid_t child = fork();
  if (child == 0) {
    std::vector<std::string> warnings;
    const bool songs = HasSongMagic(dir.file("b.zek")) || HasSongMagic(dir.file("c.zek"));
    const auto paths = ExpandSongArguments({dir.path().string()}, &warnings);
    // Exit status 0 means neither the FIFO nor the link to it was taken for a song, and the
    // directory expanded to a.zek alone.
    _exit(!songs && paths == std::vector<std::string>{dir.file("a.zek")} ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  pid_t done = 0;
  // Polls without blocking every 10 ms, up to 500 times, so the child gets about 5 s before it
  // counts as hung.
  for (int waited = 0; waited < 500 && (done = waitpid(child, &status, WNOHANG)) == 0; ++waited) usleep(10000);
  // The child is still running here, so it is killed and then reaped so that no zombie is left
  // behind.
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "still waiting in open after 5 s";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a FIFO was taken for a song";
}

// With the flag set, relative paths are resolved against the working directory and a leading "./"
// disappears. A path holding a double quote cannot be written inside the quoted text, so it is
// left out and named in the single warning. AppendFiles parses the result back into the three
// remaining entries.
TEST(CommandLineText, MakesPathsAbsoluteAndReadsBackThroughAppendFiles) {
  const std::string cwd = std::filesystem::current_path().string();
  std::vector<std::string> warnings;
  const std::string text =
      CommandLineText({"./rel dir/a.zek", "/abs/b.zek", "bad\"name.zek", "c.zek"}, true, &warnings);
  Playlist playlist;
  AppendFiles(playlist, text);
  EXPECT_EQ(playlist.entries, (std::vector<std::string>{cwd + "/rel dir/a.zek", "/abs/b.zek", cwd + "/c.zek"}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("bad\"name.zek"), std::string::npos);
}

TEST(CommandLineText, PathTooLongForAnEntryIsLeftOutWithAWarning) {
  std::vector<std::string> warnings;
  // A 301-byte path is over the 255-byte limit, so only "/ok" is written, in quotes.
  const std::string text = CommandLineText({"/" + std::string(300, 'x'), "/ok"}, false, &warnings);
  EXPECT_EQ(text, "\"/ok\"");
  EXPECT_EQ(warnings.size(), 1u);
}

// Each cause gets one summary warning with a count and its first offender, however many paths it
// drops. Length comes before quotes even though the quoted paths come first in the input.
TEST(CommandLineText, ManyPathsLeftOutGiveOneLinePerCauseWithItsCount) {
  std::vector<std::string> paths;
  for (int i = 0; i < 20000; ++i) paths.push_back("/q\"" + std::to_string(i));
  for (int i = 0; i < 20000; ++i) paths.push_back("/" + std::string(300, 'x'));
  paths.push_back("/ok");
  std::vector<std::string> warnings;
  EXPECT_EQ(CommandLineText(paths, false, &warnings), "\"/ok\"");
  ASSERT_EQ(warnings.size(), 2u);
  // rfind with position 0 tests whether the warning starts with the given text.
  EXPECT_EQ(warnings[0].rfind("skipped 20000 paths longer than 255 bytes, the first: \"/xxx", 0), 0u) << warnings[0];
  EXPECT_EQ(warnings[1].rfind("skipped 20000 paths holding a double quote, the first: \"/q\"0\"", 0), 0u)
      << warnings[1];
}

// Writing "/aa" "/bb" "/cc" takes 17 bytes. The kept text must be shorter than the limit. A limit
// of 18 keeps all of it. A limit of 17 drops "/cc" and keeps 11 bytes. A limit of 6 keeps the
// 5-byte "/aa", and a limit of 5 keeps nothing. Each cut adds a warning that counts the files
// dropped from the end.
TEST(CommandLineText, TooLongForAHandOverIsCutAfterAWholePath) {
  const std::string text = CommandLineText({"/aa", "/bb", "/cc"}, false, nullptr);  // "/aa" "/bb" "/cc"
  std::vector<std::string> warnings;
  EXPECT_EQ(FitCommandLineText(text, text.size() + 1, &warnings), text);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(FitCommandLineText(text, text.size(), &warnings), "\"/aa\" \"/bb\"");
  EXPECT_EQ(FitCommandLineText(text, 6, &warnings), "\"/aa\"");
  EXPECT_EQ(FitCommandLineText(text, 5, &warnings), "");
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("last 1 files"), std::string::npos);
  EXPECT_NE(warnings[1].find("last 2 files"), std::string::npos);
  EXPECT_NE(warnings[2].find("last 3 files"), std::string::npos);

  std::vector<std::string> many;
  for (int i = 0; i < 300000; ++i) many.push_back("/" + std::to_string(i));
  const std::string big = CommandLineText(many, false, nullptr);
  // About 2.4 MB of quoted paths is cut to fit under 1 MiB.
  const std::string kept = FitCommandLineText(big, 1u << 20, &warnings);
  EXPECT_LT(kept.size(), 1u << 20);
  // None of these paths holds a space, so the spaces plus one give the number of paths kept.
  const auto keptPaths = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), ' ') + 1);
  EXPECT_EQ(warnings.back(), "skipped the last " + std::to_string(many.size() - keptPaths) +
                                 " files: more than a hand-over can carry");
  EXPECT_EQ(kept.back(), '"') << "cut after a whole path";
}

// The line holds the tooltip, playSeconds as mm:ss (65 becomes 01:05), the loop count and a
// 20-cell bar filled by songTime over songEnd. At 50 of 100, that bar has 10 cells filled.
TEST(StatusLine, ShowsTooltipTimeLoopsAndPosition) {
  PlayerStatus status;
  status.playing = true;
  status.playSeconds = 65;
  status.loopCount = 2;
  status.songTime = 50;
  status.songEnd = 100;
  EXPECT_EQ(FormatStatus(FrontendMode::Play, "a [1/2] - ZEKPlay", status),
            "a [1/2] - ZEKPlay  01:05  loop 2  [##########----------]");
  status.paused = true;
  status.songTime = 500;  // past the end after a jump: a full bar
  EXPECT_EQ(FormatStatus(FrontendMode::Play, "t", status), "t  01:05  loop 2  [####################]  paused");
  // In render mode, only the word "rendering" and the tooltip are shown.
  EXPECT_EQ(FormatStatus(FrontendMode::Render, "t", PlayerStatus{}), "rendering t");
}

// Width is counted in characters, not bytes: two columns keep "h" and the whole two-byte é. Zero
// columns give an empty string.
TEST(StatusLine, IsCutToTheTerminalWithoutSplittingCharacters) {
  EXPECT_EQ(CutToColumns("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(CutToColumns("abc", 3), "abc");
  EXPECT_EQ(CutToColumns("abc", 0), "");
}

}  // namespace
}  // namespace zek
