// One protobass voice: a table-blended cycle with a resonant ring restarted every cycle,
// a cutoff envelope per note, and fixed attack, release and restart-fade envelopes.
//
// Threads: everything runs inside the mix (audio thread, or main thread while calibrating).
#pragma once

#include <cstdint>

#include "instruments/instrument.h"
#include "instruments/protobass/protobassbends.h"
#include "instruments/protobass/protobassparams.h"
#include "instruments/protobass/protobasstables.h"

namespace zek {

class ProtobassVoice final : public Voice {
 public:
  // `block` is the owning instrument's parameter block, `tables` the shared tables, `bends` the
  // instrument's kept envelope bends.
  ProtobassVoice(ProtobassParams* block, const ProtobassTables* tables, ProtobassBends& bends);

  // Adds the voice's sound to buffers.left. Returns 1 when the voice was sounding at the start
  // of the call, else 0 (and then only takes the knobs' current values as its resting state).
  int Render(AudioBlock& buffers, int frames) override;
  // The sound starts (or, while the old one still sounds, its restart fade starts) at the next
  // rendered sample.
  void NoteOn(int newNote, float newVelocity) override;
  void Release() override;
  // Only while sounding. frames <= 0 jumps to the target pitch at the next sample.
  void SlideTo(int newNote, int frames) override;

  float velocity = 0.0f;          // output gain of the current note
  std::int32_t cycleSamples = 0;  // samples since the current waveform cycle began
  std::int32_t lastIndex = 0;     // table index of the previous sample (4096: none yet)
  std::int32_t noteSamples = 0;   // samples since the note (re)started
  float phase = 0.0f;             // position in the cycle, table steps, 0 <= phase < 4096
  float cutoffBase = 1.0f;        // 512 x cutoff^2, smoothed
  float resSmooth = 0.0f;         // resonance, smoothed once per cycle
  float cutoffNow = 1.0f;         // the cutoff value used by the waveform
  float resCycle = 0.0f;          // the resonance in force for the current cycle
  float ringPhase = 0.0f;         // argument of the ring's cosine, radians
  float shapeSmooth = 0.0f;       // blended cycle shape, smoothed
  std::int32_t level = 0;         // 0: idle; 1..299: attack step; 300: full
  std::int32_t releaseCount = 0;  // samples into the release, 0 when not releasing
  std::int32_t retrigCount = 0;   // samples into a restart fade, 0 when none
  std::int32_t freqInt = 0;       // current frequency, whole Hz
  float freq = 0.0f;              // current frequency, Hz
  std::int32_t noteFreq = 0;      // frequency of the note to start, whole Hz
  bool startPending = false;      // a note-on waits for the next sample
  bool releasePending = false;    // a release waits for the next sample
  std::int32_t slideSteps = 0;    // samples of slide still to run
  double slideRatio = 1.0;        // per-sample divisor of freq during a slide

 private:
  const ProtobassParams* knobs_;
  const ProtobassTables* tables_;
  ProtobassBends& bends_;
};

}  // namespace zek
