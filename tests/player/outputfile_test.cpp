// The render's output file on Linux: the umask's mode, a link to the replaced file kept, a
// device written in place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/outputfile.h"
#include "outputfixture.h"

namespace zek {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::Output;
using test::WriteAll;

TEST_F(Output, NewFileGetsTheModeTheUmaskGives) {
  // umask returns the mask it replaces. The old mask is restored right after Open so that no later
  // code runs under 022.
  const mode_t mask = umask(022);
  OutputFile output;
  std::string error;
  const bool opened = output.Open(dir.file("new.wav"), &error);
  umask(mask);
  ASSERT_TRUE(opened) << error;
  // Before Commit the new name does not exist yet; only the temporary file does.
  EXPECT_FALSE(fs::exists(dir.file("new.wav")));
  ASSERT_TRUE(output.Commit(&error)) << error;
  struct stat info{};
  ASSERT_EQ(stat(dir.file("new.wav").c_str(), &info), 0);
  // Mode 0666 less the umask's 022 gives 0644.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(Output, SymbolicLinkStaysALinkToTheReplacedFile) {
  // out.wav moves into real/ and link.wav points at it. Commit must write the linked file and
  // leave the link itself a link.
  fs::create_directory(dir.file("real"));
  fs::rename(dir.file("out.wav"), dir.file("real/out.wav"));
  fs::create_symlink("real/out.wav", dir.file("link.wav"));
  OutputFile output;
  std::string error;
  ASSERT_TRUE(output.Open(dir.file("link.wav"), &error)) << error;
  WriteAll(output.fd(), "new");
  ASSERT_TRUE(output.Commit(&error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.file("link.wav")));
  EXPECT_EQ(test::ReadFile(dir.file("real/out.wav")), "new");
}

// A character device cannot be swapped for a temporary, so replaces() is false and the bytes go
// straight to /dev/null. Commit still succeeds, and /dev/null stays a device.
TEST_F(Output, DeviceIsWrittenInPlace) {
  OutputFile output;
  std::string error;
  ASSERT_TRUE(output.Open("/dev/null", &error)) << error;
  EXPECT_FALSE(output.replaces());
  WriteAll(output.fd(), "into nothing");
  ASSERT_TRUE(output.Commit(&error)) << error;
  struct stat info{};
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(Output, UnwritablePlacesAreRefusedWithTheirNameAndLeaveNothing) {
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  fs::create_directory(dir.file("folder"));
  // Three refused cases: a directory that does not exist, a directory as the target, and a FIFO.
  // Each error must contain the full path, and fd() must stay -1.
  for (const std::string name : {"no/such/dir/out.wav", "folder", "pipe"}) {
    OutputFile output;
    std::string error;
    EXPECT_FALSE(output.Open(dir.file(name), &error)) << name;
    EXPECT_NE(error.find(dir.file(name)), std::string::npos) << error;
    EXPECT_EQ(output.fd(), -1);
  }
  // The three entries are the fixture's out.wav, the pipe and the folder. No refused Open leaves a
  // temporary file behind.
  EXPECT_EQ(Entries(dir.path()), 3u);
}

}  // namespace
}  // namespace zek
