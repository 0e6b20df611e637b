// The gearstack pool: a block's entries claimed one at a time by the caller and the pool's
// threads, which spin briefly between blocks and then sleep on the block's epoch.
#include "engine/gearstackpool.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/audiostream.h"
#include "engine/denormals.h"
#include "engine/mixer.h"
#include "instruments/instrument.h"
#include "song/songmodel.h"

#if defined(__SSE2__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace zek {
namespace {

// Polls of a counter before a thread sleeps on it: some microseconds, about what the mixer spends
// between two blocks, so that a busy render keeps its threads awake without taking a shared
// processor from others for long.
constexpr int kSpinPolls = 1000;

// Sequencer actions one buffer of a playing song may hold back: a dozen automated knobs and a
// few dozen notes a block fit many times over; a buffer with more goes on block by block.
constexpr std::int32_t kHeldEvents = 4096;

void Pause() {
#if defined(__SSE2__) || defined(__x86_64__)
  _mm_pause();
#endif
}

// Sleeps until `value` no longer holds `old`. MinGW's C++ library (GCC 12) builds atomic waits
// on a shared proxy without futexes, and under Wine a worker slept there for good; on Windows
// the thread sleeps in short naps instead.
template <typename T>
void SleepWhileEqual(const std::atomic<T>& value, T old) {
#if defined(_WIN32)
  while (value.load(std::memory_order_acquire) == old) std::this_thread::sleep_for(std::chrono::microseconds(100));
#else
  value.wait(old, std::memory_order_acquire);
#endif
}

// Every entry's gearstack, instrument and effects, in list order.
template <typename Visit>
void VisitObjects(Gearstack* const* list, std::int32_t count, Visit visit) {
  for (std::int32_t g = 0; g < count; ++g) {
    Gearstack* gearstack = list[g];
    visit(gearstack);
    if (gearstack == nullptr) continue;
    visit(gearstack->instrument);
    const std::int32_t effects = std::clamp(gearstack->effectCount, 0, kMaxEffects);
    for (std::int32_t k = 0; k < effects; ++k) visit(gearstack->effects[k]);
    visit(nullptr);  // ends the entry, so that two lists with the same objects differ in layout
  }
}

}  // namespace

AudioBlock RenderGearstack(Gearstack* gearstack) {
  if (gearstack == nullptr || gearstack->instrument == nullptr) return {};
  AudioBlock block = gearstack->instrument->Render(kBlockFrames);
  const std::int32_t effects = std::clamp(gearstack->effectCount, 0, kMaxEffects);
  for (std::int32_t k = 0; k < effects; ++k) {
    if (Effect* effect = gearstack->effects[k]) effect->Process(block);
  }
  return block;
}

GearstackPool::GearstackPool(int threads)
    : blocks_(kMaxStreamGearstacks),
      runBlocks_(static_cast<std::size_t>(kMaxStreamGearstacks) * kRunBlocks),
      runSamples_(new float[static_cast<std::size_t>(kMaxStreamGearstacks) * kRunBlocks * 2 * kBlockFrames]),
      listSeen_(static_cast<std::size_t>(kMaxStreamGearstacks) * (kMaxEffects + 3)),
      objects_(listSeen_.size()),
      events_(std::make_unique<GearEventLog>(kHeldEvents)) {
  const int workers = std::max(threads, 2) - 1;
  workers_.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

GearstackPool::~GearstackPool() {
  stopping_.store(true, std::memory_order_relaxed);
  epoch_.fetch_add(1, std::memory_order_release);
  epoch_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool GearstackPool::ListIndependent(Gearstack* const* list, std::int32_t count) {
  std::size_t seen = 0;
  bool same = count == seenCount_;
  VisitObjects(list, count, [&](const void* object) {
    if (same && listSeen_[seen] != object) same = false;
    listSeen_[seen++] = object;
  });
  if (same) return seenIndependent_;
  seenCount_ = count;
  std::size_t objects = 0;
  VisitObjects(list, count, [&](const void* object) {
    if (object != nullptr) objects_[objects++] = object;
  });
  // The gearstacks themselves are among the objects: an entry listed twice is shared too.
  // An effect listed twice within one chain would be rendered by one thread, but it is
  // declined with the rest, which no loaded song produces.
  std::sort(objects_.begin(), objects_.begin() + static_cast<std::ptrdiff_t>(objects));
  seenIndependent_ =
      std::adjacent_find(objects_.begin(), objects_.begin() + static_cast<std::ptrdiff_t>(objects)) ==
      objects_.begin() + static_cast<std::ptrdiff_t>(objects);
  return seenIndependent_;
}

bool GearstackPool::Render(Gearstack* const* list, std::int32_t count) {
  count = std::clamp(count, 0, kMaxStreamGearstacks);
  if (!ListIndependent(list, count)) {
    ++declined_;
    return false;
  }
  runLength_ = 0;
  RenderAll(list, count);
  return true;
}

bool GearstackPool::RenderRun(Gearstack* const* list, std::int32_t count, int blocks) {
  count = std::clamp(count, 0, kMaxStreamGearstacks);
  if (!ListIndependent(list, count)) {
    ++declined_;
    return false;
  }
  runLength_ = std::clamp(blocks, 1, kRunBlocks);
  RenderAll(list, count);
  return true;
}

bool GearstackPool::RenderRun(Gearstack* const* list, std::int32_t count, int blocks, const GearEventLog& events) {
  runEvents_ = &events;
  const bool rendered = RenderRun(list, count, blocks);
  runEvents_ = nullptr;
  return rendered;
}

bool GearstackPool::Independent(Gearstack* const* list, std::int32_t count) {
  return ListIndependent(list, std::clamp(count, 0, kMaxStreamGearstacks));
}

void GearstackPool::RenderEntry(std::int32_t g) {
  if (runLength_ == 0) {
    blocks_[static_cast<std::size_t>(g)] = RenderGearstack(list_[g]);
    return;
  }
  // The instrument's and effects' buffers are overwritten by the next block: each block is
  // copied out, the right channel only where it is not the left one.
  float* samples = runSamples_.get() + static_cast<std::size_t>(g) * kRunBlocks * 2 * kBlockFrames;
  std::int32_t nextEvent = 0;  // of the entry's held actions
  for (int b = 0; b < runLength_; ++b, samples += 2 * kBlockFrames) {
    if (runEvents_ != nullptr) nextEvent = runEvents_->Apply(g, b, nextEvent);
    AudioBlock block = RenderGearstack(list_[g]);
    AudioBlock& kept = runBlocks_[static_cast<std::size_t>(g) * kRunBlocks + static_cast<std::size_t>(b)];
    kept = AudioBlock{};
    if (block.frames == 0 || block.left == nullptr) continue;
    const std::int32_t frames = std::min(block.frames, static_cast<std::int32_t>(kBlockFrames));
    std::copy_n(block.left, frames, samples);
    kept.left = samples;
    kept.right = samples;
    if (block.right != nullptr && block.right != block.left) {
      std::copy_n(block.right, frames, samples + kBlockFrames);
      kept.right = samples + kBlockFrames;
    }
    kept.mono = block.mono;
    kept.frames = frames;
  }
}

void GearstackPool::RenderAll(Gearstack* const* list, std::int32_t count) {
  list_ = list;
  finished_.store(0, std::memory_order_relaxed);
  const std::uint32_t epoch = epoch_.load(std::memory_order_relaxed) + 1;
  claims_.store(static_cast<std::uint64_t>(epoch) << 32 | static_cast<std::uint64_t>(count) << 16,
                std::memory_order_release);
  epoch_.store(epoch, std::memory_order_release);
  epoch_.notify_all();
  RenderClaimed(epoch);
  // Whatever is left is being rendered by a pool thread that is awake.
  for (int polls = 0;; ++polls) {
    const std::int32_t done = finished_.load(std::memory_order_acquire);
    if (done == count) break;
    if (polls < kSpinPolls) {
      Pause();
    } else {
      SleepWhileEqual(finished_, done);
    }
  }
}

void GearstackPool::RenderClaimed(std::uint32_t epoch) {
  std::uint64_t word = claims_.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<std::uint32_t>(word >> 32) != epoch) return;  // that block is over
    const auto count = static_cast<std::int32_t>(word >> 16 & kEntryMask);
    const auto g = static_cast<std::int32_t>(word & kEntryMask);
    if (g >= count) return;
    if (!claims_.compare_exchange_weak(word, word + 1, std::memory_order_acquire, std::memory_order_acquire)) continue;
    RenderEntry(g);
    // The release hands the block to the caller; the last one wakes it if it sleeps.
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) finished_.notify_one();
    word = claims_.load(std::memory_order_acquire);
  }
}

void GearstackPool::WorkerLoop() {
  ScopedFlushToZero flushToZero;  // the same float mode as the thread that mixes
  std::uint32_t seen = 0;  // the epoch at construction: a block published before this thread ran still counts
  for (;;) {
    for (int polls = 0; epoch_.load(std::memory_order_acquire) == seen; ++polls) {
      if (polls < kSpinPolls) {
        Pause();
      } else {
        SleepWhileEqual(epoch_, seen);
      }
    }
    seen = epoch_.load(std::memory_order_acquire);
    if (stopping_.load(std::memory_order_relaxed)) return;
    RenderClaimed(seen);
  }
}

}  // namespace zek
