// The audio engine as the player drives it: start-up, one song's load, calibration, start,
// fade and stop, and the queries that decide when a song has ended.
//
// RealEngine (realengine.h) forwards to the engine; tests script songs behind this interface.
// Every function is called on the main thread.
#pragma once

#include <cstdint>
#include <string>

namespace zek {

struct SongPosition {
  std::int32_t songTime = 0;  // ticks
  std::int32_t songEnd = 0;   // ticks
  std::int32_t playStart = 0;  // ticks
  std::int32_t framesPer1600Ticks = 0;
  bool loops = false;  // the song loops instead of stopping at its end
};

class Engine {
 public:
  virtual ~Engine() = default;

  // Starts the engine and its output. False, with the reason in *error, when no output runs.
  virtual bool Start(std::string* error) = 0;
  // loadsong: stops the sequencer and replaces the song with the file's. False, with the
  // reason in *error, when the file cannot be loaded.
  virtual bool Load(const std::string& path, std::string* error) = 0;
  virtual void GoToStart() = 0;
  // Calibrates the song's loudness; returns the new master gain.
  virtual float AdjustVolume() = 0;
  // Sets the master gain without calibrating.
  virtual void SetVolume(float gain) = 0;
  // Starts the song from its play start, without a fade-in.
  virtual void PlaySong() = 0;
  virtual void FadeOut(std::uint32_t ms) = 0;
  // Stops the sequencer.
  virtual void StopSong() = 0;
  virtual bool SongPlaying() = 0;
  virtual std::uint32_t PlaySeconds() = 0;
  virtual std::int32_t LoopCount() = 0;
  virtual SongPosition Position() = 0;
  // While paused the output is silent without mixing and the player's clock stands still.
  virtual void SetPaused(bool paused) = 0;
  virtual bool Paused() const = 0;
  // Marks the moment the song started; CutReached is true once `seconds` of its output
  // have played from there.
  virtual void ArmCut(double seconds) = 0;
  virtual bool CutReached() = 0;
  // Stops the output and frees the engine.
  virtual void Shutdown() = 0;
};

}  // namespace zek
