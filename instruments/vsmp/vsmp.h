// The vsmp instrument (placeholder until its data model lands: loads by skipping its block).
#pragma once

#include "instruments/instrument.h"

namespace zek {

class Vsmp final : public Instrument {
 public:
  Vsmp();
  bool Load(std::FILE* file) override;
  bool WriteBlock(std::FILE* file, int versionIndex) override;
};

}  // namespace zek
