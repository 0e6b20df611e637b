// The swave instrument (placeholder).
#include "instruments/swave/swave.h"

#include "songfile/knobfile.h"

namespace zek {

Swave::Swave() { SetTypeName("swave"); }

bool Swave::Load(std::FILE* file) {
  std::int32_t size = 0;
  kfreadplain(&size, 4, 1, file);
  kfskip(file, size);
  return true;
}

bool Swave::WriteBlock(std::FILE*, int) { return false; }

}  // namespace zek
