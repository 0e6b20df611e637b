// The render's WAV file (32-bit float, stereo, 44100 Hz) as the sink of the offline clock. The
// file is RF64 once its data passes 4 GiB, a plain RIFF/WAVE file below that.
//
// Main thread only.
#pragma once

#include <string>

#include "app/outputfile.h"
#include "engine/audiosink.h"

struct sf_private_tag;

namespace zek {

class WavSink final : public AudioSink {
 public:
  WavSink() = default;
  // An output never closed is discarded.
  ~WavSink() override;
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;

  // Opens the output (see OutputFile: a regular file is replaced only by Close). False with
  // the reason in *error.
  bool Open(const std::string& path, std::string* error);
  // Appends the buffer; after a failed write nothing more is written and failure() says why.
  // Nothing while no file is open.
  void Write(const float* interleaved, int frames) override;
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

  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  OutputFile output_;
  sf_private_tag* file_ = nullptr;
  std::string path_;
  std::string failure_;
};

}  // namespace zek
