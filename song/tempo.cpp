// songTempo to beats per minute to frames per 1600 ticks, in the stored program's arithmetic.
#include "song/tempo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/debuglog.h"
#include "base/notetable.h"
#include "song/songmodel.h"

namespace zek {

void SetTempo() {
  double tempo = songTempo;
  if (std::isnan(tempo)) {
    debuglog("song: tempo is not a number, playing at 0.5");
    tempo = 0.5;
  } else if (tempo < 0.0 || tempo > 1.0) {
    debuglog("song: tempo %f outside 0..1, clamped", tempo);
    tempo = std::clamp(tempo, 0.0, 1.0);
  }
  // Within 0..1 every step below stays positive: c is 12448..50848, bpm 52..213.
  const auto r = static_cast<std::int64_t>(std::nearbyint(-6000.0 * (1.0 - tempo) * (1.0 - tempo)));
  const std::int64_t a = 1945 - r;
  const std::int64_t c = a * 10240 / 1600;
  const double bpm = std::nearbyint(2646000.0 / static_cast<double>(c));
  const double oneSixtieth = static_cast<double>(0.016666668f);
  framesPer1600Ticks = static_cast<std::int32_t>(std::nearbyint(6890.625 / (bpm * oneSixtieth)));
}

}  // namespace zek
