// Directory arguments and the quoted command-line text of a list of paths.
#include "platform/songargs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/playlist.h"
#include "songfile/knobfile.h"

namespace zek {

bool HasSongMagic(const std::string& path) {
  // Non-blocking, so that a FIFO or a device put here after the directory was read cannot
  // hold the open; only a regular file is read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status{};
  char magic[5] = {};
  // The magic follows the knob header that every song file starts with.
  const bool found = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                    pread(fd, magic, sizeof magic, kKnobHeaderBytes) == static_cast<ssize_t>(sizeof magic);
  close(fd);
  return found && std::memcmp(magic, "ZEK0", 4) == 0 && magic[4] >= '1' && magic[4] <= '5';
}

std::vector<std::string> ExpandSongArguments(const std::vector<std::string>& arguments,
                                             std::vector<std::string>* warnings) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  for (const std::string& argument : arguments) {
    std::error_code error;
    if (!fs::is_directory(argument, error)) {
      paths.push_back(argument);
      continue;
    }
    std::vector<std::string> names;
    fs::directory_iterator entries(argument, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      const fs::directory_entry& entry = *entries;
      std::error_code statError;
      if (!entry.is_regular_file(statError)) continue;
      if (HasSongMagic(entry.path().string())) names.push_back(entry.path().filename().string());
    }
    if (error) {
      if (warnings != nullptr) warnings->push_back("cannot read the directory \"" + argument + "\": " + error.message());
      continue;
    }
    std::sort(names.begin(), names.end());
    if (names.empty() && warnings != nullptr) warnings->push_back("no song files in \"" + argument + "\"");
    const std::string prefix = argument.ends_with('/') ? argument : argument + "/";
    for (const std::string& name : names) paths.push_back(prefix + name);
  }
  return paths;
}

std::string CommandLineText(const std::vector<std::string>& paths, bool absolute,
                            std::vector<std::string>* warnings) {
  std::string text;
  for (const std::string& path : paths) {
    std::string written = path;
    if (absolute && !path.empty()) {
      std::error_code error;
      const std::filesystem::path full = std::filesystem::absolute(path, error);
      if (!error) written = full.lexically_normal().string();
    }
    if (written.size() > kMaxPathBytes) {
      if (warnings != nullptr) {
        warnings->push_back("skipped a path longer than " + std::to_string(kMaxPathBytes) + " bytes: \"" + written +
                            "\"");
      }
    } else if (!AppendQuotedPath(text, written) && warnings != nullptr) {
      warnings->push_back("skipped \"" + path + "\": a path holding a double quote cannot go on the playlist");
    }
  }
  return text;
}

std::string FitCommandLineText(const std::string& text, std::size_t maxBytes, std::vector<std::string>* warnings) {
  if (text.size() < maxBytes) return text;
  std::string kept = text;
  int dropped = 0;
  while (!kept.empty() && kept.size() >= maxBytes) {
    const std::size_t gap = kept.rfind("\" \"");  // between two quoted paths
    kept = gap == std::string::npos ? std::string() : kept.substr(0, gap + 1);
    ++dropped;
  }
  if (warnings != nullptr) {
    warnings->push_back("skipped the last " + std::to_string(dropped) + " files: more than a hand-over can carry");
  }
  return kept;
}

}  // namespace zek
