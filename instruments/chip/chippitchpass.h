// The pitch pass of a chip voice over a chunk of frames: the voice-wide clocks, and the tone's
// periods and steps frame by frame, leaving its periods, phase steps and gate steps for the
// state pass. Two voices' passes may run side by side, which gives each the very frames its
// own pass would.
//
// Threads: inside the mix, as the voice's render.
#pragma once

#include <cstdint>

#include "instruments/chip/chipvoice.h"
#include "instruments/common/chipstylecore.h"

namespace zek {

// Per frame of a chunk, what the pitch pass leaves the state pass and the output.
struct ChipPitchFrames {
  float periods[kChipChunkFrames];     // the pitch period after the frame's move (frames per cycle)
  float phaseSteps[kChipChunkFrames];  // 1 / the period: the phase the frame adds
  StepGate steps[kChipChunkFrames];    // what the frame's step does to the gate
};

// Frames per cycle of a note (clamped to 0..119).
float ChipNotePeriod(std::int32_t note);

// One voice's pitch pass over `count` frames of a chunk: where its frames go and what it
// leaves for the rest of the block. `periodFactor` gathers the block's vibrato from chunk to
// chunk; `stepTaken` becomes true where a frame took a step of the sequence.
struct ChipPitchOutput {
  ChipPitchFrames* frames = nullptr;
  double* periodFactor = nullptr;
  bool* stepTaken = nullptr;
};

// The pitch pass of voice `v`. `clocksOnly`: one more frame whose clocks run but whose pitch
// does not move (the voice stops in it).
void MovePitches(ChipVoice& v, const ChipStyleBlockKnobs& k, int count, bool clocksOnly, const ChipPitchOutput& out);

// The pitch passes of two voices of one instrument over the same `count` frames, neither of
// which stops in them, each voice's periods moving beside the other's wherever both run steady
// frames.
void MovePitchesOfTwo(ChipVoice& a, ChipVoice& b, const ChipStyleBlockKnobs& k, int count, const ChipPitchOutput& outA,
                      const ChipPitchOutput& outB);

// A pitch pass another voice ran for this one's next chunk, beside its own.
struct ChipPitchAhead {
  bool ready = false;
  double periodFactor = 0.0;
  bool stepTaken = false;
  ChipPitchFrames frames;
};

}  // namespace zek
