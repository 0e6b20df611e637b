// AppendFiles: how a command-line text becomes playlist entries, what it logs, and what it
// refuses to keep.
#include <gtest/gtest.h>

#include <sstream>

#include "base/debuglog.h"
#include "app/playlist.h"
#include "support/tempdir.h"

namespace zek {
namespace {

// One splitting case: the command-line text and the entries it must give, in order.
struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> entries;
};

class AppendFilesSplits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(AppendFilesSplits, IntoTheExpectedEntries) {
  Playlist playlist;
  // AppendFiles returns one line for each kind of skipped path. None of these texts skips
  // anything.
  EXPECT_TRUE(AppendFiles(playlist, GetParam().text).empty());
  EXPECT_EQ(playlist.entries, GetParam().entries);
}

// Only a space separates entries, and a tab stays inside its word. Quotes group text without
// splitting a word and are removed. An unterminated quote runs to the end, keeping its spaces. An
// empty quoted word adds no entry.
INSTANTIATE_TEST_SUITE_P(
    Texts, AppendFilesSplits,
    ::testing::Values(
        SplitCase{"QuotedPathWithSpacesThenPlain", "\"my song.zek\" other.zek", {"my song.zek", "other.zek"}},
        SplitCase{"LeadingTrailingAndRepeatedSpaces", "  a.zek   b.zek  ", {"a.zek", "b.zek"}},
        SplitCase{"UnterminatedQuoteKeepsTheRest", "a.zek \"b c  d", {"a.zek", "b c  d"}},
        SplitCase{"QuoteInsideAWordDoesNotSplit", "x\"y z\"w v", {"xy zw", "v"}},
        SplitCase{"OnlySpaceSeparates", "a\tb.zek c", {"a\tb.zek", "c"}},
        SplitCase{"EmptyQuotesAddNothing", "\"\" a \"\"", {"a"}},
        SplitCase{"EmptyText", "", {}}),
    [](const auto& param) { return std::string(param.param.name); });

class AppendFilesLog : public ::testing::Test {
 protected:
  // The trace goes to a file in this test's folder. TearDown turns the log off so that no later
  // test writes into it.
  void SetUp() override { setdebuglog(dir.file("trace.log").c_str()); }
  void TearDown() override { disabledebuglog(); }
  // Reads the trace back as lines without their newlines.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::istringstream in(test::ReadFile(dir.file("trace.log")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  test::TempDir dir;
};

TEST_F(AppendFilesLog, ListsTheWholePlaylistNumberedFromOneAfterEveryCall) {
  Playlist playlist;
  AppendFiles(playlist, "a.zek b.zek");
  AppendFiles(playlist, "\"c d.zek\"");
  // Each call logs its raw text in angle brackets, then how many entries it added, then the whole
  // playlist numbered from one. So the second call lists a.zek and b.zek again before c d.zek.
  const std::vector<std::string> expected = {
      "AppendFiles(<a.zek b.zek>)", "Added 2 files, playlist:", "1. <a.zek>", "2. <b.zek>",
      "AppendFiles(<\"c d.zek\">)", "Added 1 files, playlist:", "1. <a.zek>", "2. <b.zek>", "3. <c d.zek>"};
  EXPECT_EQ(Log(), expected);
}

TEST(AppendFilesLimits, PathLongerThanAnEntryHoldsIsSkippedWithAReason) {
  Playlist playlist;
  // A path of exactly kMaxPathBytes is kept, and one byte more is skipped. The path after the
  // skipped one is still added, so kMaxPathBytes must be 255 for the message to match.
  const std::string longest(kMaxPathBytes, 'x');
  const std::string tooLong(kMaxPathBytes + 1, 'y');
  const auto skipped = AppendFiles(playlist, longest + " " + tooLong + " z");
  EXPECT_EQ(playlist.entries, (std::vector<std::string>{longest, "z"}));
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_NE(skipped[0].find("longer than 255 bytes"), std::string::npos);
}

TEST(AppendFilesLimits, EntriesBeyondTheCapacityAreSkippedWithAReason) {
  Playlist playlist;
  std::string text;
  // Names s0 to s1026 are given. The first kMaxPlaylistEntries are kept. The three beyond are
  // reported in one line naming the first of them, s1024, so the capacity is 1024.
  for (int i = 0; i < kMaxPlaylistEntries + 3; ++i) text += "s" + std::to_string(i) + " ";
  const auto skipped = AppendFiles(playlist, text);
  EXPECT_EQ(playlist.count(), kMaxPlaylistEntries);
  EXPECT_EQ(playlist.entries.back(), "s" + std::to_string(kMaxPlaylistEntries - 1));
  ASSERT_EQ(skipped.size(), 1u) << "one line for the three";
  EXPECT_NE(skipped[0].find("skipped 3 files from \"s1024\" on"), std::string::npos) << skipped[0];
  // On a full playlist, an empty text reports nothing, but any word reports a skip.
  EXPECT_TRUE(AppendFiles(playlist, "").empty()) << "nothing to add, nothing skipped";
  EXPECT_EQ(AppendFiles(playlist, "more").size(), 1u);
}

// Of 200000 short names, 1024 are kept, so 200000 - 1024 = 198976 are skipped for capacity. The
// 1000 long paths get their own line, and that line comes first, naming the first long path.
TEST(AppendFilesLimits, HundredsOfThousandsSkippedGiveOneLinePerCauseWithItsCount) {
  Playlist playlist;
  const std::string tooLong(kMaxPathBytes + 1, 'y');
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "s" + std::to_string(i) + " ";
  for (int i = 0; i < 1000; ++i) text += tooLong + " ";
  const auto skipped = AppendFiles(playlist, text);
  EXPECT_EQ(playlist.count(), kMaxPlaylistEntries);
  EXPECT_EQ(playlist.entries.back(), "s1023") << "the first entries are kept, in order";
  EXPECT_EQ(skipped, (std::vector<std::string>{
                         "skipped 1000 paths longer than 255 bytes, the first: \"" + tooLong + "\"",
                         "skipped 198976 files from \"s1024\" on: the playlist is full (1024 entries)"}));
}

// AppendQuotedPath quotes each path so that AppendFiles reads it back whole, spaces and tabs
// included. A path holding a double quote cannot be written that way, so the call returns false.
TEST(AppendQuotedPath, ReadsBackAsTheSamePaths) {
  std::string text;
  const std::vector<std::string> paths = {"/music/my song.zek", "plain.zek", "/tabs\there.zek"};
  for (const std::string& path : paths) ASSERT_TRUE(AppendQuotedPath(text, path));
  Playlist playlist;
  AppendFiles(playlist, text);
  EXPECT_EQ(playlist.entries, paths);
  EXPECT_FALSE(AppendQuotedPath(text, "say \"hi\".zek"));
}

}  // namespace
}  // namespace zek
