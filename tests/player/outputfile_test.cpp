// The render's output file: replaced only on commit, with the umask's mode, through a link to
// the file it names; abandoned without a trace; a device written in place.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/outputfile.h"
#include "support/tempdir.h"

namespace zek {
namespace {

namespace fs = std::filesystem;

void Write(int fd, const std::string& text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

std::size_t Entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class Output : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir.file("out.wav")) << "old"; }
  test::TempDir dir;
};

TEST_F(Output, TargetKeepsItsContentUntilCommitThenHoldsTheNewOne) {
  OutputFile output;
  std::string error;
  ASSERT_TRUE(output.Open(dir.file("out.wav"), &error)) << error;
  EXPECT_TRUE(output.replaces());
  Write(output.fd(), "new");
  EXPECT_EQ(test::ReadFile(dir.file("out.wav")), "old");
  ASSERT_TRUE(output.Commit(&error)) << error;
  EXPECT_EQ(test::ReadFile(dir.file("out.wav")), "new");
  EXPECT_EQ(Entries(dir.path()), 1u) << "the temporary file is still there";
}

TEST_F(Output, DiscardOrDestructionLeavesTheTargetAndNoTemporary) {
  for (const bool explicitly : {true, false}) {
    {
      OutputFile output;
      std::string error;
      ASSERT_TRUE(output.Open(dir.file("out.wav"), &error)) << error;
      Write(output.fd(), "half a render");
      if (explicitly) output.Discard();
    }
    EXPECT_EQ(test::ReadFile(dir.file("out.wav")), "old");
    EXPECT_EQ(Entries(dir.path()), 1u);
  }
}

TEST_F(Output, NewFileGetsTheModeTheUmaskGives) {
  const mode_t mask = umask(022);
  OutputFile output;
  std::string error;
  const bool opened = output.Open(dir.file("new.wav"), &error);
  umask(mask);
  ASSERT_TRUE(opened) << error;
  EXPECT_FALSE(fs::exists(dir.file("new.wav")));
  ASSERT_TRUE(output.Commit(&error)) << error;
  struct stat info{};
  ASSERT_EQ(stat(dir.file("new.wav").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(Output, SymbolicLinkStaysALinkToTheReplacedFile) {
  fs::create_directory(dir.file("real"));
  fs::rename(dir.file("out.wav"), dir.file("real/out.wav"));
  fs::create_symlink("real/out.wav", dir.file("link.wav"));
  OutputFile output;
  std::string error;
  ASSERT_TRUE(output.Open(dir.file("link.wav"), &error)) << error;
  Write(output.fd(), "new");
  ASSERT_TRUE(output.Commit(&error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.file("link.wav")));
  EXPECT_EQ(test::ReadFile(dir.file("real/out.wav")), "new");
}

TEST_F(Output, DeviceIsWrittenInPlace) {
  OutputFile output;
  std::string error;
  ASSERT_TRUE(output.Open("/dev/null", &error)) << error;
  EXPECT_FALSE(output.replaces());
  Write(output.fd(), "into nothing");
  ASSERT_TRUE(output.Commit(&error)) << error;
  struct stat info{};
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(Output, UnwritablePlacesAreRefusedWithTheirNameAndLeaveNothing) {
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  fs::create_directory(dir.file("folder"));
  for (const std::string name : {"no/such/dir/out.wav", "folder", "pipe"}) {
    OutputFile output;
    std::string error;
    EXPECT_FALSE(output.Open(dir.file(name), &error)) << name;
    EXPECT_NE(error.find(dir.file(name)), std::string::npos) << error;
    EXPECT_EQ(output.fd(), -1);
  }
  EXPECT_EQ(Entries(dir.path()), 3u);
}

}  // namespace
}  // namespace zek
