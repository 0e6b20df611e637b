// The gapan effect (placeholder until its data model lands: loads by skipping its block).
#pragma once

#include "instruments/instrument.h"

namespace zek {

class Gapan final : public Effect {
 public:
  Gapan();
  int Process(AudioBlock& block) override;
  bool Load(std::FILE* file, int versionIndex) override;
  bool WriteBlock(std::FILE* file, int versionIndex) override;
};

}  // namespace zek
