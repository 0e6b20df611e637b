// The swave parameter block: the 240-byte image that a song file stores (little-endian), and
// its knobs.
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

constexpr int kSwaveSlots = 12;  // slot k plays the notes of pitch class k (0 = C .. 11 = B)

// The floats are knobs; the ints are fixed once loaded.
struct SwaveParams {
  float level[kSwaveSlots];               // gain 2 x level (0.5 = unity)
  float speed[kSwaveSlots];               // sample frames per output frame = 0.2 + 0.8 (2 speed)^2
  std::int32_t frameCount[kSwaveSlots];   // frames of the slot's sample; 0 or less: empty
  std::int32_t triggerMark[kSwaveSlots];  // carried in the file, not played
  std::uint32_t dataRef[kSwaveSlots];     // the saving program's sample addresses; meaningless here
};
static_assert(sizeof(SwaveParams) == 240);
static_assert(offsetof(SwaveParams, level) == 0);
static_assert(offsetof(SwaveParams, speed) == 48);
static_assert(offsetof(SwaveParams, frameCount) == 96);
static_assert(offsetof(SwaveParams, triggerMark) == 144);
static_assert(offsetof(SwaveParams, dataRef) == 192);

// The knobs of the block, in ascending offset.
inline constexpr FloatField kSwaveFloatFields[] = {
    ZEK_FLOAT_FIELD(SwaveParams, level),
    ZEK_FLOAT_FIELD(SwaveParams, speed),
};
static_assert(FloatFieldsFit(kSwaveFloatFields, sizeof(SwaveParams)));

}  // namespace zek
