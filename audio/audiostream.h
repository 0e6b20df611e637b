// The one audio output: the device stream, its work buffers, and the lists of what the mixer
// renders (the song's gearstacks and the parts the sequencer has started).
//
// Threads: initaudio, startstream, stopstream and shutdownaudio run on the main thread.
// clearstream, addgearstack, playpart and removepart change the lists; call them with the mix
// lock held (see mixlock.h) or from inside the mix (the sequencer does). audiocallback runs on
// the device's thread, RenderCallback on whichever thread drives the output.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace zek {

struct Gearstack;
struct Part;
struct Song;

constexpr int kStreamFrames = 1024;       // frames per device buffer
constexpr int kSampleRate = 44100;
constexpr int kMaxStreamGearstacks = 512;
constexpr int kMaxActiveParts = 1024;
constexpr int kSoundEffectChannels = 64;
constexpr int kSampleBufferSlots = 2048;

struct ActivePart {
  Part* part = nullptr;
  bool finished = false;
};

// The fade state, read once per block by the mixer while the main thread may write it.
struct LevelBlock {
  std::atomic<float> songLevel{0.25f};
  std::atomic<float> targetLevel{0.25f};
  std::atomic<float> currentLevel{0.25f};
  std::atomic<float> fadeStep{0.0f};  // added to currentLevel once per 128-frame block
};

struct AudioStream {
  AudioStream();   // calls Pa_Initialize; logs "AudioStream: init" ... "init done"
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  void* handle = nullptr;         // the device stream, none until startstream
  float* left = nullptr;          // work buffers, `allocatedFrames` floats each
  float* right = nullptr;
  std::int32_t buffersize = 0;    // frames per buffer as the device last asked
  std::int32_t allocatedFrames = 0;  // frames the work buffers hold; rendering never passes it
  Gearstack* gearstackList[kMaxStreamGearstacks] = {};
  std::int32_t gearstackCount = 0;
  ActivePart activeParts[kMaxActiveParts] = {};
  std::int32_t activePartCount = 0;
  Song* song = nullptr;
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

// Output device choice for startstream: -1 is the default device.
extern int outputDeviceIndex;

// Engine start-up: seeds the generator, builds the note table, creates the stream and the
// song model, and starts the device stream. True when the device stream runs.
bool initaudio();

// Opens and starts the device stream with `frames` per buffer. False when already open or
// when the device could not be opened or started (then no stream is kept).
bool startstream(AudioStream& stream, int frames);
// Stops and closes the device stream and frees the work buffers. False when none was open.
bool stopstream(AudioStream& stream);

// The text of the last device error (PortAudio's reason), empty when none.
const char* audioerror();

// Renders one device buffer: silence while loading, calibrating, paused or when the mix lock
// is taken; otherwise the mix. Audio thread (or the offline driver's thread).
void RenderCallback(AudioStream& stream, float* output, int frames);

// The device callback; forwards to RenderCallback. Always returns 0 (keep running).
int audiocallback(const void* input, void* output, unsigned long frames, const void* timeInfo,
                  unsigned long statusFlags, void* userData);

// Empties both lists and raises the loading flag (the song is about to be replaced).
void clearstream(AudioStream& stream);
// Appends a gearstack to the list the mixer renders.
void addgearstack(AudioStream& stream, Gearstack* gearstack);
// Moves the part to the end of the active list (adding it when absent).
void playpart(AudioStream& stream, Part* part);
// Removes the part's entry, keeping the order of the rest. Nothing when absent.
void removepart(AudioStream& stream, Part* part);

// Engine teardown: closes the device and frees the stream, the song model and the samples.
void shutdownaudio();

}  // namespace zek
