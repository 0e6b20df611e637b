// swave costs: rendering 128-frame blocks with 1 or 32 busy voices spread over the twelve slots
// at speeds from 0.2 to 3.4 sample frames per output frame (both the interpolating and the
// area-averaging read). The counter realtime_factor is audio seconds rendered per CPU second;
// voice_frames_per_s counts voice-samples, so its inverse is the cost of one voice for one frame.
#include <benchmark/benchmark.h>

#include "engine/denormals.h"
#include "base/notetable.h"
#include "instruments/swave/swave.h"

namespace zek {
namespace {

constexpr int kBlockFrames = 128;
constexpr double kSampleRate = 44100.0;
constexpr int kSampleFrames = 1 << 20;  // long enough that voices seldom end

void BM_SwaveRender(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const ScopedFlushToZero ftz;
  BuildNoteTables();
  Swave instrument;
  std::uint32_t noise = 1;
  for (int k = 0; k < kSwaveSlots; ++k) {
    instrument.block.level[k] = 0.3f;
    instrument.block.speed[k] = static_cast<float>(k) / 11.0f;
    instrument.block.frameCount[k] = kSampleFrames;
    instrument.samples[k].resize(kSampleFrames);
    for (float& v : instrument.samples[k]) {
      noise = noise * 1664525u + 1013904223u;
      v = static_cast<float>(static_cast<std::int32_t>(noise)) / 2147483648.0f;
    }
  }
  auto start = [&] {
    instrument.Silence();
    for (int v = 0; v < voices; ++v) instrument.NoteOn(36 + v, 0.8f, -1, 0, -1);
  };
  start();
  int block = 0;
  for (auto _ : state) {
    if (++block % 2000 == 0) start();  // before the fastest slot (3.4 frames per frame) ends
    benchmark::DoNotOptimize(instrument.Render(kBlockFrames).left);
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(kBlockFrames / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["voice_frames_per_s"] =
      benchmark::Counter(static_cast<double>(kBlockFrames * voices), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SwaveRender)->Arg(1)->Arg(32);

}  // namespace
}  // namespace zek
