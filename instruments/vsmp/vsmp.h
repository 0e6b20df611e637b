// The vsmp instrument: one stored sample played by 16 voices (1 in mono mode).
//
// Threads: construction, Load, WriteBlock and destruction on the main thread while nothing
// renders (song load, song writers); Params() likewise. Rendering through the Instrument base.
#pragma once

#include <cstdio>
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

  // Writes nothing: the player never saves vsmp blocks.
  bool Save(std::FILE* file) override;
  // Reads the size (ignored: one layout in every version), the name, the parameter block and
  // the sample. False when the file cannot hold the block or its sample, or the load's memory
  // budget cannot hold the sample (the file is refused).
  bool Load(std::FILE* file) override;
  // Writes type key, size, name, block and sample as Load reads them (any version).
  bool WriteBlock(std::FILE* file, int versionIndex) override;
  ParamBlockView Params() override;

  // Replaces the sample (tests and song writers): `frames` values, each -1..1.
  void SetSample(const float* values, std::int32_t frames);

  VsmpParams block;

 private:
  std::vector<float> sampleData_;  // the live sample; block.dataRef is only the stored address
  VsmpSample sample_;
};

}  // namespace zek
