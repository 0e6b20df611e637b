// The vsmp parameter block: a byte image of 2296 bytes that song files store whole, so its
// order, widths and padding are part of the file format. Any float in it may be a knob.
//
// Any thread may read it; the main thread writes it while nothing renders (song load), knob
// automation between blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "instruments/paramblock.h"

namespace zek {

struct VsmpParams {
  std::int32_t steps[32];          // transposition in semitones (-24..24) or 999 = rest
  std::int32_t lastStep;           // index of the last step of the sequence
  std::int32_t reserved132;        // not used in playback (-1)
  float level;                     // output level; 0 or less silences the instrument
  float envTable[256];             // amplitude envelope over position 0..1; entries 0..169 used
  float reservedTable[256];        // not used in playback
  float envLoopEnd[2];             // sustain loop end of the envelope position; [0] used
  float envLoopStart[2];           // sustain loop start; [0] used
  float reserved2204[2];           // not used in playback
  float stepSpeed;                 // step rate knob (0.75: 1548 frames per step)
  std::uint8_t stepLoop;           // non-zero: the sequence (and chord walk) starts over
  std::uint8_t pad2217[3];
  float pitchDelay;                // drift and vibrato start pitchDelay^2 x 80000 frames in
  float drift;                     // 0.5 none; above rises, below falls
  float vibDepth;                  // used cubed; 0 = no vibrato
  float vibRate;                   // (vibRate + 0.2)^2 x 0.003 radians per frame
  float envSpeed;                  // envelope speed while held: envSpeed^2 x 0.0005 per frame
  float releaseSpeed;              // after release: releaseSpeed^2 x 0.0005 per frame
  float reserved2244;              // not used in playback (0.5)
  std::uint8_t monoMode;           // non-zero: one voice, chords and glide
  std::uint8_t pad2249[3];
  float glide;                     // mono glide: round(glide x 20000) frames; off at 0.01 or less
  std::uint8_t crush;              // non-zero: delta-modulated output
  std::uint8_t smooth;             // non-zero: output smoothing filter
  std::uint8_t pad2258[2];
  std::int32_t reserved2260;       // not used in playback (7)
  float reserved2264;              // not used in playback (0)
  float sampleLoopStart;           // loop start, fraction of the sample length
  float sampleLoopEnd;             // loop end, and the end of a non-looping sound, as a fraction
  std::int32_t rootNote;           // note at which the sample plays at its stored rate
  float reserved2280;              // not used in playback (0.2857143)
  std::uint8_t sampleLoop;         // non-zero: play sampleLoopStart..sampleLoopEnd over and over
  std::uint8_t pad2285[3];
  std::int32_t sampleCount;        // frames in the sample; 0 or less: no sample
  std::uint32_t dataRef;           // the saving program's sample address: stored, never used
};

constexpr std::int32_t kVsmpParamBytes = 2296;

static_assert(sizeof(VsmpParams) == kVsmpParamBytes);
static_assert(offsetof(VsmpParams, steps) == 0);
static_assert(offsetof(VsmpParams, lastStep) == 128);
static_assert(offsetof(VsmpParams, reserved132) == 132);
static_assert(offsetof(VsmpParams, level) == 136);
static_assert(offsetof(VsmpParams, envTable) == 140);
static_assert(offsetof(VsmpParams, reservedTable) == 1164);
static_assert(offsetof(VsmpParams, envLoopEnd) == 2188);
static_assert(offsetof(VsmpParams, envLoopStart) == 2196);
static_assert(offsetof(VsmpParams, reserved2204) == 2204);
static_assert(offsetof(VsmpParams, stepSpeed) == 2212);
static_assert(offsetof(VsmpParams, stepLoop) == 2216);
static_assert(offsetof(VsmpParams, pitchDelay) == 2220);
static_assert(offsetof(VsmpParams, drift) == 2224);
static_assert(offsetof(VsmpParams, vibDepth) == 2228);
static_assert(offsetof(VsmpParams, vibRate) == 2232);
static_assert(offsetof(VsmpParams, envSpeed) == 2236);
static_assert(offsetof(VsmpParams, releaseSpeed) == 2240);
static_assert(offsetof(VsmpParams, reserved2244) == 2244);
static_assert(offsetof(VsmpParams, monoMode) == 2248);
static_assert(offsetof(VsmpParams, glide) == 2252);
static_assert(offsetof(VsmpParams, crush) == 2256);
static_assert(offsetof(VsmpParams, smooth) == 2257);
static_assert(offsetof(VsmpParams, reserved2260) == 2260);
static_assert(offsetof(VsmpParams, reserved2264) == 2264);
static_assert(offsetof(VsmpParams, sampleLoopStart) == 2268);
static_assert(offsetof(VsmpParams, sampleLoopEnd) == 2272);
static_assert(offsetof(VsmpParams, rootNote) == 2276);
static_assert(offsetof(VsmpParams, reserved2280) == 2280);
static_assert(offsetof(VsmpParams, sampleLoop) == 2284);
static_assert(offsetof(VsmpParams, sampleCount) == 2288);
static_assert(offsetof(VsmpParams, dataRef) == 2292);

// The knobs of the block, in ascending offset.
inline constexpr FloatField kVsmpFloatFields[] = {
    ZEK_FLOAT_FIELD(VsmpParams, level),
    ZEK_FLOAT_FIELD(VsmpParams, envTable),
    ZEK_FLOAT_FIELD(VsmpParams, reservedTable),
    ZEK_FLOAT_FIELD(VsmpParams, envLoopEnd),
    ZEK_FLOAT_FIELD(VsmpParams, envLoopStart),
    ZEK_FLOAT_FIELD(VsmpParams, reserved2204),
    ZEK_FLOAT_FIELD(VsmpParams, stepSpeed),
    ZEK_FLOAT_FIELD(VsmpParams, pitchDelay),
    ZEK_FLOAT_FIELD(VsmpParams, drift),
    ZEK_FLOAT_FIELD(VsmpParams, vibDepth),
    ZEK_FLOAT_FIELD(VsmpParams, vibRate),
    ZEK_FLOAT_FIELD(VsmpParams, envSpeed),
    ZEK_FLOAT_FIELD(VsmpParams, releaseSpeed),
    ZEK_FLOAT_FIELD(VsmpParams, reserved2244),
    ZEK_FLOAT_FIELD(VsmpParams, glide),
    ZEK_FLOAT_FIELD(VsmpParams, reserved2264),
    ZEK_FLOAT_FIELD(VsmpParams, sampleLoopStart),
    ZEK_FLOAT_FIELD(VsmpParams, sampleLoopEnd),
    ZEK_FLOAT_FIELD(VsmpParams, reserved2280),
};
static_assert(FloatFieldsFit(kVsmpFloatFields, sizeof(VsmpParams)));

inline std::span<const FloatField> VsmpFloatFields() { return kVsmpFloatFields; }

// The block as a new instrument has it.
VsmpParams DefaultVsmpParams();

}  // namespace zek
