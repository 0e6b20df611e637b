// One voice of the vsmp instrument: the stored sample pitched against the root note, with its
// loop, the drawn envelope, the step sequencer, mono chords and glide, drift and vibrato, and
// the crush and smooth output options.
//
// Threads: NoteOn, Release, SlideTo and Render run inside the mix (audio thread, or the main
// thread during calibration); construction with the instrument on the main thread.
#pragma once

#include <cstdint>

#include "instruments/common/chord.h"
#include "instruments/common/glide.h"
#include "instruments/common/outputstage.h"
#include "instruments/common/stepclock.h"
#include "instruments/instrument.h"
#include "instruments/vsmp/vsmpparams.h"

namespace zek {

// The instrument's sample as the voices read it: owned by the instrument, fixed after load.
struct VsmpSample {
  const float* data = nullptr;
  std::int32_t frames = 0;  // 0: no sample
};

class VsmpVoice final : public Voice {
 public:
  VsmpVoice(VsmpParams* block, const VsmpSample* sample);

  int Render(AudioBlock& buffers, int frames) override;
  void NoteOn(int newNote, float newVelocity) override;
  void Release() override;
  void SlideTo(int newNote, int frames) override;

  float pitchPeriod = 0.0f;   // the sample advances 1 / pitchPeriod frames per output frame
  float basePeriod = 0.0f;    // the note's period before step transposition
  bool gate = false;          // output enabled
  bool stopAtZero = false;    // close the gate at the sample's next zero crossing
  float position = 0.0f;      // playback position, fraction of the sample length
  float fraction = 0.0f;      // position after the latest frame
  float prevFraction = 0.0f;  // and before it
  float envPos = 0.0f;        // envelope position 0..1
  bool released = false;      // released, or the sample has ended
  std::int32_t step = 0;      // current step or chord note; -1 before the first
  float velocity = 0.0f;
  std::int32_t noteFrames = 0;  // frames rendered since note-on
  StepClock stepClock;
  float lastValue = 0.0f;     // sample value of the previous frame
  Glide glide;
  float vibPhase = 0.0f;      // radians
  DeltaCrusher crusher;
  Smoother smoother;
  Tail tail;                  // frames since the release envelope finished
  bool ending = false;        // the release envelope has finished
  ChordMemory chord;
  bool fresh = true;          // no note held since the last release

 private:
  VsmpParams& block_;
  const VsmpSample& sample_;
};

}  // namespace zek
