// The chip instrument: a drawn-wave oscillator with 16 voices (1 in mono mode).
//
// Threads: construction, Load, Save, WriteBlock and destruction on the main thread while
// nothing renders (song load, song writers); Params() likewise. Rendering through the
// Instrument base.
#pragma once

#include <cstdio>

#include "instruments/chip/chipparams.h"
#include "instruments/chip/chipvoice.h"
#include "instruments/instrument.h"

namespace zek {

constexpr int kChipVoices = 16;
// Stored block sizes (name and parameter block) that Load accepts.
constexpr std::int32_t kChipBlockSize = 64 + kChipParamBytes;        // 3380
constexpr std::int32_t kChipOldBlockSize = 64 + kChipOldParamBytes;  // 3376

class Chip final : public Instrument {
 public:
  Chip();

  // Writes type key, 3380, name and the whole 3316-byte block.
  bool Save(std::FILE* file) override;
  // Reads a 3380- or 3376-byte block; any other size is skipped, logged, and gives false.
  bool Load(std::FILE* file) override;
  // Writes type key, size, name and block in the size that was loaded (3380 for a new one).
  bool WriteBlock(std::FILE* file, int versionIndex) override;
  ParamBlockView Params() override;

  ChipParams block;
  std::int32_t storedParamBytes = kChipParamBytes;  // 3316, or 3312 from an older file
};

}  // namespace zek
