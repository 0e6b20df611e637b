// One voice of the chip instrument: a wavetable oscillator that plays the last windowLength
// entries of the drawn wave per cycle, the window following the width envelope, with the
// amplitude envelope, the step sequencer, mono chords and glide, drift and vibrato, and the
// crush and smooth output options.
//
// Threads: NoteOn, Release, SlideTo and Render run inside the mix (audio thread, or the main
// thread during calibration); construction with the instrument on the main thread.
#pragma once

#include <cstdint>

#include "instruments/chip/chipparams.h"
#include "instruments/common/chord.h"
#include "instruments/common/glide.h"
#include "instruments/common/outputstage.h"
#include "instruments/common/stepclock.h"
#include "instruments/instrument.h"

namespace zek {

constexpr std::int32_t kChipWindowMax = 170;  // wave entries a cycle plays at width 0
constexpr std::int32_t kChipWindowMin = 2;    // and at width 1

class ChipVoice final : public Voice {
 public:
  explicit ChipVoice(ChipParams* block);

  int Render(AudioBlock& buffers, int frames) override;
  void NoteOn(int newNote, float newVelocity) override;
  void Release() override;
  void SlideTo(int newNote, int frames) override;

  float pitchPeriod = 0.0f;     // cycle length in frames now
  float basePeriod = 0.0f;      // the note's cycle length before step transposition
  bool gate = false;            // output enabled
  bool stopAtCycleEnd = false;  // close the gate when the current cycle ends
  float position = 0.0f;        // phase within the cycle, 0..1
  float fraction = 0.0f;        // position after the latest frame
  float prevFraction = 0.0f;    // and before it
  float envPos = 0.0f;          // amplitude envelope position 0..1
  float widthPos = 0.0f;        // width envelope position 0..1
  bool released = false;
  std::int32_t windowLength = kChipWindowMax;  // wave entries one cycle plays, 2..170
  std::int32_t step = 0;        // current step or chord note; NoteOn starts it at -1
  float velocity = 0.0f;
  std::int32_t noteFrames = 0;  // frames rendered since note-on
  StepClock stepClock;
  Glide glide;
  float vibPhase = 0.0f;        // radians
  DeltaCrusher crusher;
  Smoother smoother;
  Tail tail;                    // frames of silence counted toward the voice's stop
  bool ending = false;          // the release envelope has finished
  ChordMemory chord;

 private:
  ChipParams& block_;
};

}  // namespace zek
