// The playlist: the song paths the player plays in order, and AppendFiles, which parses a
// command-line text into it.
//
// Main thread only: the start-up and every hand-over from a second instance append here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zek {

constexpr int kMaxPlaylistEntries = 1024;
constexpr std::size_t kMaxPathBytes = 255;  // one entry's buffer is 256 bytes with its zero

struct Playlist {
  Playlist() { entries.reserve(kMaxPlaylistEntries); }

  std::vector<std::string> entries;  // only ever appended; playlistcount is entries.size()
  std::int32_t playlistpos = 0;      // 0-based index of the current song; only grows

  std::int32_t count() const { return static_cast<std::int32_t>(entries.size()); }
  bool atLast() const { return playlistpos + 1 == count(); }
};

// Paths left out of a list for one cause: however many, the user gets one line about them.
struct SkippedPaths {
  std::size_t count = 0;
  std::string first;  // the first one left out, named in that line

  void Add(std::string_view path) {
    if (count++ == 0) first = path;
  }
};

// The line for paths skipped because they are longer than kMaxPathBytes, appended to `lines`
// when there were any; the playlist and the command line that feeds it say it alike.
void ReportTooLong(const SkippedPaths& tooLong, std::vector<std::string>& lines);

// Splits `text` at spaces outside double quotes (the quotes group and are dropped; a quote
// inside a word does not split it) and appends the non-empty paths. Logs the text, the number
// added and the whole numbered list. A path longer than kMaxPathBytes, or one beyond
// kMaxPlaylistEntries, is skipped; the returned lines (at most one per cause, with a count)
// say which and why, for the user.
std::vector<std::string> AppendFiles(Playlist& playlist, std::string_view text);

// One path as AppendFiles reads it back: wrapped in double quotes. False (and nothing
// appended) for a path holding a double quote, which the quoting cannot express.
bool AppendQuotedPath(std::string& text, std::string_view path);

}  // namespace zek
