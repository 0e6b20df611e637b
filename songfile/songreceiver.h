// The hand-over of a loaded song to whoever plays it: the loader fills the song model and then
// gives the receiver what it needs to play it (the song level and the gearstacks in order);
// the receiver (the engine) puts it into play under its own lock.
//
// Threads: the loader's (the main thread).
#pragma once

#include <cstdint>

#include "base/debuglog.h"
#include "song/songmodel.h"

namespace zek {

// A loaded song as the engine takes it.
struct LoadedSong {
  float level = 0.0f;  // the mix's song level: songVolume x songVolume x 0.5
  std::int32_t gearstackSlots[kGearstackSlots] = {};  // slots that hold an instrument, in slot order
  std::int32_t gearstackCount = 0;
};

class SongReceiver {
 public:
  virtual ~SongReceiver() = default;
  // The file is a song and the model is about to be replaced: from now until Install or
  // Abandon nothing may render from the model.
  virtual void BeginReplace() = 0;
  // The new song is complete in the model: put it into play. Logs each gearstack it takes with
  // LogAddingGearstack.
  virtual void Install(const LoadedSong& song) = 0;
  // The load failed after BeginReplace; the model is empty.
  virtual void Abandon() = 0;
};

// The log line of a gearstack handed over, in the vocabulary the trace has always used.
inline void LogAddingGearstack(std::int32_t slot) { debuglog("main: adding gearstack %i", slot); }

}  // namespace zek
