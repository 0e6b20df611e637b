// The gearstack pool: a block's entries claimed one at a time by the caller and the pool's
// threads, which spin briefly between blocks and then sleep on the block counter.
#include "engine/gearstackpool.h"

#include <algorithm>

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

// Polls of a counter before a thread sleeps on it: about 30 us, more than the mixer spends
// between two blocks of a busy song, so that a render keeps its threads awake.
constexpr int kSpinPolls = 4000;

void Pause() {
#if defined(__SSE2__) || defined(__x86_64__)
  _mm_pause();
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
      listSeen_(static_cast<std::size_t>(kMaxStreamGearstacks) * (kMaxEffects + 3)),
      objects_(listSeen_.size()) {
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
  list_ = list;
  count_ = count;
  next_.store(0, std::memory_order_relaxed);
  unfinished_.store(static_cast<std::int32_t>(workers_.size()), std::memory_order_relaxed);
  epoch_.fetch_add(1, std::memory_order_release);
  epoch_.notify_all();
  RenderClaimed();
  for (int polls = 0;; ++polls) {
    const std::int32_t left = unfinished_.load(std::memory_order_acquire);
    if (left == 0) break;
    if (polls < kSpinPolls) {
      Pause();
    } else {
      unfinished_.wait(left, std::memory_order_acquire);
    }
  }
  return true;
}

void GearstackPool::RenderClaimed() {
  for (;;) {
    const std::int32_t g = next_.fetch_add(1, std::memory_order_relaxed);
    if (g >= count_) return;
    blocks_[static_cast<std::size_t>(g)] = RenderGearstack(list_[g]);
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
        epoch_.wait(seen, std::memory_order_acquire);
      }
    }
    seen = epoch_.load(std::memory_order_acquire);
    if (stopping_.load(std::memory_order_relaxed)) return;
    RenderClaimed();
    // The last worker out wakes the caller; the release hands it every block this one wrote.
    if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) unfinished_.notify_one();
  }
}

}  // namespace zek
