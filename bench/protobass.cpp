// protobass costs: the shared table build, and rendering with one to four held voices. The
// counter realtime_factor is audio seconds rendered per CPU second; voice_frames_per_s counts
// voice-samples, so its inverse is the cost of one voice for one frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/denormals.h"
#include "base/notetable.h"
#include "instruments/protobass/protobass.h"

namespace zek {
namespace {

constexpr int kBlockFrames = 128;
constexpr double kSampleRate = 44100.0;

void BM_ProtobassTableBuild(benchmark::State& state) {
  const auto tables = std::make_unique<ProtobassTables>();
  for (auto _ : state) {
    BuildProtobassTables(*tables);
    benchmark::DoNotOptimize(tables->t4[738]);
  }
}
BENCHMARK(BM_ProtobassTableBuild)->Unit(benchmark::kMillisecond);

// Renders 128-frame blocks with `voices` notes held (and a knob moving every block, as
// automation would), after the attack.
void BM_ProtobassRender(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const ScopedFlushToZero ftz;
  BuildNoteTables();
  Protobass instrument;
  instrument.params.cutoff = 0.4f;
  instrument.params.resonance = 0.6f;
  for (int v = 0; v < voices; ++v) instrument.NoteOn(28 + 7 * v, 0.8f, -1, 0, -1);
  for (int b = 0; b < 10; ++b) instrument.Render(kBlockFrames);
  int block = 0;
  for (auto _ : state) {
    instrument.params.envCurve = static_cast<float>(block++ % 64) / 64.0f;
    benchmark::DoNotOptimize(instrument.Render(kBlockFrames).left);
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(kBlockFrames / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["voice_frames_per_s"] =
      benchmark::Counter(static_cast<double>(kBlockFrames * voices), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProtobassRender)->Arg(0)->Arg(1)->Arg(4);

}  // namespace
}  // namespace zek
