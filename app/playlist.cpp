// AppendFiles: the command-line text split into playlist entries.
#include "app/playlist.h"

#include "app/debuglog.h"

namespace zek {
namespace {

// Keeps `entry` when it is not empty and there is room; says why when it is skipped.
void Keep(Playlist& playlist, std::string& entry, std::vector<std::string>& skipped) {
  if (entry.empty()) return;
  if (entry.size() > kMaxPathBytes) {
    skipped.push_back("skipped a path longer than " + std::to_string(kMaxPathBytes) + " bytes: \"" +
                      entry + "\"");
  } else if (playlist.count() >= kMaxPlaylistEntries) {
    skipped.push_back("skipped \"" + entry + "\": the playlist is full (" +
                      std::to_string(kMaxPlaylistEntries) + " entries)");
  } else {
    playlist.entries.push_back(entry);
  }
  entry.clear();
}

}  // namespace

std::vector<std::string> AppendFiles(Playlist& playlist, std::string_view text) {
  const std::string whole(text);
  debuglog("AppendFiles(<%s>)", whole.c_str());
  const std::int32_t oldCount = playlist.count();
  std::vector<std::string> skipped;
  std::string entry;
  bool inQuotes = false;
  for (const char byte : text) {
    if (byte == '"') {
      inQuotes = !inQuotes;
    } else if (byte == ' ' && !inQuotes) {
      Keep(playlist, entry, skipped);
    } else {
      entry += byte;
    }
  }
  Keep(playlist, entry, skipped);

  debuglog("Added %i files, playlist:", playlist.count() - oldCount);
  for (std::int32_t i = 0; i < playlist.count(); ++i) {
    debuglog("%i. <%s>", i + 1, playlist.entries[static_cast<std::size_t>(i)].c_str());
  }
  return skipped;
}

bool AppendQuotedPath(std::string& text, std::string_view path) {
  if (path.find('"') != std::string_view::npos) return false;
  if (!text.empty()) text += ' ';
  text += '"';
  text += path;
  text += '"';
  return true;
}

}  // namespace zek
