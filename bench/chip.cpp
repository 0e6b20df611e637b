// chip costs: rendering 128-frame blocks with 1 or 16 held voices, notes 36 to 81 (the area read
// spans more wave entries per frame the higher the note), a width envelope moving the window,
// a three-step sequence and vibrato running; the second argument switches crush and smooth on.
// The counter realtime_factor is audio seconds rendered per CPU second; voice_frames_per_s
// counts voice-frames, so its inverse is the cost of one voice for one frame.
#include <benchmark/benchmark.h>

#include "engine/denormals.h"
#include "instruments/chip/chip.h"
#include "base/notetable.h"

namespace zek {
namespace {

constexpr int kBlockFrames = 128;
constexpr double kSampleRate = 44100.0;

void BM_ChipRender(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const bool outputOptions = state.range(1) != 0;
  const ScopedFlushToZero ftz;
  BuildNoteTables();
  Chip instrument;
  for (int i = 0; i < 256; ++i) instrument.block.widthTable[i] = static_cast<float>(i % 170) / 256.0f;
  instrument.block.envLoopStart[1] = 0.2f;
  instrument.block.steps[1] = 12;
  instrument.block.steps[2] = 7;
  instrument.block.vibDepth = 0.5f;
  instrument.block.crush = outputOptions ? 1 : 0;
  instrument.block.smooth = outputOptions ? 1 : 0;
  for (int v = 0; v < voices; ++v) instrument.NoteOn(36 + 3 * v, 0.8f, -1, 0, -1);
  int block = 0;
  for (auto _ : state) {
    instrument.block.baseWidth = static_cast<float>(block++ % 64) / 128.0f;  // automation
    benchmark::DoNotOptimize(instrument.Render(kBlockFrames).left);
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(kBlockFrames / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["voice_frames_per_s"] =
      benchmark::Counter(static_cast<double>(kBlockFrames * voices), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChipRender)->Args({1, 0})->Args({16, 0})->Args({16, 1});

}  // namespace
}  // namespace zek
