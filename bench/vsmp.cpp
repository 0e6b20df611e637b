// vsmp costs: rendering 128-frame blocks with 1 or 16 held voices playing a looped one-second
// sample, notes spread over two and a half octaves above the root (up to 5.6 sample frames
// per output frame, which the area read averages), a three-step sequence and vibrato running;
// the second argument switches crush and smooth on. The counter realtime_factor is audio
// seconds rendered per CPU second; voice_frames_per_s counts voice-frames, so its inverse is
// the cost of one voice for one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/denormals.h"
#include "base/notetable.h"
#include "instruments/vsmp/vsmp.h"

namespace zek {
namespace {

constexpr int kBlockFrames = 128;
constexpr double kSampleRate = 44100.0;

void BM_VsmpRender(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const bool outputOptions = state.range(1) != 0;
  const ScopedFlushToZero ftz;
  BuildNoteTables();
  Vsmp instrument;
  std::vector<float> sample(44100);
  for (std::size_t k = 0; k < sample.size(); ++k) {
    sample[k] = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(k)) + 0.2 * std::sin(0.31 * static_cast<double>(k)));
  }
  instrument.SetSample(sample.data(), static_cast<std::int32_t>(sample.size()));
  instrument.block.sampleLoop = 1;
  instrument.block.sampleLoopStart = 0.25f;
  instrument.block.sampleLoopEnd = 1.0f;
  instrument.block.steps[1] = 12;
  instrument.block.steps[2] = 7;
  instrument.block.vibDepth = 0.5f;
  instrument.block.crush = outputOptions ? 1 : 0;
  instrument.block.smooth = outputOptions ? 1 : 0;
  for (int v = 0; v < voices; ++v) instrument.NoteOn(36 + 2 * v, 0.8f, -1, 0, -1);
  int block = 0;
  for (auto _ : state) {
    instrument.block.level = 0.5f + static_cast<float>(block++ % 64) / 128.0f;  // automation
    benchmark::DoNotOptimize(instrument.Render(kBlockFrames).left);
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(kBlockFrames / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["voice_frames_per_s"] =
      benchmark::Counter(static_cast<double>(kBlockFrames * voices), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VsmpRender)->Args({1, 0})->Args({16, 0})->Args({16, 1});

}  // namespace
}  // namespace zek
