// The sequencer's actions on the gearstacks, and their log for the gearstacks' runs.
#include "engine/gearevents.h"

#include <algorithm>

#include "engine/audiostream.h"
#include "instruments/instrument.h"
#include "song/songmodel.h"

namespace zek {
namespace {

// The log that holds the sequencer's actions now, set by Begin and cleared by Stop; being
// file-wide, only one log holds at a time, and a later Begin replaces an earlier one.
GearEventLog* held = nullptr;  // inside the mix only

}  // namespace

// An action is taken at once when no log holds, or when Hold declines it because it reaches no
// entry or because the log just filled and stopped. In the full case the overflow callback has
// already run before this Take.
void GearEventLog::Send(Event event) {
  if (held == nullptr || !held->Hold(event)) Take(event);
}

void SendNoteOn(Instrument& instrument, int note, float velocity, std::int32_t length, int slideNote,
                std::int32_t slideLength) {
  GearEventLog::Send({GearEventLog::Kind::kNoteOn, 0, 0, &instrument, nullptr, velocity, note, length, slideNote, slideLength});
}

void SendReleaseAll(Instrument& instrument) {
  GearEventLog::Send({GearEventLog::Kind::kReleaseAll, 0, 0, &instrument, nullptr, 0.0f, 0, 0, 0, 0});
}

void SendKnob(float* knob, float value) {
  GearEventLog::Send({GearEventLog::Kind::kKnob, 0, 0, nullptr, knob, value, 0, 0, 0, 0});
}

// The capacity is at least 1. entryStart_ has one slot more than the entries, for the end of the
// last one, and ranges_ has room for each entry's instrument and all of its effects.
GearEventLog::GearEventLog(std::int32_t capacity)
    : events_(static_cast<std::size_t>(std::max(capacity, 1))),
      byEntry_(events_.size()),
      entryStart_(static_cast<std::size_t>(kMaxStreamGearstacks) + 1),
      ranges_(static_cast<std::size_t>(kMaxStreamGearstacks) * (kMaxEffects + 1)) {}

// The ranges map a knob's address to its entry; a view with no data or no bytes adds none.
void GearEventLog::Begin(Gearstack* const* list, std::int32_t count, void (*overflow)(void*), void* context) {
  list_ = list;
  count_ = std::clamp(count, 0, kMaxStreamGearstacks);
  overflow_ = overflow;
  context_ = context;
  eventCount_ = 0;
  block_ = 0;
  rangeCount_ = 0;
  const auto addRange = [&](ParamBlockView view, std::int32_t entry) {
    if (view.data == nullptr || view.bytes <= 0) return;
    ranges_[static_cast<std::size_t>(rangeCount_++)] = {view.data, view.data + view.bytes,
                                                        static_cast<std::int16_t>(entry)};
  };
  for (std::int32_t g = 0; g < count_; ++g) {
    Gearstack* gearstack = list_[g];
    if (gearstack == nullptr) continue;
    if (gearstack->instrument != nullptr) addRange(gearstack->instrument->Params(), g);
    const std::int32_t effects = std::clamp(gearstack->effectCount, 0, kMaxEffects);
    for (std::int32_t k = 0; k < effects; ++k) {
      if (Effect* effect = gearstack->effects[k]) addRange(effect->Params(), g);
    }
  }
  // Set last, so the counters and ranges are ready before any Send can hold.
  held = this;
}

bool GearEventLog::holding() const { return held == this; }

void GearEventLog::Stop() {
  if (held == this) held = nullptr;
  // A stable counting sort by entry: each entry's actions stay in the order they were made.
  std::fill_n(entryStart_.begin(), count_ + 1, 0);
  // Example: held entries 1, 0, 1 give counts [0,1,2], prefix sums [0,1,3], byEntry_ [1,0,2] and
  // starts [1,3,3] after the fill, then [0,1,3] after the shift back.
  for (std::int32_t i = 0; i < eventCount_; ++i) ++entryStart_[static_cast<std::size_t>(events_[static_cast<std::size_t>(i)].entry) + 1];
  for (std::int32_t g = 0; g < count_; ++g) entryStart_[static_cast<std::size_t>(g) + 1] += entryStart_[static_cast<std::size_t>(g)];
  for (std::int32_t i = 0; i < eventCount_; ++i) {
    const std::size_t entry = static_cast<std::size_t>(events_[static_cast<std::size_t>(i)].entry);
    byEntry_[static_cast<std::size_t>(entryStart_[entry]++)] = i;
  }
  // The fill moved each start to the next entry's; move them back.
  for (std::int32_t g = count_; g > 0; --g) entryStart_[static_cast<std::size_t>(g)] = entryStart_[static_cast<std::size_t>(g) - 1];
  entryStart_[0] = 0;
}

// Note actions go to the first entry whose instrument matches, knobs to the first range that
// contains the address; -1 means the action is not held.
std::int32_t GearEventLog::EntryOf(const Event& event) const {
  if (event.kind != Kind::kKnob) {
    for (std::int32_t g = 0; g < count_; ++g) {
      if (list_[g] != nullptr && list_[g]->instrument == event.instrument) return g;
    }
    return -1;
  }
  const auto* at = reinterpret_cast<const std::byte*>(event.knob);
  for (std::int32_t r = 0; r < rangeCount_; ++r) {
    const Range& range = ranges_[static_cast<std::size_t>(r)];
    if (at >= range.start && at < range.end) return range.entry;
  }
  return -1;
}

// On a full log, Stop orders what is held and releases the log, so this action and later ones pass
// straight through to their objects.
bool GearEventLog::Hold(Event event) {
  const std::int32_t entry = EntryOf(event);
  if (entry < 0) return false;
  if (eventCount_ == static_cast<std::int32_t>(events_.size())) {
    Stop();
    if (overflow_ != nullptr) overflow_(context_);
    return false;
  }
  // Both are stamped here, over the zeros that the Send functions pass.
  event.block = static_cast<std::int8_t>(block_);
  event.entry = static_cast<std::int16_t>(entry);
  events_[static_cast<std::size_t>(eventCount_++)] = event;
  return true;
}

void GearEventLog::Take(const Event& event) {
  switch (event.kind) {
    case Kind::kNoteOn:
      event.instrument->NoteOn(event.note, event.value, event.length, event.slideNote, event.slideLength);
      break;
    case Kind::kReleaseAll:
      event.instrument->ReleaseAll(false);
      break;
    case Kind::kKnob:
      *event.knob = event.value;
      break;
  }
}

// `next` counts from the entry's first held action. Example: held blocks [0,0,2] give Apply(b=0,
// next=0) returning 2, Apply(b=1, 2) returning 2, and Apply(b=2, 2) returning 3.
std::int32_t GearEventLog::Apply(std::int32_t entry, int block, std::int32_t next) const {
  const std::int32_t first = entryStart_[static_cast<std::size_t>(entry)];
  const std::int32_t end = entryStart_[static_cast<std::size_t>(entry) + 1];
  for (; first + next < end; ++next) {
    const Event& event = events_[static_cast<std::size_t>(byEntry_[static_cast<std::size_t>(first + next)])];
    if (event.block != block) break;
    Take(event);
  }
  return next;
}

// This reads events_ in the order the actions were made, not byEntry_, so every entry's actions
// for the block are taken interleaved as the sequencer made them.
void GearEventLog::ApplyBlock(int block) const {
  for (std::int32_t i = 0; i < eventCount_; ++i) {
    const Event& event = events_[static_cast<std::size_t>(i)];
    if (event.block == block) Take(event);
  }
}

}  // namespace zek
