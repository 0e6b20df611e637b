// The engine's state, start-up and teardown, the render callback's three modes, and the
// stream's gearstack list.
#include "engine/audiostream.h"

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <mutex>

#include "base/debuglog.h"
#include "base/notetable.h"
#include "base/random.h"
#include "engine/denormals.h"
#include "engine/mixer.h"
#include "engine/mixlock.h"
#include "instruments/instrument.h"
#include "song/songmodel.h"

namespace zek {

// Holds the engine's globals and its one stream, sets them up, fills device buffers and tears
// everything down. initaudio resets the globals, creates the stream and its song model, then gives
// it work buffers. RenderCallback writes silence while calibrating, loading or paused, or when
// another thread holds the mix lock; otherwise it mixes the request in pieces no longer than the
// work buffers. clearstream and addgearstack edit the list the mixer walks. shutdownaudio frees
// the stream, each listed slot's instrument and effects, the parts and the sample buffers.
AudioStream* audioStream = nullptr;
std::atomic<float> sysvolume{1.0f};
std::atomic<bool> calibrating{false};
float* sampleBuffers[kSampleBufferSlots] = {};
SoundEffectChannel soundEffectChannels[kSoundEffectChannels];

// A function-local static is built on its first call, so every caller gets the same mutex once it
// exists.
std::mutex& mixMutex() {
  static std::mutex mutex;
  return mutex;
}

AudioStream::AudioStream() {
  debuglog("AudioStream: init");
  debuglog("AudioStream: init done");
}

AudioStream::~AudioStream() {
  delete[] left;
  delete[] right;
}

void allocateworkbuffers(AudioStream& stream, int frames) {
  // A request of 0 or less still gets one-frame buffers, so allocatedFrames is at least 1 after
  // this call.
  frames = std::max(frames, 1);
  delete[] stream.left;
  delete[] stream.right;
  // The `()` value-initialises, so fresh buffers start as zeros.
  stream.left = new float[static_cast<std::size_t>(frames)]();
  stream.right = new float[static_cast<std::size_t>(frames)]();
  stream.buffersize = frames;
  stream.allocatedFrames = frames;
}

bool initaudio() {
  srand(static_cast<std::uint32_t>(std::time(nullptr)));
  BuildNoteTables();
  std::fill(std::begin(sampleBuffers), std::end(sampleBuffers), nullptr);
  framesPer1600Ticks = 44;
  for (SoundEffectChannel& channel : soundEffectChannels) channel = SoundEffectChannel{};
  sysvolume = 1.0f;
  debuglog("init audiostream");
  audioStream = new AudioStream();
  audioStream->song = InitSongModel();
  debuglog("main: start stream");
  debuglog("AudioStream: start stream");
  allocateworkbuffers(*audioStream, kStreamFrames);
  return true;
}

void RenderCallback(AudioStream& stream, float* output, int frames) {
  ScopedFlushToZero ftz;
  QueuedLogScope queuedLog(WhenLogQueueFull::Drop);  // this thread never writes the log file
  // buffersize follows whatever the device asks for, and MixSilently mixes that many frames; the
  // mismatch is logged only once per stream.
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
  // try_to_lock means the output thread never waits; while a MixGuard holds the lock, the buffer
  // is silent.
  std::unique_lock<std::mutex> lock(mixMutex(), std::try_to_lock);
  if (!lock.owns_lock()) {
    silence();
    return;
  }
  // The device may ask for more than the work buffers hold: render in pieces that fit.
  int done = 0;
  while (done < frames) {
    // For example, 2500 frames with 1024 allocated are rendered as pieces of 1024, 1024 and 452,
    // each written at done * 2 floats because the output is interleaved stereo.
    const int piece = std::min(frames - done, stream.allocatedFrames);
    // This happens only when allocatedFrames is 0, before allocateworkbuffers; the rest of the
    // buffer becomes silence instead of the loop never ending.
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

void clearstream(AudioStream& stream) {
  // Nothing here lowers the flag, so the callback stays silent after this call.
  stream.loading = true;
  stream.gearstackCount = 0;
  if (stream.song != nullptr) stream.song->activePartCount = 0;
}

void addgearstack(AudioStream& stream, Gearstack* gearstack) {
  debuglog("AudioStream: add gearstack, instrument [%.8X]",
           static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(gearstack->instrument)));
  // Once the list holds 512 entries, further gearstacks are logged and then dropped.
  if (stream.gearstackCount >= kMaxStreamGearstacks) return;
  stream.gearstackList[stream.gearstackCount++] = gearstack;
}

void shutdownaudio() {
  delete audioStream;
  audioStream = nullptr;
  for (Gearstack& slot : gearstacks) {
    // A slot with no instrument is skipped whole, so its effects are not deleted here.
    if (slot.instrument == nullptr) continue;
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
    // This loop only logs each knobrec's size; it frees nothing.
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
