// The sequencer's actions on the gearstacks, held back while the blocks of a buffer are sequenced
// ahead of their render: a note-on or a release of every note for an instrument, a knob value
// for an instrument's or an effect's parameters. Each gearstack then renders its blocks one after
// another and takes its own actions just before the block they belong to, in the order the
// sequencer made them, so that every gearstack sees exactly what it would have seen block by
// block. Actions on anything outside the list (the song's tempo and volume knobs, an instrument
// no entry holds) are not held: nothing renders them.
//
// Threads: Begin, SetBlock and the Hold* calls inside the mix on the thread that mixes; Apply
// inside the mix from any thread, one thread per entry, while nothing is held. Allocates only in
// its constructor (main thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zek {

class Instrument;
struct Gearstack;

class GearEventLog {
 public:
  // Holds up to `capacity` actions per buffer.
  explicit GearEventLog(std::int32_t capacity);

  // Starts a buffer whose actions are for list[0..count). `overflow(context)` is called when
  // an action finds the log full; it must apply what the log holds and call Stop.
  void Begin(Gearstack* const* list, std::int32_t count, void (*overflow)(void*), void* context);
  // The block of the buffer whose sequencing follows.
  void SetBlock(int block) { block_ = block; }
  int block() const { return block_; }
  // Ends holding: from now on the actions go straight to their objects.
  void Stop();

  // Each returns true when it has held the action; false when the caller must apply it now.
  bool HoldNoteOn(Instrument& instrument, int note, float velocity, std::int32_t length, int slideNote,
                  std::int32_t slideLength);
  bool HoldReleaseAll(Instrument& instrument);
  bool HoldKnob(float* knob, float value);

  // Takes the actions held for entry `entry` in block `block`, in the order they were made.
  void Apply(std::int32_t entry, int block) const;
  // Takes every action held for block `block`, in order (after the blocks before it have rendered).
  void ApplyBlock(int block) const;

 private:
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

  std::int32_t EntryOf(const Instrument& instrument) const;
  std::int32_t EntryOf(const float* knob) const;
  bool Hold(const Event& event);
  static void Take(const Event& event);

  std::vector<Event> events_;
  std::vector<Range> ranges_;
  std::int32_t eventCount_ = 0;
  std::int32_t rangeCount_ = 0;
  Gearstack* const* list_ = nullptr;
  std::int32_t count_ = 0;
  int block_ = 0;
  void (*overflow_)(void*) = nullptr;
  void* context_ = nullptr;
};

// The log that holds the sequencer's actions now; null when they go straight to their objects.
// Inside the mix.
GearEventLog* HeldGearEvents();
void HoldGearEvents(GearEventLog* log);

}  // namespace zek
