// Drawn envelopes of the chip-style voices (chip, vsmp, xnes): a position 0..1 that climbs at
// the held speed and loops between a loop start and end while the note is held, then climbs
// at the release speed to 1; the level is read from a 170-point table at that position.
//
// Any thread (pure functions).
#pragma once

#include <cmath>
#include <cstdint>

#include "instruments/common/knobs.h"

namespace zek {

constexpr std::int32_t kEnvelopePoints = 170;

// Envelope positions per frame for a speed knob: knob^2 x 0.0005. NaN gives 0 (the envelope
// stands still); absurd values are limited so that positions stay finite.
inline float EnvelopeSpeed(float knob) {
  const float k = ClampOr(knob, -1000.0f, 1000.0f, 0.0f);
  return k * k * 0.0005f;
}

// The sustain loop as it is applied: NaN ends act as the end of the envelope (1) and NaN starts
// as the loop end (no loop). A start at or after the end holds the position at the end.
struct EnvelopeLoop {
  float start = 0.0f;
  float end = 1.0f;

  static EnvelopeLoop From(float loopStart, float loopEnd) {
    EnvelopeLoop loop;
    loop.end = ClampOr(loopEnd, -1.0e6f, 1.0e6f, 1.0f);
    loop.start = ClampOr(loopStart, -1.0e6f, 1.0e6f, loop.end);
    return loop;
  }
  // One held frame: the position climbs and, past the loop end, goes back by the loop length.
  float AdvanceHeld(float pos, float speed) const {
    pos += speed;
    if (pos > end) {
      const float length = end - start;
      if (!(length > 0.0f)) return end;
      pos -= length;
      if (pos > end) pos = start + std::fmod(pos - start, length);  // speeds beyond the loop
    }
    return pos;
  }
};

// Table index for a position: round(pos x 170), at most 169 and never below 0.
inline std::int32_t EnvelopeIndex(float pos) {
  if (!(pos > 0.0f)) return 0;
  if (pos >= 1.0f) return kEnvelopePoints - 1;
  const auto index = static_cast<std::int32_t>(RoundEven(pos * 170.0f));
  return index < kEnvelopePoints - 1 ? index : kEnvelopePoints - 1;
}

// The envelope level: table[min(round(pos x 170), 169)] while the position is below 1, else 0.
inline float EnvelopeLevel(const float* table, float pos) {
  return pos < 1.0f ? table[EnvelopeIndex(pos)] : 0.0f;
}

}  // namespace zek
