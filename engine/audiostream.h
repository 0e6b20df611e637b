// The engine's state: its work buffers, the list of gearstacks the mixer renders, the fade
// levels and the flags that silence the output; the render callback that fills a device buffer
// from it; and the engine's start-up and teardown. No device here: a device (device/) or the
// offline clock (offline.h) calls the callback.
//
// Threads: initaudio, allocateworkbuffers and shutdownaudio run on the main thread while
// nothing renders. clearstream and addgearstack change the gearstack list; call them with the
// mix lock held (see mixlock.h). RenderCallback and audiocallback run on whichever thread
// drives the output: the device's thread, or the main thread for the offline clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace zek {

class GearstackPool;
struct Gearstack;
struct Song;

constexpr int kStreamFrames = 1024;       // frames per device buffer
constexpr int kSampleRate = 44100;
constexpr int kMaxStreamGearstacks = 512;
constexpr int kSoundEffectChannels = 64;
constexpr int kSampleBufferSlots = 2048;

// The fade state, read once per block by the mixer while the main thread may write it.
struct LevelBlock {
  std::atomic<float> songLevel{0.25f};
  std::atomic<float> targetLevel{0.25f};
  std::atomic<float> currentLevel{0.25f};
  std::atomic<float> fadeStep{0.0f};  // added to currentLevel once per 128-frame block
};

struct AudioStream {
  AudioStream();   // logs "AudioStream: init" and "AudioStream: init done"
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  float* left = nullptr;          // work buffers, `allocatedFrames` floats each
  float* right = nullptr;
  std::int32_t buffersize = 0;    // frames per buffer as the output last asked
  std::int32_t allocatedFrames = 0;  // frames the work buffers hold; rendering never passes it
  Gearstack* gearstackList[kMaxStreamGearstacks] = {};
  std::int32_t gearstackCount = 0;
  Song* song = nullptr;           // its active-part list is what the mixer plays
  std::int32_t position = 0;      // frames rendered / 8; +16 per 128-frame block
  LevelBlock level;
  float outputGain = 1.0f;
  bool mute = false;
  std::FILE* recorderFile = nullptr;  // 16-bit recorder; nothing in the player opens it
  bool recording = false;
  std::int64_t recordedFrames = 0;
  std::atomic<bool> loading{false};   // while up, the callback writes silence
  std::atomic<bool> paused{false};    // while up, the callback writes silence without mixing
  bool mismatchLogged = false;
  GearstackPool* pool = nullptr;  // renders each block's gearstacks on several threads; none: on the mixing thread

  // The entries of gearstackList in use: gearstackCount, held within the list.
  std::int32_t listedGearstacks() const {
    return gearstackCount < 0 ? 0 : (gearstackCount > kMaxStreamGearstacks ? kMaxStreamGearstacks : gearstackCount);
  }
};

// A sample playing on the (never started) sound-effect bus.
struct SoundEffectChannel {
  const float* data = nullptr;  // none: the channel is empty
  std::int32_t length = 0;
  std::int32_t position = 0;
  float volume = 0.0f;
  bool loop = false;
  bool stop = false;
};

extern AudioStream* audioStream;             // the one stream, none before initaudio
extern std::atomic<float> sysvolume;         // master gain of the mix
extern std::atomic<bool> calibrating;        // up for the whole of adjustvolume
extern float* sampleBuffers[kSampleBufferSlots];
extern SoundEffectChannel soundEffectChannels[kSoundEffectChannels];

// Engine start-up: seeds the generator, builds the note table, creates the stream with work
// buffers for kStreamFrames per buffer and the song model. Nothing plays until a device or the
// offline clock calls the callback. True when the stream exists.
bool initaudio();

// Gives the stream work buffers for `frames` per buffer (replacing any it had).
void allocateworkbuffers(AudioStream& stream, int frames = kStreamFrames);

// Renders one output buffer of interleaved stereo: silence while loading, calibrating, paused
// or when the mix lock is taken; otherwise the mix. A buffer longer than the work buffers is
// rendered in pieces that fit. Lines it logs go through the log queue (see debuglog.h); they
// are dropped when the queue is full unless the caller opened a scope that writes them.
void RenderCallback(AudioStream& stream, float* output, int frames);

// The callback a device calls, in the shape of PortAudio's stream callback (`userData` is the
// stream); forwards to RenderCallback. Always returns 0 (keep running).
int audiocallback(const void* input, void* output, unsigned long frames, const void* timeInfo,
                  unsigned long statusFlags, void* userData);

// Empties the gearstack list and the song's active-part list and raises the loading flag (the
// song is about to be replaced).
void clearstream(AudioStream& stream);
// Appends a gearstack to the list the mixer renders.
void addgearstack(AudioStream& stream, Gearstack* gearstack);

// Engine teardown: frees the stream, the song model and the samples. Any device must have been
// closed first.
void shutdownaudio();

}  // namespace zek
