// The demo songs' sounds, synthesised here so that the songs need no recorded audio: drum
// hits for swave slots and single-cycle waveforms for vsmp to loop. Values lie in [-1, 1].
#pragma once

#include <vector>

namespace zek::demo {

constexpr int kRate = 44100;

std::vector<float> Kick();
std::vector<float> Snare();
std::vector<float> HiHat(float decaySeconds);  // closed (short) or open (long)
std::vector<float> Clap();

// `cycles` periods of a waveform in `frames` frames, for a seamless loop of the whole sample.
// Brightness 0..1 sets how many harmonics are kept.
std::vector<float> SawCycle(int frames, int cycles, float brightness);
// A pulse of the given duty (0.5 is square), band-limited like the saw.
std::vector<float> PulseCycle(int frames, int cycles, float duty, float brightness);
// A soft organ-like tone: sine with a little of its octave and fifth above.
std::vector<float> SoftCycle(int frames, int cycles);

}  // namespace zek::demo
