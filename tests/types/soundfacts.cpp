// The sound facts of every registered type, one row per type key.
#include "types/soundfacts.h"

namespace zek::test {
namespace {

Poke F32(std::int32_t offset, float value) { return {offset, FieldType::Float, double(value)}; }
Poke U8(std::int32_t offset, std::uint8_t value) { return {offset, FieldType::Byte, double(value)}; }

const SoundFacts kFacts[] = {
    // Channels 2..4 (the other pulse, triangle, noise) switched on beside pulse 1; quantized levels in turn.
    {"xnes", {},
     {F32(548, 1.0f), F32(552, 1.0f), F32(556, 1.0f), F32(4784, 0.05f), F32(4760, 0.5f)},
     4749, FieldType::Byte, {0, 1}, -1, {0, 136, 272, 408}, 4744},
    // Glide, vibrato and smoothing on; crushed output in turn.
    {"chip", {}, {F32(3304, 0.05f), F32(3280, 0.5f), U8(3309, 1)}, 3308, FieldType::Byte, {0, 1}, -1, {0}, 3264},
    {"protobass", {}, {}, -1, FieldType::Byte, {}, -1, {}, -1},
    // Slot 0 holds the default tone; notes of pitch class 0 play it.
    {"swave", {}, {}, -1, FieldType::Byte, {}, -1, {}, -1},
    // A looping sample (loop end at 0.8); glide, vibrato and smoothing on; crushed output in turn.
    {"vsmp", {U8(2284, 1), F32(2272, 0.8f)}, {F32(2252, 0.05f), F32(2228, 0.5f), U8(2257, 1)}, 2256, FieldType::Byte,
     {0, 1}, 2288, {0}, 2212},
    // Every stage on (drive, echo, low-pass with resonance, high-pass); the four drive modes in turn.
    {"gapan", {},
     {U8(8, 1), F32(20, 0.4f), F32(1056, 0.3f), F32(1060, 0.5f), F32(1064, 0.05f)},
     12, FieldType::Int32, {0, 1, 2, 3}, -1, {}, -1},
};

}  // namespace

const SoundFacts* FindSoundFacts(const std::string& key) {
  for (const SoundFacts& facts : kFacts) {
    if (facts.key == key) return &facts;
  }
  return nullptr;
}

}  // namespace zek::test
