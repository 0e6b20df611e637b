// The terminal front end's pieces that do not need a terminal: song arguments and their
// command-line text, and the status line's text.
#include <gtest/gtest.h>

#include <unistd.h>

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

// A directory argument stands for the files directly inside it that carry a known version magic
// right after the knob header, sorted by name. The text file, the magic placed before the header,
// ZEK06, the three-byte "ZEK" and the file in "inner" are all left out. A missing file argument
// passes through unchanged and without a warning.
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
  const auto paths = ExpandSongArguments({dir.path().string(), "missing.zek"}, &warnings);
  const std::string prefix = dir.path().string() + "/";
  EXPECT_EQ(paths, (std::vector<std::string>{prefix + "a song.zek", prefix + "b.zek", "missing.zek"}));
  EXPECT_TRUE(warnings.empty());
}

TEST(SongArguments, DirectoryWithoutSongsIsReported) {
  test::TempDir dir;
  std::vector<std::string> warnings;
  // An empty directory expands to nothing and gives exactly one warning.
  EXPECT_TRUE(ExpandSongArguments({dir.path().string()}, &warnings).empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("no song files"), std::string::npos);
}

TEST(CommandLineText, MakesPathsAbsoluteAndReadsBackThroughAppendFiles) {
  const std::string cwd = std::filesystem::current_path().string();
  std::vector<std::string> warnings;
  // With true, relative paths are made absolute against the current directory, so "./rel
  // dir/a.zek" becomes cwd + "/rel dir/a.zek". The path with a double quote is dropped with a
  // warning that names it. AppendFiles reads the other three back in order, the space included.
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
  // The 301-character path is dropped with one warning, leaving only the quoted "/ok".
  const std::string text = CommandLineText({"/" + std::string(300, 'x'), "/ok"}, false, &warnings);
  EXPECT_EQ(text, "\"/ok\"");
  EXPECT_EQ(warnings.size(), 1u);
}

TEST(CommandLineText, TooLongForAHandOverIsCutAfterAWholePath) {
  const std::string text = CommandLineText({"/aa", "/bb", "/cc"}, false, nullptr);  // "/aa" "/bb" "/cc"
  std::vector<std::string> warnings;
  // The text is 17 characters: three quoted paths of 5 plus two spaces. A limit of 18 keeps it
  // whole, but a limit of 17 already cuts to the first two paths (11 characters). A limit of 6
  // keeps one path (5 characters), and 5 keeps none. Each cut adds a warning, and the third one,
  // which dropped all three paths, counts them.
  EXPECT_EQ(FitCommandLineText(text, text.size() + 1, &warnings), text);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(FitCommandLineText(text, text.size(), &warnings), "\"/aa\" \"/bb\"");
  EXPECT_EQ(FitCommandLineText(text, 6, &warnings), "\"/aa\"");
  EXPECT_EQ(FitCommandLineText(text, 5, &warnings), "");
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[2].find("last 3 files"), std::string::npos);
}

TEST(StatusLine, ShowsTooltipTimeLoopsAndPosition) {
  PlayerStatus status;
  status.playing = true;
  status.playSeconds = 65;
  status.loopCount = 2;
  status.songTime = 50;
  status.songEnd = 100;
  // 65 seconds shows as 01:05, and song time 50 of 100 fills 10 of the bar's 20 cells. In render
  // mode the line is just "rendering" and the title.
  EXPECT_EQ(FormatStatus(FrontendMode::Play, "a [1/2] - ZEKPlay", status),
            "a [1/2] - ZEKPlay  01:05  loop 2  [##########----------]");
  status.paused = true;
  status.songTime = 500;  // past the end after a jump: a full bar
  EXPECT_EQ(FormatStatus(FrontendMode::Play, "t", status), "t  01:05  loop 2  [####################]  paused");
  EXPECT_EQ(FormatStatus(FrontendMode::Render, "t", PlayerStatus{}), "rendering t");
}

TEST(StatusLine, IsCutToTheTerminalWithoutSplittingCharacters) {
  // The cut counts columns, not bytes: two columns keep "h" and the whole two-byte character after
  // it, three bytes in all. A limit equal to the width keeps everything, and 0 keeps nothing.
  EXPECT_EQ(CutToColumns("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(CutToColumns("abc", 3), "abc");
  EXPECT_EQ(CutToColumns("abc", 0), "");
}

}  // namespace
}  // namespace zek
