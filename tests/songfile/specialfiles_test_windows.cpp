// Paths that are no file on disk (a device, a pipe, a directory) are refused at once, naming
// what they are, and a song in a folder named in any language loads.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/samplesong.h"
#include "support/songfixture.h"

namespace zek {
namespace {

TEST(SpecialFiles, AreRefusedWithinASecondNamingWhatTheyAreAndThePreviousSongStays) {
  test::TempDir dir;
  BuildSampleSong();
  const std::string good = test::WriteModel(dir, "good.zek", 4);
  std::string error;
  ASSERT_TRUE(LoadSong(good.c_str(), &error)) << error;
  const std::string loaded = test::DumpModel();
  // A pipe with a free instance, which an open would connect to.
  const std::string pipeName = "\\\\.\\pipe\\zekplay-song-test-" + std::to_string(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096,
                                         0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  std::filesystem::create_directory(dir.file("directory"));

  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {pipeName, "not a regular file (a pipe)"},
      {dir.file("directory"), "not a regular file (a directory)"},
      {"NUL", "not a regular file (a character device)"},
  };
  for (const auto& c : cases) {
    auto load = std::async(std::launch::async, [&c] {
      std::string why;
      const bool ok = LoadSong(c.path.c_str(), &why);
      return std::make_pair(ok, why);
    });
    ASSERT_EQ(load.wait_for(std::chrono::seconds(1)), std::future_status::ready) << c.path;
    const auto [ok, why] = load.get();
    EXPECT_FALSE(ok) << c.path;
    EXPECT_EQ(why, c.message) << c.path;
  }
  ::CloseHandle(pipe);
  EXPECT_EQ(test::DiffLines(loaded, test::DumpModel()), "") << "the previous song stays loaded";
}

TEST(SpecialFiles, SongInAFolderNamedInAnyLanguageLoads) {
  test::TempDir dir;
  BuildSampleSong();
  const std::string written = test::WriteModel(dir, "song.zek", 4);
  // The path in UTF-8, as the program keeps every path; std::filesystem reads a narrow string in
  // the system's code page, so the folder is made through its UTF-8 form.
  const std::string folder = "\xE6\xAD\x8C caf\xC3\xA9";  // a song folder in Chinese and French
  const std::filesystem::path widePath = dir.path() / std::u8string(folder.begin(), folder.end());
  std::filesystem::create_directory(widePath);
  std::filesystem::rename(written, widePath / "song.zek");
  const std::string song = dir.path().string() + "\\" + folder + "\\song.zek";
  std::string error;
  EXPECT_TRUE(LoadSong(song.c_str(), &error)) << error;
}

}  // namespace
}  // namespace zek
