// The xnes instrument: a four-channel chip-style voice (two pulses, a 32-step triangle and
// noise) with step sequences, drawn envelopes, sweep, vibrato, and in mono mode chords and glide.
//
// Threads: construction, Params, ApplyVoiceMode and destruction on the main thread while
// nothing renders (song load, song writers); the voices render inside the mix.
#pragma once

#include <cstdint>

#include "instruments/instrument.h"
#include "instruments/xnes/xnesparams.h"
#include "instruments/xnes/xnesvoice.h"

namespace zek {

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

 protected:
  // Pairs the voices that will render the coming block, each with the next (XnesVoice::PairWith).
  void VoicesRendering() override;

 private:
  VibratoBatchMemo vibratoBatches_;  // the voices' vibrato cosines, which chords and note starts share
};

}  // namespace zek
