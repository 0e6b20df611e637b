// Writing the render through libsndfile, and completing or abandoning the file.
#include "app/wavsink.h"

#include <sndfile.h>

#include "app/peakstamp.h"
#include "engine/audiostream.h"

namespace zek {

WavSink::~WavSink() { Finish(); }

bool WavSink::Open(const std::string& path, std::string* error) {
  if (!output_.Open(path, error)) return false;
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 2;
  // RF64 keeps the sizes right past 4 GiB (about 3 h 22 min); the automatic downgrade writes
  // a plain RIFF/WAVE header when the data stays below that.
  info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
  file_ = sf_open_fd(output_.fd(), SFM_WRITE, &info, SF_FALSE);
  if (file_ == nullptr) {
    if (error != nullptr) *error = "cannot write \"" + path + "\": " + sf_strerror(nullptr);
    output_.Discard();
    return false;
  }
  sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  // No PEAK chunk where the format allows leaving it out: it carries the time of writing, and
  // two renders of the same songs with the same seed must be identical byte for byte. The
  // RF64 writer adds one all the same; Finish clears its time stamp.
  sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  path_ = path;
  return true;
}

void WavSink::Write(const float* interleaved, int frames) {
  if (file_ == nullptr || !failure_.empty()) return;
  if (sf_writef_float(file_, interleaved, frames) != frames) {
    failure_ = "cannot write \"" + path_ + "\": " + sf_strerror(file_);
  }
}

void WavSink::Finish() {
  if (file_ == nullptr) return;
  if (sf_close(file_) != 0 && failure_.empty()) failure_ = "cannot finish \"" + path_ + "\"";
  file_ = nullptr;
  if (!ClearPeakTimestamp(output_.fd()) && failure_.empty()) failure_ = "cannot finish \"" + path_ + "\"";
}

bool WavSink::Close(std::string* error) {
  Finish();
  if (failure_.empty() && output_.fd() >= 0) {
    std::string fault;
    if (!output_.Commit(&fault)) failure_ = fault;
  }
  if (!failure_.empty()) {
    output_.Discard();
    if (error != nullptr) *error = failure_;
    return false;
  }
  return true;
}

void WavSink::Discard() {
  Finish();
  output_.Discard();
}

}  // namespace zek
