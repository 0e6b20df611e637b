// The state passes of a voice's four channels over a chunk, when all four are switched on and
// share a release state (as a note-on and a release leave them): the channels go side by side in
// the lanes of SSE2 vectors, each lane doing its channel's own operations, and every output and
// every state comes out as each channel's own pass would leave it.
//
// Threads: inside the mix, as the voice's render.
#pragma once

#include <cstdint>

#include "instruments/xnes/xneschannelstate.h"

namespace zek {

// `offChannels[i]` gains 1 for each channel whose release has ended in frame i.
void RunXnesChannelLanes(XnesVoice& v, const XnesChunk& c, const XnesPitchFrames& pitch,
                         XnesChannelFrames (&out)[kXnesChannels], XnesNoiseTables& noise, std::int32_t* offChannels,
                         bool quantized);

}  // namespace zek
