// The types a song file can name, in one table per kind: each row is a type key (in the order
// keys are matched) with the factory that builds an object of the type, the loader and writer
// of its block (songfile/blocks/), and what building one takes at most. Adding a type is one
// row and one folder. Also the creation of instruments and effects from a song file.
//
// Main thread, during the song load, or from song writers, tools and tests while nothing
// renders.
#pragma once

#include <cstdint>
#include <span>

#include "songfile/blocks/blockframe.h"

namespace zek {

struct Gearstack;
class Instrument;
class Effect;
class SongReader;
class KnobWriter;

struct InstrumentType {
  const char* key;
  Instrument* (*make)();
  // Reads the block after its stored size into an object that `make` built.
  bool (*load)(Instrument& instrument, SongReader& reader, const StoredBlock& stored);
  // Writes type key, size and block as `load` reads them in a file of the given version.
  bool (*write)(Instrument& instrument, KnobWriter& writer, int versionIndex);
  std::int64_t bytes;  // what building one takes at most, counted against the load's budget
};

struct EffectType {
  const char* key;
  Effect* (*make)();
  bool (*load)(Effect& effect, SongReader& reader, const StoredBlock& stored);
  bool (*write)(Effect& effect, KnobWriter& writer, int versionIndex);
  std::int64_t bytes;  // the object and what its constructor allocates; the echo rings are taken by the loader
};

// Every type, in the order keys are matched.
std::span<const InstrumentType> InstrumentTypes();
std::span<const EffectType> EffectTypes();
// The type whose key matches exactly; null for an unknown key.
const InstrumentType* FindInstrumentType(const char* typeKey);
const EffectType* FindEffectType(const char* typeKey);

// A new object of the type whose key matches exactly; null for an unknown key.
Instrument* MakeInstrument(const char* typeKey);
Effect* MakeEffect(const char* typeKey);

// Problems met in the current load, counted while below 5 (each logs a line while counted).
extern std::int32_t loadWarnings;

// Reads a type key and the instrument block after it. True when the instrument exists and
// accepted its block.
bool CreateInstrument(Gearstack& gearstack, SongReader& reader, int versionIndex);
// Reads a type key and the effect block after it into chain entry k (0..31).
bool CreateEffect(Gearstack& gearstack, int k, SongReader& reader, int versionIndex);

// Reads the stored size and the block that follow an object's type key with the loader of the
// object's type, knobs found in it binding to it. A type not in the tables has its block
// skipped by its size (false).
bool LoadInstrumentBlock(Instrument& instrument, SongReader& reader, int versionIndex);
bool LoadEffectBlock(Effect& effect, SongReader& reader, int versionIndex);
// Writes an object's type key, block size and block with the writer of its type. A type not in
// the tables writes its parameter block (Params()) plainly as a raw block.
bool WriteInstrumentBlock(Instrument& instrument, KnobWriter& writer, int versionIndex);
bool WriteEffectBlock(Effect& effect, KnobWriter& writer, int versionIndex);

}  // namespace zek
