// What the render's output file tests share: a folder holding "out.wav" with the text "old",
// and writes through the file's descriptor.
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "support/tempdir.h"

namespace zek::test {

inline void WriteAll(int fd, const std::string& text) {
#if defined(_WIN32)
  ASSERT_EQ(::_write(fd, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
#else
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
#endif
}

inline std::size_t Entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

class Output : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir.file("out.wav")) << "old"; }
  TempDir dir;
};

}  // namespace zek::test
