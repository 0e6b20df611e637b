// One voice of the xnes instrument: four channels (two pulses, a 32-step triangle and noise),
// each a tone of the chip-style core with its own step sequence, volume envelope and, for the
// pulses, duty envelope; steps, chords, glide, sweep and vibrato are the core's, under xnes's
// rules.
//
// Threads: NoteOn, Release, SlideTo and Render run inside the mix (audio thread, or the main
// thread during calibration); construction with the instrument on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "instruments/common/chipstylecore.h"
#include "instruments/common/chipstyletone.h"
#include "instruments/instrument.h"
#include "instruments/xnes/xnesparams.h"

namespace zek {

// One of a voice's four channels (pulse 1, pulse 2, triangle, noise).
struct XnesChannel {
  float period = 0.0f;        // samples per cycle now, within 2..44100
  float basePeriod = 0.0f;    // samples per cycle of the note before sequence offsets
  bool active = false;        // the oscillator is heard
  bool stopAtWrap = false;    // fall silent at the end of the current cycle (a 999 step)
  float phase = 0.0f;         // 0 <= phase < 1
  float phaseCur = 0.0f;      // phase after this sample
  float phasePrev = 0.0f;     // phase after the previous sample
  float dutyThreshold = 0.5f; // pulse: the wave is -1 below this phase and +1 from it on
  float volPos = 0.0f;        // volume envelope position, 0..1
  float dutyPos = 0.0f;       // duty envelope position, 0..1 (pulses)
  bool released = false;
  std::int32_t stepPos = 0;   // current step of the sequence or chord

  // The fields the chip-style core moves, under its names.
  ToneRef Tone() {
    return {.pitchPeriod = period,
            .basePeriod = basePeriod,
            .gate = active,
            .stopPending = stopAtWrap,
            .position = phase,
            .fraction = phaseCur,
            .prevFraction = phasePrev,
            .envPos = volPos,
            .released = released,
            .step = stepPos};
  }
};

// A small generator of the voice's own for the noise channel, so that rendering never draws
// from the program's shared generator (xorshift32; the state is never 0).
struct XnesNoiseSource {
  std::uint32_t state = 1;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

struct XnesRules {
  // Only a mono note that follows a held one glides: after a release the voice is fresh.
  static constexpr bool kGlideAfterRelease = false;
  static constexpr bool kPhaseRestartsWithGate = true;
  // A slide of 0 frames ends the glide under way.
  static constexpr bool kFailedSlideEndsGlide = true;
  // Two samples is the highest pitch a sampled oscillator can carry, and it keeps the phase to
  // a single wrap per sample; every change of a period stays within these limits (samples).
  static constexpr PeriodRange kPeriodRange = PeriodRange::kEveryMove;
  static constexpr float kPeriodMin = 2.0f;
  static constexpr float kPeriodMax = 44100.0f;
};

struct XnesPitchAhead;

class XnesVoice final : public Voice, public ChipStyleCore<XnesRules> {
 public:
  // Draws the initial noise table and this voice's noise seed from the program's generator.
  explicit XnesVoice(XnesParams* block);
  ~XnesVoice() override;

  int Render(AudioBlock& buffers, int frames) override;
  void NoteOn(int newNote, float newVelocity) override;
  void Release() override;
  void SlideTo(int newNote, int frames) override;

  // The voice of the same instrument that renders right after this one in the coming block
  // (null: none): this voice's render runs the pitch pass of that voice's first chunk beside
  // its own, which lets the two chains of periods overlap. The instrument sets it before the
  // block, for a voice that will render it.
  void PairWith(XnesVoice* next) { partner_ = next; }

  // The core's noteFrames counts samples since the note-on; its glide follows the lead channel
  // (the first one switched on).
  XnesChannel channels[kXnesChannels];
  float noise[kXnesNoiseEntries];   // one noise cycle, each entry +1 or -1 after the first wrap
  float velocity = 0.0f;
  XnesNoiseSource noiseSource;

 private:
  XnesParams* block_;
  XnesVoice* partner_ = nullptr;
  std::unique_ptr<XnesPitchAhead> ahead_;  // a pitch pass the voice before ran for this one
};

}  // namespace zek
