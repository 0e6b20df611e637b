// The chip instrument: construction and its parameter block.
#include "instruments/chip/chip.h"

#include "instruments/common/voicepairs.h"

namespace zek {

// All 16 voices share this chip's parameter block, vibrato memo and held output.
Chip::Chip() : block(DefaultChipParams()) {
  SetTypeName("chip");
  for (int i = 0; i < kChipVoices; ++i) {
    auto* voice = new ChipVoice(&block);
    voice->ShareVibratoBatches(&vibratoBatches_);
    voice->HoldOutputIn(&heldOutput_);
    voices[i] = voice;
  }
  voiceCount = kChipVoices;
}

// Collecting is raised before pairing; VoicesRendered finishes the held output before lowering it.
void Chip::VoicesRendering() {
  heldOutput_.collecting = true;
  PairSoundingVoices<ChipVoice>(voices, voiceCount);
}

void Chip::VoicesRendered() {
  FinishHeldOutput(heldOutput_);
  heldOutput_.collecting = false;
}

// The view spans storedParamBytes, keeping an older file's block at 3312 bytes.
ParamBlockView Chip::Params() {
  return {reinterpret_cast<std::byte*>(&block), storedParamBytes, ChipFloatFields()};
}

}  // namespace zek
