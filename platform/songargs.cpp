// Directory arguments and the quoted command-line text of a list of paths.
#include "platform/songargs.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/playlist.h"
#include "base/positionalio.h"
#include "songfile/knobfile.h"
#include "songfile/magic.h"
#include "songfile/regularfile.h"

namespace zek {
namespace {

namespace fs = std::filesystem;

// What joins a directory argument and the names found in it.
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Paths are UTF-8 strings; std::filesystem reads a narrow string in the system's code page on
// Windows, so they cross over in their UTF-8 form.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8Of(const fs::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace

bool HasSongMagic(const std::string& path) {
  // A FIFO or a device put here after the directory was read cannot hold the open.
  const int fd = OpenRegularFile(path.c_str(), nullptr);
  if (fd < 0) return false;
  char magic[kSongMagicBytes] = {};
  // The magic follows the knob header that every song file starts with.
  const bool found = ReadAt(fd, magic, sizeof magic, kKnobHeaderBytes) == static_cast<std::int64_t>(sizeof magic);
  close(fd);
  return found && SongVersionOfMagic(magic) >= 0;
}

std::vector<std::string> ExpandSongArguments(const std::vector<std::string>& arguments,
                                             std::vector<std::string>* warnings) {
  std::vector<std::string> paths;
  for (const std::string& argument : arguments) {
    std::error_code error;
    if (!fs::is_directory(PathOf(argument), error)) {
      paths.push_back(argument);
      continue;
    }
    std::vector<std::string> names;
    fs::directory_iterator entries(PathOf(argument), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      const fs::directory_entry& entry = *entries;
      std::error_code statError;
      if (!entry.is_regular_file(statError)) continue;
      if (HasSongMagic(Utf8Of(entry.path()))) names.push_back(Utf8Of(entry.path().filename()));
    }
    if (error) {
      if (warnings != nullptr) warnings->push_back("cannot read the directory \"" + argument + "\": " + error.message());
      continue;
    }
    std::sort(names.begin(), names.end());
    if (names.empty() && warnings != nullptr) warnings->push_back("no song files in \"" + argument + "\"");
    const std::string prefix = argument.ends_with('/') || argument.ends_with(kSeparator) ? argument : argument + kSeparator;
    for (const std::string& name : names) paths.push_back(prefix + name);
  }
  return paths;
}

std::string CommandLineText(const std::vector<std::string>& paths, bool absolute,
                            std::vector<std::string>* warnings) {
  std::string text;
  SkippedPaths tooLong;
  SkippedPaths quoted;
  for (const std::string& path : paths) {
    std::string written = path;
    if (absolute && !path.empty()) {
      std::error_code error;
      const fs::path full = fs::absolute(PathOf(path), error);
      if (!error) written = Utf8Of(full.lexically_normal());
    }
    if (written.size() > kMaxPathBytes) {
      tooLong.Add(written);
    } else if (!AppendQuotedPath(text, written)) {
      quoted.Add(path);
    }
  }
  if (warnings == nullptr) return text;
  // One line per cause, however many paths it left out.
  ReportTooLong(tooLong, *warnings);
  const std::string cannot = "a path holding a double quote cannot go on the playlist";
  if (quoted.count == 1) warnings->push_back("skipped \"" + quoted.first + "\": " + cannot);
  if (quoted.count > 1) {
    warnings->push_back("skipped " + std::to_string(quoted.count) + " paths holding a double quote, the first: \"" +
                        quoted.first + "\": " + cannot);
  }
  return text;
}

std::string FitCommandLineText(const std::string& text, std::size_t maxBytes, std::vector<std::string>* warnings) {
  if (text.size() < maxBytes) return text;
  // The gaps between quoted paths are the only places where `" "` occurs, since no path
  // holds a double quote: the cut goes at the last gap that leaves room for the zero, and
  // every gap from there on starts a path left out.
  constexpr std::string_view kGap = "\" \"";
  const std::size_t cut = maxBytes >= 2 ? text.rfind(kGap, maxBytes - 2) : std::string::npos;
  std::size_t dropped = cut == std::string::npos && !text.empty() ? 1 : 0;  // the first path, without a cut
  for (std::size_t gap = text.find(kGap, cut == std::string::npos ? 0 : cut); gap != std::string::npos;
       gap = text.find(kGap, gap + 1)) {
    ++dropped;
  }
  const std::string kept = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  if (warnings != nullptr) {
    warnings->push_back("skipped the last " + std::to_string(dropped) + " files: more than a hand-over can carry");
  }
  return kept;
}

}  // namespace zek
