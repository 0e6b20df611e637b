// The vsmp instrument (placeholder).
#include "instruments/vsmp/vsmp.h"

#include "songfile/knobfile.h"

namespace zek {

Vsmp::Vsmp() { SetTypeName("vsmp"); }

bool Vsmp::Load(std::FILE* file) {
  std::int32_t size = 0;
  kfreadplain(&size, 4, 1, file);
  kfskip(file, size);
  return true;
}

bool Vsmp::WriteBlock(std::FILE*, int) { return false; }

}  // namespace zek
