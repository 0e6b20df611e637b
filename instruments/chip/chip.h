// The chip instrument: a drawn-wave oscillator with 16 voices (1 in mono mode).
//
// Threads: construction, Params and destruction on the main thread while nothing renders (song
// load, song writers). Rendering through the Instrument base.
#pragma once

#include "instruments/chip/chipparams.h"
#include "instruments/chip/chipvoice.h"
#include "instruments/instrument.h"

namespace zek {

constexpr int kChipVoices = 16;
// Stored block sizes (name and parameter block) that a song file may hold.
constexpr std::int32_t kChipBlockSize = 64 + kChipParamBytes;        // 3380
constexpr std::int32_t kChipOldBlockSize = 64 + kChipOldParamBytes;  // 3376

class Chip final : public Instrument {
 public:
  Chip();

  ParamBlockView Params() override;

  ChipParams block;
  std::int32_t storedParamBytes = kChipParamBytes;  // 3316, or 3312 from an older file

 protected:
  // Output held back and pitch passes run in pairs (ChipVoice::PairWith).
  void VoicesRendering() override;
  void VoicesRendered() override;

 private:
  VibratoBatchMemo vibratoBatches_;  // the voices' vibrato cosines, which chords and note starts share
  ChipHeldOutput heldOutput_;        // a chunk of output a voice holds back for the next voice's
};

}  // namespace zek
