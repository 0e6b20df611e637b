// The virtual clock that renders, and the engine set-up without a device.
#include "app/render.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "app/peakstamp.h"
#include "audio/audiostream.h"

namespace zek {
namespace {

constexpr std::int64_t kBufferFrames = kStreamFrames;

}  // namespace

std::uint32_t RenderClock::NowMs() {
  return static_cast<std::uint32_t>(framesWritten_ * 1000 / kSampleRate);
}

void RenderClock::SleepMs(std::uint32_t ms) {
  dueMilliFrames_ += static_cast<std::int64_t>(ms) * kSampleRate;
  while (framesWritten_ * 1000 < dueMilliFrames_) WriteBuffer();
}

RenderClock::~RenderClock() { Finish(); }

bool RenderClock::Open(const std::string& path, std::string* error) {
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

void RenderClock::Finish() {
  if (file_ == nullptr) return;
  if (sf_close(file_) != 0 && failure_.empty()) failure_ = "cannot finish \"" + path_ + "\"";
  file_ = nullptr;
  if (!ClearPeakTimestamp(output_.fd()) && failure_.empty()) failure_ = "cannot finish \"" + path_ + "\"";
}

bool RenderClock::Close(std::string* error) {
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

void RenderClock::Discard() {
  Finish();
  output_.Discard();
}

void RenderClock::Arm(std::int64_t frames) { cutFrame_ = framesWritten_ + std::max<std::int64_t>(frames, 0); }

bool RenderClock::CutReached() const { return cutFrame_ >= 0 && framesWritten_ >= cutFrame_; }

void RenderClock::WriteBuffer() {
  float buffer[kBufferFrames * 2];
  std::int64_t songFrames = kBufferFrames;  // frames of this buffer that the song may fill
  if (cutFrame_ >= 0) songFrames = std::clamp<std::int64_t>(cutFrame_ - framesWritten_, 0, kBufferFrames);
  if (songFrames > 0 && audioStream != nullptr) {
    RenderCallback(*audioStream, buffer, static_cast<int>(kBufferFrames));
    std::fill(buffer + songFrames * 2, buffer + kBufferFrames * 2, 0.0f);
  } else {
    std::fill(std::begin(buffer), std::end(buffer), 0.0f);
  }
  if (file_ != nullptr && failure_.empty()) {
    if (sf_writef_float(file_, buffer, kBufferFrames) != kBufferFrames) {
      failure_ = "cannot write \"" + path_ + "\": " + sf_strerror(file_);
    }
  }
  framesWritten_ += kBufferFrames;
}

RenderEngine::RenderEngine() : previousClock_(&clock()) { setclock(&clock_); }

RenderEngine::~RenderEngine() {
  Shutdown();
  setclock(previousClock_);
}

bool RenderEngine::Start(std::string* error) { return StartWithoutDevice(error); }

bool RenderEngine::Load(const std::string& path, std::string* error) {
  if (!RealEngine::Load(path, error)) return false;
  ++songsLoaded_;
  return true;
}

void RenderEngine::ArmCut(double seconds) {
  clock_.Arm(static_cast<std::int64_t>(std::floor(seconds * kSampleRate)));
}

void RenderEngine::Shutdown() {
  if (closed_) return;
  closed_ = true;
  clock_.Finish();
  shutdownaudio();
}

}  // namespace zek
