// What the engine costs beside the instruments and effects: a heavy song built in memory (every
// gearstack with a chain of pass-through effects and knob automation, a thousand parts, four
// thousand sparts, looping) rendered with the trivial test instrument through the device
// callback. The counter realtime_factor is audio seconds rendered per CPU second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/audiostream.h"
#include "engine/offline.h"
#include "engine/testeffects.h"
#include "base/notetable.h"
#include "engine/sequencer.h"
#include "song/songmodel.h"
#include "support/memorysong.h"

namespace zek {
namespace {

constexpr std::int32_t kBeat = 10240;
constexpr int kPartsUsed = 1024;
constexpr int kSpartsUsed = 4096;
constexpr int kEventsPerPart = 32;
constexpr int kKnobEntries = 512;

std::vector<float> knobs(kGearstackSlots);

// `stacks` gearstacks of eight voices, each with a two-entry effect chain and a knobrec of 512
// entries; 1024 parts of 32 notes over four beats; 4096 sparts, 32 starting on every beat, each
// playing its part twice; the song loops over its 130 beats.
void BuildHeavySong(AudioStream& stream, int stacks) {
  test::MemorySong song(stream);
  for (int slot = 0; slot < stacks; ++slot) {
    test::TestInstrument& instrument = song.AddInstrument(slot, 8, 0.001f);
    for (int v = 0; v < 8; v += 2) instrument.voice(v).stereo = true;
    gearstacks[slot].effects[0] = new test::PassEffect();
    gearstacks[slot].effects[1] = new test::PassEffect();
    gearstacks[slot].effectCount = 2;
    Knobrec& knobrec = song.AddKnobrec(&knobs[static_cast<std::size_t>(slot)], {}, 0.5f);
    for (int e = 0; e < kKnobEntries; ++e) {
      knobrec.times[e] = e * kBeat / 4;
      knobrec.values[e] = static_cast<float>(e % 17) / 17.0f;
    }
    knobrec.numEntries = kKnobEntries;
  }
  for (int p = 0; p < kPartsUsed; ++p) {
    Part& part = song.AddPart(p, p % stacks, {}, 4 * kBeat);
    for (int e = 0; e < kEventsPerPart; ++e) {
      PartEvent event;
      event.note = 36 + (p + e * 7) % 48;
      event.time = e * (4 * kBeat / kEventsPerPart);
      event.length = kBeat / 4;
      event.velocity = 0.8f;
      event.slideNote = event.note + 2;
      event.slideLength = e % 4 == 0 ? kBeat / 8 : -1;
      part.events.push_back(event);
    }
    part.eventCount = kEventsPerPart;
  }
  for (int s = 0; s < kSpartsUsed; ++s) song.AddSpart(partSlots[s % kPartsUsed], (s / 32) * kBeat, 2, 1 + s % 57);
  song.song().songEnd = 130 * kBeat;
  song.song().loopStart = 0;
  song.song().loop = true;
  song.Finish();
}

void BM_EngineHeavySong(benchmark::State& state) {
  BuildNoteTables();
  if (theSong == nullptr) InitSongModel();
  auto stream = std::make_unique<AudioStream>();
  allocateworkbuffers(*stream, kStreamFrames);
  stream->song = theSong;
  audioStream = stream.get();
  BuildHeavySong(*stream, static_cast<int>(state.range(0)));
  PlayFrom(*theSong, 0);
  std::vector<float> out(kStreamFrames * 2);
  for (int warm = 0; warm < 4; ++warm) RenderCallback(*stream, out.data(), kStreamFrames);

  for (auto _ : state) {
    RenderCallback(*stream, out.data(), kStreamFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime_factor"] = benchmark::Counter(
      static_cast<double>(kStreamFrames) / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["active_parts"] = theSong->activePartCount;

  Stop(*theSong);
  test::ClearMemorySong(*stream);
  audioStream = nullptr;
}

BENCHMARK(BM_EngineHeavySong)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zek
