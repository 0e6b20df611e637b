// The chip parameter block: a byte image of 3316 bytes (3312 in older files, which lack the
// last field) that song files store whole, so its order, widths and padding are part of the
// file format. Any float in it may be a knob. The "shown" fields are written by the voices
// while they play, for an editor's display; playback never reads them back.
//
// Any thread may read it; the main thread writes it while nothing renders (song load), knob
// automation between blocks, and the voices write the shown fields inside the mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "instruments/paramblock.h"

namespace zek {

struct ChipParams {
  std::int32_t steps[32];       // transposition in semitones (-24..24) or 999 = rest
  std::int32_t lastStep;        // index of the last step of the sequence
  std::int32_t stepShown;       // written by the voices: the current step
  float level;                  // 0 or less silences; exactly 0 also stops voices after 501 frames
  float baseWidth;              // width floor: width = 1 - (1 - w) x (1 - baseWidth)
  float reserved144;            // not used in playback (0.5)
  float widthShown;             // written by the voices at every cycle start: the cycle's width
  std::int32_t cycleMark;       // written 0 by the voices at every cycle start
  float envTable[256];          // amplitude envelope over position 0..1; entries 0..169 used
  float widthTable[256];        // width envelope over position 0..1; entries 0..169 used
  float waveTable[256];         // the waveform; a cycle plays its last windowLength entries
  float envLoopEnd[3];          // sustain loop end: [0] amplitude, [1] width; [2] unused
  float envLoopStart[3];        // sustain loop start, same indexing
  float envShown[3];            // written by the voices: envelope, width and wave read positions
  float stepSpeed;              // step rate knob (0.75: 1548 frames per step)
  std::uint8_t stepLoop;        // non-zero: the sequence (and chord walk) starts over
  std::uint8_t pad3269[3];
  float pitchDelay;             // drift and vibrato start pitchDelay^2 x 80000 frames in
  float drift;                  // 0.5 none; above rises, below falls
  float vibDepth;               // used cubed; 0 = no vibrato
  float vibRate;                // (vibRate + 0.2)^2 x 0.003 radians per frame
  float envSpeed;               // both envelopes while held: envSpeed^2 x 0.0005 per frame
  float releaseSpeed;           // after release: releaseSpeed^2 x 0.0005 per frame
  float reserved3296;           // not used in playback (0.5)
  std::uint8_t monoMode;        // non-zero: one voice, chords and glide
  std::uint8_t pad3301[3];
  float glide;                  // mono glide: round(glide x 20000) frames; off at 0.01 or less
  std::uint8_t crush;           // non-zero: delta-modulated output
  std::uint8_t smooth;          // non-zero: output smoothing filter
  std::uint8_t pad3310[2];
  std::int32_t reserved3312;    // not used in playback (7); absent from 3312-byte blocks
};

constexpr std::int32_t kChipParamBytes = 3316;
constexpr std::int32_t kChipOldParamBytes = 3312;

static_assert(sizeof(ChipParams) == kChipParamBytes);
static_assert(offsetof(ChipParams, steps) == 0);
static_assert(offsetof(ChipParams, lastStep) == 128);
static_assert(offsetof(ChipParams, stepShown) == 132);
static_assert(offsetof(ChipParams, level) == 136);
static_assert(offsetof(ChipParams, baseWidth) == 140);
static_assert(offsetof(ChipParams, reserved144) == 144);
static_assert(offsetof(ChipParams, widthShown) == 148);
static_assert(offsetof(ChipParams, cycleMark) == 152);
static_assert(offsetof(ChipParams, envTable) == 156);
static_assert(offsetof(ChipParams, widthTable) == 1180);
static_assert(offsetof(ChipParams, waveTable) == 2204);
static_assert(offsetof(ChipParams, envLoopEnd) == 3228);
static_assert(offsetof(ChipParams, envLoopStart) == 3240);
static_assert(offsetof(ChipParams, envShown) == 3252);
static_assert(offsetof(ChipParams, stepSpeed) == 3264);
static_assert(offsetof(ChipParams, stepLoop) == 3268);
static_assert(offsetof(ChipParams, pitchDelay) == 3272);
static_assert(offsetof(ChipParams, drift) == 3276);
static_assert(offsetof(ChipParams, vibDepth) == 3280);
static_assert(offsetof(ChipParams, vibRate) == 3284);
static_assert(offsetof(ChipParams, envSpeed) == 3288);
static_assert(offsetof(ChipParams, releaseSpeed) == 3292);
static_assert(offsetof(ChipParams, reserved3296) == 3296);
static_assert(offsetof(ChipParams, monoMode) == 3300);
static_assert(offsetof(ChipParams, glide) == 3304);
static_assert(offsetof(ChipParams, crush) == 3308);
static_assert(offsetof(ChipParams, smooth) == 3309);
static_assert(offsetof(ChipParams, reserved3312) == kChipOldParamBytes);

// The knobs of the block, in ascending offset.
inline constexpr FloatField kChipFloatFields[] = {
    ZEK_FLOAT_FIELD(ChipParams, level),
    ZEK_FLOAT_FIELD(ChipParams, baseWidth),
    ZEK_FLOAT_FIELD(ChipParams, reserved144),
    ZEK_FLOAT_FIELD(ChipParams, widthShown),
    ZEK_FLOAT_FIELD(ChipParams, envTable),
    ZEK_FLOAT_FIELD(ChipParams, widthTable),
    ZEK_FLOAT_FIELD(ChipParams, waveTable),
    ZEK_FLOAT_FIELD(ChipParams, envLoopEnd),
    ZEK_FLOAT_FIELD(ChipParams, envLoopStart),
    ZEK_FLOAT_FIELD(ChipParams, envShown),
    ZEK_FLOAT_FIELD(ChipParams, stepSpeed),
    ZEK_FLOAT_FIELD(ChipParams, pitchDelay),
    ZEK_FLOAT_FIELD(ChipParams, drift),
    ZEK_FLOAT_FIELD(ChipParams, vibDepth),
    ZEK_FLOAT_FIELD(ChipParams, vibRate),
    ZEK_FLOAT_FIELD(ChipParams, envSpeed),
    ZEK_FLOAT_FIELD(ChipParams, releaseSpeed),
    ZEK_FLOAT_FIELD(ChipParams, reserved3296),
    ZEK_FLOAT_FIELD(ChipParams, glide),
};
static_assert(FloatFieldsFit(kChipFloatFields, sizeof(ChipParams)));

inline std::span<const FloatField> ChipFloatFields() { return kChipFloatFields; }

// The block as a new instrument has it.
ChipParams DefaultChipParams();

}  // namespace zek
