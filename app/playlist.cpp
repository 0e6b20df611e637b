// AppendFiles: the command-line text split into playlist entries.
#include "app/playlist.h"

#include "base/debuglog.h"

namespace zek {
namespace {

struct Skipped {
  SkippedPaths tooLong;
  SkippedPaths beyondCapacity;
};

// Keeps `entry` when it is not empty and there is room; counts it when it is skipped.
void Keep(Playlist& playlist, std::string& entry, Skipped& skipped) {
  // Empty entries, from a run of spaces or an empty pair of quotes such as `a  b` or `""`, are
  // dropped without being counted.
  if (entry.empty()) return;
  // The length test comes first, so a too-long path is reported as too long even when the playlist
  // is also full.
  if (entry.size() > kMaxPathBytes) {
    skipped.tooLong.Add(entry);
  } else if (playlist.count() >= kMaxPlaylistEntries) {
    skipped.beyondCapacity.Add(entry);
  } else {
    playlist.entries.push_back(entry);
  }
  entry.clear();
}

std::vector<std::string> SkippedLines(const Skipped& skipped) {
  std::vector<std::string> lines;
  ReportTooLong(skipped.tooLong, lines);
  const std::string full = "the playlist is full (" + std::to_string(kMaxPlaylistEntries) + " entries)";
  const SkippedPaths& beyond = skipped.beyondCapacity;
  // For example, with 1030 paths going into an empty playlist, the last 6 are skipped and the line
  // names the 1025th as the place where skipping began.
  if (beyond.count == 1) lines.push_back("skipped \"" + beyond.first + "\": " + full);
  if (beyond.count > 1) {
    lines.push_back("skipped " + std::to_string(beyond.count) + " files from \"" + beyond.first + "\" on: " + full);
  }
  return lines;
}

}  // namespace

void ReportTooLong(const SkippedPaths& tooLong, std::vector<std::string>& lines) {
  const std::string longer = "longer than " + std::to_string(kMaxPathBytes) + " bytes";
  if (tooLong.count == 1) lines.push_back("skipped a path " + longer + ": \"" + tooLong.first + "\"");
  if (tooLong.count > 1) {
    lines.push_back("skipped " + std::to_string(tooLong.count) + " paths " + longer + ", the first: \"" +
                    tooLong.first + "\"");
  }
}

std::vector<std::string> AppendFiles(Playlist& playlist, std::string_view text) {
  const std::string whole(text);
  debuglog("AppendFiles(<%s>)", whole.c_str());
  const std::int32_t oldCount = playlist.count();
  Skipped skipped;
  std::string entry;
  bool inQuotes = false;
  // A quote toggles quoting and is never stored, so `a"b c"d` gives the one entry `ab cd`; an
  // unmatched quote keeps the rest of the text, spaces included, in one entry.
  for (const char byte : text) {
    if (byte == '"') {
      inQuotes = !inQuotes;
    } else if (byte == ' ' && !inQuotes) {
      Keep(playlist, entry, skipped);
    } else {
      entry += byte;
    }
  }
  // The last entry has no space after it to flush it.
  Keep(playlist, entry, skipped);

  debuglog("Added %i files, playlist:", playlist.count() - oldCount);
  for (std::int32_t i = 0; i < playlist.count(); ++i) {
    debuglog("%i. <%s>", i + 1, playlist.entries[static_cast<std::size_t>(i)].c_str());
  }
  return SkippedLines(skipped);
}

bool AppendQuotedPath(std::string& text, std::string_view path) {
  // A quote in the path would toggle quoting when AppendFiles reads the text back, so the path is
  // refused.
  if (path.find('"') != std::string_view::npos) return false;
  if (!text.empty()) text += ' ';
  text += '"';
  text += path;
  text += '"';
  return true;
}

}  // namespace zek
