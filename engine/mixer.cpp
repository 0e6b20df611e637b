// The mixer: per 128-frame block the fade step, the sequencer tick, the part events, the
// gearstacks with their effect chains and the sound-effect bus; then the master bus (sysvolume,
// clip, recorder, interleave) and the loudness measurement.
#include "engine/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/debuglog.h"
#include "engine/audiostream.h"
#include "engine/gearevents.h"
#include "engine/gearstackpool.h"
#include "engine/soundeffects.h"
#include "instruments/instrument.h"
#include "base/notetable.h"
#include "engine/sequencer.h"
#include "song/songmodel.h"

namespace zek {

std::atomic<std::int32_t> silencems{0};
float calibrationlevel = 1.3f;
std::atomic<float> avg_peak{0.0f};

namespace {

constexpr float kSilenceLevel = 0.005f;      // mean |sample| at or below: near-silence
constexpr float kCalibrationFloor = 0.02f;   // buffers at or below do not calibrate
constexpr float kCalibrationTarget = 0.1f;   // mean |sample| calibration aims at
constexpr int kFramesPerMs = 44;             // fixed, not the tempo's framesPer1600Ticks
constexpr float kRecorderScale = 32765.0f;
constexpr int kRecorderChunkFrames = 256;

// Applies the fade step and returns the block's level. A fade ends exactly at the target or at
// 0; the step is cleared only if the main thread has not set a new one meanwhile.
float StepFade(LevelBlock& level) {
  float current = level.currentLevel.load(std::memory_order_relaxed);
  float step = level.fadeStep.load(std::memory_order_relaxed);
  if (step == 0.0f) return current;
  current += step;
  bool done = false;
  if (current > level.targetLevel.load(std::memory_order_relaxed)) {
    current = level.targetLevel.load(std::memory_order_relaxed);
    done = true;
  }
  if (!(current >= 0.0f)) {  // below 0, or not a number
    current = 0.0f;
    done = true;
  }
  level.currentLevel.store(current, std::memory_order_relaxed);
  if (done) level.fadeStep.compare_exchange_strong(step, 0.0f, std::memory_order_relaxed);
  return current;
}

// A part event the instruments can play: a note in range, a finite velocity, and a slide only
// towards a note in range.
bool PlayableNote(std::int32_t note) { return note >= 0 && note < kNoteCount; }

void SendEvent(Instrument& instrument, const PartEvent& event) {
  if (!PlayableNote(event.note) || !std::isfinite(event.velocity)) return;
  const bool slide = event.slideLength >= 0 && PlayableNote(event.slideNote);
  SendNoteOn(instrument, event.note, event.velocity, event.length, slide ? event.slideNote : -1,
             slide ? event.slideLength : -1);
}

// Advances every sounding part by the block and hands its due events to its instrument; drops
// the entries of parts that delivered their last event.
void PlayPartEvents(Song& song, std::int32_t stepTicks) {
  const std::int32_t count = std::clamp(song.activePartCount, 0, kMaxActiveParts);
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    ActivePart entry = song.activeParts[i];
    if (Part* part = entry.part) {
      part->clock = static_cast<std::int32_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(part->clock) + stepTicks, INT32_MAX));
      Instrument* instrument = PartInstrument(*part);
      for (int n = 0; n < kMaxEventsPerPartBlock; ++n) {
        const PartEvent* event = NextDueEvent(*part, part->clock);
        if (event == nullptr) break;
        if (instrument != nullptr) SendEvent(*instrument, *event);
        if (!part->active) entry.finished = true;
      }
    }
    if (!entry.finished) song.activeParts[kept++] = entry;
  }
  song.activePartCount = kept;
}

// The bus and a block's buffers never overlap; saying so lets the whole-block sum vectorise.
void Accumulate(float* __restrict bus, const float* __restrict samples, int frames) {
  if (frames == kBlockFrames) {
    for (int i = 0; i < kBlockFrames; ++i) bus[i] += samples[i];
  } else {
    for (int i = 0; i < frames; ++i) bus[i] += samples[i];
  }
}

// Adds a rendered block into the master bus at `left`/`right` (one 128-frame block).
void AddBlock(float* left, float* right, const AudioBlock& block) {
  const int frames = std::clamp(block.frames, 0, kBlockFrames);
  const float* blockRight = block.right != nullptr ? block.right : block.left;
  if (block.left != nullptr) Accumulate(left, block.left, frames);
  if (blockRight != nullptr) Accumulate(right, blockRight, frames);
}

// A block's gearstacks summed (`summed`: at least one was heard): the fade level scales their
// sum, then the sound-effect bus is added unscaled.
void FinishBlock(float* left, float* right, float level, bool summed) {
  if (summed) {
    for (int i = 0; i < kBlockFrames; ++i) left[i] *= level;
    for (int i = 0; i < kBlockFrames; ++i) right[i] *= level;
  }
  const AudioBlock bus = MixSoundEffects();
  if (bus.frames != 0) AddBlock(left, right, bus);
}

// Renders every gearstack through its effect chain and sums the blocks in list order; the fade
// level scales the gearstacks' sum, then the sound-effect bus is added unscaled. With a pool,
// the gearstacks render on its threads first and are summed afterwards in the same order.
void RenderBlock(AudioStream& stream, float* left, float* right, float level) {
  std::fill_n(left, kBlockFrames, 0.0f);
  std::fill_n(right, kBlockFrames, 0.0f);
  bool summed = false;
  const std::int32_t count = stream.listedGearstacks();
  if (stream.pool != nullptr && stream.pool->Render(stream.gearstackList, count)) {
    for (std::int32_t g = 0; g < count; ++g) {
      const AudioBlock& block = stream.pool->block(g);
      if (block.frames == 0) continue;
      AddBlock(left, right, block);
      summed = true;
    }
  } else {
    for (std::int32_t g = 0; g < count; ++g) {
      const AudioBlock block = RenderGearstack(stream.gearstackList[g]);
      if (block.frames == 0) continue;
      AddBlock(left, right, block);
      summed = true;
    }
  }
  FinishBlock(left, right, level, summed);
}

// Whether no tick or part pass of a buffer can reach an instrument: there is no song, or it is
// stopped, has caught up and has no part sounding (as while a song is calibrated). Nothing but
// a note-on from the main thread, which waits for the mix, changes that within a buffer.
bool QuietSong(const Song* song) {
  return song == nullptr || (!song->playing && song->caughtUp && song->activePartCount == 0);
}

// Up to this many blocks of a buffer render gearstack by gearstack.
constexpr int kMaxRunBlocks = GearstackPool::kRunBlocks;

// A block's fade step, sequencer tick and part events; returns the block's fade level.
float SequenceBlock(AudioStream& stream) {
  const float level = StepFade(stream.level);
  const std::int32_t stepTicks = BlockTicks();
  if (stream.song != nullptr) {
    Tick(*stream.song, stepTicks);
    PlayPartEvents(*stream.song, stepTicks);
  }
  return level;
}

// Renders block `b` of the buffer on its own, already sequenced, and moves the position on.
void RenderSequencedBlock(AudioStream& stream, int b, float level) {
  const int offset = b * kBlockFrames;
  RenderBlock(stream, stream.left + offset, stream.right + offset, level);
  stream.position = static_cast<std::int32_t>(static_cast<std::uint32_t>(stream.position) + kBlockFrames / 8);
}

// Sums `blocks` blocks from `firstBlock` on whose gearstacks render entry by entry: blockOf(g, b)
// gives entry g's block b, asked entry after entry and each entry's blocks in order. Each bus
// sample adds the gearstacks in list order, then each block is finished with its fade level and
// the sound-effect bus and the position moves on, so the samples are those of RenderBlock.
template <typename BlockOf>
void SumRuns(AudioStream& stream, int firstBlock, int blocks, const float* levels, BlockOf&& blockOf) {
  float* left = stream.left + firstBlock * kBlockFrames;
  float* right = stream.right + firstBlock * kBlockFrames;
  std::fill_n(left, blocks * kBlockFrames, 0.0f);
  std::fill_n(right, blocks * kBlockFrames, 0.0f);
  bool summed[kMaxRunBlocks] = {};
  const std::int32_t count = stream.listedGearstacks();
  for (std::int32_t g = 0; g < count; ++g) {
    for (int b = 0; b < blocks; ++b) {
      const AudioBlock block = blockOf(g, b);
      if (block.frames == 0) continue;
      AddBlock(left + b * kBlockFrames, right + b * kBlockFrames, block);
      summed[b] = true;
    }
  }
  for (int b = 0; b < blocks; ++b) {
    FinishBlock(left + b * kBlockFrames, right + b * kBlockFrames, levels[b], summed[b]);
    stream.position = static_cast<std::int32_t>(static_cast<std::uint32_t>(stream.position) + kBlockFrames / 8);
  }
}

// Renders `blocks` blocks of a quiet buffer from `firstBlock` on, each gearstack's blocks one
// after another, so that its instrument and effects (an echo's 512 KB of rings above all) stay
// in the cache for the whole run instead of being evicted by the other gearstacks at every
// block. The clock, the fade and the sound-effect bus still advance block by block.
void RenderQuietBlocks(AudioStream& stream, int firstBlock, int blocks) {
  float levels[kMaxRunBlocks];
  for (int b = 0; b < blocks; ++b) levels[b] = SequenceBlock(stream);
  const std::int32_t count = stream.listedGearstacks();
  if (stream.pool != nullptr && stream.pool->RenderRun(stream.gearstackList, count, blocks)) {
    SumRuns(stream, firstBlock, blocks, levels, [&](std::int32_t g, int b) { return stream.pool->runBlock(g, b); });
  } else {
    SumRuns(stream, firstBlock, blocks, levels,
            [&](std::int32_t g, int) { return RenderGearstack(stream.gearstackList[g]); });
  }
}

// Whether a playing song's buffer can be sequenced ahead of its render: the gearstacks render on
// a pool, share no object, and the song does not record (recording reads the knobs, which the
// render of the blocks before would have touched).
bool CanSequenceAhead(AudioStream& stream) {
  if (stream.pool == nullptr || stream.song == nullptr || stream.song->recording) return false;
  return stream.pool->Independent(stream.gearstackList, stream.listedGearstacks());
}

// A buffer of a playing song sequenced ahead: the blocks from `firstBlock` on are sequenced first
// with the sequencer's actions on the gearstacks held back (engine/gearevents.h), then each
// gearstack renders its blocks one after another on the pool's threads, taking its actions just
// before the block they belong to. Every gearstack thus sees what it would block by block, and
// the sum is RenderBlock's.
class AheadRun {
 public:
  AheadRun(AudioStream& stream, int firstBlock) : stream_(stream), firstBlock_(firstBlock) {}

  // Sequences and renders up to `blocks` blocks; returns how many it rendered. Fewer when the
  // held actions filled the log: the blocks before the one that filled it render as a run, that
  // block's held actions are taken, and the block renders on its own.
  int Render(int blocks) {
    GearEventLog& log = stream_.pool->events();
    log.Begin(stream_.gearstackList, stream_.listedGearstacks(), &AheadRun::Overflow, this);
    for (sequenced_ = 0; sequenced_ < blocks; ++sequenced_) {
      log.SetBlock(sequenced_);
      levels_[sequenced_] = SequenceBlock(stream_);
      if (!log.holding()) {  // the log filled within this block
        RenderSequencedBlock(stream_, firstBlock_ + sequenced_, levels_[sequenced_]);
        return sequenced_ + 1;
      }
    }
    log.Stop();
    RenderSequenced();
    return blocks;
  }

 private:
  static void Overflow(void* context) {
    auto* run = static_cast<AheadRun*>(context);
    run->RenderSequenced();
    run->stream_.pool->events().ApplyBlock(run->sequenced_);
  }

  // The blocks sequenced before the current one, as a run, with the stopped log's actions.
  void RenderSequenced() {
    if (sequenced_ == 0) return;
    GearstackPool& pool = *stream_.pool;
    const std::int32_t count = stream_.listedGearstacks();
    pool.RenderRun(stream_.gearstackList, count, sequenced_, pool.events());
    SumRuns(stream_, firstBlock_, sequenced_, levels_, [&](std::int32_t g, int b) { return pool.runBlock(g, b); });
  }

  AudioStream& stream_;
  const int firstBlock_;
  int sequenced_ = 0;  // blocks sequenced and held so far
  float levels_[kMaxRunBlocks] = {};
};

// Writes the clipped buffer to the recorder file as 16-bit little-endian stereo.
void Record(AudioStream& stream, const float* left, const float* right, int frames) {
  unsigned char bytes[kRecorderChunkFrames * 4];
  for (int start = 0; start < frames; start += kRecorderChunkFrames) {
    const int chunk = std::min(kRecorderChunkFrames, frames - start);
    for (int i = 0; i < chunk; ++i) {
      const float pair[2] = {left[start + i], right[start + i]};
      for (int c = 0; c < 2; ++c) {
        const auto value = static_cast<std::int16_t>(std::lrint(pair[c] * kRecorderScale));
        const auto bits = static_cast<std::uint16_t>(value);
        bytes[i * 4 + c * 2] = static_cast<unsigned char>(bits & 0xFFu);
        bytes[i * 4 + c * 2 + 1] = static_cast<unsigned char>(bits >> 8);
      }
    }
    std::fwrite(bytes, 4, static_cast<std::size_t>(chunk), stream.recorderFile);
  }
  stream.recordedFrames += frames;
}

// sysvolume, clip, recorder and interleave; returns the mean |right| before clipping.
float MasterBus(AudioStream& stream, float* output, int frames) {
  const float gain = sysvolume.load(std::memory_order_relaxed);
  float* left = stream.left;
  float* right = stream.right;
  float sum = 0.0f;
  for (int i = 0; i < frames; ++i) {
    float l = gain * left[i];
    float r = gain * right[i];
    if (!std::isfinite(l)) l = 0.0f;
    if (!std::isfinite(r)) r = 0.0f;
    sum += std::fabs(r);  // only the right channel is measured
    left[i] = std::clamp(l, -1.0f, 1.0f);
    right[i] = std::clamp(r, -1.0f, 1.0f);
  }
  if (stream.recording && stream.recorderFile != nullptr) Record(stream, left, right, frames);
  if (output != nullptr) {
    const float outputGain = stream.outputGain;
    for (int i = 0; i < frames; ++i) {
      output[2 * i] = left[i] * outputGain;
      output[2 * i + 1] = right[i] * outputGain;
    }
  }
  return sum / static_cast<float>(frames);
}

void Measure(float peak, int frames) {
  avg_peak.store(peak, std::memory_order_relaxed);
  if (calibrating.load(std::memory_order_relaxed)) {
    debuglog("avg_peak=%.3f (buffersize=%i)", static_cast<double>(peak), frames);
    if (peak > kCalibrationFloor) {
      const float candidate = sysvolume.load(std::memory_order_relaxed) / peak * kCalibrationTarget;
      if (candidate < calibrationlevel) calibrationlevel = candidate;
    }
  }
  if (peak > kSilenceLevel) {
    silencems.store(0, std::memory_order_relaxed);
  } else {
    silencems.fetch_add(frames / kFramesPerMs, std::memory_order_relaxed);
  }
}

}  // namespace

void mixbuffer(AudioStream& stream, float* output, int frames) {
  frames = std::min(frames, stream.allocatedFrames);
  if (frames <= 0 || stream.left == nullptr || stream.right == nullptr) return;
  const int blocks = frames / kBlockFrames;
  int b = 0;
  if (!stream.mute && QuietSong(stream.song)) {
    for (; b < blocks; b += kMaxRunBlocks) RenderQuietBlocks(stream, b, std::min(kMaxRunBlocks, blocks - b));
  } else if (!stream.mute && CanSequenceAhead(stream)) {
    while (b < blocks) {
      const int run = std::min(kMaxRunBlocks, blocks - b);
      const int rendered = AheadRun(stream, b).Render(run);
      b += rendered;
      if (rendered < run) break;  // the rest goes block by block
    }
  }
  for (; b < blocks; ++b) {
    if (stream.mute) {
      std::fill_n(stream.left, frames, 0.0f);
      std::fill_n(stream.right, frames, 0.0f);
      break;
    }
    RenderSequencedBlock(stream, b, SequenceBlock(stream));
  }
  // Frames past the last whole block are not rendered: they play as silence, never as what an
  // earlier buffer left there.
  const int rendered = blocks * kBlockFrames;
  std::fill(stream.left + rendered, stream.left + frames, 0.0f);
  std::fill(stream.right + rendered, stream.right + frames, 0.0f);
  Measure(MasterBus(stream, output, frames), frames);
}

}  // namespace zek
