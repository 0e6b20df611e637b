// The demo songs' sounds, synthesised here so that the songs need no recorded audio: drum
// hits for swave slots and single-cycle waveforms for vsmp to loop. Values lie in [-1, 1].
#pragma once

#include <initializer_list>
#include <utility>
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

// Draws a table (an envelope, a drawn wave) as straight lines through (index, value) points in
// ascending index; entries before the first point take its value, entries after the last its.
void DrawLines(float* table, int size, std::initializer_list<std::pair<int, float>> points);
// Fills entries from..to-1 with a decay from `start` toward 0 that falls to 1/e every
// `entriesPerE` entries, and the rest of the table up to `size` with 0.
void DrawDecay(float* table, int size, int from, int to, float start, float entriesPerE);

}  // namespace zek::demo
