// The sequencer: runs the song clock in ticks, starts parts, hands out their due events, and
// loops or stops the song.
//
// Tick, CatchUp and NextDueEvent run inside the mix. PlayFrom and Stop run on the main thread
// with the mix lock held (or from Tick). The tempo is the song model's (song/tempo.h).
//
// What the main thread may read without the lock: the Song's `playing`, `songTime` and
// `nextSpart`, and `loopCount`. The sequencer stores them with atomic stores (std::atomic_ref),
// so a relaxed std::atomic_ref load from the main thread sees the value of a recent block.
#pragma once

#include <atomic>
#include <cstdint>

namespace zek {

class Instrument;
struct Part;
struct PartEvent;
struct Song;

// A spart is due once the song clock is this many ticks past its start.
constexpr std::int32_t kSpartLatenessTicks = 20;
// Ticks per 128-frame block are 204800 / framesPer1600Ticks (204800 = 128 x 1600).
constexpr std::int32_t kTicksTimesFramesPerBlock = 204800;
// Events one part may hand out in one block; more (only a malformed part with a tiny period can
// ask for more) wait for the next block, so that a block's work stays bounded.
constexpr int kMaxEventsPerPartBlock = 2048;

// A field that the mix writes and the main thread reads without the lock: stored and loaded
// atomically (relaxed; a value one block old is as good as the current one).
template <typename T>
void StoreShared(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
template <typename T>
T LoadShared(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

// The instrument that plays the part: that of its gearstack, or none (the part then runs
// without sound). Inside the mix.
Instrument* PartInstrument(const Part& part);

// Song clock ticks per 128-frame block at the current framesPer1600Ticks (0 if it is not
// positive: the clock then stands still). Inside the mix.
std::int32_t BlockTicks();
// Starts the sequencer at song time t (ticks).
void PlayFrom(Song& song, std::int32_t t);
// Stops the sequencer, releases the notes of every instrument the arrangement uses, splices
// armed knobrecs.
void Stop(Song& song);
// Advances the sequencer by one block of `step` ticks; parts it starts join the song's
// active-part list.
void Tick(Song& song, std::int32_t step);
// Starts the parts already under way at the play-from point.
void CatchUp(Song& song);
// The part's next event whose time has come at part time t, or null.
PartEvent* NextDueEvent(Part& part, std::int32_t t);

}  // namespace zek
