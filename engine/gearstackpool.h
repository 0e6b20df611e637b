// Rendering the gearstacks of one 128-frame block on several threads: each gearstack's
// instrument and then its effect chain run whole on one thread, and the blocks they hand back
// are kept per list entry, so the mixer can sum them afterwards in list order exactly as it
// would have summed them one after another. The calling thread renders gearstacks too; the
// pool's own threads start with the render callback's flush-to-zero mode and keep it.
//
// A gearstack's render touches only its own objects (the instrument's voices and buffer pair,
// each effect's state and rings) and reads shared tables that nothing writes while rendering.
// The one thing that would tie two gearstacks together is an instrument or effect object that
// appears in both; the pool checks for that whenever the list changes and then declines, so
// the mixer renders that list on its own thread.
//
// Threads: construction and destruction on the main thread while nothing renders. Render and
// block from the thread that mixes, holding the mix, never from two threads at once. The pool
// allocates only in its constructor; Render never allocates. The caller renders every entry
// that no pool thread has claimed, so it waits only for entries already being rendered, never
// for a pool thread that has yet to wake.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/gearevents.h"
#include "instruments/audioblock.h"

namespace zek {

struct Gearstack;

// One gearstack's block: its instrument's render, then each effect of its chain in order.
// Frames 0 when the entry is empty or silent.
AudioBlock RenderGearstack(Gearstack* gearstack);

class GearstackPool {
 public:
  // `threads` threads render each block: threads - 1 of the pool's own and the caller. At least 2.
  explicit GearstackPool(int threads);
  ~GearstackPool();
  GearstackPool(const GearstackPool&) = delete;
  GearstackPool& operator=(const GearstackPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Renders the instrument and effect chain of list[0..count) into the entries' blocks and
  // returns once every one is done. False, rendering nothing, when two entries share an
  // instrument or effect object: the caller then renders the list in order itself.
  bool Render(Gearstack* const* list, std::int32_t count);
  // What entry g handed back in the last Render: frames 0 when it has no instrument or is silent.
  const AudioBlock& block(std::int32_t g) const { return blocks_[static_cast<std::size_t>(g)]; }

  // Blocks a run renders at most: a 1024-frame device buffer.
  static constexpr int kRunBlocks = 8;
  // Renders `blocks` (1..kRunBlocks) consecutive blocks of each entry, each entry's blocks one
  // after another on one thread, keeping copies of what they hand back. Only for blocks in which
  // nothing but the render reaches the instruments and effects (no note-on, no knob), since the
  // entries run ahead of the mixer's block order. False, rendering nothing, as for Render.
  bool RenderRun(Gearstack* const* list, std::int32_t count, int blocks);
  // RenderRun for blocks whose sequencer actions the stopped log `events` holds: entry g takes
  // its actions for block b just before it renders that block. The caller has checked the list
  // with Independent.
  bool RenderRun(Gearstack* const* list, std::int32_t count, int blocks, const GearEventLog& events);
  // Whether no object appears in two entries of list[0..count) (else Render and RenderRun decline).
  bool Independent(Gearstack* const* list, std::int32_t count);
  // The log of held sequencer actions that the mixer fills for RenderRun.
  GearEventLog& events() { return *events_; }
  // Block b of entry g in the last RenderRun; its samples stay until the next RenderRun.
  const AudioBlock& runBlock(std::int32_t g, int b) const {
    return runBlocks_[static_cast<std::size_t>(g) * kRunBlocks + static_cast<std::size_t>(b)];
  }

  // How many lists the pool has declined since it started (tests).
  std::int64_t declinedLists() const { return declined_; }

 private:
  void WorkerLoop();
  // Renders entries of the block of `epoch` while any is left to claim.
  void RenderClaimed(std::uint32_t epoch);
  // Entry g's share of the current Render or RenderRun.
  void RenderEntry(std::int32_t g);
  // Publishes list[0..count) to the threads, renders with them and returns once all is done.
  void RenderAll(Gearstack* const* list, std::int32_t count);
  bool ListIndependent(Gearstack* const* list, std::int32_t count);

  std::vector<std::thread> workers_;
  std::vector<AudioBlock> blocks_;            // one per possible list entry
  // Runs: kRunBlocks blocks per list entry, each pointing into the entry's samples (left, then
  // right, of kBlockFrames each per block) or frames 0. The samples are allocated whole but
  // touched only as entries use them.
  std::vector<AudioBlock> runBlocks_;
  std::unique_ptr<float[]> runSamples_;
  int runLength_ = 0;                         // blocks of the current run; 0: a single block
  const GearEventLog* runEvents_ = nullptr;   // the current run's held actions; none: no actions
  std::vector<const void*> listSeen_;         // the list and its objects at the last check
  std::vector<const void*> objects_;          // scratch for the check: every object, sorted
  std::unique_ptr<GearEventLog> events_;
  std::int32_t seenCount_ = -1;
  bool seenIndependent_ = false;
  std::int64_t declined_ = 0;

  // The current block's claims in one word, so that a thread that wakes late can never claim an
  // entry of a block that is over: epoch (high 32 bits), entry count (16 bits), next entry (16
  // bits). An entry is claimed by raising `next` while the epoch is still the one the thread saw.
  static constexpr std::uint64_t kEntryMask = 0xFFFFu;
  std::atomic<std::uint64_t> claims_{0};
  std::atomic<std::uint32_t> epoch_{0};      // the epoch of claims_, for the threads to sleep on
  std::atomic<std::int32_t> finished_{0};    // entries of the current block rendered so far
  Gearstack* const* list_ = nullptr;         // read only by a thread that holds a claim
  std::atomic<bool> stopping_{false};
};

}  // namespace zek
