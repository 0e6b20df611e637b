// The sequencer's actions on the gearstacks (a note-on, a release of every note, a knob value
// for an instrument's or an effect's parameters), and the log that holds them back while the
// blocks of a buffer are sequenced ahead of their render. Each gearstack then renders its blocks
// one after another and takes its own actions just before the block they belong to, in the order
// the sequencer made them, so that every gearstack sees exactly what it would have seen block by
// block. Actions on anything outside the list (the song's tempo and volume knobs, an instrument
// no entry holds) are never held: nothing renders them.
//
// Threads: the Send calls, Begin, SetBlock and Stop inside the mix on the thread that mixes;
// Apply inside the mix from any thread, one thread per entry, once the log is stopped.
// Allocates only in its constructor (main thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zek {

class Instrument;
struct Gearstack;

// The sequencer's actions: held when a log holds actions now, else taken at once.
void SendNoteOn(Instrument& instrument, int note, float velocity, std::int32_t length, int slideNote,
                std::int32_t slideLength);
void SendReleaseAll(Instrument& instrument);
void SendKnob(float* knob, float value);

class GearEventLog {
 public:
  // Holds up to `capacity` actions per buffer.
  explicit GearEventLog(std::int32_t capacity);

  // Starts holding the actions of a buffer for list[0..count). When an action finds the log
  // full, the log stops and calls `overflow(context)`, which must render the blocks before the
  // current one and take the current block's held actions (ApplyBlock); the action itself and
  // the rest go straight to their objects.
  void Begin(Gearstack* const* list, std::int32_t count, void (*overflow)(void*), void* context);
  // The block of the buffer whose sequencing follows.
  void SetBlock(int block) { block_ = block; }
  // Ends holding, and orders the held actions by entry for Apply.
  void Stop();
  // Whether the log holds the sequencer's actions now (from Begin until Stop).
  bool holding() const;

  // Takes the actions held for entry `entry` in block `block`, in the order they were made,
  // from the entry's `next`th held action on; returns where its next block's begin. An entry's
  // blocks are asked in order, starting with next = 0.
  std::int32_t Apply(std::int32_t entry, int block, std::int32_t next) const;
  // Takes every action held for block `block`, in order (after the blocks before it have rendered).
  void ApplyBlock(int block) const;

  // One action of the sequencer.
  enum class Kind : std::uint8_t { kNoteOn, kReleaseAll, kKnob };
  struct Event {
    Kind kind;
    std::int8_t block;
    std::int16_t entry;
    Instrument* instrument;  // note-on and release
    float* knob;             // knob
    float value;             // knob: its value; note-on: the velocity
    std::int32_t note, length, slideNote, slideLength;
  };
  // A parameter block of an entry's instrument or effect, for finding a knob's entry.
  struct Range {
    const std::byte* start;
    const std::byte* end;
    std::int16_t entry;
  };
  // Holds `event` while the log holds actions and the action reaches an entry, else takes it.
  static void Send(Event event);

 private:
  std::int32_t EntryOf(const Event& event) const;
  // False when the action is not held: it reaches no entry, or the log was full.
  bool Hold(Event event);
  static void Take(const Event& event);

  std::vector<Event> events_;            // in the order they were made
  std::vector<std::int32_t> byEntry_;    // indices into events_, entry by entry, each in order
  std::vector<std::int32_t> entryStart_; // entry g's held actions: byEntry_[entryStart_[g]..[g + 1])
  std::vector<Range> ranges_;
  std::int32_t eventCount_ = 0;
  std::int32_t rangeCount_ = 0;
  Gearstack* const* list_ = nullptr;
  std::int32_t count_ = 0;
  int block_ = 0;
  void (*overflow_)(void*) = nullptr;
  void* context_ = nullptr;
};

}  // namespace zek
