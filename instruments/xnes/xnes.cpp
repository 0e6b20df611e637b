// The xnes instrument (placeholder).
#include "instruments/xnes/xnes.h"

#include "songfile/knobfile.h"

namespace zek {

Xnes::Xnes() { SetTypeName("xnes"); }

bool Xnes::Load(std::FILE* file) {
  std::int32_t size = 0;
  kfreadplain(&size, 4, 1, file);
  kfskip(file, size);
  return true;
}

bool Xnes::WriteBlock(std::FILE*, int) { return false; }

}  // namespace zek
