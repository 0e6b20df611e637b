// Loading a song into the engine: the player's load (stop, then the file into the song model),
// and the engine's side of the loader's hand-over, which puts the loaded song into play under
// the mix lock.
//
// Threads: main thread.
#pragma once

#include <mutex>
#include <string>

#include "songfile/songreceiver.h"

namespace zek {

struct AudioStream;

// Receives a loaded song into a stream. From BeginReplace until Install or Abandon it holds the
// mix lock and the stream's loading flag is up, so the callback writes silence meanwhile.
class StreamSongReceiver final : public SongReceiver {
 public:
  explicit StreamSongReceiver(AudioStream& stream) : stream_(stream) {}

  // Takes the mix lock and empties the stream's lists (clearstream).
  void BeginReplace() override;
  // Sets the stream's levels to the song's, hands it every gearstack in order, lowers the
  // loading flag and lets go of the lock.
  void Install(const LoadedSong& song) override;
  // Lowers the loading flag and lets go of the lock.
  void Abandon() override;

 private:
  void Release();

  AudioStream& stream_;
  std::unique_lock<std::mutex> lock_;
};

// loadsong: stops the sequencer, then loads the file into the song model and hands the song to
// the engine's stream (when the engine has started). False, with the reason in *error, when the
// file cannot be loaded.
bool loadsong(const char* path, std::string* error);

}  // namespace zek
