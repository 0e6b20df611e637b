// The render's output file on Windows: a device written in place, a pipe and a directory
// refused, a name in any language written.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "app/outputfile.h"
#include "outputfixture.h"

namespace zek {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::Output;
using test::WriteAll;

TEST_F(Output, NameInAnyLanguageIsWrittenUnderThatName) {
  // The path in UTF-8, as the program keeps every path (std::filesystem would read a narrow
  // string in the system's code page).
  const std::string name = "\xE6\x9B\xB2 caf\xC3\xA9 \xF0\x9F\x8E\xB5.wav";  // a CJK character, an accent, an emoji
  OutputFile output;
  std::string error;
  ASSERT_TRUE(output.Open(dir.path().string() + "\\" + name, &error)) << error;
  WriteAll(output.fd(), "new");
  ASSERT_TRUE(output.Commit(&error)) << error;
  EXPECT_TRUE(fs::exists(dir.path() / std::u8string(name.begin(), name.end())));
  EXPECT_EQ(Entries(dir.path()), 2u);
}

TEST_F(Output, DeviceIsWrittenInPlace) {
  OutputFile output;
  std::string error;
  ASSERT_TRUE(output.Open("NUL", &error)) << error;
  EXPECT_FALSE(output.replaces());
  WriteAll(output.fd(), "anything");
  EXPECT_TRUE(output.Commit(&error)) << error;
}

TEST_F(Output, PipeAndDirectoryAreRefusedNamingTheCause) {
  const std::string pipeName = "\\\\.\\pipe\\zekplay-output-test-" + std::to_string(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096,
                                         0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {pipeName, "cannot write \"" + pipeName + "\": a WAV file cannot be written into a pipe"},
      {dir.path().string(), "cannot write \"" + dir.path().string() + "\": it is a directory"},
  };
  for (const auto& c : cases) {
    OutputFile output;
    std::string error;
    EXPECT_FALSE(output.Open(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(output.fd(), -1);
  }
  ::CloseHandle(pipe);
  EXPECT_EQ(Entries(dir.path()), 1u);
}

}  // namespace
}  // namespace zek
