// xnes costs: rendering 128-frame blocks with 1 or 16 held voices, all four channels on, an
// arpeggio sequence on every channel and vibrato running. The counter realtime_factor is audio
// seconds rendered per CPU second; voice_frames_per_s counts voice-samples, so its inverse is
// the cost of one voice for one frame.
#include <benchmark/benchmark.h>

#include "engine/denormals.h"
#include "base/notetable.h"
#include "instruments/xnes/xnes.h"

namespace zek {
namespace {

constexpr int kBlockFrames = 128;
constexpr double kSampleRate = 44100.0;

void BM_XnesRender(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const ScopedFlushToZero ftz;
  BuildNoteTables();
  Xnes instrument;
  for (int j = 0; j < kXnesChannels; ++j) {
    instrument.block.chanVolume[j] = 0.5f;
    XnesSequence& sequence = instrument.block.sequences[j];
    sequence.steps[0] = 0;
    sequence.steps[1] = 12;
    sequence.steps[2] = 7;
    sequence.lastStep = 2;
  }
  instrument.block.dutyBase[0] = 0.3f;
  instrument.block.vibDepth = 0.5f;
  instrument.block.stepSpeed = 1.0f;
  for (int v = 0; v < voices; ++v) instrument.NoteOn(36 + 3 * v, 0.8f, -1, 0, -1);
  int block = 0;
  for (auto _ : state) {
    instrument.block.dutyBase[1] = static_cast<float>(block++ % 64) / 64.0f;  // automation
    benchmark::DoNotOptimize(instrument.Render(kBlockFrames).left);
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(kBlockFrames / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["voice_frames_per_s"] =
      benchmark::Counter(static_cast<double>(kBlockFrames * voices), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_XnesRender)->Arg(1)->Arg(16);

}  // namespace
}  // namespace zek
