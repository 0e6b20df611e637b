// The pitch pass of an xnes voice over a chunk of frames: the voice-wide clocks, and each
// switched-on channel's periods and steps frame by frame, leaving its phase steps and gate steps
// for the channels' state passes. Two voices' passes may run side by side, which gives each
// the very frames its own pass would.
//
// Threads: inside the mix, as the voice's render.
#pragma once

#include <cstdint>

#include "instruments/common/chipstylecore.h"
#include "instruments/common/pitchmotion.h"
#include "instruments/xnes/xneschannelstate.h"

namespace zek {

// What the knobs give the voice-wide clocks and the pitch pass for a block.
struct XnesClocks {
  PitchMotion motion;
  std::int32_t stepFrames = 0;
  StepWalk walk[kXnesChannels];  // of each channel's sequence
};

// Frames per cycle of a note (clamped to 0..119), within the channels' period limits.
float XnesNotePeriod(int note);

// One voice's pitch pass: where its frames go, and what the pass leaves for the rest of the
// block. `periodFactor` gathers the block's vibrato from chunk to chunk; `stepShown[j]` becomes
// true where channel j took a step of its sequence.
struct XnesPitchOutput {
  XnesPitchFrames* frames = nullptr;
  double* periodFactor = nullptr;
  bool* stepShown = nullptr;
};

// The pitch pass of voice `v` over chunk `c`; bit j of `heard`: channel j is switched on.
void MoveChannelPitches(XnesVoice& v, const XnesChunk& c, const XnesClocks& clocks, unsigned heard,
                        const XnesPitchOutput& out);

// The pitch passes of two voices of one instrument over the same chunk, each voice's periods
// moving beside the other's wherever both run steady frames.
void MoveChannelPitchesOfTwo(XnesVoice& a, XnesVoice& b, const XnesChunk& c, const XnesClocks& clocks, unsigned heard,
                             const XnesPitchOutput& outA, const XnesPitchOutput& outB);

// A pitch pass another voice ran for this one's next chunk, beside its own.
struct XnesPitchAhead {
  bool ready = false;
  double periodFactor = 0.0;
  bool stepShown[kXnesChannels] = {};
  XnesPitchFrames frames;
};

}  // namespace zek
