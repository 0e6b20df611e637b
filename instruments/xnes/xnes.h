// The xnes instrument: a four-channel chip-style voice (two pulses, a 32-step triangle and
// noise) with step sequences, drawn envelopes, sweep, vibrato, and in mono mode chords and glide.
//
// Threads: construction, Params, ApplyVoiceMode and destruction on the main thread while
// nothing renders (song load, song writers); the voices render inside the mix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "instruments/common/chord.h"
#include "instruments/common/glide.h"
#include "instruments/common/stepclock.h"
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

class XnesVoice final : public Voice {
 public:
  // Draws the initial noise table and this voice's noise seed from the program's generator.
  explicit XnesVoice(XnesParams* block);

  int Render(AudioBlock& buffers, int frames) override;
  void NoteOn(int newNote, float newVelocity) override;
  void Release() override;
  void SlideTo(int newNote, int frames) override;

  XnesChannel channels[kXnesChannels];
  float noise[kXnesNoiseEntries];   // one noise cycle, each entry +1 or -1 after the first wrap
  float velocity = 0.0f;
  std::int32_t sampleCounter = 0;   // samples since the note-on (held at its maximum)
  StepClock stepClock;              // samples since the last sequence step
  Glide glide;                      // the mono-mode glide or a part's slide in progress
  float vibPhase = 0.0f;            // radians, 0..2 pi
  ChordMemory chord;                // mono mode: the notes that arrived together
  bool fresh = true;                // no note since construction or the last release
  XnesNoiseSource noiseSource;

 private:
  XnesParams* block_;
};

class Xnes final : public Instrument {
 public:
  // Block defaults (pulse 1 only, a square at the note's pitch); 16 voices.
  Xnes();

  ParamBlockView Params() override;

  // Voices in use: 1 in mono mode, else 16. Called when the block is loaded; tests call it
  // after changing monoMode. Main thread, while nothing renders.
  void ApplyVoiceMode();

  XnesParams block{};
  // Bytes of the block as loaded or to be written: kXnesParamBytes, or kXnesOldParamBytes for
  // the older block without reservedWord.
  std::int32_t storedBytes = kXnesParamBytes;
};

}  // namespace zek
