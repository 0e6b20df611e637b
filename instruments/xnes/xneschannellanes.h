// The state passes of a voice's switched-on channels over a chunk, when the channels share a
// release state (as a note-on and a release leave them): the channels go side by side in the
// lanes of SSE2 vectors, each lane doing its channel's own operations, and every output and every
// state comes out as each channel's own pass would leave it. A switched-off channel's lane
// stands still, and its state and outputs are left as they are.
//
// Threads: inside the mix, as the voice's render.
#pragma once

#include <cstdint>

#include "instruments/xnes/xneschannelstate.h"

namespace zek {

// Bit j of `on`: channel j is switched on. `offChannels[i]` gains 1 for each channel whose
// release has ended in frame i.
void RunXnesChannelLanes(XnesVoice& v, const XnesChunk& c, const XnesPitchFrames& pitch,
                         XnesChannelFrames (&out)[kXnesChannels], XnesNoiseTables& noise, std::int32_t* offChannels,
                         unsigned on, bool quantized);

}  // namespace zek
