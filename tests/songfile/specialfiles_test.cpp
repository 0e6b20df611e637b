// Paths that are no regular file are refused at once, without waiting in the open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/samplesong.h"
#include "songfile/songreader.h"
#include "support/songfixture.h"

namespace zek {
namespace {

struct SpecialCase {
  const char* name;
  const char* message;
};

const SpecialCase kSpecialCases[] = {
    {"fifo", "not a regular file (a FIFO)"},
    {"directory", "not a regular file (a directory)"},
    {"/dev/null", "not a regular file (a character device)"},
};

TEST(SpecialFiles, AreRefusedWithinASecondNamingWhatTheyAreAndThePreviousSongStays) {
  test::TempDir dir;
  BuildSampleSong();
  const std::string good = test::WriteModel(dir, "good.zek", 4);
  std::string error;
  ASSERT_TRUE(LoadSong(good.c_str(), &error)) << error;
  const std::string loaded = test::DumpModel();
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("directory").c_str(), 0700), 0);

  for (const SpecialCase& c : kSpecialCases) {
    const std::string path = c.name[0] == '/' ? c.name : dir.file(c.name);
    auto load = std::async(std::launch::async, [&path] {
      std::string why;
      const bool ok = LoadSong(path.c_str(), &why);
      return std::make_pair(ok, why);
    });
    if (load.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
      // A loader that waits in the open of the FIFO for a writer: give it one, so the test ends.
      const int writer = open(dir.file("fifo").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      load.wait();
      ADD_FAILURE() << c.name << ": the load did not return within a second";
      continue;
    }
    const auto [ok, why] = load.get();
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(why, c.message) << c.name;
  }
  EXPECT_EQ(test::DiffLines(loaded, test::DumpModel()), "") << "the previous song stays loaded";
}

}  // namespace
}  // namespace zek
