// The sequencer's actions held back for the gearstacks' runs.
#include "engine/gearevents.h"

#include <algorithm>

#include "engine/audiostream.h"
#include "instruments/instrument.h"
#include "song/songmodel.h"

namespace zek {
namespace {

GearEventLog* held = nullptr;  // inside the mix only

}  // namespace

GearEventLog* HeldGearEvents() { return held; }
void HoldGearEvents(GearEventLog* log) { held = log; }

GearEventLog::GearEventLog(std::int32_t capacity)
    : events_(static_cast<std::size_t>(std::max(capacity, 1))),
      ranges_(static_cast<std::size_t>(kMaxStreamGearstacks) * (kMaxEffects + 1)) {}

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
}

void GearEventLog::Stop() {
  if (held == this) held = nullptr;
}

std::int32_t GearEventLog::EntryOf(const Instrument& instrument) const {
  for (std::int32_t g = 0; g < count_; ++g) {
    if (list_[g] != nullptr && list_[g]->instrument == &instrument) return g;
  }
  return -1;
}

std::int32_t GearEventLog::EntryOf(const float* knob) const {
  const auto* at = reinterpret_cast<const std::byte*>(knob);
  for (std::int32_t r = 0; r < rangeCount_; ++r) {
    const Range& range = ranges_[static_cast<std::size_t>(r)];
    if (at >= range.start && at < range.end) return range.entry;
  }
  return -1;
}

bool GearEventLog::Hold(const Event& event) {
  if (eventCount_ == static_cast<std::int32_t>(events_.size())) {
    // Full: the blocks sequenced so far render now, this block's actions so far are taken, and
    // the rest of the buffer goes block by block.
    if (overflow_ != nullptr) overflow_(context_);
    Stop();
    return false;
  }
  events_[static_cast<std::size_t>(eventCount_++)] = event;
  return true;
}

bool GearEventLog::HoldNoteOn(Instrument& instrument, int note, float velocity, std::int32_t length, int slideNote,
                              std::int32_t slideLength) {
  const std::int32_t entry = EntryOf(instrument);
  if (entry < 0) return false;
  return Hold({Kind::kNoteOn, static_cast<std::int8_t>(block_), static_cast<std::int16_t>(entry), &instrument,
               nullptr, velocity, note, length, slideNote, slideLength});
}

bool GearEventLog::HoldReleaseAll(Instrument& instrument) {
  const std::int32_t entry = EntryOf(instrument);
  if (entry < 0) return false;
  return Hold({Kind::kReleaseAll, static_cast<std::int8_t>(block_), static_cast<std::int16_t>(entry), &instrument,
               nullptr, 0.0f, 0, 0, 0, 0});
}

bool GearEventLog::HoldKnob(float* knob, float value) {
  const std::int32_t entry = EntryOf(knob);
  if (entry < 0) return false;
  return Hold({Kind::kKnob, static_cast<std::int8_t>(block_), static_cast<std::int16_t>(entry), nullptr, knob, value,
               0, 0, 0, 0});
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

void GearEventLog::Apply(std::int32_t entry, int block) const {
  for (std::int32_t i = 0; i < eventCount_; ++i) {
    const Event& event = events_[static_cast<std::size_t>(i)];
    if (event.block > block) break;  // held in block order
    if (event.block == block && event.entry == entry) Take(event);
  }
}

void GearEventLog::ApplyBlock(int block) const {
  for (std::int32_t i = 0; i < eventCount_; ++i) {
    const Event& event = events_[static_cast<std::size_t>(i)];
    if (event.block == block) Take(event);
  }
}

}  // namespace zek
