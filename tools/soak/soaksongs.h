// The soak run's song files: songs that load (one per instrument type, the sample song in
// every file version, the demo songs) and malformed files that the loader must refuse.
//
// Main thread, before the engine starts: the writers rebuild the global song model.
#pragma once

#include <string>
#include <vector>

namespace zek::soak {

struct SongSet {
  std::vector<std::string> playable;  // paths that load
  std::vector<std::string> refused;   // paths the loader refuses (one does not exist)
};

// Writes the set into the existing directory `dir` and leaves the song model empty. False
// with the reason in *error.
bool WriteSongSet(const std::string& dir, SongSet* set, std::string* error);

}  // namespace zek::soak
