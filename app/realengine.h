// The Engine interface over the real engine: the song loader, calibration, the sequencer and
// the audio stream. The output (device or offline render) is left to the subclasses.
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
  // The engine's own start-up without a device, for engines whose output a clock or a thread
  // of theirs drives: no device has the output index it asks for, so the device stream does not
  // open, and the stream gets its work buffers here instead. False, with the reason in *error,
  // when the engine could not start.
  static bool StartWithoutDevice(std::string* error);
};

}  // namespace zek
