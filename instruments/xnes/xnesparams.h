// The xnes parameter block: the byte image the song file stores (4792 bytes, or 4788 in the
// older block without reservedWord), its defaults, and which of its fields are knobs.
//
// Threads: any; the block itself is written by the loader and by knob automation between
// blocks, and its display fields by the voices while they render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "instruments/paramblock.h"

namespace zek {

constexpr int kXnesChannels = 4;      // pulse 1, pulse 2, triangle, noise
constexpr int kXnesSteps = 32;
constexpr int kXnesEnvelopes = 6;     // volume of the four channels, then duty of the two pulses
constexpr int kXnesEnvPoints = 170;
constexpr int kXnesNoiseEntries = 16;
constexpr int kXnesTriangleEntries = 32;
constexpr std::int32_t kXnesRestStep = 999;  // a step value that cuts the channel
constexpr std::int32_t kXnesParamBytes = 4792;
constexpr std::int32_t kXnesOldParamBytes = 4788;

// One channel's step sequence of semitone offsets (-24..24, or 999 to cut the channel).
struct XnesSequence {
  std::int32_t steps[kXnesSteps];
  std::int32_t lastStep;   // index of the last step before the sequence loops
  std::int32_t shownStep;  // the render writes the current step here; never read back
};
static_assert(sizeof(XnesSequence) == 136);

// Byte flags are bytes, not bool, so that any stored value is a valid object.
struct XnesParams {
  XnesSequence sequences[kXnesChannels];
  float chanVolume[kXnesChannels];     // exactly 0 switches the channel off
  float dutyBase[kXnesChannels];       // base duty of the pulses (entries 2, 3 unused)
  float chanReserved[kXnesChannels];   // not played
  float envTables[kXnesEnvelopes][kXnesEnvPoints];
  float envLoopEnd[kXnesEnvelopes];    // end of the held loop, envelope position 0..1
  float envLoopStart[kXnesEnvelopes];  // start of the held loop
  float envShownPos[kXnesEnvelopes];   // the render writes each envelope position here
  float stepSpeed;                     // step clock rate
  std::uint8_t stepLoop;               // nonzero: the sequence or chord starts again after its end
  std::uint8_t quantize;               // nonzero: 16 volume steps, three duties, fixed triangle
  std::uint8_t padding1[2];
  float pitchDelay;                    // delay before sweep and vibrato act
  float sweep;                         // pitch sweep; 0.5 is none
  float vibDepth;
  float vibRate;
  float envSpeed;                      // envelope speed while the note is held
  float releaseSpeed;                  // envelope speed after the release
  float reservedKnob;                  // not played
  std::uint8_t monoMode;               // nonzero: one voice, chords and glide
  std::uint8_t padding2[3];
  float glide;                         // glide time in mono mode
  std::int32_t reservedWord;           // not played; absent from the older block
};
static_assert(sizeof(XnesParams) == kXnesParamBytes);
static_assert(offsetof(XnesParams, sequences) == 0);
static_assert(offsetof(XnesParams, chanVolume) == 544);
static_assert(offsetof(XnesParams, dutyBase) == 560);
static_assert(offsetof(XnesParams, chanReserved) == 576);
static_assert(offsetof(XnesParams, envTables) == 592);
static_assert(offsetof(XnesParams, envLoopEnd) == 4672);
static_assert(offsetof(XnesParams, envLoopStart) == 4696);
static_assert(offsetof(XnesParams, envShownPos) == 4720);
static_assert(offsetof(XnesParams, stepSpeed) == 4744);
static_assert(offsetof(XnesParams, stepLoop) == 4748);
static_assert(offsetof(XnesParams, quantize) == 4749);
static_assert(offsetof(XnesParams, pitchDelay) == 4752);
static_assert(offsetof(XnesParams, sweep) == 4756);
static_assert(offsetof(XnesParams, vibDepth) == 4760);
static_assert(offsetof(XnesParams, vibRate) == 4764);
static_assert(offsetof(XnesParams, envSpeed) == 4768);
static_assert(offsetof(XnesParams, releaseSpeed) == 4772);
static_assert(offsetof(XnesParams, reservedKnob) == 4776);
static_assert(offsetof(XnesParams, monoMode) == 4780);
static_assert(offsetof(XnesParams, glide) == 4784);
static_assert(offsetof(XnesParams, reservedWord) == 4788);

// The knobs of the block, in ascending offset.
inline constexpr FloatField kXnesFloatFields[] = {
    ZEK_FLOAT_FIELD(XnesParams, chanVolume),
    ZEK_FLOAT_FIELD(XnesParams, dutyBase),
    ZEK_FLOAT_FIELD(XnesParams, chanReserved),
    ZEK_FLOAT_FIELD(XnesParams, envTables),
    ZEK_FLOAT_FIELD(XnesParams, envLoopEnd),
    ZEK_FLOAT_FIELD(XnesParams, envLoopStart),
    ZEK_FLOAT_FIELD(XnesParams, envShownPos),
    ZEK_FLOAT_FIELD(XnesParams, stepSpeed),
    ZEK_FLOAT_FIELD(XnesParams, pitchDelay),
    ZEK_FLOAT_FIELD(XnesParams, sweep),
    ZEK_FLOAT_FIELD(XnesParams, vibDepth),
    ZEK_FLOAT_FIELD(XnesParams, vibRate),
    ZEK_FLOAT_FIELD(XnesParams, envSpeed),
    ZEK_FLOAT_FIELD(XnesParams, releaseSpeed),
    ZEK_FLOAT_FIELD(XnesParams, reservedKnob),
    ZEK_FLOAT_FIELD(XnesParams, glide),
};
static_assert(FloatFieldsFit(kXnesFloatFields, sizeof(XnesParams)));

inline std::span<const FloatField> XnesFloatFields() { return kXnesFloatFields; }

// Fills the block with the constructor defaults.
void SetXnesDefaults(XnesParams& block);

}  // namespace zek
