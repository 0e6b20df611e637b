// The offline render: the player's main loop on the engine's offline clock, whose sleeps write
// the audio that falls due to a WAV file as fast as the processor allows. No audio device is
// touched.
//
// Main thread only: the buffers are rendered on the thread that sleeps.
#pragma once

#include <memory>
#include <string>

#include "app/realengine.h"
#include "app/wavsink.h"
#include "base/clock.h"
#include "engine/gearstackpool.h"
#include "engine/offline.h"

namespace zek {

class RenderEngine final : public RealEngine {
 public:
  // `threads` render each block's gearstacks (1: the main thread alone, as the device's
  // callback renders); the samples are the same for any number.
  explicit RenderEngine(int threads = 1);
  ~RenderEngine() override;
  RenderEngine(const RenderEngine&) = delete;
  RenderEngine& operator=(const RenderEngine&) = delete;

  // The WAV file to write; call before the player starts. False with the reason in *error.
  bool Open(const std::string& path, std::string* error) { return sink_.Open(path, error); }
  // After the run: puts the file in place (false with the reason), or abandons it.
  bool Keep(std::string* error) { return sink_.Close(error); }
  void Discard() { sink_.Discard(); }

  // The engine's start-up, with the render threads started before anything renders; its output
  // is the clock's to drive.
  bool Start(std::string* error) override;
  // Counts the songs that loaded, so that a render of none leaves no file.
  bool Load(const std::string& path, std::string* error) override;
  void SetPaused(bool) override {}
  bool Paused() const override { return false; }
  void ArmCut(double seconds) override;
  bool CutReached() override { return clock_.CutReached(); }
  // Ends the file's data (Keep or Discard decide its fate) and frees the engine.
  void Shutdown() override;

  // A write failed (the run should stop) or the file could not be finished.
  bool failed() const { return sink_.failed(); }
  const std::string& failure() const { return sink_.failure(); }
  const OfflineClock& offlineClock() const { return clock_; }
  int songsLoaded() const { return songsLoaded_; }
  const std::string& temporaryPath() const { return sink_.temporaryPath(); }

 private:
  Clock* previousClock_;
  WavSink sink_;
  OfflineClock clock_{&sink_};
  int threads_;
  std::unique_ptr<GearstackPool> pool_;
  bool closed_ = false;
  int songsLoaded_ = 0;
};

}  // namespace zek
