// One voice of the swave instrument: the sample of the note's pitch class played once from its
// start, at the slot's speed and level. Mono.
//
// Threads: NoteOn, Release, SlideTo and Render run inside the mix (audio thread, or the main
// thread during calibration); construction with the instrument on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "instruments/instrument.h"
#include "instruments/swave/swaveparams.h"

namespace zek {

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

}  // namespace zek
