// The virtual clock that renders, and the engine set-up without a device.
#include "app/render.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "audio/audiostream.h"
#include "audio/offline.h"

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

bool RenderClock::Open(const std::string& path, std::string* error) {
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) {
    if (error != nullptr) *error = "cannot write \"" + path + "\": " + sf_strerror(nullptr);
    return false;
  }
  // No PEAK chunk: it carries the time of writing, and two renders of the same songs with the
  // same seed must be identical byte for byte.
  sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  path_ = path;
  return true;
}

bool RenderClock::Close(std::string* error) {
  if (file_ != nullptr) {
    sf_write_sync(file_);
    if (sf_close(file_) != 0 && failure_.empty()) failure_ = "cannot finish \"" + path_ + "\"";
    file_ = nullptr;
  }
  if (!failure_.empty() && error != nullptr) *error = failure_;
  return failure_.empty();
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

bool RenderEngine::Start(std::string* error) {
  // The engine's own start-up, kept off every device: no device has this output index, so
  // the device stream fails to open; the render then gives the stream its work buffers.
  outputDeviceIndex = 1 << 30;
  initaudio();
  outputDeviceIndex = -1;
  if (audioStream == nullptr) {
    if (error != nullptr) *error = "the audio engine could not start";
    return false;
  }
  if (audioStream->allocatedFrames < kStreamFrames) allocateworkbuffers(*audioStream, kStreamFrames);
  return true;
}

void RenderEngine::ArmCut(double seconds) {
  clock_.Arm(static_cast<std::int64_t>(std::floor(seconds * kSampleRate)));
}

void RenderEngine::Shutdown() {
  if (closed_) return;
  closed_ = true;
  clock_.Close(nullptr);
  shutdownaudio();
}

}  // namespace zek
