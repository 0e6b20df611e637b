// The xnes voice (data model; its sound comes with the oscillators).
#include <algorithm>

#include "instruments/xnes/xnes.h"
#include "song/random.h"

namespace zek {

namespace {
constexpr float kStartPeriodSamples = 100.0f;  // any period within 2..44100 serves before the first step
}

XnesVoice::XnesVoice(XnesParams* block) : block_(block) {
  params = block;
  for (XnesChannel& channel : channels) channel.period = kStartPeriodSamples;
  for (float& entry : noise) entry = static_cast<float>(rand() % 17) * 0.125f - 1.0f;
  std::fill(std::begin(chord), std::end(chord), -1);
  // Two draws of 15 bits each; a zero state would stay zero.
  const auto seed = static_cast<std::uint32_t>(rand()) << 15 | static_cast<std::uint32_t>(rand());
  noiseSource.state = seed != 0 ? seed : 1u;
}

int XnesVoice::Render(AudioBlock&, int) {
  sounding = false;
  return 0;
}

void XnesVoice::NoteOn(int, float newVelocity) { velocity = newVelocity; }
void XnesVoice::Release() {}
void XnesVoice::SlideTo(int, int) {}

}  // namespace zek
