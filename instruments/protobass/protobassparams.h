// The protobass parameter block: the 40-byte image that a song file stores and automation drives.
//
// Any thread may read it; the main thread writes it while nothing renders (song load), knob
// automation between blocks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "instruments/paramblock.h"

namespace zek {

static_assert(std::endian::native == std::endian::little, "song blocks are little-endian byte images");

// Every float is a knob (read by the voices between and within blocks, written by automation
// between blocks). Knob values are nominally 0..1.
struct ProtobassParams {
  float cutoff = 0.0f;     // base cutoff: the cutoff value rests at 512 x cutoff^2
  float resonance = 1.0f;  // ring decay length; also how much of the plain shape is heard
  float envMod = 0.5f;     // the note envelope raises the cutoff by up to 200 x envMod
  float envDecay = 0.2f;   // note envelope speed: it ends after 1000 / envDecay^2 samples
  float envCurve = 0.0f;   // note envelope curvature: exponent 0.5 + 3 x envCurve^2
  // The saving program's references to its five tables. They carry no information; this
  // program keeps them 0 and holds its live table pointer beside the block.
  std::uint32_t shapeTables[5] = {};
};

constexpr std::int32_t kProtobassParamBytes = 40;
static_assert(sizeof(ProtobassParams) == kProtobassParamBytes);
static_assert(offsetof(ProtobassParams, cutoff) == 0);
static_assert(offsetof(ProtobassParams, resonance) == 4);
static_assert(offsetof(ProtobassParams, envMod) == 8);
static_assert(offsetof(ProtobassParams, envDecay) == 12);
static_assert(offsetof(ProtobassParams, envCurve) == 16);
static_assert(offsetof(ProtobassParams, shapeTables) == 20);

// The knobs of the block, in ascending offset.
inline constexpr FloatField kProtobassFloatFields[] = {
    ZEK_FLOAT_FIELD(ProtobassParams, cutoff),
    ZEK_FLOAT_FIELD(ProtobassParams, resonance),
    ZEK_FLOAT_FIELD(ProtobassParams, envMod),
    ZEK_FLOAT_FIELD(ProtobassParams, envDecay),
    ZEK_FLOAT_FIELD(ProtobassParams, envCurve),
};
static_assert(FloatFieldsFit(kProtobassFloatFields, sizeof(ProtobassParams)));

}  // namespace zek
