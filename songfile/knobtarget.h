// Where a bound knob lives: the song's tempo or volume, or a float field of the parameter
// block of an instrument or effect of the song model. For reports and tests.
//
// Main thread, while nothing renders or after a load.
#pragma once

#include <cstdint>
#include <string>

namespace zek {

enum class KnobOwner { None, Song, Instrument, Effect };

struct KnobTarget {
  KnobOwner owner = KnobOwner::None;  // None: the address is no knob of the loaded song
  int slot = -1;                      // gearstack slot (instrument and effect knobs)
  int effect = -1;                    // chain entry (effect knobs)
  std::int32_t offset = -1;           // bytes into the parameter block
  std::string field;                  // "tempo", "volume", "cutoff", "echoTable[5]", ...
};

KnobTarget FindKnobTarget(const float* knob);

}  // namespace zek
