// Songs read from memory and written into memory: the same bytes as a file, the same song, and
// the same refusal wherever the bytes end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "songfile/loader.h"
#include "songfile/loadreport.h"
#include "songfile/samplesong.h"
#include "songfile/songwriter.h"
#include "support/songfixture.h"

namespace zek {
namespace {

// Loads `bytes` from a file and from memory; the refusal text (empty when both load) must agree.
std::string LoadBoth(const test::TempDir& dir, const std::string& bytes) {
  // Both loads take the same bytes through a file written here, so any difference comes from the
  // source and not from the content.
  const std::string path = dir.file("both.zek");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  // A non-empty return counts the call as refused at its caller; the failed EXPECT_NE has already
  // reported it.
  if (file == nullptr) return "cannot write " + path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::string fromFile;
  const bool fileLoaded = LoadSong(path.c_str(), &fromFile);
  // Copied before the memory load runs, because each load replaces the list that LoadProblems
  // returns.
  const std::vector<std::string> fileProblems = LoadProblems();
  std::string fromMemory;
  const bool memoryLoaded = LoadSongFromMemory(bytes.data(), bytes.size(), &fromMemory);
  EXPECT_EQ(fileLoaded, memoryLoaded);
  EXPECT_EQ(fromFile, fromMemory);
  EXPECT_EQ(fileProblems, LoadProblems());
  // Empty only when the memory load succeeded; the checks above require that the file load agrees.
  return fromMemory;
}

// For each version 0 to 4, writing into memory must give the file's bytes exactly, and loading
// either source must dump the same model.
TEST(MemorySource, WritesTheBytesOfTheFileAndLoadsTheSameSong) {
  test::TempDir dir;
  for (int version = 0; version < 5; ++version) {
    SCOPED_TRACE(version);
    BuildSampleSong();
    const std::string path = test::WriteModel(dir, "song.zek", version);
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(WriteSongToMemory(&bytes, version, &error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), test::ReadFile(path));

    ASSERT_TRUE(LoadSong(path.c_str(), &error)) << error;
    const std::string fromFile = test::DumpModel(version);
    ASSERT_TRUE(LoadSongFromMemory(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(test::DiffLines(fromFile, test::DumpModel(version)), "");
  }
}

TEST(MemorySource, EndsAnywhereAndTrailingBytesAreReportedAsFromAFile) {
  test::TempDir dir;
  BuildSampleSong();
  SongLayout layout;
  const std::string whole = test::ReadFile(test::WriteModel(dir, "song.zek", 4, &layout));
  std::size_t refused = 0;
  // Every named offset in the layout is cut at the offset itself, one byte past it and three bytes
  // past it, so truncation is tried at every field's start and inside it.
  for (const auto& [field, at] : layout.at) {
    for (const std::int64_t end : {at, at + 1, at + 3}) {
      SCOPED_TRACE(field + " + " + std::to_string(end - at));
      refused += !LoadBoth(dir, whole.substr(0, static_cast<std::size_t>(end))).empty();
    }
  }
  // Three cuts per named offset, and none of them may load.
  EXPECT_EQ(refused, 3 * layout.at.size()) << "every cut is refused";
  // The 8 bytes of "trailing" after a whole song still load, and appear only as the last load
  // problem.
  EXPECT_EQ(LoadBoth(dir, whole + "trailing"), "");
  ASSERT_FALSE(LoadProblems().empty());
  EXPECT_EQ(LoadProblems().back(), "8 bytes after the song block are ignored");
}

}  // namespace
}  // namespace zek
