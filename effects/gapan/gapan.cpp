// The gapan effect (placeholder).
#include "effects/gapan/gapan.h"

#include "songfile/knobfile.h"

namespace zek {

Gapan::Gapan() { SetTypeName("gapan"); }

int Gapan::Process(AudioBlock&) { return 0; }

bool Gapan::Load(std::FILE* file, int) {
  std::int32_t size = 0;
  kfreadplain(&size, 4, 1, file);
  kfskip(file, size);
  return true;
}

bool Gapan::WriteBlock(std::FILE*, int) { return false; }

}  // namespace zek
