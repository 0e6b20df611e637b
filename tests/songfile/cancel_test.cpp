// A cancel request stops a load as "interrupted", before anything changed.
#include <gtest/gtest.h>

#include <string>

#include "base/cancel.h"
#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/samplesong.h"
#include "songfile/songreader.h"
#include "support/songfixture.h"

namespace zek {
namespace {

TEST(Cancel, ARequestStopsEveryReadAsInterruptedUntilItIsCleared) {
  test::TempDir dir;
  BuildSampleSong();
  const std::string good = test::WriteModel(dir, "good.zek", 4);
  std::string error;
  ASSERT_TRUE(LoadSong(good.c_str(), &error)) << error;
  const std::string loaded = test::DumpModel();

  RequestCancel();
  EXPECT_FALSE(LoadSong(good.c_str(), &error));
  EXPECT_EQ(error, "byte 0: interrupted");
  EXPECT_EQ(test::DiffLines(loaded, test::DumpModel()), "") << "refused before anything changed";
  // A large read stops at the request too, and reads nothing.
  SongReader reader;
  ASSERT_TRUE(reader.OpenFile(good.c_str()));
  std::string bytes(4 << 20, 'x');
  EXPECT_EQ(reader.ReadPlain(bytes.data(), bytes.size()), 0u);
  EXPECT_STREQ(reader.Refusal(), "byte 0: interrupted");
  EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos) << "what was not read is zero";
  reader.Close();
  ClearCancelRequest();

  EXPECT_TRUE(LoadSong(good.c_str(), &error)) << error;
}

}  // namespace
}  // namespace zek
