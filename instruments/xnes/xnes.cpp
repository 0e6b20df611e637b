// The xnes instrument: construction, its parameter block and the voice mode.
#include "instruments/xnes/xnes.h"

#include <bit>

#include "instruments/common/voicepairs.h"

namespace zek {

// Params hands out the block's bytes as they lie in memory, so the stored form is this
// little-endian image and a big-endian host would read every field byte-swapped.
static_assert(std::endian::native == std::endian::little, "the parameter block is a byte image");

namespace {

constexpr int kPolyVoices = 16;

}  // namespace

Xnes::Xnes() {
  SetTypeName("xnes");
  SetXnesDefaults(block);
  for (int v = 0; v < kPolyVoices; ++v) {
    auto* voice = new XnesVoice(&block);
    // All voices share the instrument's one memo, which lives as long as they do.
    voice->ShareVibratoBatches(&vibratoBatches_);
    voices[v] = voice;
  }
  voiceCount = kPolyVoices;
}

void Xnes::VoicesRendering() { PairSoundingVoices<XnesVoice>(voices, voiceCount); }

// Mono mode renders only voices[0]; the other 15 stay constructed.
void Xnes::ApplyVoiceMode() { voiceCount = block.monoMode != 0 ? 1 : kPolyVoices; }

ParamBlockView Xnes::Params() {
  // The view spans storedBytes rather than sizeof(block), so an older block is read and written at
  // its shorter length.
  return {reinterpret_cast<std::byte*>(&block), storedBytes, XnesFloatFields()};
}

}  // namespace zek
