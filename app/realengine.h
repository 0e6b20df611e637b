// The Engine interface over the real engine: the song loader, calibration, the sequencer and
// the engine's state. The output (device or offline clock) is left to the subclasses.
//
// Main thread only.
#pragma once

#include "app/engine.h"

namespace zek {

class RealEngine : public Engine {
 public:
  bool Load(const std::string& path, std::string* error) override;
  void GoToStart() override;
  float AdjustVolume() override;
  void SetVolume(float gain) override;
  void PlaySong() override;
  void FadeOut(std::uint32_t ms) override;
  void StopSong() override;
  bool SongPlaying() override;
  std::uint32_t PlaySeconds() override;
  std::int32_t LoopCount() override;
  SongPosition Position() override;

 protected:
  // The engine's own start-up (initaudio), which opens no device: the subclass decides what
  // calls the callback. False, with the reason in *error, when the engine could not start.
  static bool StartEngine(std::string* error);
};

}  // namespace zek
