// The engine's side of a song load.
#include "engine/songload.h"

#include "engine/audiostream.h"
#include "engine/mixlock.h"
#include "engine/sequencer.h"
#include "song/songmodel.h"
#include "songfile/loader.h"

namespace zek {

// The lock stays held in lock_ after this returns, until Release.
void StreamSongReceiver::BeginReplace() {
  lock_ = std::unique_lock<std::mutex>(mixMutex());
  clearstream(stream_);
}

// Equal levels and a zero fade step start the song at its own level without a fade.
void StreamSongReceiver::Install(const LoadedSong& song) {
  LevelBlock& level = stream_.level;
  level.songLevel = song.level;
  level.targetLevel = song.level;
  level.currentLevel = song.level;
  level.fadeStep = 0.0f;
  for (std::int32_t i = 0; i < song.gearstackCount; ++i) {
    const std::int32_t slot = song.gearstackSlots[i];
    LogAddingGearstack(slot);
    addgearstack(stream_, &gearstacks[slot]);
  }
  Release();
}

void StreamSongReceiver::Abandon() { Release(); }

// The loading flag drops before the unlock; owns_lock lets Release run when no lock is held.
void StreamSongReceiver::Release() {
  stream_.loading = false;
  if (lock_.owns_lock()) lock_.unlock();
}

// Stops inside a MixGuard first; without a stream, only the song model loads.
bool loadsong(const char* path, std::string* error) {
  if (theSong != nullptr) {
    MixGuard guard;
    Stop(*theSong);
  }
  if (audioStream == nullptr) return LoadSong(path, error);
  StreamSongReceiver receiver(*audioStream);
  return LoadSong(path, error, &receiver);
}

}  // namespace zek
