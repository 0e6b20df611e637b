// The vsmp instrument: one stored sample played by 16 voices (1 in mono mode).
//
// Threads: construction, Params, SetSample, TakeSample and destruction on the main thread while
// nothing renders (song load, song writers). Rendering through the Instrument base.
#pragma once

#include <vector>

#include "instruments/instrument.h"
#include "instruments/vsmp/vsmpparams.h"
#include "instruments/vsmp/vsmpvoice.h"

namespace zek {

constexpr int kVsmpVoices = 16;

// Sample values are stored as signed 16-bit numbers of this unit (the float nearest 1/32767).
constexpr float kVsmpSampleUnit = 3.0518509e-05f;

class Vsmp final : public Instrument {
 public:
  Vsmp();

  ParamBlockView Params() override;

  // Replaces the sample (tests and song writers): `frames` values, each -1..1; sampleCount
  // becomes `frames`.
  void SetSample(const float* values, std::int32_t frames);
  // Takes `values` as the sample as they stand (a loaded sample, already in the stored range);
  // sampleCount is left as the block holds it.
  void TakeSample(std::vector<float> values);
  const std::vector<float>& Sample() const { return sampleData_; }

  VsmpParams block;

 protected:
  void VoicesRendering() override { heldOutput_.collecting = true; }
  void VoicesRendered() override;

 private:
  std::vector<float> sampleData_;  // the live sample; block.dataRef is only the stored address
  VsmpSample sample_;
  VibratoBatchMemo vibratoBatches_;  // the voices' vibrato cosines, which chords and note starts share
  VsmpHeldOutput heldOutput_;        // a stretch of output a voice holds back for the next voice's
};

}  // namespace zek
