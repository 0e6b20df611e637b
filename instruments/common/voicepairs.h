// The voices of an instrument paired for a block: a voice renders the block when it sounds
// (nothing changes that before its turn), and each such voice pairs with the next one, whose
// first chunk's pitch pass it runs beside its own (PairWith of the type's voice).
//
// Threads: inside the mix, before the instrument's voices render a block.
#pragma once

#include "instruments/instrument.h"

namespace zek {

template <typename TypeVoice>
void PairSoundingVoices(Voice* const* voices, int voiceCount) {
  TypeVoice* waiting = nullptr;
  for (int v = 0; v < voiceCount; ++v) {
    auto* voice = static_cast<TypeVoice*>(voices[v]);
    if (!voice->sounding) continue;
    if (waiting != nullptr) {
      waiting->PairWith(voice);
      waiting = nullptr;
    } else {
      waiting = voice;
    }
  }
}

}  // namespace zek
