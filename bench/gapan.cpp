// gapan costs, per stage and whole, on 128-frame stereo blocks. The counter realtime_factor is
// audio seconds processed per CPU second (for one effect instance).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/denormals.h"
#include "effects/gapan/gapan.h"

namespace zek {
namespace {

constexpr int kBlockFrames = 128;
constexpr double kSampleRate = 44100.0;

// Two 128-sample channels at amplitude 0.5, with different frequencies so left and right differ.
// The stages work on these buffers in every iteration, so later iterations see already-processed
// samples.
struct Signal {
  Signal() : left(kBlockFrames), right(kBlockFrames) {
    for (int i = 0; i < kBlockFrames; ++i) {
      left[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.03f * static_cast<float>(i));
      right[static_cast<std::size_t>(i)] = 0.5f * std::cos(0.07f * static_cast<float>(i));
    }
  }
  std::vector<float> left;
  std::vector<float> right;
};

// With kIsIterationInvariantRate, 128 / 44100 (about 2.9 ms of audio) is multiplied by the
// iteration count and divided by the measured time.
void SetRate(benchmark::State& state) {
  state.counters["realtime_factor"] =
      benchmark::Counter(kBlockFrames / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GapanHighPass(benchmark::State& state) {
  const ScopedFlushToZero ftz;
  Signal s;
  // One state per channel, so left and right keep separate filter histories.
  HighPassState channels[2];
  for (auto _ : state) {
    HighPass(s.left.data(), kBlockFrames, 0.02f, channels[0]);
    HighPass(s.right.data(), kBlockFrames, 0.02f, channels[1]);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}
BENCHMARK(BM_GapanHighPass);

void BM_GapanLowPass(benchmark::State& state) {
  const ScopedFlushToZero ftz;
  Signal s;
  LowPassState channels[2];
  // The coefficients are made once, outside the timed loop, so only the filtering is measured.
  const LowPassCoefficients c = MakeLowPass(0.6f, 0.5f);
  for (auto _ : state) {
    LowPass(s.left.data(), kBlockFrames, c, channels[0]);
    LowPass(s.right.data(), kBlockFrames, c, channels[1]);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}
BENCHMARK(BM_GapanLowPass);

// Arg: drive mode (0 clip, 1 sine, 2 fold).
void BM_GapanDrive(benchmark::State& state) {
  const ScopedFlushToZero ftz;
  Signal s;
  // The argument maps to a shape as listed above: 0 clip, 1 sine, 2 fold.
  const DriveShape shape = ToDriveShape(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    // Gain 1: the signal keeps its level from block to block.
    Drive(s.left.data(), kBlockFrames, 1.0f, shape);
    Drive(s.right.data(), kBlockFrames, 1.0f, shape);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}
BENCHMARK(BM_GapanDrive)->Arg(0)->Arg(1)->Arg(2);

void BM_GapanGainPan(benchmark::State& state) {
  Signal s;
  for (auto _ : state) {
    // The gains are made inside the loop, so their cost counts in every block.
    const PanGains gains = MakePanGains(0.5f, 0.3f);
    ScaleSamples(s.left.data(), kBlockFrames, gains.left);
    ScaleSamples(s.right.data(), kBlockFrames, gains.right);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}
BENCHMARK(BM_GapanGainPan);

// Args: tap count (16 or 256), mono (1) or stereo (0); the longest delay at its maximum.
void BM_GapanEcho(benchmark::State& state) {
  const ScopedFlushToZero ftz;
  // Maps the tap count to a density from 0 to 1: 16 gives 0 and 256 gives (256 - 16) / 240 = 1.
  const float density = static_cast<float>(state.range(0) - 16) / 240.0f;
  const bool mono = state.range(1) != 0;
  Signal s;
  // Used only for its params.echoTable.
  Gapan effect;  // for its stored-table defaults
  GapanEcho echo;
  // Allocated before the loop, so the allocation is not timed.
  echo.Allocate();
  for (auto _ : state) {
    // The taps are rebuilt in every iteration, so building them is part of the measured cost. Time
    // 1.0 is the longest delay.
    echo.BuildTaps(effect.params.echoTable, 1.0f, density);
    echo.Process(s.left.data(), s.right.data(), kBlockFrames, mono, 0.5f);
    benchmark::ClobberMemory();
  }
  // Reports the tap count that the last BuildTaps produced for this density.
  state.counters["taps"] = static_cast<double>(echo.tapCount);
  SetRate(state);
}
BENCHMARK(BM_GapanEcho)->Args({16, 0})->Args({256, 0})->Args({256, 1});

// The whole effect: defaults (Arg 0), or every stage on with 256 taps (Arg 1).
void BM_GapanProcess(benchmark::State& state) {
  const ScopedFlushToZero ftz;
  Gapan effect;
  if (state.range(0) != 0) {
    effect.params.highpass = 0.1f;
    effect.params.filter = effect.filterTarget = 0.5f;
    effect.params.resonance = 0.5f;
    effect.params.driveOn = 1;
    effect.params.driveMode = 1;
    effect.params.echo = 0.5f;
    effect.params.echoTime = 0.7f;
    effect.params.echoDensity = 1.0f;
    effect.params.pan = effect.panTarget = 0.3f;
    // Called after every parameter is set, so it sees their final values.
    effect.PrepareForAutomation();
  }
  Signal s;
  for (auto _ : state) {
    // A fresh block wraps the same buffers in every iteration. DoNotOptimize on the result keeps
    // the call from being dropped.
    AudioBlock block{s.left.data(), s.right.data(), false, kBlockFrames, false};
    benchmark::DoNotOptimize(effect.Process(block));
  }
  SetRate(state);
}
BENCHMARK(BM_GapanProcess)->Arg(0)->Arg(1);

}  // namespace
}  // namespace zek
