// Objects of a registered type set up for the hostile-input render tests, and the check that
// everything they put out is a finite number.
//
// Main thread; the rendering here stands in for the mix.
#pragma once

#include <memory>
#include <string>

#include "types/blockbytes.h"
#include "types/registeredtype.h"
#include "types/soundfacts.h"

namespace zek::test {

// Writes the value into the parameter block inside a stored block of the kind.
void PokeBlock(std::string& block, TypeKind kind, const Poke& poke);
// Writes `value` into every float of the field, in a stored block or in the live block.
void SetField(std::string& block, TypeKind kind, const FloatField& field, float value);
void SetField(TypeObject& object, const FloatField& field, float value);

// A new object's newest block with the row's base settings (and its sample) written into it.
std::string SoundBlock(const RegisteredType& type, const SoundFacts& facts);
// A new object of the type loaded from the sequence's next block; effects then take what
// automation may need. Fails the test (and returns null) when the block is refused.
std::unique_ptr<TypeObject> NextLoaded(BlockSequence& blocks, const RegisteredType& type);

// Renders `blocks` blocks of 128 frames; "" when every sample of both channels is finite, else
// where the first one is not.
std::string RenderNonFinite(Instrument& instrument, int blocks);
// Processes `blocks` blocks of a stereo wave, then as many empty blocks for the tail; "" when
// every sample out is finite, else where the first one is not.
std::string ProcessNonFinite(Effect& effect, int blocks);

}  // namespace zek::test
