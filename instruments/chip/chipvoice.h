// One voice of the chip instrument: a wavetable oscillator that plays the last windowLength
// entries of the drawn wave per cycle, the window following the width envelope, with the
// amplitude envelope and the crush and smooth output options. Steps, chords, glide, drift and
// vibrato are the chip-style core's, under chip's rules.
//
// Threads: NoteOn, Release, SlideTo and Render run inside the mix (audio thread, or the main
// thread during calibration); construction with the instrument on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "instruments/chip/chipparams.h"
#include "instruments/common/chipstylecore.h"
#include "instruments/common/chipstyletone.h"
#include "instruments/common/heldoutput.h"
#include "instruments/common/outputstage.h"
#include "instruments/instrument.h"

namespace zek {

constexpr std::int32_t kChipWindowMax = 170;  // wave entries a cycle plays at width 0
constexpr std::int32_t kChipWindowMin = 2;    // and at width 1

struct ChipRules {
  // Every mono note glides, also one that follows a release.
  static constexpr bool kGlideAfterRelease = true;
  static constexpr bool kPhaseRestartsWithGate = true;
  static constexpr bool kFailedSlideEndsGlide = false;
  static constexpr PeriodRange kPeriodRange = PeriodRange::kMotionThenSafety;
  // Drift and vibrato keep the periods here once the pitch delay has passed (frames per cycle).
  static constexpr float kPeriodMin = 2.0f;
  static constexpr float kPeriodMax = 44100.0f;
  // Always: beyond anything a note, step or chord reaches, so that glides and slides can never
  // stop the oscillator or make it skip more than two cycles in a frame.
  static constexpr float kSafePeriodMin = 0.5f;
  static constexpr float kSafePeriodMax = 100000.0f;
};

// Frames a voice renders in one go.
constexpr int kChipChunkFrames = 128;

class ChipVoice;

// One chunk's output that a voice with crush or smoothing on holds back for the next voice's.
using ChipHeldOutput = HeldOutput<ChipVoice, kChipChunkFrames>;

struct ChipPitchAhead;

class ChipVoice final : public Voice, public ChipStyleTone, public ChipStyleCore<ChipRules> {
 public:
  explicit ChipVoice(ChipParams* block);
  ~ChipVoice() override;

  int Render(AudioBlock& buffers, int frames) override;
  void NoteOn(int newNote, float newVelocity) override;
  void Release() override;
  void SlideTo(int newNote, int frames) override;

  // ChipStyleTone: position is the phase within the cycle, pitchPeriod frames per cycle, and a
  // rest closes the gate at the end of the cycle.
  float widthPos = 0.0f;        // width envelope position 0..1
  std::int32_t windowLength = kChipWindowMax;  // wave entries one cycle plays, 2..170
  float velocity = 0.0f;
  DeltaCrusher crusher;
  Smoother smoother;
  Tail tail;                    // frames of silence counted toward the voice's stop
  bool ending = false;          // the release envelope has finished

  // Chunks are held in `held` (null: never) from now on. Main thread, at the voice's
  // construction.
  void HoldOutputIn(ChipHeldOutput* held) { held_ = held; }
  ChipHeldOutput* heldOutput() const { return held_; }

  // The voice of the same instrument that renders right after this one in the coming block
  // (null: none): this voice's render runs the pitch pass of that voice's first chunk beside
  // its own, which lets the two chains of periods overlap. The instrument sets it before the
  // block, for a voice that will render it.
  void PairWith(ChipVoice* next) { partner_ = next; }

 private:
  ChipParams& block_;
  ChipHeldOutput* held_ = nullptr;
  ChipVoice* partner_ = nullptr;
  std::unique_ptr<ChipPitchAhead> ahead_;  // a pitch pass the voice before ran for this one
};

}  // namespace zek
