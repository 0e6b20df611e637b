// Drum hits and waveform cycles, computed in double precision and stored as floats.
#include "tools/demo/demosamples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zek::demo {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A fixed noise sequence, so that every build writes the same songs.
class Noise {
 public:
  double Next() {
    // Unsigned arithmetic wraps modulo 2^32. The top 24 bits of the state, divided by 2^24, lie in
    // [0, 1); doubled and less one, they lie in [-1, 1).
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
  }

 private:
  // Each Noise starts from the same state, so Snare, HiHat and Clap each draw the same sequence on
  // every call.
  std::uint32_t state_ = 0x5EED1234u;
};

std::vector<float> Normalised(std::vector<double> values, double peak) {
  // Starting at 1e-9 keeps an all-zero input from dividing by zero, and it comes out as zeros.
  // Otherwise the loudest value ends up at ±peak.
  double largest = 1e-9;
  for (double v : values) largest = std::max(largest, std::fabs(v));
  std::vector<float> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = static_cast<float>(values[i] / largest * peak);
  return out;
}

// The value is truncated: 0.4 s gives 17640 frames.
int Frames(double seconds) { return static_cast<int>(seconds * kRate); }

// Sum of the harmonics 1..count of a waveform given by its harmonic amplitudes.
template <typename Amplitude>
std::vector<float> Additive(int frames, int cycles, int count, Amplitude amplitude, double peak) {
  std::vector<double> values(static_cast<std::size_t>(frames), 0.0);
  for (int h = 1; h <= count; ++h) {
    const double a = amplitude(h);
    if (a == 0.0) continue;
    for (int i = 0; i < frames; ++i) {
      // Harmonic h runs h x cycles whole periods over the frames, so the last frame leads back
      // into the first.
      values[static_cast<std::size_t>(i)] += a * std::sin(kTwoPi * h * cycles * i / frames);
    }
  }
  return Normalised(std::move(values), peak);
}

int HarmonicCount(int frames, int cycles, float brightness) {
  // This uses integer division: 2048 frames holding 4 cycles give 256, brightness 0.5 then keeps
  // 128 harmonics, and the result is never below 1.
  const int nyquist = frames / cycles / 2;  // harmonics that fit below half the sample rate
  return std::max(1, static_cast<int>(nyquist * static_cast<double>(std::clamp(brightness, 0.02f, 1.0f))));
}

}  // namespace

std::vector<float> Kick() {
  const int n = Frames(0.4);
  std::vector<double> v(static_cast<std::size_t>(n));
  double phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The pitch falls from 188 Hz toward 48 Hz, and accumulating the phase keeps the sine
    // continuous while it falls.
    const double hz = 48.0 + 140.0 * std::exp(-t / 0.025);  // the pitch drop is the thump
    phase += kTwoPi * hz / kRate;
    const double body = std::sin(phase) * std::exp(-t / 0.22);
    // A click over the first 60 frames falls linearly from 0.4 to 0, and tanh flattens the body's
    // peaks.
    const double click = i < 60 ? (1.0 - i / 60.0) * 0.4 : 0.0;
    v[static_cast<std::size_t>(i)] = std::tanh(1.6 * body) + click;
  }
  return Normalised(std::move(v), 0.95);
}

std::vector<float> Snare() {
  Noise noise;
  const int n = Frames(0.3);
  std::vector<double> v(static_cast<std::size_t>(n));
  double previous = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double white = noise.Next();
    const double bright = white - 0.6 * previous;  // tilt the noise toward the highs
    previous = white;
    // A 190 Hz body fades with a 50 ms time constant, under noise that fades with 75 ms.
    const double tone = std::sin(kTwoPi * 190.0 * t) * std::exp(-t / 0.05);
    v[static_cast<std::size_t>(i)] = 0.8 * bright * std::exp(-t / 0.075) + 0.6 * tone;
  }
  return Normalised(std::move(v), 0.9);
}

std::vector<float> HiHat(float decaySeconds) {
  Noise noise;
  // The hit is four time constants long: 0.018 s gives 3175 frames.
  const int n = Frames(decaySeconds * 4.0);
  std::vector<double> v(static_cast<std::size_t>(n));
  double x1 = 0.0;
  double x2 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double x = noise.Next();
    const double high = x - 2.0 * x1 + x2;  // second difference: only the top octaves remain
    x2 = x1;
    x1 = x;
    v[static_cast<std::size_t>(i)] = high * std::exp(-t / decaySeconds);
  }
  return Normalised(std::move(v), 0.7);
}

std::vector<float> Clap() {
  Noise noise;
  const int n = Frames(0.25);
  std::vector<double> v(static_cast<std::size_t>(n));
  double previous = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Three quick bursts and a tail: hands that do not meet at once.
    const double burst = std::fmod(t, 0.011) < 0.004 && t < 0.033 ? 1.0 : 0.0;
    const double envelope = std::max(burst, std::exp(-(t - 0.033) / 0.06) * (t >= 0.033 ? 1.0 : 0.0));
    const double white = noise.Next();
    v[static_cast<std::size_t>(i)] = (white - 0.8 * previous) * envelope;
    previous = white;
  }
  return Normalised(std::move(v), 0.8);
}

std::vector<float> SawCycle(int frames, int cycles, float brightness) {
  const int count = HarmonicCount(frames, cycles, brightness);
  return Additive(frames, cycles, count, [](int h) { return 1.0 / h; }, 0.8);
}

std::vector<float> PulseCycle(int frames, int cycles, float duty, float brightness) {
  const int count = HarmonicCount(frames, cycles, brightness);
  return Additive(
      frames, cycles, count, [duty](int h) { return std::sin(std::numbers::pi * h * duty) / h; }, 0.8);
}

std::vector<float> SoftCycle(int frames, int cycles) {
  return Additive(
      frames, cycles, 3,
      [](int h) {
        if (h == 1) return 1.0;
        if (h == 2) return 0.25;
        return 0.08;
      },
      0.8);
}

void DrawLines(float* table, int size, std::initializer_list<std::pair<int, float>> points) {
  // With no points, the table is left untouched.
  if (points.size() == 0) return;
  for (int i = 0; i < size; ++i) {
    const auto* after = points.begin();
    while (after != points.end() && after->first < i) ++after;
    if (after == points.begin()) {
      table[i] = after->second;
    } else if (after == points.end()) {
      table[i] = (after - 1)->second;
    } else {
      const auto& [i0, v0] = *(after - 1);
      const auto& [i1, v1] = *after;
      table[i] = v0 + (v1 - v0) * static_cast<float>(i - i0) / static_cast<float>(i1 - i0);
    }
  }
}

void DrawDecay(float* table, int size, int from, int to, float start, float entriesPerE) {
  for (int i = from; i < size; ++i) {
    // Entries below `from` are left as they were. With start 1 and entriesPerE 10, entry from + 10
    // holds about 0.368.
    table[i] = i < to ? start * std::exp(-static_cast<float>(i - from) / entriesPerE) : 0.0f;
  }
}

}  // namespace zek::demo
