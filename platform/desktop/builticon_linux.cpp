// The built-in icon's pixmaps, generated from dist/zekplay.svg during the build.
#include "platform/desktop/builticon.h"

#include <iterator>

namespace zek {
namespace {
#include "builticonpixmaps.inc"
}  // namespace

const IconPixmap* BuiltinIconPixmaps(int* count) {
  *count = static_cast<int>(std::size(kBuiltinPixmaps));
  return kBuiltinPixmaps;
}

}  // namespace zek
