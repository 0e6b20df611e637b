// The swave instrument: twelve one-shot sample slots, one per pitch class, played at each
// slot's own speed and level whatever the note's octave. Mono.
//
// Threads: construction, Params and destruction on the main thread while nothing renders (song
// load, song writers); the voices render inside the mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "instruments/instrument.h"

namespace zek {

constexpr int kSwaveSlots = 12;  // slot k plays the notes of pitch class k (0 = C .. 11 = B)

// The parameter block as the song file stores it (240 bytes, little-endian). The floats are
// knobs; the ints are fixed once loaded.
struct SwaveParams {
  float level[kSwaveSlots];               // gain 2 x level (0.5 = unity)
  float speed[kSwaveSlots];               // sample frames per output frame = 0.2 + 0.8 (2 speed)^2
  std::int32_t frameCount[kSwaveSlots];   // frames of the slot's sample; 0 or less: empty
  std::int32_t triggerMark[kSwaveSlots];  // carried in the file, not played
  std::uint32_t dataRef[kSwaveSlots];     // the saving program's sample addresses; meaningless here
};
static_assert(sizeof(SwaveParams) == 240);
static_assert(offsetof(SwaveParams, level) == 0);
static_assert(offsetof(SwaveParams, speed) == 48);
static_assert(offsetof(SwaveParams, frameCount) == 96);
static_assert(offsetof(SwaveParams, triggerMark) == 144);
static_assert(offsetof(SwaveParams, dataRef) == 192);

// Longest sample a slot keeps: a float play position still reaches every frame up to here.
constexpr std::int32_t kSwaveMaxFrames = 1 << 24;

class SwaveVoice final : public Voice {
 public:
  SwaveVoice(const SwaveParams* block, const std::vector<float>* slotSamples);

  int Render(AudioBlock& buffers, int frames) override;
  void NoteOn(int newNote, float newVelocity) override;
  void Release() override {}                 // a released note plays its sample to the end
  void SlideTo(int, int) override {}         // pitch never changes

  float position = 0.0f;      // play position in sample frames
  float fraction = 0.0f;      // position / frame count after the latest step
  float prevFraction = 0.0f;  // fraction before the latest step
  std::int32_t slot = 0;      // 0..11
  float velocity = 0.0f;      // output multiplier given at note-on

 private:
  const SwaveParams* block_;
  const std::vector<float>* samples_;  // the instrument's 12 slot samples
};

// The sound of the sample between two play positions given as fractions f0 <= f1 of its
// length n: linear interpolation at f0 when they lie less than a frame apart, else the mean of
// the frames passed over, each weighted by the part of it inside the span.
float ReadSpan(float f0, float f1, const float* data, std::int32_t n);

class Swave final : public Instrument {
 public:
  // Slot 0 holds a 5000-frame default tone (about 351 Hz, fading out); 32 voices.
  Swave();

  ParamBlockView Params() override;

  SwaveParams block{};
  // The live samples, values nominally in [-1, 1]; slot k holds frameCount[k] floats when that
  // is positive, else none.
  std::vector<float> samples[kSwaveSlots];
};

}  // namespace zek
