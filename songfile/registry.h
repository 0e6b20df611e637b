// Turns the type key in front of each stored instrument and effect into a new object that
// reads its own block. Main thread, during the song load.
#pragma once

#include <cstdint>
#include <cstdio>

namespace zek {

struct Gearstack;
class Instrument;
class Effect;

// Problems met in the current load, counted while below 5 (each logs a line while counted).
extern std::int32_t loadWarnings;

// Reads a type key and the instrument block after it. True when the instrument exists and
// accepted its block.
bool CreateInstrument(Gearstack& gearstack, std::FILE* file);
// Reads a type key and the effect block after it into chain entry k (0..31).
bool CreateEffect(Gearstack& gearstack, int k, std::FILE* file, int versionIndex);

// A new object of the type whose key matches exactly; null for an unknown key.
Instrument* MakeInstrument(const char* typeKey);
Effect* MakeEffect(const char* typeKey);

}  // namespace zek
