// The device stream (PortAudio), the callback's three modes, and the stream's part lists.
#include "audio/audiostream.h"

#include <portaudio.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "base/debuglog.h"
#include "audio/denormals.h"
#include "audio/mixer.h"
#include "audio/mixlock.h"
#include "audio/offline.h"
#include "audio/quietstderr.h"
#include "instruments/instrument.h"
#include "base/notetable.h"
#include "base/random.h"
#include "song/songmodel.h"

namespace zek {

AudioStream* audioStream = nullptr;
std::atomic<float> sysvolume{1.0f};
std::atomic<bool> calibrating{false};
float* sampleBuffers[kSampleBufferSlots] = {};
SoundEffectChannel soundEffectChannels[kSoundEffectChannels];
int outputDeviceIndex = -1;

namespace {

// Holds the last PortAudio error text; setError truncates it to 255 characters.
char lastError[256] = "";
bool paInitialised = false;

// Adapts PortAudio's typed callback signature to audiocallback, passing every argument through.
int paCallback(const void* input, void* output, unsigned long frames,
               const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags, void* user) {
  return audiocallback(input, output, frames, timeInfo, flags, user);
}

void setError(const char* text) { std::snprintf(lastError, sizeof lastError, "%s", text); }

}  // namespace

// A function-local static is built on first use, so any thread can take the lock without depending
// on the order of static initialisation.
std::mutex& mixMutex() {
  static std::mutex mutex;
  return mutex;
}

AudioStream::AudioStream() {
  debuglog("AudioStream: init");
  {
    QuietStderr quiet;
    const PaError result = Pa_Initialize();
    // This flag gates startstream and Pa_Terminate in shutdownaudio.
    paInitialised = result == paNoError;
    if (!paInitialised) setError(Pa_GetErrorText(result));
  }
  debuglog("AudioStream: init done");
}

AudioStream::~AudioStream() {
  delete[] left;
  delete[] right;
}

const char* audioerror() { return lastError; }

bool startstream(AudioStream& stream, int frames) {
  if (stream.handle != nullptr) return false;
  debuglog("AudioStream: start stream");
  // Allocation comes before the initialisation check, so the work buffers hold `frames` even when
  // PortAudio could not start.
  if (frames != stream.buffersize || stream.left == nullptr) allocateworkbuffers(stream, frames);
  if (!paInitialised) return false;
  QuietStderr quiet;
  PaStream* handle = nullptr;
  PaError result = paNoError;
  // With -1 the default device is used. Otherwise explicit parameters are built, using the
  // device's high default latency, or 0.1 s when it gives no info.
  if (outputDeviceIndex < 0) {
    result = Pa_OpenDefaultStream(&handle, 0, 2, paFloat32, kSampleRate, static_cast<unsigned long>(frames),
                                  paCallback, &stream);
  } else {
    PaStreamParameters out{};
    out.device = outputDeviceIndex;
    out.channelCount = 2;
    out.sampleFormat = paFloat32;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(outputDeviceIndex);
    out.suggestedLatency = info != nullptr ? info->defaultHighOutputLatency : 0.1;
    result = Pa_OpenStream(&handle, nullptr, &out, kSampleRate, static_cast<unsigned long>(frames),
                           paNoFlag, paCallback, &stream);
  }
  if (result != paNoError) {
    setError(Pa_GetErrorText(result));
    return false;
  }
  result = Pa_StartStream(handle);
  // A stream that opens but cannot start is closed again. `handle` stays null, so startstream can
  // be tried again.
  if (result != paNoError) {
    setError(Pa_GetErrorText(result));
    Pa_CloseStream(handle);
    return false;
  }
  stream.handle = handle;
  return true;
}

bool stopstream(AudioStream& stream) {
  if (stream.handle == nullptr) return false;
  auto* handle = static_cast<PaStream*>(stream.handle);
  Pa_StopStream(handle);
  Pa_CloseStream(handle);
  stream.handle = nullptr;
  // With `left` set to null, the next startstream reallocates the buffers.
  if (stream.buffersize > 0) {
    delete[] stream.left;
    delete[] stream.right;
    stream.left = nullptr;
    stream.right = nullptr;
    stream.buffersize = 0;
    stream.allocatedFrames = 0;
  }
  return true;
}

bool initaudio() {
  srand(static_cast<std::uint32_t>(std::time(nullptr)));
  BuildNoteTables();
  std::fill(std::begin(sampleBuffers), std::end(sampleBuffers), nullptr);
  framesPer1600Ticks = 44;
  for (SoundEffectChannel& channel : soundEffectChannels) channel = SoundEffectChannel{};
  sysvolume = 1.0f;
  debuglog("init audiostream");
  // The constructor calls Pa_Initialize, so it must run before startstream.
  audioStream = new AudioStream();
  audioStream->song = InitSongModel();
  debuglog("main: start stream");
  return startstream(*audioStream, kStreamFrames);
}

void RenderCallback(AudioStream& stream, float* output, int frames) {
  ScopedFlushToZero ftz;
  // `buffersize` follows what the device asks, and the mismatch is logged once. Rendering below
  // still stays within `allocatedFrames`.
  if (frames != stream.buffersize) {
    stream.buffersize = frames;
    if (!stream.mismatchLogged) {
      debuglog("audiostream: CAUTION! buffer size mismatch!");
      stream.mismatchLogged = true;
    }
  }
  const auto silence = [&] { std::fill_n(output, static_cast<std::size_t>(frames) * 2, 0.0f); };
  if (calibrating.load(std::memory_order_acquire) || stream.loading.load(std::memory_order_acquire) ||
      stream.paused.load(std::memory_order_acquire)) {
    silence();
    return;
  }
  // try_to_lock keeps the device thread from ever waiting. While the lock is held, for example
  // while the lists change, the buffer is silent.
  std::unique_lock<std::mutex> lock(mixMutex(), std::try_to_lock);
  if (!lock.owns_lock()) {
    silence();
    return;
  }
  // The device may ask for more than the work buffers hold: render in pieces that fit.
  int done = 0;
  // Output is interleaved stereo, so a piece starts `done * 2` floats in. For example, 2048 frames
  // with 1024 allocated makes two mixbuffer calls.
  while (done < frames) {
    const int piece = std::min(frames - done, stream.allocatedFrames);
    // Without work buffers the piece size is 0. The rest is silenced here; otherwise the loop
    // would never end.
    if (piece <= 0) {
      std::fill_n(output + done * 2, static_cast<std::size_t>(frames - done) * 2, 0.0f);
      break;
    }
    mixbuffer(stream, output + done * 2, piece);
    done += piece;
  }
}

int audiocallback(const void*, void* output, unsigned long frames, const void*, unsigned long, void* userData) {
  RenderCallback(*static_cast<AudioStream*>(userData), static_cast<float*>(output), static_cast<int>(frames));
  return 0;
}

// Nothing here lowers `loading`, so the callback stays silent until another caller does. The
// counts bound what the mixer reads, so old entries need no clearing.
void clearstream(AudioStream& stream) {
  stream.loading = true;
  stream.gearstackCount = 0;
  stream.activePartCount = 0;
}

void addgearstack(AudioStream& stream, Gearstack* gearstack) {
  debuglog("AudioStream: add gearstack, instrument [%.8X]",
           static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(gearstack->instrument)));
  // The log line comes before the capacity check, so a gearstack dropped from a full list is
  // logged as well.
  if (stream.gearstackCount >= kMaxStreamGearstacks) return;
  stream.gearstackList[stream.gearstackCount++] = gearstack;
}

void playpart(AudioStream& stream, Part* part) {
  // Removing first keeps at most one entry per part and frees a slot, so a part already listed is
  // always added back, at the end and with `finished` false.
  removepart(stream, part);
  if (stream.activePartCount >= kMaxActiveParts) return;
  stream.activeParts[stream.activePartCount++] = ActivePart{part, false};
}

void removepart(AudioStream& stream, Part* part) {
  for (int i = 0; i < stream.activePartCount; ++i) {
    if (stream.activeParts[i].part != part) continue;
    debuglog("audiostream: removed part %i (%.8X)", i,
             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(part)));
    // The destination starts before the source, which std::copy allows, so the tail moves left one
    // place in order.
    std::copy(stream.activeParts + i + 1, stream.activeParts + stream.activePartCount, stream.activeParts + i);
    --stream.activePartCount;
    return;
  }
}

void shutdownaudio() {
  if (audioStream != nullptr) {
    // The device stream is stopped before the stream object is deleted, so the callback no longer
    // uses it. Pa_Terminate runs only after it is closed.
    if (audioStream->handle != nullptr) stopstream(*audioStream);
    if (paInitialised) Pa_Terminate();
    paInitialised = false;
    delete audioStream;
    audioStream = nullptr;
  }
  for (Gearstack& slot : gearstacks) {
    if (slot.instrument == nullptr) continue;
    // Pointers are nulled after delete, so a second shutdown frees nothing twice.
    delete slot.instrument;
    slot.instrument = nullptr;
    for (Effect*& effect : slot.effects) {
      delete effect;
      effect = nullptr;
    }
  }
  for (Part*& part : partSlots) {
    delete part;
    part = nullptr;
  }
  if (theSong != nullptr) {
    // This loop only logs each knobrec; nothing is freed here.
    for (int i = 0; i < theSong->numKnobrecs; ++i) {
      debuglog("freeing knobrec %i (%i values)", i, theSong->knobrecs[i].numEntries);
    }
  }
  for (float*& buffer : sampleBuffers) {
    delete[] buffer;
    buffer = nullptr;
  }
  debuglog("cleanup done");
}

}  // namespace zek
