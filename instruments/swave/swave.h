// The swave instrument: twelve one-shot sample slots, one per pitch class, played at each
// slot's own speed and level whatever the note's octave. Mono.
//
// Threads: construction, Params and destruction on the main thread while nothing renders (song
// load, song writers); the voices render inside the mix.
#pragma once

#include <cstdint>
#include <vector>

#include "instruments/instrument.h"
#include "instruments/swave/swaveparams.h"
#include "instruments/swave/swavespan.h"
#include "instruments/swave/swavevoice.h"

namespace zek {

// Longest sample a slot keeps: a float play position still reaches every frame up to here.
constexpr std::int32_t kSwaveMaxFrames = 1 << 24;

class Swave final : public Instrument {
 public:
  // Slot 0 holds a 5000-frame default tone (about 351 Hz, fading out); 32 voices.
  Swave();

  ParamBlockView Params() override;

  SwaveParams block{};
  // The live samples, values nominally in [-1, 1]; slot k holds frameCount[k] floats when that
  // is positive, else none.
  std::vector<float> samples[kSwaveSlots];
};

}  // namespace zek
