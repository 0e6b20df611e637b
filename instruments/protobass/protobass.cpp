// The protobass instrument (placeholder).
#include "instruments/protobass/protobass.h"

#include "songfile/knobfile.h"

namespace zek {

Protobass::Protobass() { SetTypeName("protobass"); }

bool Protobass::Load(std::FILE* file) {
  std::int32_t size = 0;
  kfreadplain(&size, 4, 1, file);
  kfskip(file, size);
  return true;
}

bool Protobass::WriteBlock(std::FILE*, int) { return false; }

}  // namespace zek
