// The offline render: the player's main loop on a virtual clock whose sleeps write the audio
// that falls due to a WAV file (32-bit float, stereo, 44100 Hz), as fast as the processor
// allows.
//
// Main thread only: the buffers are rendered on the thread that sleeps.
#pragma once

#include <cstdint>
#include <string>

#include "app/realengine.h"
#include "platform/clock.h"

struct sf_private_tag;

namespace zek {

// Virtual time is the number of frames written. A sleep of n ms writes the 1024-frame
// buffers whose start falls within it, each as the device callback would have rendered it
// (zeros while a song loads or calibrates); everything else takes no virtual time.
class RenderClock final : public Clock {
 public:
  std::uint32_t NowMs() override;
  void SleepMs(std::uint32_t ms) override;

  // Opens the output file (replacing it). False with the reason in *error.
  bool Open(const std::string& path, std::string* error);
  // Finishes the file. False with the reason in *error when it could not be completed.
  bool Close(std::string* error);

  // From the next frame on, the song plays for `frames` frames; after that only zeros are
  // written until the next Arm.
  void Arm(std::int64_t frames);
  bool CutReached() const;

  std::int64_t framesWritten() const { return framesWritten_; }
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  void WriteBuffer();

  sf_private_tag* file_ = nullptr;
  std::string path_;
  std::int64_t framesWritten_ = 0;
  std::int64_t dueMilliFrames_ = 0;  // frames x 1000 that the sleeps so far have made due
  std::int64_t cutFrame_ = -1;       // first frame after the song's allotted length; -1: none
  std::string failure_;
};

class RenderEngine final : public RealEngine {
 public:
  RenderEngine();
  ~RenderEngine() override;
  RenderEngine(const RenderEngine&) = delete;
  RenderEngine& operator=(const RenderEngine&) = delete;

  // The WAV file to write; call before the player starts. False with the reason in *error.
  bool Open(const std::string& path, std::string* error) { return clock_.Open(path, error); }

  bool Start(std::string* error) override;
  void SetPaused(bool) override {}
  bool Paused() const override { return false; }
  void ArmCut(double seconds) override;
  bool CutReached() override { return clock_.CutReached(); }
  // Finishes the file and frees the engine.
  void Shutdown() override;

  // A write failed (the run should stop) or the file could not be finished.
  bool failed() const { return clock_.failed(); }
  const std::string& failure() const { return clock_.failure(); }
  const RenderClock& renderClock() const { return clock_; }

 private:
  Clock* previousClock_;
  RenderClock clock_;
  bool closed_ = false;
};

}  // namespace zek
