// The song benchmarks' rig: writer, loader, the player's start, the offline driver, the check.
#include "songrig.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "allocationcount.h"
#include "engine/calibration.h"
#include "engine/mixlock.h"
#include "engine/offline.h"
#include "engine/songload.h"
#include "instruments/instrument.h"
#include "base/notetable.h"
#include "engine/sequencer.h"
#include "songfile/loader.h"
#include "songfile/songreset.h"
#include "songfile/songwriter.h"

namespace zek::bench {
namespace {

constexpr int kNewestVersion = 4;                 // ZEK05
constexpr double kLongestLoopWaitSeconds = 120.0;  // audio; a check that never sees the loop fails
constexpr double kAfterLoopSeconds = 1.0;
constexpr float kHeardPeak = 1e-6f;  // a gearstack block whose peak is at or below is silent

// Formats a buffer index as its audio time for error messages; with 1024-frame buffers at 44100
// Hz, buffer 100 prints "2.32 s into the check".
std::string At(int buffer) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f s into the check", buffer * kBufferSeconds);
  return text;
}

// The peak of a gearstack's last block, or -1 when a sample in it is not finite.
float BlockPeak(const AudioBlock& block) {
  // Starting at 0 means a block with no channels or no frames reports 0, which CheckBusy treats as
  // silent.
  float peak = 0.0f;
  for (const float* channel : {block.left, block.right}) {
    if (channel == nullptr) continue;
    for (int i = 0; i < block.frames; ++i) {
      // The -1 sentinel sits below every real peak, since all other results are at least 0.
      if (!std::isfinite(channel[i])) return -1.0f;
      peak = std::max(peak, std::fabs(channel[i]));
    }
  }
  return peak;
}

int SoundingVoices(const Instrument& instrument) {
  int sounding = 0;
  // The voice count is clamped to 0..kMaxVoices so the loop only reads entries of the voices
  // array.
  for (int v = 0; v < std::clamp(instrument.voiceCount, 0, kMaxVoices); ++v) {
    sounding += instrument.voices[v]->sounding ? 1 : 0;
  }
  return sounding;
}

}  // namespace

// hardware_concurrency can return 0 when the count is unknown; the max turns that into 1.
int AllThreads() { return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1); }

// output_ holds one interleaved stereo buffer, two floats per frame. pool_ is declared before
// stream_, so stream_ is destroyed first and never outlives the pool it points at.
SongRig::SongRig(int threads) : output_(static_cast<std::size_t>(kStreamFrames) * 2) {
  BuildNoteTables();
  // Only the first rig creates the model; later rigs reuse it and just reset it.
  if (theSong == nullptr) InitSongModel();
  {
    MixGuard guard;
    ResetSongModel();
  }
  stream_ = std::make_unique<AudioStream>();
  allocateworkbuffers(*stream_, kStreamFrames);
  stream_->song = theSong;
  // With 1 thread or fewer, stream_->pool stays unset and gearstacks render on the calling thread.
  if (threads > 1) {
    pool_ = std::make_unique<GearstackPool>(threads);
    stream_->pool = pool_.get();
  }
  // The stream is published globally last, once it has work buffers, the song and any pool.
  audioStream = stream_.get();
}

SongRig::~SongRig() {
  {
    MixGuard guard;
    Stop(*theSong);
    clearstream(*stream_);
    ResetSongModel();
  }
  // Leaves no published stream and sysvolume at 1.0 for the next rig.
  audioStream = nullptr;
  sysvolume.store(1.0f);
}

bool SongRig::Start(const std::string& name, std::string* error) {
  std::error_code failed;
  // ZEKBENCH_KEEP_SONGS=DIR keeps each benchmark song as DIR/bench-NAME.zek, for zekplay --render
  // to time (or compare) the same song; otherwise it goes through a temporary file.
  const char* keepDir = std::getenv("ZEKBENCH_KEEP_SONGS");
  // An empty ZEKBENCH_KEEP_SONGS counts as unset.
  const bool keep = keepDir != nullptr && keepDir[0] != '\0';
  // The process id keeps concurrent benchmark processes apart, e.g. zekbench-4242-heavy.zek. Only
  // temp_directory_path sets failed here, so with keep it stays clear.
  const std::filesystem::path path =
      keep ? std::filesystem::path(keepDir) / ("bench-" + name + ".zek")
           : std::filesystem::temp_directory_path(failed) / ("zekbench-" + std::to_string(getpid()) + "-" + name + ".zek");
  if (failed) {
    *error = "no temporary directory: " + failed.message();
    return false;
  }
  std::string why;
  // loadsong runs only if the write succeeded; why then holds the failing step's reason.
  const bool ok = WriteSong(path.c_str(), kNewestVersion, &why) && loadsong(path.c_str(), &why);
  // The temporary file is removed even when loading failed; an error from remove is ignored.
  if (!keep) std::filesystem::remove(path, failed);
  if (!ok) {
    *error = path.string() + ": " + why;
    return false;
  }
  gotostart();
  adjustvolume();
  playsong(0);
  return true;
}

void SongRig::RenderBuffer() { renderoffline(*stream_, output_.data(), 1); }

void SongRig::RenderSeconds(double seconds) {
  // Rounds up to whole buffers: 2.5 s at about 0.0232 s per buffer renders about 108 buffers.
  for (double done = 0.0; done < seconds; done += kBufferSeconds) RenderBuffer();
}

bool SongRig::CheckBusy(double seconds, const std::vector<int>& fullSlots, BusyReport* report,
                        std::string* error) {
  Song& song = *theSong;
  std::vector<float*> knobs;
  std::vector<float> firstValues;
  std::vector<bool> moved;
  // Every knobrec must be bound to a knob after loading; each knob's starting value is captured
  // before any rendering.
  for (int i = 0; i < song.numKnobrecs; ++i) {
    if (song.knobrecs[i].knob == nullptr) {
      *error = "knobrec " + std::to_string(i) + " found no knob in the loaded song";
      return false;
    }
    knobs.push_back(song.knobrecs[i].knob);
    firstValues.push_back(*song.knobrecs[i].knob);
    moved.push_back(false);
  }
  std::vector<Gearstack*> stacks;
  for (int g = 0; g < stream_->gearstackCount; ++g) {
    // Gearstacks without an instrument are left out of the sound check.
    if (stream_->gearstackList[g] != nullptr && stream_->gearstackList[g]->instrument != nullptr) {
      stacks.push_back(stream_->gearstackList[g]);
    }
  }
  *report = BusyReport{};
  report->gearstacks = static_cast<int>(stacks.size());
  // The minima start at their highest values so the first buffer sets them.
  report->minBusyVoices = kMaxVoices * kGearstackSlots;
  report->minOutputLevel = 1.0;
  // 4.0 s rounds up to 173 buffers of 1024 frames at 44100 Hz.
  const int buffers = static_cast<int>(std::ceil(seconds / kBufferSeconds));
  // Read before the window so the later wait can tell whether a loop has happened.
  const std::int32_t loopsBefore = LoadShared(loopCount);

  // Opened before the first render so the window, the loop wait and the second after it are all
  // counted.
  AllocationScope allocations;
  for (int b = 0; b < buffers; ++b) {
    RenderBuffer();
    double level = 0.0;
    // Mean absolute sample over both channels of the interleaved buffer.
    for (float sample : output_) level += std::fabs(sample);
    level /= static_cast<double>(output_.size());
    report->minOutputLevel = std::min(report->minOutputLevel, level);
    int busy = 0;
    for (Gearstack* stack : stacks) {
      const Instrument& instrument = *stack->instrument;
      const int sounding = SoundingVoices(instrument);
      // Relies on the stream's list pointing into the global gearstacks array, so the difference
      // is the slot index.
      const int slot = static_cast<int>(stack - gearstacks);
      // A voice that sounds at the end of the block wrote the instrument's buffers in it, and
      // the effects processed them there.
      const float peak = sounding > 0 ? BlockPeak(instrument.buffers) : 0.0f;
      if (peak < 0.0f) {
        *error = "slot " + std::to_string(slot) + " rendered a sample that is not finite " + At(b);
        return false;
      }
      // A gearstack with no sounding voice gets peak 0 and fails here, so every instrumented
      // gearstack needs a sounding voice at each buffer's end.
      if (peak <= kHeardPeak) {
        *error = "slot " + std::to_string(slot) + " (" + instrument.typeName + ") is silent " + At(b);
        return false;
      }
      busy += sounding;
    }
    // These slots are read straight from gearstacks; a slot without an instrument fails.
    for (int slot : fullSlots) {
      const Instrument* instrument = gearstacks[slot].instrument;
      const int sounding = instrument != nullptr ? SoundingVoices(*instrument) : 0;
      if (instrument == nullptr || sounding < instrument->voiceCount) {
        *error = "slot " + std::to_string(slot) + " has " + std::to_string(sounding) + " voices sounding " + At(b) +
                 ", not all " + std::to_string(instrument != nullptr ? instrument->voiceCount : 0);
        return false;
      }
    }
    report->minBusyVoices = std::min(report->minBusyVoices, busy);
    report->maxBusyVoices = std::max(report->maxBusyVoices, busy);
    // Latches: a knob that differs from its first value at any buffer's end stays counted as
    // moved. Only buffer-end values are sampled.
    for (std::size_t k = 0; k < knobs.size(); ++k) moved[k] = moved[k] || *knobs[k] != firstValues[k];
  }
  report->buffers = buffers;
  report->movingKnobs = static_cast<int>(std::count(moved.begin(), moved.end(), true));
  // With no knobrecs this check passes.
  if (report->movingKnobs < static_cast<int>(knobs.size())) {
    *error = std::to_string(knobs.size() - static_cast<std::size_t>(report->movingKnobs)) + " of " +
             std::to_string(knobs.size()) + " automated knobs never moved";
    return false;
  }
  if (report->minOutputLevel <= 0.005) {  // the mixer's near-silence
    *error = "the output fell to near-silence (mean |sample| " + std::to_string(report->minOutputLevel) + ")";
    return false;
  }

  // On through the loop point, where the sequencer stops and restarts the song.
  for (double waited = 0.0; LoadShared(loopCount) == loopsBefore; waited += kBufferSeconds) {
    if (waited > kLongestLoopWaitSeconds) {
      *error = "the song did not loop within two minutes of audio";
      return false;
    }
    RenderBuffer();
  }
  RenderSeconds(kAfterLoopSeconds);
  // Checked once at the end, so the message gives totals over the window, the loop wait and the
  // second after it.
  if (allocations.allocations() != 0 || allocations.frees() != 0) {
    *error = "rendering allocated " + std::to_string(allocations.allocations()) + " times and freed " +
             std::to_string(allocations.frees()) + " times";
    return false;
  }
  return true;
}

Part& AddPart(int gearstack, std::int32_t periodTicks) {
  int slot = 0;
  while (slot < kPartSlots - 1 && partSlots[slot] != nullptr) ++slot;
  delete partSlots[slot];  // only when every slot is taken: the last one is replaced
  // The part is stored in partSlots[slot], and the returned reference refers to that stored
  // object.
  auto* part = new Part(slot);
  partSlots[slot] = part;
  part->gearstackIndex = gearstack;
  part->gearstack = &gearstacks[gearstack];
  part->period = periodTicks;
  return *part;
}

void AddNote(Part& part, int note, std::int32_t time, std::int32_t length, float velocity) {
  // Notes beyond kMaxPartEvents are dropped without notice.
  if (part.eventCount >= kMaxPartEvents) return;
  PartEvent event;
  event.note = note;
  event.time = time;
  event.length = length;
  event.velocity = velocity;
  event.slideNote = note;
  event.slideLength = -1;
  part.events.push_back(event);
  // eventCount is kept equal to events.size() after each append.
  part.eventCount = static_cast<std::int32_t>(part.events.size());
}

void Place(Part& part, std::int32_t start, std::int32_t passes) {
  Song& song = *theSong;
  // Placements beyond kMaxSparts are dropped without notice.
  if (song.numSparts >= kMaxSparts) return;
  Spart& spart = song.parts[song.numSparts];
  spart = Spart{};
  spart.part = &part;
  spart.start = start;
  spart.repeatCount = passes;
  // Placement 0 gets row 1, placement 56 row 57, and placement 57 wraps back to row 1.
  spart.row = song.numSparts % 57 + 1;  // rows 1..57 play
  std::snprintf(spart.label, sizeof spart.label, "p%d", song.numSparts);
  ++song.numSparts;
}

void AutomateEntries(float* knob, const std::vector<std::pair<std::int32_t, float>>& entries) {
  Song& song = *theSong;
  // A null knob or a full knobrec table records nothing.
  if (knob == nullptr || song.numKnobrecs >= kMaxKnobrecs) return;
  Knobrec& knobrec = song.knobrecs[song.numKnobrecs++];
  knobrec = Knobrec{};
  knobrec.knob = knob;
  knobrec.baseValue = *knob;
  knobrec.numEntries = static_cast<std::int32_t>(entries.size());
  // Capacity equals the entry count, so both arrays are sized exactly; empty entries give
  // zero-length arrays and numEntries 0.
  knobrec.capacity = knobrec.numEntries;
  knobrec.times.reset(new std::int32_t[entries.size()]);
  knobrec.values.reset(new float[entries.size()]);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    knobrec.times[i] = entries[i].first;
    knobrec.values[i] = entries[i].second;
  }
}

void LoopWhole(std::int32_t songEndTicks, float tempo) {
  Song& song = *theSong;
  // Also sets the global tempo and a song volume of 0.7; the loop runs from tick 0 to
  // songEndTicks, e.g. four bars are 163840 ticks.
  songTempo = tempo;
  songVolume = 0.7f;
  song.playStart = 0;
  song.songEnd = songEndTicks;
  song.loopStart = 0;
  song.loop = true;
}

}  // namespace zek::bench
