// What each registered type needs, beyond its defaults, for the hostile-input render tests to
// reach every path a bad value could take: settings that must hold for it to sound at all (a
// sample for a sampler), settings that switch on its optional stages, and where its step
// sequences lie. Offsets are bytes into the stored parameter block.
//
// Constant tables; the tests read them on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "types/newobjectfacts.h"

namespace zek::test {

struct Poke {
  std::int32_t offset;
  FieldType type;
  double value;
};

struct SoundFacts {
  std::string key;
  // Held in every case: what the type needs to make any sound.
  std::vector<Poke> base;
  // Held while single knobs go bad: optional stages switched on (glide, vibrato, smoothing,
  // echo), so that a bad knob meets them.
  std::vector<Poke> exercise;
  // A switch whose settings the cases take in turn (crushed or clean output, drive modes).
  std::int32_t variationOffset = -1;
  FieldType variationType = FieldType::Byte;
  std::vector<double> variationValues;
  // The stored frame count of a sample that follows the parameter block; -1: none. The tests
  // store a short looping sine there.
  std::int32_t sampleCountOffset = -1;
  // Step sequences: 32 int32 steps, then the int32 index of the last step.
  std::vector<std::int32_t> sequences;
  std::int32_t stepSpeedOffset = -1;
};

// The row for the type key; null when the table has none.
const SoundFacts* FindSoundFacts(const std::string& key);

}  // namespace zek::test
