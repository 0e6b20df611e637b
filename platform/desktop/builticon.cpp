// A stand-in for the drawn icon: a plain disc with a ring, made at each size on first use.
#include "platform/desktop/builticon.h"

#include <array>
#include <cmath>
#include <vector>

namespace zek {
namespace {

constexpr std::array<int, 4> kSizes = {16, 22, 32, 48};

// Coverage is the share of the pixel inside the disc edge: 1 well inside, 0 well outside, falling
// linearly over one pixel around the radius. For size 16 (centre 8, radius 7.5), pixel (0, 7) lies
// at distance about 7.52, so its coverage is about 0.48.
std::vector<unsigned char> Disc(int size) {
  std::vector<unsigned char> argb(static_cast<std::size_t>(size) * size * 4);
  const double centre = size / 2.0;
  const double radius = size / 2.0 - 0.5;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
      const double coverage = std::fmin(1.0, std::fmax(0.0, radius - distance + 0.5));
      // The ring covers distances between 45% and 65% of the radius and takes one colour, the rest
      // another; only alpha shapes the outer edge.
      const bool ring = distance > radius * 0.45 && distance < radius * 0.65;
      unsigned char* pixel = &argb[(static_cast<std::size_t>(y) * size + x) * 4];
      pixel[0] = static_cast<unsigned char>(std::lround(coverage * 255.0));
      pixel[1] = ring ? 0xF0 : 0x1E;
      pixel[2] = ring ? 0xF0 : 0x88;
      pixel[3] = ring ? 0xF0 : 0x96;
    }
  }
  return argb;
}

}  // namespace

// C++ builds these statics once, on the first call, even with concurrent callers; the pixmaps
// point into the images, which last until the program ends.
const IconPixmap* BuiltinIconPixmaps(int* count) {
  static const std::array<std::vector<unsigned char>, kSizes.size()> images = {Disc(kSizes[0]), Disc(kSizes[1]),
                                                                              Disc(kSizes[2]), Disc(kSizes[3])};
  static const std::array<IconPixmap, kSizes.size()> pixmaps = {
      IconPixmap{kSizes[0], kSizes[0], images[0].data()}, IconPixmap{kSizes[1], kSizes[1], images[1].data()},
      IconPixmap{kSizes[2], kSizes[2], images[2].data()}, IconPixmap{kSizes[3], kSizes[3], images[3].data()}};
  *count = static_cast<int>(pixmaps.size());
  return pixmaps.data();
}

}  // namespace zek
