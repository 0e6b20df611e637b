// A song benchmark's rig: the song built in the global song model goes through the song writer
// into a file, comes back through LoadSong, is calibrated and started as the player does it, and
// is then rendered through the offline driver, one device buffer at a time (the device's own
// callback, flush-to-zero included). Also the few model-building steps the songs share, and the
// check that a song is as busy as its benchmark claims.
//
// Main thread only; nothing else renders while a rig exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audiostream.h"
#include "engine/gearstackpool.h"
#include "song/songmodel.h"

namespace zek::bench {

constexpr std::int32_t kBeat = 10240;  // ticks
constexpr std::int32_t kSixteenth = kBeat / 4;
constexpr std::int32_t kBar = 4 * kBeat;
constexpr double kBufferSeconds = static_cast<double>(kStreamFrames) / kSampleRate;

// What the check saw over its window of device buffers.
struct BusyReport {
  int buffers = 0;             // device buffers checked
  int minBusyVoices = 0;       // fewest sounding voices of the whole song at a buffer's end
  int maxBusyVoices = 0;
  int gearstacks = 0;
  double minOutputLevel = 0.0;  // lowest mean |sample| of a checked output buffer
  int movingKnobs = 0;          // bound knobs that took more than one value in the window
};

class SongRig {
 public:
  // Creates the stream (with work buffers, no device) and an empty song model to build in.
  // With `threads` above 1 the stream renders each block's gearstacks on a pool of that many
  // threads, as zekplay --render does.
  explicit SongRig(int threads = 1);
  // Stops the song and empties the model and the stream.
  ~SongRig();
  SongRig(const SongRig&) = delete;
  SongRig& operator=(const SongRig&) = delete;

  // Writes the model to a temporary file, loads it back, calibrates and starts it (gotostart,
  // adjustvolume, playsong). False with the reason in *error.
  bool Start(const std::string& name, std::string* error);

  // Renders one device buffer of kStreamFrames frames.
  void RenderBuffer();
  void RenderSeconds(double seconds);

  // From the current position: renders `seconds`, after which every voice of each of
  // `fullSlots` must sound at the end of every device buffer, every gearstack must sound with
  // finite samples, the output must stay above near-silence and every knobrec must move its
  // knob; then renders on past the song's loop point. Nothing may allocate on the way (on the
  // calling thread: the pool's threads are not counted).
  // False with the first failure in *error.
  bool CheckBusy(double seconds, const std::vector<int>& fullSlots, BusyReport* report, std::string* error);

  AudioStream& stream() { return *stream_; }

 private:
  std::unique_ptr<GearstackPool> pool_;
  std::unique_ptr<AudioStream> stream_;
  std::vector<float> output_;  // one interleaved device buffer
};

// The processor's threads, for the benchmarks that render on all of them (at least 1).
int AllThreads();

// Model building, on the global model the rig emptied.

// A part in the first free part slot, played by `gearstack`, one pass every `periodTicks`.
Part& AddPart(int gearstack, std::int32_t periodTicks);
// Appends a note to the part (times and lengths in ticks); the part's events stay in time order
// as long as notes are added in time order.
void AddNote(Part& part, int note, std::int32_t time, std::int32_t length, float velocity);
// Places the part at song time `start` for `passes` passes, on the next playing row.
void Place(Part& part, std::int32_t start, std::int32_t passes);
// Records `knob` taking value(t) at every sixteenth from 0 to `endTicks`.
template <typename ValueAt>
void Automate(float* knob, std::int32_t endTicks, ValueAt value);
// The same with the entries given.
void AutomateEntries(float* knob, const std::vector<std::pair<std::int32_t, float>>& entries);
// The song plays 0..songEnd and loops back to 0.
void LoopWhole(std::int32_t songEndTicks, float tempo);

template <typename ValueAt>
void Automate(float* knob, std::int32_t endTicks, ValueAt value) {
  std::vector<std::pair<std::int32_t, float>> entries;
  for (std::int32_t t = 0; t <= endTicks; t += kSixteenth) entries.emplace_back(t, value(t));
  AutomateEntries(knob, entries);
}

}  // namespace zek::bench
