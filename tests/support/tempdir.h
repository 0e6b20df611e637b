// A temporary directory for a test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace zek::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // With "/" between the parts on every system (Windows takes it too), so that a path reads the
  // same in messages and JSON wherever the tests run.
  std::string file(const std::string& name) const { return (path_ / name).generic_string(); }

 private:
  std::filesystem::path path_;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);

}  // namespace zek::test
