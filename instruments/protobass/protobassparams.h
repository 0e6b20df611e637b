// The protobass parameter block: the 40-byte image that a song file stores and automation drives.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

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

}  // namespace zek
