// The offline render: the player's main loop on a virtual clock whose sleeps write the audio
// that falls due to a WAV file (32-bit float, stereo, 44100 Hz), as fast as the processor
// allows. The file is RF64 once its data passes 4 GiB, a plain RIFF/WAVE file below that.
//
// Main thread only: the buffers are rendered on the thread that sleeps.
#pragma once

#include <cstdint>
#include <string>

#include "app/outputfile.h"
#include "app/realengine.h"
#include "base/clock.h"

struct sf_private_tag;

namespace zek {

// Virtual time is the number of frames written. A sleep of n ms writes the 1024-frame
// buffers whose start falls within it, each as the device callback would have rendered it
// (zeros while a song loads or calibrates); everything else takes no virtual time.
class RenderClock final : public Clock {
 public:
  RenderClock() = default;
  // An output never closed is discarded.
  ~RenderClock() override;
  RenderClock(const RenderClock&) = delete;
  RenderClock& operator=(const RenderClock&) = delete;

  std::uint32_t NowMs() override;
  void SleepMs(std::uint32_t ms) override;

  // Opens the output (see OutputFile: a regular file is replaced only by Close). False with
  // the reason in *error.
  bool Open(const std::string& path, std::string* error);
  // Ends the audio data and completes the header; what was written stays out of sight until
  // Close. A failure is kept in failure().
  void Finish();
  // Finish, then puts the file in place. False with the reason in *error when it could not be
  // completed (the file that was at the path then stays as it was).
  bool Close(std::string* error);
  // Finish, then abandons the file: nothing replaces what was at the path.
  void Discard();
  // The file that holds the render until Close, for removal by a forced exit; empty when the
  // output is written in place.
  const std::string& temporaryPath() const { return output_.temporaryPath(); }

  // From the next frame on, the song plays for `frames` frames; after that only zeros are
  // written until the next Arm.
  void Arm(std::int64_t frames);
  bool CutReached() const;

  std::int64_t framesWritten() const { return framesWritten_; }
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  void WriteBuffer();

  OutputFile output_;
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
  // After the run: puts the file in place (false with the reason), or abandons it.
  bool Keep(std::string* error) { return clock_.Close(error); }
  void Discard() { clock_.Discard(); }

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
  bool failed() const { return clock_.failed(); }
  const std::string& failure() const { return clock_.failure(); }
  const RenderClock& renderClock() const { return clock_; }
  int songsLoaded() const { return songsLoaded_; }
  const std::string& temporaryPath() const { return clock_.temporaryPath(); }

 private:
  Clock* previousClock_;
  RenderClock clock_;
  bool closed_ = false;
  int songsLoaded_ = 0;
};

}  // namespace zek
