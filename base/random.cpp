// The shared linear congruential generator. Its whole state is this one word.
#include "base/random.h"

namespace zek {
namespace {
std::uint32_t state = 1;
bool seedFixed = false;
}  // namespace

int rand() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7fffu);
}

void srand(std::uint32_t seed) {
  if (!seedFixed) state = seed;
}

void fixrandseed(std::uint32_t seed) {
  state = seed;
  seedFixed = true;
}

void unfixrandseed() { seedFixed = false; }

}  // namespace zek
