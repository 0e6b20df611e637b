// The PortAudio stream: library start-up, stream open, start, stop and close.
#include "device/audiodevice.h"

#include <portaudio.h>

#include "device/quietstderr.h"
#include "engine/audiostream.h"

namespace zek {
namespace {

int paCallback(const void* input, void* output, unsigned long frames,
               const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags, void* user) {
  return audiocallback(input, output, frames, timeInfo, flags, user);
}

void SetReason(std::string* reason, PaError result) {
  if (reason != nullptr) *reason = Pa_GetErrorText(result);
}

}  // namespace

PortAudioDevice::~PortAudioDevice() { Close(); }

bool PortAudioDevice::Open(AudioStream& stream, std::string* reason) {
  // A second Open while a stream handle is held fails at once, leaving *reason untouched.
  if (handle_ != nullptr) return false;
  // PortAudio is initialised only once until Close terminates it and clears the flag, so Open
  // after Close initialises again.
  if (!initialised_) {
    QuietStderr quiet;  // the library's probing chatter stays off the terminal
    const PaError result = Pa_Initialize();
    if (result != paNoError) {
      SetReason(reason, result);
      return false;
    }
    initialised_ = true;
  }
  return startstream(stream, kStreamFrames, reason);
}

void PortAudioDevice::Close() {
  // The stream is stopped and closed before Pa_Terminate. On a device that never opened, both
  // steps do nothing, which lets the destructor call Close unconditionally.
  stopstream();
  if (initialised_) Pa_Terminate();
  initialised_ = false;
}

bool PortAudioDevice::startstream(AudioStream& stream, int frames, std::string* reason) {
  QuietStderr quiet;
  PaStream* handle = nullptr;
  PaError result = paNoError;
  // A negative index opens the default output with no input channels. Any other index fills
  // explicit output parameters for that device.
  if (deviceIndex_ < 0) {
    result = Pa_OpenDefaultStream(&handle, 0, 2, paFloat32, kSampleRate, static_cast<unsigned long>(frames),
                                  paCallback, &stream);
  } else {
    PaStreamParameters out{};
    out.device = deviceIndex_;
    out.channelCount = 2;
    out.sampleFormat = paFloat32;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(deviceIndex_);
    // The latency is the device's default high output latency, or 0.1 seconds when PortAudio has
    // no info for the index.
    out.suggestedLatency = info != nullptr ? info->defaultHighOutputLatency : 0.1;
    result = Pa_OpenStream(&handle, nullptr, &out, kSampleRate, static_cast<unsigned long>(frames),
                           paNoFlag, paCallback, &stream);
  }
  if (result != paNoError) {
    SetReason(reason, result);
    return false;
  }
  result = Pa_StartStream(handle);
  if (result != paNoError) {
    SetReason(reason, result);
    // If starting fails, the opened stream is closed so no handle is left behind, and handle_
    // stays null.
    Pa_CloseStream(handle);
    return false;
  }
  // handle_ is set only once the stream is running, so a non-null handle_ always means a started
  // stream.
  handle_ = handle;
  return true;
}

bool PortAudioDevice::stopstream() {
  if (handle_ == nullptr) return false;
  auto* handle = static_cast<PaStream*>(handle_);
  Pa_StopStream(handle);
  Pa_CloseStream(handle);
  handle_ = nullptr;
  return true;
}

}  // namespace zek
