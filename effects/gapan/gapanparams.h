// The gapan parameter block: the byte image that a song file stores (1056, 1064 or 1068 bytes
// by file version) and automation drives.
//
// Any thread may read it; the main thread writes it while nothing renders (song load), knob
// automation between blocks, and Process pulls filter and pan toward their targets inside the
// mix.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "instruments/paramblock.h"

namespace zek {

static_assert(std::endian::native == std::endian::little, "song blocks are little-endian byte images");

constexpr int kEchoTableSize = 256;

// Every float is a knob. Nominal ranges are 0..1 unless stated.
struct GapanParams {
  float gain = 0.5f;         // output factor (2 x gain)^2; 0.5 is unity
  float pan = 0.5f;          // 0 left, 0.5 centre, 1 right
  std::uint8_t driveOn = 0;  // non-zero switches the drive stage on
  std::uint8_t padding[3] = {};
  std::int32_t driveMode = 0;  // 0 clip, 1 sine, 2 fold, other: gain only
  float drive = 0.25f;         // drive gain (4 x drive)^3; 0.25 is unity
  float echo = 0.0f;           // echo level; 0 or less switches the echo off
  float echoTime = 0.5f;       // longest echo delay: 100 + 65431 x echoTime frames
  float echoDensity = 0.5f;    // tap count 240 x echoDensity + 16
  float echoTable[kEchoTableSize] = {};  // places (entry j) and weights (j and 255 - j) tap j
  float filter = 0.0f;     // low-pass amount (stored from ZEK03); higher is a lower cut-off
  float resonance = 0.0f;  // low-pass resonance (stored from ZEK03)
  float highpass = 0.0f;   // high-pass amount (stored from ZEK04)
};

constexpr std::int32_t kGapanBlockBytesV1 = 1056;  // ZEK01, ZEK02
constexpr std::int32_t kGapanBlockBytesV3 = 1064;  // ZEK03: adds filter and resonance
constexpr std::int32_t kGapanBlockBytesV4 = 1068;  // ZEK04, ZEK05: adds highpass

static_assert(sizeof(GapanParams) == kGapanBlockBytesV4);
static_assert(offsetof(GapanParams, gain) == 0);
static_assert(offsetof(GapanParams, pan) == 4);
static_assert(offsetof(GapanParams, driveOn) == 8);
static_assert(offsetof(GapanParams, padding) == 9);
static_assert(offsetof(GapanParams, driveMode) == 12);
static_assert(offsetof(GapanParams, drive) == 16);
static_assert(offsetof(GapanParams, echo) == 20);
static_assert(offsetof(GapanParams, echoTime) == 24);
static_assert(offsetof(GapanParams, echoDensity) == 28);
static_assert(offsetof(GapanParams, echoTable) == 32);
static_assert(offsetof(GapanParams, filter) == kGapanBlockBytesV1);
static_assert(offsetof(GapanParams, resonance) == 1060);
static_assert(offsetof(GapanParams, highpass) == kGapanBlockBytesV3);

// The knobs of the block, in ascending offset.
inline constexpr FloatField kGapanFloatFields[] = {
    ZEK_FLOAT_FIELD(GapanParams, gain),
    ZEK_FLOAT_FIELD(GapanParams, pan),
    ZEK_FLOAT_FIELD(GapanParams, drive),
    ZEK_FLOAT_FIELD(GapanParams, echo),
    ZEK_FLOAT_FIELD(GapanParams, echoTime),
    ZEK_FLOAT_FIELD(GapanParams, echoDensity),
    ZEK_FLOAT_FIELD(GapanParams, echoTable),
    ZEK_FLOAT_FIELD(GapanParams, filter),
    ZEK_FLOAT_FIELD(GapanParams, resonance),
    ZEK_FLOAT_FIELD(GapanParams, highpass),
};
static_assert(FloatFieldsFit(kGapanFloatFields, sizeof(GapanParams)));

// The block size that a file of the given version index (0..4 for ZEK01..ZEK05) stores;
// 0 for an index outside that range.
constexpr std::int32_t GapanBlockBytes(int fileVersion) {
  if (fileVersion == 0 || fileVersion == 1) return kGapanBlockBytesV1;
  if (fileVersion == 2) return kGapanBlockBytesV3;
  if (fileVersion == 3 || fileVersion == 4) return kGapanBlockBytesV4;
  return 0;
}

}  // namespace zek
